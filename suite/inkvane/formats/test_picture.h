// For tests only: one small picture (a 2x1 red PNG) as Base64, for pages,
// data URIs and packages that need a real one; small valid metafiles.
#ifndef INKVANE_FORMATS_TEST_PICTURE_H_
#define INKVANE_FORMATS_TEST_PICTURE_H_

#include <cstdint>
#include <initializer_list>
#include <string>

namespace inkvane::formats {

inline constexpr char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAe/wH/"
    "c2ZKUgAAAABJRU5ErkJggg==";

inline void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A placeable WMF of one rectangle filling its bounds, given in units of
// unitsPerInch.
inline std::string testWmf(int right, int bottom, int unitsPerInch) {
  std::string out;
  std::uint16_t checksum = 0;
  for (std::uint32_t word : {0xCDD7u, 0x9AC6u, 0u, 0u, 0u, static_cast<std::uint32_t>(right),
                             static_cast<std::uint32_t>(bottom),
                             static_cast<std::uint32_t>(unitsPerInch), 0u, 0u}) {
    appendLittleEndian(out, word, 2);
    checksum ^= static_cast<std::uint16_t>(word);
  }
  appendLittleEndian(out, checksum, 2);
  // Header, window origin and extent, the rectangle, the end; in words.
  const std::uint32_t words = 9 + 5 + 5 + 7 + 3;
  for (std::uint32_t word : {1u, 9u, 0x300u}) appendLittleEndian(out, word, 2);
  appendLittleEndian(out, words, 4);
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, 7, 4);
  appendLittleEndian(out, 0, 2);
  for (std::uint32_t word : {5u, 0u, 0x20Bu, 0u, 0u, 5u, 0u, 0x20Cu,
                             static_cast<std::uint32_t>(bottom), static_cast<std::uint32_t>(right),
                             7u, 0u, 0x41Bu, static_cast<std::uint32_t>(bottom),
                             static_cast<std::uint32_t>(right), 0u, 0u, 3u, 0u, 0u}) {
    appendLittleEndian(out, word, 2);
  }
  return out;
}

// An EMF of one rectangle whose frame is right x bottom hundredths of a
// millimetre.
inline std::string testEmf(int right, int bottom) {
  const std::int32_t pixelsRight = right * 96 / 2540;
  const std::int32_t pixelsBottom = bottom * 96 / 2540;
  std::string out;
  auto add = [&out](std::initializer_list<std::int64_t> values) {
    for (std::int64_t value : values) appendLittleEndian(out, static_cast<std::uint32_t>(value), 4);
  };
  const std::int64_t total = 88 + 24 + 20;
  add({1, 88, 0, 0, pixelsRight, pixelsBottom, 0, 0, right, bottom, 0x464D4520, 0x10000, total, 3});
  appendLittleEndian(out, 1, 2);
  appendLittleEndian(out, 0, 2);
  add({0, 0, 0, 1920, 1080, 508, 286});
  add({43, 24, 0, 0, pixelsRight, pixelsBottom});
  add({14, 20, 0, 16, 20});
  return out;
}

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_TEST_PICTURE_H_
