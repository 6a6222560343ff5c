/*
 * Converts text between UTF-16, UTF-8 and Latin-1, putting U+FFFD where input can't be decoded
 * instead of failing. Both readers of UTF-8 walk their input with decodeUtf8(), which advances the
 * index by at least one byte per call, so their loops end. utf16FromUtf8() keeps the replacement
 * it returns, while isWellFormedUtf8() takes it as an error unless the input spelled that
 * character out.
 */
#include "unicode.h"

#include "utf8_encoding.h"

namespace inkvane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

using model::appendUtf8;

// Decodes one sequence at `i` (advancing it). Surrogates and every other
// ill-formed sequence give U+FFFD, consuming the maximal ill-formed prefix
// the way browsers do.
char32_t decodeUtf8(std::string_view text, size_t& i) {
  // The caller must ensure that i is inside the text.
  unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length;
  char32_t code;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    // Stray continuation bytes, and leads that could only start overlong or too large codes, are
    // consumed singly.
    ++i;
    return kReplacement;
  }
  size_t start = i++;
  for (int k = 1; k < length; ++k, ++i) {
    if (i >= text.size()) return kReplacement;
    unsigned char next = static_cast<unsigned char>(text[i]);
    // The offending byte is not consumed, so E2 followed by "a" gives U+FFFD and then "a".
    if ((next & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (next & 0x3F);
    // Reject overlong and out-of-range forms as early as the second byte.
    if (k == 1) {
      // Only the lead is consumed, so E0 80 80 gives three replacements.
      if (length == 3 && lead == 0xE0 && next < 0xA0) { i = start + 1; return kReplacement; }
      if (length == 4 && lead == 0xF0 && next < 0x90) { i = start + 1; return kReplacement; }
      if (length == 4 && lead == 0xF4 && next > 0x8F) { i = start + 1; return kReplacement; }
      if (length == 3 && lead == 0xED && next > 0x9F) {
        i = start + 1;
        return kReplacement;
      }
    }
  }
  if (code < minimum || code > 0x10FFFF) return kReplacement;
  return code;
}

bool isSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

}  // namespace

std::string utf8FromUtf16(const char16_t* text) {
  if (text == nullptr) return std::string();
  return utf8FromUtf16(std::u16string_view(text));
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (isSurrogate(unit)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  // Always enough: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t code = decodeUtf8(text, i);
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

bool isWellFormedUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t start = i;
    char32_t code = decodeUtf8(text, i);
    // Length alone doesn't settle it, as a cut-off four-byte sequence can also consume three
    // bytes.
    if (code == kReplacement) {
      // U+FFFD itself is well-formed when it is written out in full.
      if (i - start != 3 || text.substr(start, 3) != "\xEF\xBF\xBD") return false;
    }
  }
  return true;
}

std::string utf8FromLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Latin-1 bytes equal their code points; the cast stops a signed char from turning negative.
  for (char c : text) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace inkvane
