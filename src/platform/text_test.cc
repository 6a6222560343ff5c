#include "platform/text.h"

#include <gtest/gtest.h>

namespace loomrun {
namespace {

TEST(TextTest, RoundTripsEveryPlane) {
  std::u16string wide = u"a\u00e9\u0434\u20ac\U0001F600z";
  std::string narrow = "a\xC3\xA9\xD0\xB4\xE2\x82\xAC\xF0\x9F\x98\x80z";
  EXPECT_EQ(toUtf8(wide), narrow);
  EXPECT_EQ(fromUtf8(narrow), wide);
  EXPECT_EQ(toUtf8(u""), "");
  EXPECT_EQ(fromUtf8(""), u"");
}

TEST(TextTest, StopsAtTheFirstNul) {
  EXPECT_EQ(toUtf8(std::u16string(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(fromUtf8(std::string("ab\0cd", 5)), u"ab");
}

TEST(TextTest, IllFormedInputBecomesReplacementCharacters) {
  struct Case {
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},
      {"\xC3", u"\uFFFD"},
      {"\xC3z", u"\uFFFDz"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong
      {"\xE2\x82", u"\uFFFD"},                // truncated, one replacement
      {"\xE2\x82z", u"\uFFFDz"},
  };
  for (const Case& c : cases) EXPECT_EQ(fromUtf8(c.narrow), c.wide);
  // How many replacements stand for these varies between converters; only
  // replacements do, and the text after them survives.
  for (const char* narrow : {"\xED\xA0\x80z", "\xF4\x90\x80\x80z", "\xF8\x88\x80\x80\x80z"}) {
    std::u16string wide = fromUtf8(narrow);
    ASSERT_GE(wide.size(), 2u) << narrow;
    EXPECT_EQ(wide.back(), u'z');
    EXPECT_EQ(wide.find_first_not_of(u'\uFFFD'), wide.size() - 1) << narrow;
  }
  EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(toUtf8(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

#ifndef _WIN32
// Names and arguments that are not UTF-8 come back as the same bytes; a
// well-formed one is plain UTF-16, and a lone surrogate that stands for no
// byte is still a replacement character.
TEST(TextTest, SystemBytesRoundTripWhateverTheyHold) {
  struct Case {
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {"caf\xE9.docx", u"caf\xDCE9.docx"},
      {"\xFF\xFE", u"\xDCFF\xDCFE"},
      {"\xE2\x82z", u"\xDCE2\xDC82z"},
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},  // an encoded surrogate is no character
      {"a\xC3\xA9\xF0\x9F\x98\x80", u"a\u00e9\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromSystemBytes(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(toSystemBytes(c.wide), c.bytes) << c.bytes;
  }
  EXPECT_EQ(toSystemBytes(std::u16string(1, char16_t(0xDC20))), "\xEF\xBF\xBD");
  EXPECT_EQ(toSystemBytes(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  // Text for people still replaces.
  EXPECT_EQ(toUtf8(u"caf\xDCE9"), "caf\xEF\xBF\xBD");
}
#endif

}  // namespace
}  // namespace loomrun
