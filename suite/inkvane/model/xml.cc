/*
 * Works on pugixml trees of WordprocessingML parts: it finds and places elements, cleans text,
 * unifies namespace prefixes and writes the tree out as UTF-8. New elements get their place from
 * the order tables through insertChild, which ensureChild calls when nothing is there yet. Text
 * set through setAttribute is cleaned on the way in, while cleanTree does the same for a tree that
 * is already built; serialize cleans nothing and prints what it finds. Walks over whole trees use
 * nextInOrder instead of recursion, so deep nesting costs no stack there.
 */
#include "xml.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "parallel.h"
#include "utf8.h"

namespace inkvane::model::xml {

namespace {

// Ranks a name by its place in the table, "w:suff" in levelOrder giving 5. A name the table lacks
// gets order.size() and so ranks behind all listed ones.
int positionIn(const ChildOrder& order, std::string_view name) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == name) return static_cast<int>(i);
  }
  return static_cast<int>(order.size());
}

// The library delivers its output in chunks, hence the append. The pointer has no initial value
// and must be set before printing.
struct StringWriter : pugi::xml_writer {
  std::string* out;
  void write(const void* data, std::size_t size) override {
    out->append(static_cast<const char*>(data), size);
  }
};

// Keeps only the running total of the chunk sizes, to learn how long an output will be without
// storing it.
struct CountingWriter : pugi::xml_writer {
  std::size_t size = 0;
  void write(const void*, std::size_t count) override { size += count; }
};

}  // namespace

// Child order of w:rPr. As with the tables below, the sequence itself is the data: insertChild
// compares places in it, so moving an entry changes where new elements land. The list is built on
// the first call and then shared by reference.
const ChildOrder& runPropertiesOrder() {
  static const ChildOrder order = {
      "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps",
      "w:strike", "w:dstrike", "w:outline", "w:shadow", "w:emboss", "w:imprint",
      "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden", "w:color", "w:spacing",
      "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
      "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang",
      "w:eastAsianLayout", "w:specVanish", "w:oMath", "w:rPrChange"};
  return order;
}

// Child order of w:pPr. The paragraph mark's w:rPr, w:sectPr and w:pPrChange come last, so a new
// w:jc goes in front of them.
const ChildOrder& paragraphPropertiesOrder() {
  static const ChildOrder order = {
      "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr",
      "w:widowControl", "w:numPr", "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs",
      "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap", "w:overflowPunct",
      "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
      "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents",
      "w:suppressOverlap", "w:jc", "w:textDirection", "w:textAlignment",
      "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr", "w:sectPr",
      "w:pPrChange"};
  return order;
}

// Child order of w:style: naming and flags first, then the property groups, of which w:tblStylePr
// may occur several times.
const ChildOrder& styleOrder() {
  static const ChildOrder order = {
      "w:name", "w:aliases", "w:basedOn", "w:next", "w:link", "w:autoRedefine",
      "w:hidden", "w:uiPriority", "w:semiHidden", "w:unhideWhenUsed", "w:qFormat",
      "w:locked", "w:personal", "w:personalCompose", "w:personalReply", "w:rsid",
      "w:pPr", "w:rPr", "w:tblPr", "w:trPr", "w:tcPr", "w:tblStylePr"};
  return order;
}

// Child order of w:tblPr.
const ChildOrder& tablePropertiesOrder() {
  static const ChildOrder order = {
      "w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual", "w:tblStyleRowBandSize",
      "w:tblStyleColBandSize", "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd",
      "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar", "w:tblLook",
      "w:tblCaption", "w:tblDescription", "w:tblPrChange"};
  return order;
}

// Child order of w:tcPr.
const ChildOrder& cellPropertiesOrder() {
  static const ChildOrder order = {
      "w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders",
      "w:shd", "w:noWrap", "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign",
      "w:hideMark", "w:headers", "w:cellIns", "w:cellDel", "w:cellMerge", "w:tcPrChange"};
  return order;
}

