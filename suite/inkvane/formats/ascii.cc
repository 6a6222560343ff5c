/*
 * Lower-cases and trims text by direct byte comparisons rather than the C library's character
 * classes.
 */
#include "ascii.h"

namespace inkvane::formats {
namespace {

bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string trimWhiteSpace(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  // For text that is all white space the first loop stops with begin equal to end, giving an empty
  // string.
  return text.substr(begin, end - begin);
}

}  // namespace inkvane::formats
