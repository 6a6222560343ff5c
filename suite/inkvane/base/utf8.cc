/*
 * Converts text between UTF-8, UTF-16 and Latin-1, with two functions as the core: appendUtf8
 * writes one code point and decodeUtf8 reads one. The validating, sanitizing and UTF-16
 * conversions loop over these two, so they agree on what is ill-formed. The path functions differ
 * in turning the lone surrogates U+DC80 to U+DCFF back into raw bytes, which may leave their
 * result ill-formed as UTF-8. The two offset functions at the end decode nothing and go by lead
 * bytes alone. No state is kept between calls.
 */
#include "utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace inkvane {
namespace {

bool isSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

}  // namespace

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // For U+00FC, 0xFC >> 6 is 3 and gives 0xC3; the low six bits, 0x3C, give 0xBC.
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

// Each call consumes at least the lead byte, so loops over it end. A byte that fails to continue
// the sequence is not consumed: E2 82 41 gives one U+FFFD, and the next call reads the 41 as "A".
char32_t decodeUtf8(std::string_view text, std::size_t& i, bool& wellFormed) {
  const unsigned char lead = static_cast<unsigned char>(text[i++]);
  wellFormed = true;
  if (lead < 0x80) return lead;
  wellFormed = false;
  int length;
  char32_t code;
  // The range of the second byte rules out overlong forms, surrogates and
  // values past U+10FFFF before anything more is consumed.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    // ED A0 80 would be U+D800. A0 is refused here, and neither it nor 80 can be a lead, so the
    // three bytes give three replacements.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacementCharacter;
  }
  for (int k = 1; k < length; ++k) {
    if (i >= text.size()) return kReplacementCharacter;
    const unsigned char next = static_cast<unsigned char>(text[i]);
    if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) {
      return kReplacementCharacter;
    }
    code = (code << 6) | (next & 0x3F);
    ++i;
  }
  wellFormed = true;
  return code;
}

std::size_t asciiPrefixLength(std::string_view text) {
  // Eight bytes at a time, then byte by byte from the word that ends it.
  std::size_t i = 0;
  for (std::uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
    // Copied rather than read through a cast pointer, since the text may start at any alignment.
    std::memcpy(&word, text.data() + i, sizeof word);
    // The mask holds the top bit of each byte, so the test does not depend on byte order. The byte
    // loop below then finds which of the eight it was.
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

bool isWellFormedUtf8(std::string_view text) {
  // ASCII, most of any text, cannot start an ill-formed sequence.
  std::size_t i = asciiPrefixLength(text);
  bool wellFormed = true;
  while (i < text.size() && wellFormed) decodeUtf8(text, i, wellFormed);
  return wellFormed;
}

std::string sanitizeUtf8(std::string_view text) {
  if (isWellFormedUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  bool wellFormed;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t code = decodeUtf8(text, i, wellFormed);
    if (wellFormed) {
      out.append(text.substr(start, i - start));
    } else {
      appendUtf8(out, code);
    }
  }
  return out;
}

std::string utf8FromUtf16(const char16_t* text) {
  // The view built below measures up to the terminating zero, so a null pointer has to be turned
  // away first.
  if (text == nullptr) return std::string();
  return utf8FromUtf16(std::u16string_view(text));
}

namespace {

// With `keepBytes`, a lone U+DCE9 becomes the byte E9; without it, U+FFFD. The pair test comes
// first, so a low surrogate that follows a high one stays part of its character even when it lies
// in the byte range.
std::string encodeUtf8(std::u16string_view text, bool keepBytes) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (keepBytes && unit >= 0xDC80 && unit <= 0xDCFF) {
      out += static_cast<char>(unit - 0xDC00);
    } else {
      appendUtf8(out, isSurrogate(unit) ? kReplacementCharacter : unit);
    }
  }
  return out;
}

}  // namespace

std::string utf8FromUtf16(std::u16string_view text) { return encodeUtf8(text, false); }

std::string pathBytesFromUtf16(const char16_t* text) {
  if (text == nullptr) return std::string();
  return encodeUtf8(std::u16string_view(text), true);
}

std::string pathBytesFromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    if (byte(i) == 0xED && i + 2 < text.size() && (byte(i + 1) == 0xB2 || byte(i + 1) == 0xB3) &&
        (byte(i + 2) & 0xC0) == 0x80) {
      // The lowest bit of the second byte becomes bit 6: ED B2 80 gives 80, and ED B3 83 gives
      // 0x80 | 0x40 | 0x03, which is C3.
      out += static_cast<char>(0x80 | ((byte(i + 1) & 1) << 6) | (byte(i + 2) & 0x3F));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string utf8FromUtf16Bytes(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Stops before a trailing odd byte, which is answered for after the conversion.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
  }
  std::string out = utf8FromUtf16(units);
  if (bytes.size() % 2 != 0) appendUtf8(out, kReplacementCharacter);
  return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  bool wellFormed;
  while (i < text.size()) {
    char32_t code = decodeUtf8(text, i, wellFormed);
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper bits, 0x3D, give D83D and the lower ten, 0x200, give
      // DE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string utf8FromLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Latin-1 values equal their code points. Without the cast, a signed char such as E9 would turn
  // into a huge code point.
  for (char c : text) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// An offset that falls between the halves of a surrogate pair moves to the end of that character:
// in "a", u-umlaut, emoji, both 3 and 4 units give byte 7.
std::size_t byteOffsetOfUtf16(std::string_view text, std::size_t units) {
  std::size_t counted = 0;
  std::size_t i = 0;
  while (i < text.size() && counted < units) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    counted += length == 4 ? 2 : 1;
    i += length;
  }
  // The lead byte of a sequence cut short at the end can carry `i` past the text.
  return std::min(i, text.size());
}

}  // namespace inkvane
