/*
 * Checks the conversions on mixed scripts, an emoji beyond the 16-bit range, and malformed input.
 */
#include "unicode.h"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(UnicodeTest, Utf16AndUtf8RoundTrip) {
  std::u16string wide = u"Gr\u00FC\u00DFe \u041F\u0440\u0438\u0432\u0435\u0442 \U0001F600";
  std::string narrow = utf8FromUtf16(wide);
  // The literal is split after \x9F because the following "e" would otherwise be read as another
  // hex digit.
  EXPECT_EQ(narrow, "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80");
  EXPECT_EQ(utf16FromUtf8(narrow), wide);
  EXPECT_EQ(utf8FromUtf16(static_cast<const char16_t*>(nullptr)), "");
}

TEST(UnicodeTest, IllFormedInputBecomesReplacementCharacters) {
  EXPECT_EQ(utf8FromUtf16(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16FromUtf8("a\xFF" "b"), u"a\uFFFD" "b");
  // A truncated sequence gives one replacement, not one per byte.
  EXPECT_EQ(utf16FromUtf8("\xE2\x82"), u"\uFFFD");
}

TEST(UnicodeTest, Latin1) {
  EXPECT_EQ(utf8FromLatin1("Caf\xE9"), "Caf\xC3\xA9");
  EXPECT_FALSE(isWellFormedUtf8("Caf\xE9"));
  EXPECT_TRUE(isWellFormedUtf8("Caf\xC3\xA9"));
}

}  // namespace
}  // namespace inkvane
