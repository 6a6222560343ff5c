#include "spell/text_lines.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {
namespace {

using Lines = std::vector<std::u16string>;

std::string utf16LittleEndian(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(DecodeTextTest, TheThreeEncodingsGiveTheSameText) {
  const std::u16string text = u"Hello wrld\r\nПривет мир\n\U0001F600 don’t\n";
  const std::string utf8 = toUtf8(text);
  EXPECT_EQ(decodeText(utf8), text);
  EXPECT_EQ(decodeText("\xEF\xBB\xBF" + utf8), text);
  EXPECT_EQ(decodeText(utf16LittleEndian(text)), text);
}

TEST(DecodeTextTest, EdgesOfEachEncoding) {
  // UTF-16: NUL code units stay, a last odd byte is dropped, the mark alone is empty.
  EXPECT_EQ(decodeText(std::string("\xFF\xFE" "a\0\0\0b\0", 8)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(decodeText(std::string("\xFF\xFE" "a\0c", 5)), u"a");
  EXPECT_EQ(decodeText("\xFF\xFE"), u"");
  // UTF-8 ends at the first zero byte.
  EXPECT_EQ(decodeText(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(decodeText(std::string("\xEF\xBB\xBF" "ab\0cd", 8)), u"ab");
  // Big-endian UTF-16 is not recognised: read as UTF-8 (its NUL ends it).
  EXPECT_EQ(decodeText(std::string("\xFE\xFF\0a", 4)), u"\uFFFD\uFFFD");
  // A single FF or a two-byte EF BB is not a mark.
  EXPECT_EQ(decodeText("\xFF"), u"\uFFFD");
  EXPECT_EQ(decodeText(""), u"");
}

TEST(SplitTextLinesTest, LineRules) {
  struct Case {
    std::u16string text;
    Lines lines;
  } cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\nb\n", {u"a", u"b"}},
      {u"a\r\nb\r\n", {u"a", u"b"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"\n", {u""}},
      {u"\n\n", {u"", u""}},
      {u"a\r\r\nb", {u"a\r", u"b"}},     // one CR only is removed
      {u"a\rb\n", {u"a\rb"}},            // a CR inside a line stays
      {u"a\n\r", {u"a", u""}},           // a last piece holding only CR
      {u"x\ny", {u"x", u"y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitTextLines(c.text), c.lines) << toUtf8(c.text);
  }
}

TEST(ReadTextLinesTest, ReadsDecodesAndSplitsAFile) {
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("loomrun-text-lines-" + std::to_string(processId()));
  std::filesystem::create_directories(directory);
  std::filesystem::path file = directory / "text.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << utf16LittleEndian(u"one\r\nдва\r\n");
  }
  FileSystem& fileSystem = systemFileSystem();
  EXPECT_EQ(readTextLines(fromUtf8(file.string()), fileSystem), (Lines{u"one", u"два"}));
  EXPECT_EQ(readTextLines(fromUtf8((directory / "missing.txt").string()), fileSystem), Lines{});
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace loomrun