// Child order of w:sectPr. References can repeat: a further w:headerReference goes behind those
// present but ahead of the first w:footerReference, since insertChild looks for a strictly later
// place.
const ChildOrder& sectionPropertiesOrder() {
  static const ChildOrder order = {
      "w:headerReference", "w:footerReference", "w:footnotePr", "w:endnotePr", "w:type",
      "w:pgSz", "w:pgMar", "w:paperSrc", "w:pgBorders", "w:lnNumType", "w:pgNumType",
      "w:cols", "w:formProt", "w:vAlign", "w:noEndnote", "w:titlePg", "w:textDirection",
      "w:bidi", "w:rtlGutter", "w:docGrid", "w:printerSettings", "w:sectPrChange"};
  return order;
}

// Child order of the settings root. Names are compared together with their prefix, here w:, m: and
// sl:, so in a tree that uses other prefixes the children would all rank as unknown.
const ChildOrder& settingsOrder() {
  static const ChildOrder order = {
      "w:writeProtection", "w:view", "w:zoom", "w:removePersonalInformation",
      "w:removeDateAndTime", "w:doNotDisplayPageBoundaries", "w:displayBackgroundShape",
      "w:printPostScriptOverText", "w:printFractionalCharacterWidth", "w:printFormsData",
      "w:embedTrueTypeFonts", "w:embedSystemFonts", "w:saveSubsetFonts",
      "w:saveFormsData", "w:mirrorMargins", "w:alignBordersAndEdges",
      "w:bordersDoNotSurroundHeader", "w:bordersDoNotSurroundFooter", "w:gutterAtTop",
      "w:hideSpellingErrors", "w:hideGrammaticalErrors", "w:activeWritingStyle",
      "w:proofState", "w:formsDesign", "w:attachedTemplate", "w:linkStyles",
      "w:stylePaneFormatFilter", "w:stylePaneSortMethod", "w:documentType",
      "w:mailMerge", "w:revisionView", "w:trackRevisions", "w:doNotTrackMoves",
      "w:doNotTrackFormatting", "w:documentProtection", "w:autoFormatOverride",
      "w:styleLockTheme", "w:styleLockQFSet", "w:defaultTabStop", "w:autoHyphenation",
      "w:consecutiveHyphenLimit", "w:hyphenationZone", "w:doNotHyphenateCaps",
      "w:showEnvelope", "w:summaryLength", "w:clickAndTypeStyle", "w:defaultTableStyle",
      "w:evenAndOddHeaders", "w:bookFoldRevPrinting", "w:bookFoldPrinting",
      "w:bookFoldPrintingSheets", "w:drawingGridHorizontalSpacing",
      "w:drawingGridVerticalSpacing", "w:displayHorizontalDrawingGridEvery",
      "w:displayVerticalDrawingGridEvery", "w:doNotUseMarginsForDrawingGridOrigin",
      "w:drawingGridHorizontalOrigin", "w:drawingGridVerticalOrigin",
      "w:doNotShadeFormData", "w:noPunctuationKerning", "w:characterSpacingControl",
      "w:printTwoOnOne", "w:strictFirstAndLastChars", "w:noLineBreaksAfter",
      "w:noLineBreaksBefore", "w:savePreviewPicture", "w:doNotValidateAgainstSchema",
      "w:saveInvalidXml", "w:ignoreMixedContent", "w:alwaysShowPlaceholderText",
      "w:doNotDemarcateInvalidXml", "w:saveXmlDataOnly", "w:useXSLTWhenSaving",
      "w:saveThroughXslt", "w:showXMLTags", "w:alwaysMergeEmptyNamespace",
      "w:updateFields", "w:hdrShapeDefaults", "w:footnotePr", "w:endnotePr", "w:compat",
      "w:docVars", "w:rsids", "m:mathPr", "w:attachedSchema", "w:themeFontLang",
      "w:clrSchemeMapping", "w:doNotIncludeSubdocsInStats",
      "w:doNotAutoCompressPictures", "w:forceUpgrade", "w:captions",
      "w:readModeInkLockDown", "w:smartTagType", "sl:schemaLibrary",
      "w:shapeDefaults", "w:doNotEmbedSmartTags", "w:decimalSymbol", "w:listSeparator"};
  return order;
}

