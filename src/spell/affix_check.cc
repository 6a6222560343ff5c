/*
 * Splits the affix content into lines and walks them with a single index. A line that begins with
 * a table keyword is a header: its count is read against the lines left, and that many lines are
 * then checked and consumed as entries. Other lines are stepped over, and the first broken rule
 * ends the walk with false. Lines and fields are views into the caller's content, which must
 * therefore outlive the call.
 */
#include "spell/affix_check.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace loomrun {
namespace {

// countField is zero-based: in "SFX A Y 1" the count is field 3 and the flag field 1.
struct TableKind {
  std::string_view keyword;
  std::size_t countField;
  bool hasFlag;
};

// The library recognises a header by the keyword at the start of the line,
// even when more letters follow it, and so does this check.
constexpr std::array<TableKind, 12> kTables = {{
    {"REP", 1, false},
    {"MAP", 1, false},
    {"PHONE", 1, false},
    {"BREAK", 1, false},
    {"ICONV", 1, false},
    {"OCONV", 1, false},
    {"CHECKCOMPOUNDPATTERN", 1, false},
    {"COMPOUNDRULE", 1, false},
    {"AF", 1, false},
    {"AM", 1, false},
    {"PFX", 3, true},
    {"SFX", 3, true},
}};

bool isFieldSeparator(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t position = 0;
  while (position < line.size()) {
    while (position < line.size() && isFieldSeparator(line[position])) ++position;
    std::size_t start = position;
    while (position < line.size() && !isFieldSeparator(line[position])) ++position;
    // Blanks at the end of a line leave position equal to start, so they add no empty field.
    if (position > start) result.push_back(line.substr(start, position - start));
  }
  return result;
}

std::vector<std::string_view> splitLines(std::string_view content) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    content.remove_prefix(kByteOrderMark.size());
  }
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Going on would compute npos + 1, which wraps to 0, remove nothing and loop forever.
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

// No keyword is a prefix of another, so the table's order does not matter. An indented keyword
// does not match.
const TableKind* tableOf(std::string_view line) {
  for (const TableKind& kind : kTables) {
    if (line.substr(0, kind.keyword.size()) == kind.keyword) return &kind;
  }
  return nullptr;
}

// The count, or 0 when the field is not all digits; a count beyond the
// lines left is as bad as any, so it is capped rather than overflowing.
std::size_t parseCount(std::string_view field, std::size_t cap) {
  std::size_t count = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;
    count = count * 10 + static_cast<std::size_t>(c - '0');
    // Testing after each digit keeps count small enough not to overflow: with cap 5, "12" goes 1,
    // 12 and returns 6.
    if (count > cap) return cap + 1;
  }
  return count;
}

}  // namespace

bool affixTablesAreWhole(std::string_view content) {
  std::vector<std::string_view> lines = splitLines(content);
  std::size_t index = 0;
  while (index < lines.size()) {
    const TableKind* kind = tableOf(lines[index]);
    if (kind == nullptr) {
      ++index;
      continue;
    }
    std::vector<std::string_view> header = fields(lines[index]);
    ++index;
    // Taken after stepping past the header, so it counts only lines that can be entries.
    std::size_t remaining = lines.size() - index;
    if (header.size() <= kind->countField) return false;
    std::size_t count = parseCount(header[kind->countField], remaining);
    // This bound is what keeps lines[index] valid in the loop below.
    if (count == 0 || count > remaining) return false;
    // index moves along with entry, so the outer loop resumes at the first line after the table.
    for (std::size_t entry = 0; entry < count; ++entry, ++index) {
      std::vector<std::string_view> entryFields = fields(lines[index]);
      if (entryFields.empty() || entryFields[0].substr(0, kind->keyword.size()) != kind->keyword) {
        return false;
      }
      if (kind->hasFlag && (entryFields.size() < 2 || entryFields[1] != header[1])) return false;
    }
  }
  return true;
}

}  // namespace loomrun
