// The document JSON against the rules of docs/document.schema.json, which
// is compiled in: one warning for every value the bridge script would
// ignore or misread. The schema is read once, at the first check.
#ifndef LOOMRUN_JSONDOC_SCHEMA_CHECK_H_
#define LOOMRUN_JSONDOC_SCHEMA_CHECK_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jsondoc/json_tree.h"

namespace loomrun {

class Console;

// `offset` is where the key or value stands in the text; `path` leads to
// the value from the root ("content[3].runs[1]", empty for the root).
struct JsonWarning {
  std::size_t offset = 0;
  std::string path;
  std::string message;
};

// Every warning about the tree's value, in text order; none for a tree
// that conforms (an empty tree is checked as null).
std::vector<JsonWarning> checkDocumentJson(const JsonTree& tree);

// The warnings printed at most.
inline constexpr std::size_t kMaximumWarningsShown = 50;

// "warning: <file>:<line>:<column>: <path>: <message>\n" for each of the
// first kMaximumWarningsShown warnings, then "warning: <file>: <n> more
// warnings not shown\n" when there are more.
std::string warningLines(std::string_view fileName, std::string_view text,
                         const std::vector<JsonWarning>& warnings);

// "no valid JSON in <file>: <reason> (line <l>, column <c>, offset <o>)\n"
std::u16string syntaxErrorLine(std::u16string_view fileName, const JsonCheck& check);

enum class DocumentReview { Usable, Malformed, Refused };

// Where the keys that the mode scans the text for are written, found by the
// review's parse so that the text need not be scanned when they are absent:
// the first place `"src"` or `"template"` (quotes included) ends a key as
// written, or npos. A key written with escapes counts as its text stands
// ("\u0073rc" is no "src"; a key ending in \"src is one), as for a scan.
struct WrittenKeys {
  std::size_t firstSource = std::string_view::npos;
  std::size_t firstTemplate = std::string_view::npos;
};

// Parses the document text and prints its syntax error or its warnings.
// Malformed: not well-formed JSON. Refused: warnings while `strict`, after
// a last line that says so. Usable: anything else, warnings or not;
// `keys` (when given) is then filled.
DocumentReview reviewDocumentJson(std::string_view text, std::u16string_view fileName, bool strict,
                                  Console& console, WrittenKeys* keys = nullptr);

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_SCHEMA_CHECK_H_