// Child order of w:lvl, one level of a numbering definition.
const ChildOrder& levelOrder() {
  static const ChildOrder order = {
      "w:start", "w:numFmt", "w:lvlRestart", "w:pStyle", "w:isLgl", "w:suff",
      "w:lvlText", "w:lvlPicBulletId", "w:legacy", "w:lvlJc", "w:pPr", "w:rPr"};
  return order;
}

// Finds the first direct child element of that name. The type test matters because processing
// instructions carry names too. A null parent has no children and gives a null node.
pugi::xml_node child(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && name == node.name()) return node;
  }
  return {};
}

// Inserts even if the name is already present. Example with levelOrder: for w:suff (5) among
// w:start (0), w:lvlText (6) and w:pPr (10), the walk passes w:start and inserts before w:lvlText.
// Equal places do not stop the walk, so a repeated name follows its namesakes. A name missing from
// the table is appended.
pugi::xml_node insertChild(pugi::xml_node parent, std::string_view name,
                           const ChildOrder& order) {
  if (!parent) return {};
  const int position = positionIn(order, name);
  // The new child goes before the first child that the schema puts later.
  for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    if (positionIn(order, node.name()) > position) {
      return parent.insert_child_before(std::string(name).c_str(), node);
    }
  }
  return parent.append_child(std::string(name).c_str());
}

// Calling this twice yields the same element; with duplicates present it is the first one. A null
// parent gives a null node, from insertChild.
pugi::xml_node ensureChild(pugi::xml_node parent, std::string_view name,
                           const ChildOrder& order) {
  pugi::xml_node existing = child(parent, name);
  if (existing) return existing;
  return insertChild(parent, name, order);
}

// Only a newly made element is put in front; one that already exists is returned where it stands,
// not moved.
pugi::xml_node ensureFirstChild(pugi::xml_node parent, std::string_view name) {
  if (!parent) return {};
  pugi::xml_node existing = child(parent, name);
  if (existing) return existing;
  return parent.prepend_child(std::string(name).c_str());
}

// The next sibling is read before the removal, because a removed node can no longer be asked for
// it.
void removeChildren(pugi::xml_node parent, std::string_view name) {
  pugi::xml_node node = parent.first_child();
  while (node) {
    pugi::xml_node next = node.next_sibling();
    if (node.type() == pugi::node_element && name == node.name()) parent.remove_child(node);
    node = next;
  }
}

// An absent child, an absent w:val and an empty w:val all come back as an empty string; use
// toggleValue where absence has to be told apart.
std::string childValue(pugi::xml_node parent, std::string_view name) {
  pugi::xml_node node = child(parent, name);
  if (!node) return {};
  return node.attribute("w:val").value();
}

// Anything but the three spellings of "off" counts as true, the empty string included.
bool isTrue(std::string_view value) {
  return !(value == "0" || value == "false" || value == "off");
}

// Three answers: -1 when the element is absent, so that a value can be inherited, 0 for off and 1
// for on. An element without w:val means on, as w:b alone means bold.
int toggleValue(pugi::xml_node parent, std::string_view name) {
  pugi::xml_node node = child(parent, name);
  if (!node) return -1;
  pugi::xml_attribute value = node.attribute("w:val");
  if (!value) return 1;
  return isTrue(value.value()) ? 1 : 0;
}

// The copy supplies the terminating null that the library needs and a string_view does not
// promise.
pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name) {
  return node.attribute(std::string(name).c_str());
}

// Replaces the value or appends the attribute, so a name is not doubled. The value passes through
// clean first; a null node is ignored.
void setAttribute(pugi::xml_node node, std::string_view name, std::string_view value) {
  if (!node) return;
  const std::string key(name);
  pugi::xml_attribute existing = node.attribute(key.c_str());
  if (!existing) existing = node.append_attribute(key.c_str());
  existing.set_value(clean(value).c_str());
}

