// The XML element layer: small operations on the parsed pugixml tree of a
// part, edited in place. Names carry their usual prefixes ("w:p"); children
// are inserted in the order the schema gives, and elements this layer does
// not know are left where they are.
#ifndef INKVANE_MODEL_XML_H_
#define INKVANE_MODEL_XML_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace inkvane::model::xml {

// The order of a parent's children as a list of names; children whose name
// is not listed count as coming after all listed ones.
using ChildOrder = std::vector<std::string_view>;

const ChildOrder& runPropertiesOrder();        // w:rPr
const ChildOrder& paragraphPropertiesOrder();  // w:pPr
const ChildOrder& styleOrder();                // w:style
const ChildOrder& tablePropertiesOrder();      // w:tblPr
const ChildOrder& cellPropertiesOrder();       // w:tcPr
const ChildOrder& sectionPropertiesOrder();    // w:sectPr
const ChildOrder& settingsOrder();             // w:settings
const ChildOrder& levelOrder();                // w:lvl

// The first child of that name; empty when none.
pugi::xml_node child(pugi::xml_node parent, std::string_view name);
// The first child of that name, made in schema order when missing.
pugi::xml_node ensureChild(pugi::xml_node parent, std::string_view name,
                           const ChildOrder& order);
// A new child of that name, placed in schema order (after existing ones of
// the same name).
pugi::xml_node insertChild(pugi::xml_node parent, std::string_view name,
                           const ChildOrder& order);
// A child made first in the parent (w:pPr, w:rPr, w:tblPr, w:tcPr, w:trPr).
pugi::xml_node ensureFirstChild(pugi::xml_node parent, std::string_view name);
void removeChildren(pugi::xml_node parent, std::string_view name);

// w:val of a child ("w:jc" -> "both"); empty when the child or value is missing.
std::string childValue(pugi::xml_node parent, std::string_view name);
// A toggle property (w:b, w:i, ...): nullopt-like tri-state as -1 unset,
// 0 off, 1 on ("0", "false", "off" are off).
int toggleValue(pugi::xml_node parent, std::string_view name);
bool isTrue(std::string_view value);

// Attribute by name; empty attribute when missing.
pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name);
void setAttribute(pugi::xml_node node, std::string_view name, std::string_view value);
// Integer value of an attribute; `fallback` when missing or malformed.
long long intAttribute(pugi::xml_node node, std::string_view name, long long fallback);

// Deepest element nesting below node (node itself is depth 1); stops
// counting at `limit` + 1. Iterative, so any depth is safe.
int depthOf(pugi::xml_node node, int limit);
// Removes node with everything below it, leaves first: any depth is safe
// (the library's own removal recurses once per level). An empty node or
// one without a parent is left alone.
void removeTree(pugi::xml_node node);
// The node after `node` in document order below `root`, skipping the
// children of `node` when `descend` is false; empty after the last.
pugi::xml_node nextInOrder(pugi::xml_node node, pugi::xml_node root, bool descend = true);

// Text fit for XML 1.0: invalid UTF-8 becomes U+FFFD; control characters
// other than tab, line feed and carriage return, and U+FFFE/U+FFFF, are
// dropped (a reader would refuse the whole part over them).
std::string clean(std::string_view text);
// True when text is ASCII with no control character but tab, line feed and
// carriage return: clean() gives it back as it is.
bool isCleanAscii(std::string_view text);
// Applies clean() to every name, text and attribute of the tree below and
// including node, so that a part read with invalid UTF-8 is written back
// well-formed. Iterative; strings that need nothing are left untouched.
void cleanTree(pugi::xml_node node);
// True when markup holds only printable ASCII, tab and line breaks and no
// character reference: the tree parsed from it has nothing to clean.
bool needsNoCleaning(std::string_view markup);

// Renames elements and attributes of the given namespaces (URI, prefix) to
// those prefixes, as the rest of the model names them, and declares them on
// the root; other namespaces keep their prefixes. False, leaving the tree as
// it was, when one of the prefixes is bound to another namespace.
struct CanonicalNamespace {
  std::string_view uri;
  std::string_view prefix;
};
// Given the markup the tree was parsed from, declarations are looked for on
// the root alone when each "xmlns" in the markup is one of the root's.
bool normalizePrefixes(pugi::xml_node root, const std::vector<CanonicalNamespace>& canonical,
                       std::string_view markup = {});

// The namespace the node's name is in, by the declarations on it and its
// ancestors; empty when its prefix is declared nowhere.
std::string_view namespaceOf(pugi::xml_node node);

// Serialises a part root (with its XML declaration) as UTF-8. A part of many
// blocks is written by several threads at once, each its own run of them,
// into one buffer: the bytes are those of one pass over the tree.
std::string serialize(pugi::xml_node root);
// The same, with threads from `piecesForThreads` nodes below the root and
// its element children on (tests write small trees the threaded way).
std::string serialize(pugi::xml_node root, std::size_t piecesForThreads);

}  // namespace inkvane::model::xml

#endif  // INKVANE_MODEL_XML_H_
