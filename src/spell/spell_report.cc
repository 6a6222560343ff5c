/*
 * Turns a list of misspellings into JSON text and hands it to the console in a single write. Each
 * word and suggestion passes through the escaping on its way into the report, while the numbers
 * and the layout are appended as they are.
 */
#include "spell/spell_report.h"

#include "platform/console.h"

namespace loomrun {

std::string jsonEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Going byte by byte cannot damage UTF-8: every byte of a multi-byte character is 0x80 or above,
  // so none equals a case below.
  for (char byte : text) {
    switch (byte) {
      case '"': escaped += "\\\""; break;
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default: escaped += byte; break;
    }
  }
  return escaped;
}

// Built by appending only: GCC 12 at -O3 warns falsely (-Wrestrict) about
// chains of string concatenation.
std::string formatSpellReport(const std::vector<SpellError>& errors) {
  std::string report = "[\n";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const SpellError& error = errors[i];
    report += "  {\n    \"line\": ";
    report += std::to_string(error.line);
    report += ",\n    \"col\": ";
    report += std::to_string(error.col);
    report += ",\n    \"word\": \"";
    report += jsonEscape(error.word);
    report += "\",\n    \"suggestions\": [";
    for (std::size_t s = 0; s < error.suggestions.size(); ++s) {
      // The separator goes before each suggestion but the first, so an empty list closes as [].
      if (s > 0) report += ", ";
      report += '"';
      report += jsonEscape(error.suggestions[s]);
      report += '"';
    }
    report += "]\n";
    // Only the last record goes without a comma: with two errors, i = 0 gives 1 < 2 and a comma, i
    // = 1 gives none.
    report += i + 1 < errors.size() ? "  },\n" : "  }\n";
  }
  report += "]\n";
  return report;
}

void printSpellReport(const std::vector<SpellError>& errors, Console& console) {
  console.writeOutputBytes(formatSpellReport(errors));
}

}  // namespace loomrun
