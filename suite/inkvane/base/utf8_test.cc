#include "utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(Utf8Test, Utf16AndUtf8RoundTrip) {
  std::u16string wide = u"Gr\u00FC\u00DFe \u041F\u0440\u0438\u0432\u0435\u0442 \U0001F600";
  std::string narrow = utf8FromUtf16(wide);
  EXPECT_EQ(narrow, "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80");
  EXPECT_EQ(utf16FromUtf8(narrow), wide);
  EXPECT_EQ(utf8FromUtf16(static_cast<const char16_t*>(nullptr)), "");
}

TEST(Utf8Test, IllFormedInputBecomesReplacementCharacters) {
  EXPECT_EQ(utf8FromUtf16(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16FromUtf8("a\xFF" "b"), u"a\uFFFD" "b");
  EXPECT_EQ(utf16FromUtf8("\xE2\x82"), u"\uFFFD");
}

TEST(Utf8Test, Latin1) {
  EXPECT_EQ(utf8FromLatin1("Caf\xE9"), "Caf\xC3\xA9");
  EXPECT_FALSE(isWellFormedUtf8("Caf\xE9"));
  EXPECT_TRUE(isWellFormedUtf8("Caf\xC3\xA9"));
}

TEST(Utf8Test, EachIllFormedSequenceIsOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string sanitized;
  } cases[] = {
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // well-formed: unchanged
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // U+FFFD written out is well-formed
      {"\xC0\xAF", r + r},                        // overlong "/": no lead accepts it
      {"\xED\xA0\x80", r + r + r},                // an encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},        // beyond U+10FFFF
      {"\xE2\x82" "A", r + "A"},                   // cut short: one for the prefix
      {"a\xFF" "b", "a" + r + "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitizeUtf8(c.bytes), c.sanitized) << c.bytes;
    EXPECT_EQ(isWellFormedUtf8(c.bytes), c.bytes == c.sanitized) << c.bytes;
    EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(c.bytes)), c.sanitized) << c.bytes;
    // ASCII before it is passed over in words: the sequence is still found
    // on either side of a word's end, and ASCII after it is still read.
    for (std::size_t ascii : {7u, 8u, 9u, 16u}) {
      const std::string before(ascii, 'x');
      EXPECT_EQ(isWellFormedUtf8(before + c.bytes + before), c.bytes == c.sanitized)
          << ascii << " " << c.bytes;
    }
  }
}

TEST(Utf8Test, AsciiPrefixEndsAtTheFirstByteOutsideAscii) {
  for (std::size_t ascii : {0u, 7u, 8u, 9u, 16u, 17u}) {
    const std::string before(ascii, 'x');
    EXPECT_EQ(asciiPrefixLength(before), ascii);
    EXPECT_EQ(asciiPrefixLength(before + "\xC3\xBC" + std::string(9, 'y')), ascii);
    EXPECT_EQ(asciiPrefixLength(before + "\x7F\x80"), ascii + 1);
  }
}

TEST(Utf8Test, Utf16BytesAndOffsets) {
  EXPECT_EQ(utf8FromUtf16Bytes(std::string("h\0i\0", 4), false), "hi");
  EXPECT_EQ(utf8FromUtf16Bytes(std::string("\xD8\x3D\xDE\x00", 4), true), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8FromUtf16Bytes(std::string("\0h\0", 3), true), "h\xEF\xBF\xBD");
  const std::string text = "a\xC3\xBC\xF0\x9F\x98\x80z";  // a, u-umlaut, an emoji, z
  EXPECT_EQ(utf16Length(text), 5u);
  EXPECT_EQ(byteOffsetOfUtf16(text, 2), 3u);
  EXPECT_EQ(byteOffsetOfUtf16(text, 4), 7u);
  EXPECT_EQ(byteOffsetOfUtf16(text, 99), text.size());
}

}  // namespace
}  // namespace inkvane
