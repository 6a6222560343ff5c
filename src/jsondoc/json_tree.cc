/*
 * Turns parse events into a flat array of nodes in document order. A key is held until the next
 * value takes it, and a container gets its child count and subtree size only when it ends; that
 * size lets iteration step over whole subtrees. Strings are views into the parsed text, or into
 * blocks owned by the tree when they lie outside it.
 */
#include "jsondoc/json_tree.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace loomrun {

class JsonTreeBuilder final : public JsonEvents {
 public:
  JsonTreeBuilder(std::string_view text, JsonTree& tree) : text_(text), tree_(tree) {}

  // Also drops a pending key, since a parse can start over between a key and its value. Zero room
  // makes the next copy allocate instead of writing into a freed block.
  void restart() override {
    tree_.nodes_.clear();
    tree_.decoded_.clear();
    tree_.decodedFree_ = nullptr;
    tree_.decodedRoom_ = 0;
    open_.clear();
    key_ = {};
    keyOffset_ = 0;
    // Every offset, length and count in the text fits in 32 bits.
    if (text_.size() > UINT32_MAX) throw std::bad_alloc();
    // Values of an indented document take some twenty bytes of text each.
    // Room for one per 20 bytes is twice the text's size in address space,
    // but only the pages filled are touched, while growing copies every node.
    tree_.nodes_.reserve(text_.size() / 20 + 1);
  }
  bool scalar(Kind kind, std::size_t offset, std::string_view text) override {
    JsonNode& node = push(kind, offset);
    std::string_view value = kept(text);
    node.textData_ = value.data();
    node.lengthOrCount_ = static_cast<std::uint32_t>(value.size());
    return true;
  }
  bool key(std::size_t offset, std::string_view text) override {
    keyOffset_ = offset;
    key_ = kept(text);
    return true;
  }
  bool beginContainer(Kind kind, std::size_t offset) override {
    push(kind, offset);
    // An index, because growing the node array moves the nodes.
    open_.push_back(tree_.nodes_.size() - 1);
    return true;
  }
  bool endContainer(std::size_t count) override {
    JsonNode& container = tree_.nodes_[open_.back()];
    open_.pop_back();
    container.lengthOrCount_ = static_cast<std::uint32_t>(count);
    // In [1, [2]] the inner array has index 2 and ends with 4 nodes stored, so its size is 4 - 2 =
    // 2.
    container.subtreeSize = static_cast<std::uint32_t>(tree_.nodes_.size() - (&container - tree_.nodes_.data()));
    return true;
  }

 private:
  JsonNode& push(Kind kind, std::size_t offset) {
    JsonNode& node = tree_.nodes_.emplace_back();
    node.kind = kind;
    node.offset = static_cast<std::uint32_t>(offset);
    node.keyData_ = key_.data();
    node.keyLength_ = static_cast<std::uint32_t>(key_.size());
    node.keyOffset = static_cast<std::uint32_t>(keyOffset_);
    // Cleared so that the items of an array member carry no key.
    key_ = {};
    keyOffset_ = 0;
    return node;
  }
  std::string_view kept(std::string_view text) {
    if (text.data() >= text_.data() && text.data() + text.size() <= text_.data() + text_.size()) return text;
    // The rest of the old block is given up; a string over 64 KiB gets a block of exactly its
    // size.
    if (text.size() > tree_.decodedRoom_) {
      constexpr std::size_t kBlockSize = 64 * 1024;
      std::size_t size = std::max(kBlockSize, text.size());
      tree_.decodedFree_ = tree_.decoded_.emplace_back(new char[size]).get();
      tree_.decodedRoom_ = size;
    }
    char* copy = tree_.decodedFree_;
    std::copy(text.begin(), text.end(), copy);
    tree_.decodedFree_ += text.size();
    tree_.decodedRoom_ -= text.size();
    return std::string_view(copy, text.size());
  }

  std::string_view text_;
  JsonTree& tree_;
  std::vector<std::size_t> open_;  // the containers not ended yet
  std::string_view key_;
  std::size_t keyOffset_ = 0;
};

bool operator==(const JsonNode& a, const JsonNode& b) {
  // Keys and texts compare by content, so trees from separate parses can be equal.
  return a.kind == b.kind && a.offset == b.offset && a.keyOffset == b.keyOffset && a.subtreeSize == b.subtreeSize &&
         a.childCount() == b.childCount() && a.key() == b.key() && a.text() == b.text();
}

JsonCheck parseJsonTree(std::string_view text, JsonTree& tree, bool onePassFirst) {
  JsonTreeBuilder builder(text, tree);
  JsonCheck check = parseJsonText(text, builder, onePassFirst);
  // Discards the nodes read before the error.
  if (!check.wellFormed) builder.restart();
  return check;
}

}  // namespace loomrun
