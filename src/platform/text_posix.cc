/*
 * Converts text between UTF-16 and UTF-8 and words errno codes for people. One loop per direction
 * serves both the text and the system-bytes functions; the flag keepBytes alone decides whether
 * malformed input turns into U+FFFD or is carried through as lone surrogates. The two loops must
 * agree on that surrogate range, or a name that is not UTF-8 would not come back as the same
 * bytes.
 */
#include "platform/text.h"

#include <string.h>

namespace loomrun {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Above U+FFFF the character is split into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
// top bits give 0xD83D and low ten bits 0xDE00.
void appendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

std::string encodeUtf8(std::u16string_view text, bool keepBytes) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code = nextCharacter(text, i);
    if (code == 0) break;
    // nextCharacter has already joined real pairs, so a surrogate seen here is unpaired. This test
    // must come before the general surrogate case, which would replace it.
    if (keepBytes && code >= 0xDC80 && code <= 0xDCFF) {
      out += static_cast<char>(code - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, code);
    }
  }
  return out;
}

// Each maximal ill-formed subsequence becomes one U+FFFD, or each of its
// bytes one lone surrogate, so a stray byte never swallows the valid
// characters after it.
std::u16string decodeUtf8(std::string_view text, bool keepBytes) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) break;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    std::size_t start = i;
    char32_t code;
    if (nextUtf8Character(text, i, code)) {
      appendUtf16(out, code);
    } else if (keepBytes) {
      // These bytes are all 0x80 or above, so the units stay within U+DC80-U+DCFF, which
      // encodeUtf8 reverses: 0xE9 becomes 0xDCE9 and then 0xE9 again.
      for (std::size_t k = start; k < i; ++k) out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[k]));
    } else {
      appendUtf16(out, kReplacement);
    }
  }
  return out;
}

}  // namespace

std::string toUtf8(std::u16string_view text) { return encodeUtf8(text, false); }
std::u16string fromUtf8(std::string_view text) { return decodeUtf8(text, false); }
std::string toSystemBytes(std::u16string_view text) { return encodeUtf8(text, true); }
std::u16string fromSystemBytes(std::string_view bytes) { return decodeUtf8(bytes, true); }
std::string toLibraryPath(std::u16string_view path) { return toSystemBytes(path); }

std::u16string systemErrorText(unsigned long code) {
  char buffer[256];
  // The GNU strerror_r, which may hand back its own static text.
  const char* text = ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  // The text may lie in the local buffer, so it is copied into the result before returning.
  return fromUtf8(text != nullptr && *text != 0 ? text : "unknown error");
}

}  // namespace loomrun
