/*
 * Checks the decoders and the HTML sniffer against literal bytes, with expected text spelled out
 * as UTF-8 escapes. Plain text and sniffing run through tables of cases, while whole-page decoding
 * has single expectations that pass through sniffing, mark removal and conversion together.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>

namespace inkvane::formats {
namespace {

TEST(TextEncodingTest, PlainTextByteOrderMarks) {
  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBFwith bom", "with bom"},
      {std::string("\xFF\xFEh\0i\0", 6), "hi"},
      {std::string("\xFE\xFF\0h\0i", 6), "hi"},
      // Cyrillic "да" and an emoji (a surrogate pair) in UTF-16LE.
      {std::string("\xFF\xFE\x34\x04\x30\x04\x3D\xD8\x00\xDE", 10),
       "\xD0\xB4\xD0\xB0\xF0\x9F\x98\x80"},
      // A lone high surrogate and a trailing odd byte.
      {std::string("\xFF\xFE\x3D\xD8x\0z", 7), "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      // Ill-formed UTF-8 without a mark: each bad byte is replaced.
      {"a\xC3(b\xFF", "a\xEF\xBF\xBD(b\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, decodePlainText(c.bytes)) << c.bytes;
  }
}

// Besides ordinary declarations, the cases cover a commented-out one, an unknown label and a mark
// that outranks the declaration.
TEST(TextEncodingTest, HtmlCharsetSniffing) {
  struct Case {
    std::string bytes;
    std::string charset;
  } cases[] = {
      {"<meta charset=\"windows-1251\"><p>x", "windows-1251"},
      {"<META CHARSET=KOI8-R>", "koi8-r"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">",
       "windows-1252"},
      {"<!-- <meta charset=koi8-r> --><p>caf\xC3\xA9", "utf-8"},
      {"<p>caf\xE9", "windows-1252"},
      {"<meta charset=\"no-such-set\"><p>ok", "utf-8"},
      {"\xEF\xBB\xBF<meta charset=windows-1251>", "utf-8"},
      {"<meta charset=utf-16>", "utf-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.charset, sniffHtmlCharset(c.bytes)) << c.bytes;
  }
}

TEST(TextEncodingTest, DecodesHtmlInDeclaredCharset) {
  // "Привет" in windows-1251 and in KOI8-R.
  EXPECT_EQ("<meta charset=windows-1251>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
            decodeHtml("<meta charset=windows-1251>\xCF\xF0\xE8\xE2\xE5\xF2"));
  EXPECT_EQ("<meta charset=koi8-r>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
            decodeHtml("<meta charset=koi8-r>\xF0\xD2\xC9\xD7\xC5\xD4"));
  // Nothing is declared and E9 before a space is ill-formed UTF-8, so windows-1252 is chosen;
  // there 0x80 is the euro sign.
  EXPECT_EQ("<p>caf\xC3\xA9 \xE2\x82\xAC", decodeHtml("<p>caf\xE9 \x80"));
  EXPECT_EQ("<p>hi", decodeHtml(std::string("\xFF\xFE<\0p\0>\0h\0i\0", 12)));
}

}  // namespace
}  // namespace inkvane::formats
