/*
 * Turns integers into UTF-16 text; std::to_string yields only ASCII digits and a minus sign, so
 * widening each char is exact.
 */
#include "host/decimal.h"

namespace loomrun {

namespace {

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

std::u16string decimalText(unsigned long value) { return widen(std::to_string(value)); }
std::u16string decimalText(int value) { return widen(std::to_string(value)); }

}  // namespace loomrun
