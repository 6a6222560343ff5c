// The spell report: a JSON array of the misspelt words, fixed to the
// character, written as raw UTF-8 bytes.
#ifndef LOOMRUN_SPELL_SPELL_REPORT_H_
#define LOOMRUN_SPELL_SPELL_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "spell/word_check.h"

namespace loomrun {

class Console;

// Escapes only '"', '\\', LF, CR and tab; every other byte, control bytes
// and multi-byte UTF-8 included, is copied unchanged.
std::string jsonEscape(std::string_view text);

// The report's bytes; an empty list gives "[\n]\n".
std::string formatSpellReport(const std::vector<SpellError>& errors);

// Writes the report to standard output as bytes.
void printSpellReport(const std::vector<SpellError>& errors, Console& console);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_SPELL_REPORT_H_
