#include "jsondoc/json_tree.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace loomrun
