// Small pieces of message formatting.
#ifndef LOOMRUN_HOST_DECIMAL_H_
#define LOOMRUN_HOST_DECIMAL_H_

#include <string>

namespace loomrun {

// Unsigned decimal, as "%lu" prints it.
std::u16string decimalText(unsigned long value);
// Signed decimal, as "%d" prints it.
std::u16string decimalText(int value);

}  // namespace loomrun

#endif  // LOOMRUN_HOST_DECIMAL_H_
