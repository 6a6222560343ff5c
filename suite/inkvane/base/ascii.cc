/*
 * Compares characters directly instead of calling the C library's classification functions, so the
 * locale has no say; fileTypeOf lower-cases through lowerAscii.
 */
#include "ascii.h"

namespace inkvane {

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool isAsciiWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimWhiteSpace(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isAsciiWhiteSpace(text[begin])) ++begin;
  while (end > begin && isAsciiWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string fileTypeOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "a/b.c/notes" the dot is at 3 and the
  // slash at 5.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lowerAscii(path.substr(dot + 1));
}

}  // namespace inkvane
