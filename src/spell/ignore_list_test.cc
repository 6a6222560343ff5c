/*
 * Checks how ignore list content becomes entries, and how those entries reach the dictionaries.
 * The parsing rules are a table of content and expected entries passed straight to the parser,
 * with no file involved. Loading goes through a VirtualFileSystem and FakeDictionary objects,
 * whose log of added words is compared in order.
 */
#include "spell/ignore_list.h"

#include <gtest/gtest.h>

#include "testing/fake_dictionary.h"
#include "testing/virtual_file_system.h"

namespace loomrun {
namespace {

TEST(ParseIgnoreEntriesTest, LineRules) {
  struct Case {
    std::string content;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\n\nb\n\r\r", {"a", "b"}},
      {" spaced \t\n", {" spaced \t"}},
      {"\xEF\xBB\xBF" "first\n", {"\xEF\xBB\xBF" "first"}},
      {"mid\rdle\n", {"mid\rdle"}},
      {"dup\ndup\n", {"dup", "dup"}},
      {std::string(511, 'x') + "\n", {std::string(511, 'x')}},
      {std::string(512, 'x') + "\n", {std::string(511, 'x'), "x"}},
      {std::string(1030, 'y'), {std::string(511, 'y'), std::string(511, 'y'), std::string(8, 'y')}},
      {std::string("nu\0l\nnext\n", 10), {"nu", "next"}},
  };
  // The content is streamed so that a failure names its row. The 1030-byte row shows the piece
  // limit: 511 + 511 + 8. In the last row a NUL ends its entry, so "nu" loses the "l" after it,
  // yet the next line is still read.
  for (const Case& c : cases) {
    EXPECT_EQ(parseIgnoreEntries(c.content), c.entries) << c.content;
  }
}

TEST(LoadIgnoreListTest, AddsEveryEntryToBothDictionaries) {
  VirtualFileSystem files;
  files.addFile(testPath("/exe/grammar_ignore.txt"), "Hello\n\xD1\x81\xD0\xBB\n\nHello\n");
  FakeDictionary primary, cyrillic;
  loadIgnoreList(testPath("/exe/grammar_ignore.txt"), primary, &cyrillic, files);
  // "Hello" is expected twice: loading hands duplicates on and drops only the empty line.
  std::vector<std::string> expected{"Hello", "\xD1\x81\xD0\xBB", "Hello"};
  EXPECT_EQ(primary.log().added, expected);
  EXPECT_EQ(cyrillic.log().added, expected);

  FakeDictionary alone;
  loadIgnoreList(testPath("/exe/grammar_ignore.txt"), alone, nullptr, files);
  EXPECT_EQ(alone.log().added, expected);
  FakeDictionary none;
  loadIgnoreList(testPath("/exe/missing.txt"), none, nullptr, files);
  EXPECT_TRUE(none.log().added.empty());
}

}  // namespace
}  // namespace loomrun
