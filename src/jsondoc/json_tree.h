// A parsed JSON text that remembers where each value and key stands in it,
// for messages that point into the file.
#ifndef LOOMRUN_JSONDOC_JSON_TREE_H_
#define LOOMRUN_JSONDOC_JSON_TREE_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jsondoc/json_text.h"

namespace loomrun {

// One value. `key()` and `keyOffset` are set for an object's member;
// offsets are byte offsets into the parsed text. `text()` is a string's
// decoded value (a lone high surrogate escape, which the parser refuses,
// reads as "A") or a number as written, empty for any other value.
// Packed for the many values of a large text: 40 bytes each.
class JsonNode {
 public:
  std::string_view key() const { return std::string_view(keyData_, keyLength_); }
  std::string_view text() const { return std::string_view(textData_, isContainer() ? 0 : lengthOrCount_); }
  std::uint32_t childCount() const { return isContainer() ? lengthOrCount_ : 0; }

  JsonEvents::Kind kind = JsonEvents::Kind::Null;
  std::uint32_t offset = 0;
  std::uint32_t keyOffset = 0;
  std::uint32_t subtreeSize = 1;  // this node and all below it

 private:
  friend class JsonTreeBuilder;
  bool isContainer() const { return kind == JsonEvents::Kind::Object || kind == JsonEvents::Kind::Array; }

  std::uint32_t keyLength_ = 0;
  std::uint32_t lengthOrCount_ = 0;  // a container's child count, a scalar's text length
  const char* keyData_ = nullptr;
  const char* textData_ = nullptr;
};
// The same value read from the same place: kind, offsets, key, text and
// the counts below it.
bool operator==(const JsonNode& a, const JsonNode& b);

// An object's members or an array's items, in text order.
class JsonChildren {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = JsonNode;
    using difference_type = std::ptrdiff_t;
    using pointer = const JsonNode*;
    using reference = const JsonNode&;
    Iterator() = default;
    explicit Iterator(const JsonNode* node) : node_(node) {}
    const JsonNode& operator*() const { return *node_; }
    const JsonNode* operator->() const { return node_; }
    Iterator& operator++() {
      node_ += node_->subtreeSize;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const JsonNode* node_ = nullptr;
  };
  JsonChildren(const JsonNode* first, const JsonNode* end, std::size_t count)
      : first_(first), end_(end), count_(count) {}
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(end_); }
  std::size_t size() const { return count_; }

 private:
  const JsonNode* first_;
  const JsonNode* end_;
  std::size_t count_;
};

// The values in document order, each followed by those below it. Strings
// point into the parsed text where they hold no escape, so the text must
// outlive the tree. An empty tree (nothing parsed, or a failed parse) has a
// null root.
class JsonTree {
 public:
  const JsonNode& root() const { return nodes_.empty() ? kNull : nodes_.front(); }
  // None for a scalar.
  JsonChildren children(const JsonNode& node) const {
    return JsonChildren(&node + 1, &node + node.subtreeSize, node.childCount());
  }
  // Every value, in document order; none for an empty tree.
  std::span<const JsonNode> nodes() const { return nodes_; }

 private:
  friend class JsonTreeBuilder;
  static constexpr JsonNode kNull{};
  std::vector<JsonNode> nodes_;
  // Decoded strings, packed into blocks that never move.
  std::vector<std::unique_ptr<char[]>> decoded_;
  char* decodedFree_ = nullptr;
  std::size_t decodedRoom_ = 0;
};

// checkJsonText, filling `tree` with the value when the text is well-formed.
// A text of 4 GiB or more does not fit in the tree: std::bad_alloc.
// `onePassFirst` as for parseJsonText.
JsonCheck parseJsonTree(std::string_view text, JsonTree& tree, bool onePassFirst = true);

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_JSON_TREE_H_
