// Conversions between UTF-16 (the program's wide strings) and UTF-8.
#ifndef LOOMRUN_PLATFORM_TEXT_H_
#define LOOMRUN_PLATFORM_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace loomrun {

// The character that starts at `i` (below text.size()) in UTF-16 text, and
// `i` moved past it; a surrogate that is not half of a pair is given as it
// stands.
inline char32_t nextCharacter(std::u16string_view text, std::size_t& i) {
  char32_t unit = text[i++];
  if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 &&
      text[i] <= 0xDFFF) {
    return 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00);
  }
  return unit;
}

// Stops at the first NUL; an unpaired surrogate becomes U+FFFD. Never fails.
std::string toUtf8(std::u16string_view text);
// Stops at the first NUL; an invalid byte sequence becomes U+FFFD. Never fails.
std::u16string fromUtf8(std::string_view text);

// POSIX only: names, paths and arguments as the system's bytes and back,
// losslessly. A byte that is not part of well-formed UTF-8 becomes the lone
// surrogate U+DC80-U+DCFF and that surrogate the same byte again, so a name
// that is not UTF-8 opens the file it names. Stop at the first NUL.
std::string toSystemBytes(std::u16string_view text);
std::u16string fromSystemBytes(std::string_view bytes);
// A path for a library that takes it as char: the system's bytes on POSIX
// (as toSystemBytes), UTF-8 on Windows (as toUtf8).
std::string toLibraryPath(std::u16string_view path);

// The system's own words for an error code (errno on POSIX, GetLastError on
// Windows, there with the code after them); never empty.
std::u16string systemErrorText(unsigned long code);

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_TEXT_H_