// Makes the text valid UTF-8 first, then drops characters XML 1.0 forbids: "Bell", byte 07, "Text"
// becomes "BellText". Tab, line feed and carriage return stay. The order matters, since the byte
// comparisons below expect whole sequences.
std::string clean(std::string_view text) {
  std::string wellFormed = sanitizeUtf8(text);
  // Most text has nothing to take out: no control character and no EF lead
  // byte, with which U+FFFE and U+FFFF begin.
  if (std::none_of(wellFormed.begin(), wellFormed.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0xEF;
      })) {
    return wellFormed;
  }
  std::string out;
  out.reserve(wellFormed.size());
  for (std::size_t i = 0; i < wellFormed.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(wellFormed[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') continue;
    // U+FFFE and U+FFFF, EF BF BE and EF BF BF.
    if (byte == 0xEF && wellFormed.compare(i + 1, 1, "\xBF") == 0 && i + 2 < wellFormed.size() &&
        (wellFormed[i + 2] == '\xBE' || wellFormed[i + 2] == '\xBF')) {
      // Together with the loop's own step this passes all three bytes of the character.
      i += 2;
      continue;
    }
    out += static_cast<char>(byte);
  }
  return out;
}

// Reads leading digits and ignores what follows, so "12pt" gives 12. The fallback serves for a
// missing attribute and for text with no number at its start; a number out of range is clamped by
// strtoll.
long long intAttribute(pugi::xml_node node, std::string_view name, long long fallback) {
  pugi::xml_attribute value = attribute(node, name);
  if (!value) return fallback;
  const char* text = value.value();
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text) return fallback;
  return parsed;
}

// Counts levels with the node itself as 1, and 0 for a null node. Past the limit the walk stops,
// so the result then only says "deeper than allowed": with limit 3, a chain of 10 levels returns
// 4.
int depthOf(pugi::xml_node node, int limit) {
  if (!node) return 0;
  // The library's own walk keeps the depth and steps from node to node
  // without a call per step; it ends once the limit is passed.
  struct DeepestWalker : pugi::xml_tree_walker {
    int limit = 0;
    int deepest = 1;
    bool for_each(pugi::xml_node&) override {
      deepest = std::max(deepest, depth() + 2);  // a child of the root is at depth 0
      return deepest <= limit;
    }
  } walker;
  walker.limit = limit;
  node.traverse(walker);
  return walker.deepest;
}

namespace {

using Scope = std::vector<std::pair<std::string, std::string>>;  // prefix -> URI, "" for default

// Searches from the back, where the innermost declarations are, so that an inner binding of a
// prefix hides an outer one. Null means the prefix is not bound.
const std::string* lookup(const Scope& scope, std::string_view prefix) {
  for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
    if (it->first == prefix) return &it->second;
  }
  return nullptr;
}

// The pointer leads into the caller's vector, and normalizePrefixes compares such pointers for
// identity, so the vector must not change while they are held.
const CanonicalNamespace* canonicalFor(const std::vector<CanonicalNamespace>& canonical,
                                       std::string_view uri) {
  for (const CanonicalNamespace& entry : canonical) {
    if (entry.uri == uri) return &entry;
  }
  return nullptr;
}

}  // namespace

// Removes the subtree leaf by leaf, so each remove_child meets a node without children and the
// depth of the tree costs no stack. A node without a parent, such as the document itself, is left
// as it is.
void removeTree(pugi::xml_node node) {
  if (!node || !node.parent()) return;
  pugi::xml_node current = node;
  while (true) {
    while (current.first_child()) current = current.first_child();
    if (current == node) break;
    pugi::xml_node parent = current.parent();
    parent.remove_child(current);
    // Back at the parent, the loop descends into its next remaining child, or removes the parent
    // itself once it has none.
    current = parent;
  }
  node.parent().remove_child(node);
}

namespace {

// A cheap test that spares plain ASCII the string clean would allocate. Bytes from 0x80 up count
// as suspect, because only decoding shows whether they are well formed.
bool mayNeedCleaning(const char* text) {
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c >= 0x80 || (*c < 0x20 && *c != '\t' && *c != '\n' && *c != '\r')) return true;
  }
  return false;
}

}  // namespace

