/*
 * Turns encoded characters and raw header bytes into numbers and text. The digit functions answer
 * -1 for a character outside their alphabet, which percentDecode uses to tell an escape from a
 * plain percent sign. The two integer readers shift bytes in from the most significant one down
 * and do no bounds check.
 */
#include "byte_decoding.h"

namespace inkvane::model {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      // \"%4a\" gives 4 * 16 + 10 = 74, the letter J.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::uint32_t bigEndian(std::string_view data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    // Without the cast a byte from 0x80 up could be sign-extended and spoil the higher bits.
    value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::uint32_t littleEndian(std::string_view data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  // Starts at the last byte: 01 02 reads as 2 * 256 + 1 = 513.
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace inkvane::model
