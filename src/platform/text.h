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

// The character that starts at `i` (below text.size()) in UTF-8 text, by
// Unicode's table of well-formed sequences (no overlong form, surrogate or
// code point beyond U+10FFFF), and `i` moved past it. False when there is
// none, `i` then moved past the maximal ill-formed subsequence (at least a
// byte) and `code` not to be used.
inline bool nextUtf8Character(std::string_view text, std::size_t& i, char32_t& code) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    code = lead;
    ++i;
    return true;
  }
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    return false;
  }
  std::size_t consumed = 1;
  for (; consumed < length && i + consumed < text.size(); ++consumed) {
    unsigned char next = static_cast<unsigned char>(text[i + consumed]);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
    code = (code << 6) | (next & 0x3F);
  }
  i += consumed;
  return consumed == length;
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