// Covers the node itself, everything below it and all their attributes. Values are written back
// only if cleaning changed them.
void cleanTree(pugi::xml_node node) {
  // Nodes and attributes alike have a name and a value.
  const auto cleanNameAndValue = [](auto item) {
    if (mayNeedCleaning(item.name())) {
      const std::string cleaned = clean(item.name());
      if (cleaned != item.name()) item.set_name(cleaned.c_str());
    }
    if (mayNeedCleaning(item.value())) {
      const std::string cleaned = clean(item.value());
      if (cleaned != item.value()) item.set_value(cleaned.c_str());
    }
  };
  for (pugi::xml_node current = node; current; current = nextInOrder(current, node)) {
    cleanNameAndValue(current);
    for (pugi::xml_attribute attribute : current.attributes()) cleanNameAndValue(attribute);
  }
}

bool isCleanAscii(std::string_view text) {
  // Eight bytes at a time while none is a control character or past
  // ASCII (a byte below 0x20 borrows into its high bit), then byte by byte.
  std::size_t i = 0;
  for (std::uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
    // Copied rather than read through a cast pointer, since the text need not be aligned for a
    // 64-bit load.
    std::memcpy(&word, text.data() + i, sizeof word);
    // A tab, 0x09, also sets the high bit here, though it is allowed; the byte loop then decides
    // about it and the rest. A borrow running into the next byte can at worst cause that slower
    // check, not hide a bad byte.
    if (((word | (word - 0x2020202020202020ull)) & 0x8080808080808080ull) != 0) break;
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')) return false;
  }
  return true;
}

// References are looked for as well, because a numeric reference to character 7 is plain ASCII in
// the markup but becomes a control character in the parsed tree.
bool needsNoCleaning(std::string_view markup) {
  return isCleanAscii(markup) && markup.find("&#") == std::string_view::npos;
}

// Steps through the subtree of root in document order and gives a null node at its end, never
// leaving root. With descend false the children of node are skipped, and the walk goes on behind
// it.
pugi::xml_node nextInOrder(pugi::xml_node node, pugi::xml_node root, bool descend) {
  if (descend && node.first_child()) return node.first_child();
  while (node && node != root && !node.next_sibling()) node = node.parent();
  if (!node || node == root) return {};
  return node.next_sibling();
}

namespace {

// Matches "xmlns" and "xmlns:w", but not a longer name such as "xmlnsx".
bool isDeclaration(std::string_view name) { return name == "xmlns" || name.rfind("xmlns:", 0) == 0; }

// Names are never written with references, so each declaration in the tree
// stands in the markup as it is named (markup in UTF-16 or UTF-32 shows
// none, and is walked whole).
bool onlyRootDeclares(pugi::xml_node root, std::string_view markup) {
  // Without markup nothing can be counted, so the answer is the one that leads to the full walk.
  if (markup.empty()) return false;
  std::size_t inMarkup = 0;
  for (std::size_t at = markup.find("xmlns"); at != std::string_view::npos; at = markup.find("xmlns", at + 5)) {
    ++inMarkup;
  }
  std::size_t onRoot = 0;
  for (pugi::xml_attribute attribute : root.attributes()) {
    if (isDeclaration(attribute.name())) ++onRoot;
  }
  // Three declarations on the root and three in the markup leave none for the elements below. The
  // word in ordinary text only raises the markup's count and so costs a full walk. Zero on both
  // sides proves nothing, as the UTF-16 case shows.
  return onRoot > 0 && onRoot == inMarkup;
}

}  // namespace

// Walks up to the nearest declaration of the node's prefix, or of the default namespace if it has
// none; an unbound prefix gives an empty view. The view points into the tree and lasts only as
// long as that attribute's value.
std::string_view namespaceOf(pugi::xml_node node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  const std::string declaration =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node up = node; up; up = up.parent()) {
    if (pugi::xml_attribute bound = up.attribute(declaration.c_str())) return bound.value();
  }
  return {};
}

