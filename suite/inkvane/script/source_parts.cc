/*
 * Cuts a program text into named pieces at its naming comments. It jumps to the first possible
 * comment, then walks line by line, closing the current part at each real one and starting the
 * next behind it. The returned texts are views, so the program text must outlive them.
 */
#include "source_parts.h"

namespace inkvane {
namespace {

constexpr std::string_view kComment = "//# sourceURL=";

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

std::vector<SourcePart> sourceParts(std::string_view source, const std::string& programName) {
  std::vector<SourcePart> parts;
  SourcePart current{source.substr(0, 0), programName};
  std::size_t partStart = 0;
  // Most texts hold no such comment: one search tells, and the lines before
  // the first one need no look.
  std::size_t found = source.find(kComment);
  // With no comment found, the scan loop is skipped and the whole text becomes one part.
  std::size_t lineStart = source.size();
  if (found != std::string_view::npos) {
    std::size_t before = source.rfind('\n', found);
    // The match may sit in the middle of a line, so the scan goes back to that line's start, where
    // the test below can reject it.
    lineStart = before == std::string_view::npos ? 0 : before + 1;
  }
  while (lineStart < source.size()) {
    std::size_t end = source.find('\n', lineStart);
    std::size_t next = end == std::string_view::npos ? source.size() : end + 1;
    std::string_view text = source.substr(lineStart, next - lineStart);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // The strict size test leaves a comment without a name as ordinary text.
    if (text.size() > kComment.size() && text.substr(0, kComment.size()) == kComment) {
      std::string name(text.substr(kComment.size()));
      current.text = source.substr(partStart, lineStart - partStart);
      if (isBlank(source.substr(next))) {
        current.name = std::move(name);
        // Keeps the assignment after the loop from replacing the text that was just closed.
        partStart = source.size();
        break;
      }
      // A comment on the first line closes an empty part, which is dropped here.
      if (!isBlank(current.text)) parts.push_back(current);
      current = SourcePart{std::string_view(), std::move(name)};
      partStart = next;
    }
    lineStart = next;
  }
  if (partStart < source.size()) current.text = source.substr(partStart);
  if (!isBlank(current.text)) parts.push_back(current);
  return parts;
}

}  // namespace inkvane
