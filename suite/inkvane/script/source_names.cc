/*
 * Maps line numbers of a whole program to the file names and line numbers its comments announce.
 * The constructor scans the text once and builds a list of segments in ascending line order;
 * position then picks a segment and subtracts its offset.
 */
#include "source_names.h"

namespace inkvane {
namespace {

constexpr std::string_view kDirective = "//# sourceURL=";

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

SourceNames::SourceNames(std::string_view source, std::string programName)
    : programName_(std::move(programName)) {
  // The list is never empty after this, which front() and back() rely on.
  segments_.push_back(Segment{1, 0, programName_});
  long line = 1;
  std::size_t start = 0;
  while (start <= source.size()) {
    std::size_t end = source.find('\n', start);
    // Without a line feed, `next` goes one past the size, which ends the loop.
    std::size_t next = end == std::string_view::npos ? source.size() + 1 : end + 1;
    std::string_view text = source.substr(start, (end == std::string_view::npos ? source.size() : end) - start);
    // Otherwise the carriage return of a CR LF line would become part of the name.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.substr(0, kDirective.size()) == kDirective && text.size() > kDirective.size()) {
      std::string name(text.substr(kDirective.size()));
      // The size test must come first, since substr throws when its start is past the end.
      if (next > source.size() || isBlank(source.substr(next))) {
        // A closing comment: it renames the lines it ends.
        segments_.back().name = std::move(name);
        break;
      }
      segments_.push_back(Segment{line + 1, line, std::move(name)});
    }
    start = next;
    ++line;
  }
}

SourceNames::Position SourceNames::position(long line) const {
  const Segment* found = &segments_.front();
  for (const Segment& segment : segments_) {
    // Segments ascend, so the last match is the nearest one at or before the line.
    if (segment.firstLine <= line) found = &segment;
  }
  if (line < 1) return Position{programName_, line};
  return Position{found->name, line - found->offset};
}

}  // namespace inkvane