// Renames elements and attributes to the canonical prefixes and gathers the declarations used on
// the root. Returns false, with the tree untouched, if a canonical prefix is bound to some other
// URI; true means it was normalized or had no need to be.
bool normalizePrefixes(pugi::xml_node root, const std::vector<CanonicalNamespace>& canonical,
                       std::string_view markup) {
  // First pass: is there anything to do, and can it be done safely?
  bool needed = false;
  const bool rootOnly = onlyRootDeclares(root, markup);
  for (pugi::xml_node node = root; node;) {
    if (node.type() == pugi::node_element) {
      for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        std::string_view prefix;
        if (name == "xmlns") {
          prefix = "";
        } else if (name.rfind("xmlns:", 0) == 0) {
          prefix = name.substr(6);
        } else {
          continue;
        }
        const CanonicalNamespace* known = canonicalFor(canonical, attribute.value());
        if (known && known->prefix != prefix) needed = true;
        for (const CanonicalNamespace& entry : canonical) {
          // If "w" already stands for a foreign URI, names renamed to "w:" could end up in that
          // namespace, so the whole attempt is given up before any change.
          if (entry.prefix == prefix && entry.uri != attribute.value()) return false;
        }
      }
    }
    // With no declarations below the root, the rest of this pass would find nothing. The renaming
    // pass still visits every node.
    if (rootOnly) break;
    node = nextInOrder(node, root);
  }
  if (!needed) return true;

  // Second pass: rename, with the declarations in scope kept on a stack.
  struct Frame {
    // An element whose children are being visited, with the size the scope had before its own
    // declarations were added.
    pugi::xml_node node;
    std::size_t scopeSize;
  };
  Scope scope;
  std::vector<Frame> open;
  // Canonical namespaces that names really use, each held once; only these are declared on the
  // root at the end.
  std::vector<const CanonicalNamespace*> used;
  pugi::xml_node node = root;
  while (node) {
    if (node.type() == pugi::node_element) {
      const std::size_t before = scope.size();
      // Collected here and removed after the renaming, so that the attribute list does not change
      // while it is being walked.
      std::vector<pugi::xml_attribute> declarations;
      for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        if (name == "xmlns") {
          scope.emplace_back("", attribute.value());
        } else if (name.rfind("xmlns:", 0) == 0) {
          scope.emplace_back(std::string(name.substr(6)), attribute.value());
        } else {
          continue;
        }
        if (canonicalFor(canonical, attribute.value())) declarations.push_back(attribute);
      }
      // Returns the new qualified name, or an empty string to leave the name as it is. If "ns0" is
      // bound to the URI whose canonical prefix is "w", "ns0:p" becomes "w:p".
      auto rename = [&](std::string_view qualified, bool isAttribute) -> std::string {
        const std::size_t colon = qualified.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? "" : qualified.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        if (isAttribute && prefix.empty()) return {};  // attributes without prefix have no namespace
        if (prefix == "xml") return {};
        const std::string* uri = lookup(scope, prefix);
        if (!uri) return {};
        const CanonicalNamespace* known = canonicalFor(canonical, *uri);
        if (!known || known->prefix == prefix) {
          // Recorded even though the name stays, because the element's declaration is removed
          // below and must reappear on the root.
          if (known && std::find(used.begin(), used.end(), known) == used.end()) used.push_back(known);
          return {};
        }
        if (std::find(used.begin(), used.end(), known) == used.end()) used.push_back(known);
        return std::string(known->prefix) + ":" + std::string(local);
      };
      if (std::string renamed = rename(node.name(), false); !renamed.empty()) node.set_name(renamed.c_str());
      for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;
        if (std::string renamed = rename(name, true); !renamed.empty()) attribute.set_name(renamed.c_str());
      }
      // Comes after both renaming steps. Only declarations of canonical URIs go; foreign ones keep
      // their place, as their names were not changed.
      for (pugi::xml_attribute declaration : declarations) node.remove_attribute(declaration);
      if (node.first_child()) {
        // The scope stays in force for the children, so restoring it waits until the climb comes
        // back to this element. A childless element restores it at once below.
        open.push_back({node, before});
        node = node.first_child();
        continue;
      }
      scope.resize(before);
    }
    // Leave finished elements, restoring the scope of their parents.
    while (node && node != root && !node.next_sibling()) {
      node = node.parent();
      // Only elements with children were pushed, so the top frame is the parent just reached.
      // Cutting the scope to its size drops its declarations before its next sibling is visited.
      if (!open.empty() && open.back().node == node) {
        scope.resize(open.back().scopeSize);
        open.pop_back();
      }
    }
    if (!node || node == root) break;
    node = node.next_sibling();
  }
  for (const CanonicalNamespace* known : used) {
    const std::string name = "xmlns:" + std::string(known->prefix);
    // Declared at the top, the prefix is in scope for every renamed name below.
    if (!root.attribute(name.c_str())) {
      root.prepend_attribute(name.c_str()).set_value(std::string(known->uri).c_str());
    }
  }
  return true;
}

