#include "jsondoc/json_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace loomrun {
namespace {

using Kind = JsonEvents::Kind;

TEST(JsonTreeTest, EveryValueAndKeyKeepsWhereItStands) {
  const std::string text = "\xEF\xBB\xBF{ \"a\" : [1, -2.5e3 , true,null], \"b\\n\": {\"c\": \"x\\u0041\"}, \"d\":false }";
  JsonTree tree;
  ASSERT_TRUE(parseJsonTree(text, tree).wellFormed);
  const JsonNode& root = tree.root();
  EXPECT_EQ(root.kind, Kind::Object);
  EXPECT_EQ(root.offset, 3u);
  std::vector<const JsonNode*> members;
  for (const JsonNode& member : tree.children(root)) members.push_back(&member);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0]->key(), "a");
  EXPECT_EQ(members[0]->keyOffset, 5u);
  EXPECT_EQ(members[0]->offset, 11u);
  std::vector<std::pair<Kind, std::size_t>> items;
  std::vector<std::string> texts;
  for (const JsonNode& item : tree.children(*members[0])) {
    items.emplace_back(item.kind, item.offset);
    texts.emplace_back(item.text());
  }
  EXPECT_EQ(items, (std::vector<std::pair<Kind, std::size_t>>{
                       {Kind::Number, 12}, {Kind::Number, 15}, {Kind::True, 24}, {Kind::Null, 29}}));
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "-2.5e3", "", ""}));
  // Escapes are decoded, also in keys.
  EXPECT_EQ(members[1]->key(), "b\n");
  const JsonNode& inner = *tree.children(*members[1]).begin();
  EXPECT_EQ(inner.key(), "c");
  EXPECT_EQ(inner.text(), "xA");
  EXPECT_EQ(inner.offset, text.find("\"x"));
  EXPECT_EQ(members[2]->kind, Kind::False);
  EXPECT_EQ(members[2]->offset, text.find("false"));
}

TEST(JsonTreeTest, BigNumbersParseAndAFailedParseLeavesAnEmptyTree) {
  JsonTree tree;
  ASSERT_TRUE(parseJsonTree("[1e999, \"\\ud800\", 2]", tree).wellFormed);
  std::vector<std::string> texts;
  std::vector<std::size_t> offsets;
  for (const JsonNode& item : tree.children(tree.root())) {
    texts.emplace_back(item.text());
    offsets.push_back(item.offset);
  }
  // The parser refuses a lone high surrogate, so its escape is read as "A".
  EXPECT_EQ(texts, (std::vector<std::string>{"1e999", "A", "2"}));
  // A big number is read again in place of a short one, and what follows
  // keeps its own offset.
  EXPECT_EQ(offsets, (std::vector<std::size_t>{1, 8, 18}));
  JsonCheck check = parseJsonTree("{\"a\": [1, 2,]}", tree);
  EXPECT_FALSE(check.wellFormed);
  EXPECT_EQ(tree.root().kind, Kind::Null);
  EXPECT_EQ(tree.children(tree.root()).size(), 0u);
}

// The one-pass reading of well-formed texts must build, and refuse, exactly
// what the general parser does.
TEST(JsonTreeTest, TheOnePassReadingBuildsTheGeneralParsersTree) {
  const std::string texts[] = {
      // Empty containers, white space, scalars standing alone.
      "{}", " [ ] ", "{\"a\": {}, \"b\": [], \"c\": [[], {}]}", "true", " null ", "[true,false,null]",
      // Escapes in keys and values, one after another.
      "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"]", "\"\\n\"", "{\"a\\n\":\"b\\t\",\"c\\r\":[\"d\\\\\"], \"\\\"src\": 1}",
      "[\"a\\u0041\", \"\\ud800\", \"\\uDC00x\"]", "[\"\\x\"]", "[\"\\",
      // A \u escape after a key: the reading starts over, keeping no key.
      "{\"k\\n\": \"\\u0041\"}", "{\"k\": [1, \"\\u0041\"]}",
      // Numbers at their edges.
      "0", "-0", "-0.0e-0", "1E+2", "123456789012345678901234567890", "[1e999, -1e-999, 2.5]", "01", "-", "1.",
      "1e", "+1", ".5", "[1,]", "[-]",
      // Byte-order marks.
      "\xEF\xBB\xBF[1]", "\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF" "1", "[\xEF\xBB\xBF]",
      // UTF-8 at the edges of each sequence length, and just beyond them.
      "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"", "\"\xC0\x80\"",
      "\"\xC1\xBF\"", "\"\xE0\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xF0\x8F\xBF\xBF\"", "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"", "\"\x80\"", "\"\xE2\x82\"", "\"\xE2\x82", "\"\x1F\"", std::string("\"\0\"", 3),
      // Deep nesting.
      std::string(10000, '[') + std::string(10000, ']'), std::string(10000, '[') + std::string(9999, ']'),
      // Trailing data and truncated texts.
      "[1] x", "1 2", std::string("{}\0", 3), "[1]\n\r\t ", "{} {}", "", " ", "tru", "nul", "{\"a\" 1}", "{\"a\":",
      "{1: 2}", "[1 2]", "\"open",
  };
  for (const std::string& text : texts) {
    JsonTree onePass, general;
    JsonCheck fast = parseJsonTree(text, onePass);
    JsonCheck slow = parseJsonTree(text, general, false);
    EXPECT_EQ(fast.wellFormed, slow.wellFormed) << text.substr(0, 40);
    EXPECT_EQ(fast.offset, slow.offset) << text.substr(0, 40);
    EXPECT_EQ(fast.reason, slow.reason) << text.substr(0, 40);
    EXPECT_EQ(checkJsonText(text).wellFormed, slow.wellFormed) << text.substr(0, 40);
    EXPECT_TRUE(std::ranges::equal(onePass.nodes(), general.nodes())) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace loomrun