namespace {

// Raw output adds no indentation or line breaks, which could otherwise count as text. The
// declaration is left out here because kDeclaration is put in front by hand.
constexpr unsigned kPrintFormat = pugi::format_raw | pugi::format_no_declaration;
constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Runs a full print with the same settings as the real one; the size only holds if format and
// encoding agree in both.
std::size_t printedSize(pugi::xml_node node) {
  CountingWriter counter;
  node.print(counter, "", kPrintFormat, pugi::encoding_utf8);
  return counter.size;
}

std::string serializeOnOneThread(pugi::xml_node root) {
  // Measured first, so that a large part is written into one buffer of its
  // size: growing a string copies all of it into ever larger fresh ones.
  const std::size_t size = printedSize(root);
  std::string out;
  out.reserve(kDeclaration.size() + size);
  // Assigned after the reserve, so the declaration goes into the large buffer and the printing
  // appends behind it.
  out = kDeclaration;
  StringWriter writer;
  writer.out = &out;
  root.print(writer, "", kPrintFormat, pugi::encoding_utf8);
  return out;
}

// A stretch of a part's markup: a node with all below it, or the start or
// end tag of an element opened into its children.
struct Piece {
  // When set, the node is printed whole; when null, tag picks an entry from the list of tag
  // strings.
  pugi::xml_node node;
  std::size_t tag = 0;  // for an empty node: 2 * opened element + 1 for its end
};

// The tags the library writes around the children of `element`, taken from
// a childless copy given one empty text child: "<name attributes></name>".
// Attribute values are escaped, so the last "</" starts the end tag.
std::pair<std::string, std::string> tagsOf(pugi::xml_node element) {
  pugi::xml_document scratch;
  pugi::xml_node copy = scratch.append_child(pugi::node_element);
  copy.set_name(element.name());
  for (pugi::xml_attribute attribute : element.attributes()) copy.append_copy(attribute);
  // Without a child the library would write a single self-closing tag, leaving no end tag to split
  // off.
  copy.append_child(pugi::node_pcdata);
  std::string printed;
  StringWriter writer;
  writer.out = &printed;
  copy.print(writer, "", kPrintFormat, pugi::encoding_utf8);
  const std::size_t end = printed.rfind("</");
  return {printed.substr(0, end), printed.substr(end)};
}

// Writes into a region of the output sized beforehand.
struct RegionWriter : pugi::xml_writer {
  char* at = nullptr;
  char* end = nullptr;
  bool overflowed = false;
  void write(const void* data, std::size_t size) override {
    // A chunk that does not fit is dropped whole and flagged, so nothing is written past the
    // region. The caller must look at the flag, since printing goes on regardless.
    if (size > static_cast<std::size_t>(end - at)) {
      overflowed = true;
      return;
    }
    std::memcpy(at, data, size);
    at += size;
  }
};

}  // namespace

std::string serialize(pugi::xml_node root) {
  // Below this many nodes the threads would cost more than they save.
  constexpr std::size_t kPiecesForThreads = 512;
  return serialize(root, kPiecesForThreads);
}

// Lists the tree as pieces in document order, measures them in parallel, then prints them in
// parallel into one buffer. With fewer than two threads, a root that is not an element, or too few
// pieces, it prints on one thread.
std::string serialize(pugi::xml_node root, std::size_t piecesForThreads) {
  const std::size_t threads = workerThreads();
  if (threads < 2 || root.type() != pugi::node_element) return serializeOnOneThread(root);
  // The root and its element children that hold more than one child are
  // opened into their children; in a document those are the body's blocks.
  std::vector<Piece> pieces;
  std::vector<pugi::xml_node> opened;
  const auto open = [&](pugi::xml_node element, auto&& addChild) {
    // Taken before the push, so it is twice the element's own index: the second opened element has
    // its start tag at 2 and its end tag at 3. Elements opened inside this one do not disturb it.
    const std::size_t tag = 2 * opened.size();
    opened.push_back(element);
    pieces.push_back({{}, tag});
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
      addChild(node);
    }
    pieces.push_back({{}, tag + 1});
  };
  const auto addNode = [&](pugi::xml_node node) { pieces.push_back({node}); };
  open(root, [&](pugi::xml_node child) {
    // A child with one child or none stays whole, as opening it would not spread the work any
    // further.
    if (child.type() == pugi::node_element && child.first_child() &&
        child.first_child().next_sibling()) {
      open(child, addNode);
    } else {
      addNode(child);
    }
  });
  // Each opened element added two tag pieces; taking them off leaves the number of nodes to print,
  // which is what the threshold is about.
  if (pieces.size() - 2 * opened.size() < piecesForThreads) return serializeOnOneThread(root);
  std::vector<std::string> tags;
  // The same order as in opened, start before end, is what makes the indexes stored in the pieces
  // fit.
  for (pugi::xml_node element : opened) {
    auto [start, end] = tagsOf(element);
    tags.push_back(std::move(start));
    tags.push_back(std::move(end));
  }

  // Runs of pieces, a few per thread so that uneven ones even out; each is
  // measured, then written into its own stretch of the one buffer.
  const std::size_t runs = std::min(pieces.size(), threads * 4);
  // Splits the pieces without gaps or overlaps: 1000 pieces in 32 runs start at 0, 31, 62 and so
  // on, and the last run ends at 1000.
  const auto firstOf = [&](std::size_t run) { return pieces.size() * run / runs; };
  std::vector<std::size_t> sizes(runs);
  // The threads only read the tree, and each run writes nothing but its own entry of sizes, so no
  // lock is needed.
  runInParallel(runs, threads, [&](std::size_t run) {
    std::size_t size = 0;
    for (std::size_t index = firstOf(run); index < firstOf(run + 1); ++index) {
      const Piece& piece = pieces[index];
      size += piece.node ? printedSize(piece.node) : tags[piece.tag].size();
    }
    sizes[run] = size;
  });
  std::vector<RegionWriter> writers(runs);
  std::string out(kDeclaration);
  std::size_t total = kDeclaration.size();
  for (std::size_t size : sizes) total += size;
  // Brought to its final size before any pointer into it is taken; a later resize could move the
  // buffer and leave the writers pointing at the old one.
  out.resize(total);
  char* at = out.data() + kDeclaration.size();
  for (std::size_t run = 0; run < runs; ++run) {
    // Regions lie back to back in run order, so the finished buffer reads in document order
    // whichever run ends first.
    writers[run].at = at;
    at += sizes[run];
    writers[run].end = at;
  }
  runInParallel(runs, threads, [&](std::size_t run) {
    RegionWriter& writer = writers[run];
    for (std::size_t index = firstOf(run); index < firstOf(run + 1); ++index) {
      const Piece& piece = pieces[index];
      if (piece.node) {
        piece.node.print(writer, "", kPrintFormat, pugi::encoding_utf8);
      } else {
        writer.write(tags[piece.tag].data(), tags[piece.tag].size());
      }
    }
  });
  for (const RegionWriter& writer : writers) {
    // Each region must be filled exactly. If a run printed more or less than was measured, the
    // result is discarded and the tree printed again on one thread.
    if (writer.overflowed || writer.at != writer.end) return serializeOnOneThread(root);
  }
  return out;
}

}  // namespace inkvane::model::xml
