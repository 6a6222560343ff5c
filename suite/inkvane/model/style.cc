/*
 * Reads and writes formatting held in the XML tree: run and paragraph properties, styles, document
 * defaults and list numbering. The property classes are handles on an owner node; getters look up
 * the property element without creating it, while setters create it when they have something to
 * store. A style passes its own node as the owner, so the same setters serve styles and the
 * document defaults. Numbering consists of an abstract definition and an instance pointing to it;
 * listLevel reads them through an index kept in the document state, which createNumbering resets.
 */
#include <algorithm>
#include <array>

#include "document.h"
#include "document_state.h"
#include "xml.h"

namespace inkvane::model {

namespace {

// Owner nodes whose property element is not simply their first child.
bool isStyle(pugi::xml_node owner) { return std::string_view(owner.name()) == "w:style"; }

// Finds the property element or, on request, creates it. In a style, elements such as w:name must
// come before the properties, so the style order decides the place; in other owners the properties
// go first. An empty owner gives an empty node, which the setters treat as nothing to do.
pugi::xml_node propertiesOf(pugi::xml_node owner, const char* name, bool create) {
  if (!owner) return {};
  pugi::xml_node existing = xml::child(owner, name);
  if (existing || !create) return existing;
  if (isStyle(owner)) return xml::insertChild(owner, name, xml::styleOrder());
  return owner.prepend_child(name);
}

// On is written as the bare element, because its presence alone means on. Off is written as an
// explicit 0 instead of removing the element, so that it overrides a style: setBold(false) inside
// a bold style really shows as not bold.
void setToggle(pugi::xml_node properties, const char* name, bool on) {
  if (!properties) return;
  pugi::xml_node node = xml::ensureChild(properties, name, xml::runPropertiesOrder());
  if (on) {
    node.remove_attribute("w:val");
  } else {
    xml::setAttribute(node, "w:val", "0");
  }
}

// Keeps three states apart: a negative value means the element is absent and gives nullopt, 1
// gives true, and another value gives false.
std::optional<bool> toggle(pugi::xml_node properties, const char* name) {
  const int value = xml::toggleValue(properties, name);
  if (value < 0) return std::nullopt;
  return value == 1;
}

void setValue(pugi::xml_node properties, const char* name, const std::string& value,
              const xml::ChildOrder& order) {
  // Setters on a dead handle arrive here with an empty node and change nothing.
  if (!properties) return;
  pugi::xml_node node = xml::ensureChild(properties, name, order);
  xml::setAttribute(node, "w:val", value);
}

// An empty value removes the element instead.
void setOrRemoveValue(pugi::xml_node properties, const char* name, const std::string& value,
                      const xml::ChildOrder& order) {
  if (!properties) return;
  if (value.empty()) {
    xml::removeChildren(properties, name);
    return;
  }
  setValue(properties, name, value, order);
}

// A missing node or attribute gives nullopt, so callers can tell "not set" from a stored 0.
std::optional<int> intValue(pugi::xml_node node, const char* attribute) {
  if (!node || !node.attribute(attribute)) return std::nullopt;
  return static_cast<int>(xml::intAttribute(node, attribute, 0));
}

}  // namespace

// ---------------------------------------------------------------- TextProperties

pugi::xml_node TextProperties::properties(bool create) const {
  if (!isAlive()) return {};
  return propertiesOf(node_, "w:rPr", create);
}

void TextProperties::setBold(bool on) { setToggle(properties(true), "w:b", on); }
void TextProperties::setItalic(bool on) { setToggle(properties(true), "w:i", on); }
void TextProperties::setStrike(bool on) { setToggle(properties(true), "w:strike", on); }

// Underline is a named kind, not a toggle, so off is stored as "none"; that overrides an underline
// inherited from a style.
void TextProperties::setUnderline(bool on) {
  setValue(properties(true), "w:u", on ? "single" : "none", xml::runPropertiesOrder());
}

// The unit is half a point, so 24 means 12 pt; negative sizes become 0. The w:szCs twin holds the
// size for complex scripts and is kept equal, or such text would keep its old size.
void TextProperties::setFontSize(int halfPoints) {
  pugi::xml_node rpr = properties(true);
  const std::string value = std::to_string(std::max(halfPoints, 0));
  setValue(rpr, "w:sz", value, xml::runPropertiesOrder());
  setValue(rpr, "w:szCs", value, xml::runPropertiesOrder());
}

void TextProperties::setColor(int red, int green, int blue) {
  setValue(properties(true), "w:color", hexColor(red, green, blue), xml::runPropertiesOrder());
}

void TextProperties::setFontFamily(const std::string& family) {
  // An empty family asks for the existing properties only, so clearing a font does not leave a new
  // empty w:rPr behind.
  pugi::xml_node rpr = properties(!family.empty());
  if (!rpr) return;
  if (family.empty()) {
    xml::removeChildren(rpr, "w:rFonts");
    return;
  }
  pugi::xml_node fonts = xml::ensureChild(rpr, "w:rFonts", xml::runPropertiesOrder());
  // Each slot serves a different range of characters; setting all four gives mixed-script text one
  // family.
  for (const char* slot : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"}) {
    xml::setAttribute(fonts, slot, family);
  }
  // Theme fonts would win over the named ones.
  for (const char* theme : {"w:asciiTheme", "w:hAnsiTheme", "w:eastAsiaTheme", "w:cstheme"}) {
    fonts.remove_attribute(theme);
  }
}

// Like the two setters below, creates the property element only when there is a value to store.
// Clearing a highlight on an owner without properties leaves the tree unchanged.
void TextProperties::setHighlight(const std::string& value) {
  setOrRemoveValue(properties(!value.empty()), "w:highlight", value, xml::runPropertiesOrder());
}

void TextProperties::setVerticalAlign(const std::string& value) {
  setOrRemoveValue(properties(!value.empty()), "w:vertAlign", value, xml::runPropertiesOrder());
}

void TextProperties::setRunStyleId(const std::string& styleId) {
  setOrRemoveValue(properties(!styleId.empty()), "w:rStyle", styleId, xml::runPropertiesOrder());
}

std::optional<bool> TextProperties::bold() const { return toggle(properties(false), "w:b"); }
std::optional<bool> TextProperties::italic() const { return toggle(properties(false), "w:i"); }
std::optional<bool> TextProperties::strike() const {
  return toggle(properties(false), "w:strike");
}

// Nullopt means no w:u element at all. With the element present, "none" or a missing value gives
// false, and other kinds, such as "double", give true.
std::optional<bool> TextProperties::underline() const {
  pugi::xml_node u = xml::child(properties(false), "w:u");
  if (!u) return std::nullopt;
  const std::string value = u.attribute("w:val").value();
  return !value.empty() && value != "none";
}

std::optional<int> TextProperties::fontSize() const {
  return intValue(xml::child(properties(false), "w:sz"), "w:val");
}

std::optional<std::string> TextProperties::color() const {
  pugi::xml_node node = xml::child(properties(false), "w:color");
  if (!node || !node.attribute("w:val")) return std::nullopt;
  std::string value = node.attribute("w:val").value();
  // The word "auto" is kept out of the upper-casing below, which would turn its first letter into
  // a capital; "ff8800" becomes "FF8800".
  if (value != "auto") {
    for (char& c : value) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return value;
}

// Takes the first slot that has a name, w:ascii and then w:hAnsi. A run that names its font only
// through a theme gives an empty string, as the theme attributes are not read.
std::string TextProperties::fontFamily() const {
  pugi::xml_node fonts = xml::child(properties(false), "w:rFonts");
  std::string family = fonts.attribute("w:ascii").value();
  if (family.empty()) family = fonts.attribute("w:hAnsi").value();
  return family;
}

std::string TextProperties::highlight() const {
  return xml::childValue(properties(false), "w:highlight");
}
std::string TextProperties::verticalAlign() const {
  return xml::childValue(properties(false), "w:vertAlign");
}
std::string TextProperties::runStyleId() const {
  return xml::childValue(properties(false), "w:rStyle");
}
// Returns the stored fill as it is, without changing case or filtering "auto". A missing element
// or attribute gives an empty string, since lookups on empty pugixml nodes yield empty results.
std::string TextProperties::shadingFill() const {
  return xml::child(properties(false), "w:shd").attribute("w:fill").value();
}

// ---------------------------------------------------------------- ParagraphProperties

pugi::xml_node ParagraphProperties::properties(bool create) const {
  if (!isAlive()) return {};
  return propertiesOf(node_, "w:pPr", create);
}

namespace {

// Changes one attribute of the shared w:spacing element, so before, after and line spacing can be
// set in any order without erasing each other.
void setSpacingAttribute(pugi::xml_node ppr, const char* attribute, int value) {
  if (!ppr) return;
  pugi::xml_node spacing = xml::ensureChild(ppr, "w:spacing", xml::paragraphPropertiesOrder());
  xml::setAttribute(spacing, attribute, std::to_string(value));
}

// Works like the spacing helper for w:ind. Negative values are stored as given, so a paragraph can
// reach into the margin.
void setIndentAttribute(pugi::xml_node ppr, const char* attribute, int value) {
  if (!ppr) return;
  pugi::xml_node ind = xml::ensureChild(ppr, "w:ind", xml::paragraphPropertiesOrder());
  xml::setAttribute(ind, attribute, std::to_string(value));
}

}  // namespace

// Returns false, with nothing changed, for a dead handle or a name not in the list. An empty name
// is valid and removes the alignment.
bool ParagraphProperties::setJc(const std::string& alignment) {
  static const char* const known[] = {
      "left", "center", "right", "both", "start", "end", "distribute", "mediumKashida",
      "highKashida", "lowKashida", "thaiDistribute", "numTab", "justify"};
  // Checked before anything else because an empty node further down has to mean only "no
  // properties to clear", which counts as success.
  if (!isAlive()) return false;
  if (!alignment.empty() &&
      std::find(std::begin(known), std::end(known), alignment) == std::end(known)) {
    return false;
  }
  pugi::xml_node ppr = properties(!alignment.empty());
  if (!ppr) return true;
  if (alignment.empty()) {
    xml::removeChildren(ppr, "w:jc");
    return true;
  }
  // "justify" is accepted as another word for "both", the value the file format uses, so jc()
  // later returns "both".
  setValue(ppr, "w:jc", alignment == "justify" ? "both" : alignment,
           xml::paragraphPropertiesOrder());
  return true;
}

void ParagraphProperties::setSpacingBefore(int twips) {
  setSpacingAttribute(properties(true), "w:before", std::max(twips, 0));
}
void ParagraphProperties::setSpacingAfter(int twips) {
  setSpacingAttribute(properties(true), "w:after", std::max(twips, 0));
}
void ParagraphProperties::setSpacingLine(int value) {
  pugi::xml_node ppr = properties(true);
  setSpacingAttribute(ppr, "w:line", value);
  // With the "auto" rule the line value counts 240ths of a line: 360 gives one and a half lines.
  // Writing the rule each time replaces an earlier exact or minimum height, under which the same
  // number would be read as twips.
  xml::setAttribute(xml::child(ppr, "w:spacing"), "w:lineRule", "auto");
}
void ParagraphProperties::setIndLeft(int twips) {
  setIndentAttribute(properties(true), "w:left", twips);
}
void ParagraphProperties::setIndRight(int twips) {
  setIndentAttribute(properties(true), "w:right", twips);
}
void ParagraphProperties::setIndFirstLine(int twips) {
  pugi::xml_node ppr = properties(true);
  if (!ppr) return;
  pugi::xml_node ind = xml::ensureChild(ppr, "w:ind", xml::paragraphPropertiesOrder());
  // Both attributes go first because they exclude each other. A negative indent is stored as a
  // positive hanging one: -360 becomes w:hanging 360, while 360 becomes w:firstLine 360.
  ind.remove_attribute("w:firstLine");
  ind.remove_attribute("w:hanging");
  if (twips < 0) {
    xml::setAttribute(ind, "w:hanging", std::to_string(-twips));
  } else {
    xml::setAttribute(ind, "w:firstLine", std::to_string(twips));
  }
}

// Off removes the element instead of storing 0, so the setting of the style applies again. This
// differs from setBold(false), which overrides the style.
void ParagraphProperties::setKeepNext(bool on) {
  pugi::xml_node ppr = properties(on);
  if (!ppr) return;
  if (on) {
    xml::ensureChild(ppr, "w:keepNext", xml::paragraphPropertiesOrder()).remove_attribute("w:val");
  } else {
    xml::removeChildren(ppr, "w:keepNext");
  }
}

// Follows setKeepNext: off only drops the paragraph's own setting and never creates w:pPr.
void ParagraphProperties::setPageBreakBefore(bool on) {
  pugi::xml_node ppr = properties(on);
  if (!ppr) return;
  if (on) {
    xml::ensureChild(ppr, "w:pageBreakBefore", xml::paragraphPropertiesOrder())
        .remove_attribute("w:val");
  } else {
    xml::removeChildren(ppr, "w:pageBreakBefore");
  }
}

// Levels count from 0, the topmost. A negative level removes the element, and values above 9 are
// stored as 9.
void ParagraphProperties::setOutlineLevel(int level) {
  pugi::xml_node ppr = properties(level >= 0);
  if (!ppr) return;
  if (level < 0) {
    xml::removeChildren(ppr, "w:outlineLvl");
    return;
  }
  setValue(ppr, "w:outlineLvl", std::to_string(std::min(level, 9)),
           xml::paragraphPropertiesOrder());
}

std::string ParagraphProperties::jc() const { return xml::childValue(properties(false), "w:jc"); }
std::optional<int> ParagraphProperties::spacingBefore() const {
  return intValue(xml::child(properties(false), "w:spacing"), "w:before");
}
std::optional<int> ParagraphProperties::spacingAfter() const {
  return intValue(xml::child(properties(false), "w:spacing"), "w:after");
}
std::optional<int> ParagraphProperties::spacingLine() const {
  return intValue(xml::child(properties(false), "w:spacing"), "w:line");
}
// Reads w:left first and falls back to w:start, the name some documents use for the same indent. A
// stored w:left of 0 still wins, because the test is for presence, not for the number.
std::optional<int> ParagraphProperties::indLeft() const {
  pugi::xml_node ind = xml::child(properties(false), "w:ind");
  std::optional<int> value = intValue(ind, "w:left");
  return value ? value : intValue(ind, "w:start");
}
// Uses w:end as the fallback name, in the same way as indLeft.
std::optional<int> ParagraphProperties::indRight() const {
  pugi::xml_node ind = xml::child(properties(false), "w:ind");
  std::optional<int> value = intValue(ind, "w:right");
  return value ? value : intValue(ind, "w:end");
}
// Reverses the sign rule of setIndFirstLine: w:hanging 360 reads as -360. When both attributes are
// present, the hanging one wins.
std::optional<int> ParagraphProperties::indFirstLine() const {
  pugi::xml_node ind = xml::child(properties(false), "w:ind");
  if (std::optional<int> hanging = intValue(ind, "w:hanging")) return -*hanging;
  return intValue(ind, "w:firstLine");
}
std::optional<int> ParagraphProperties::outlineLevel() const {
  return intValue(xml::child(properties(false), "w:outlineLvl"), "w:val");
}
// Absent and switched off both give false here, unlike the toggles of text properties.
bool ParagraphProperties::pageBreakBefore() const {
  return xml::toggleValue(properties(false), "w:pageBreakBefore") == 1;
}
// Missing elements along the path give nullopt. A stored 0 is returned as 0; the format uses it to
// switch off numbering inherited from a style.
std::optional<int> ParagraphProperties::numberingId() const {
  return intValue(xml::child(xml::child(properties(false), "w:numPr"), "w:numId"), "w:val");
}
std::optional<int> ParagraphProperties::numberingLevel() const {
  return intValue(xml::child(xml::child(properties(false), "w:numPr"), "w:ilvl"), "w:val");
}

// ---------------------------------------------------------------- Style

namespace {

// Word stores a few built-in names in lower case; users know them capitalised.
std::string userFacingName(const std::string& stored) {
  static const std::array<const char*, 8> lowerCaseBuiltIns = {
      "caption", "header", "footer", "footnote text", "endnote text", "annotation text",
      "footnote reference", "endnote reference"};
  // The space is part of each prefix, so "heading 1" matches while a custom style called
  // "headings" is returned unchanged.
  bool builtIn = stored.rfind("heading ", 0) == 0 || stored.rfind("toc ", 0) == 0 ||
                 stored.rfind("index ", 0) == 0;
  for (const char* name : lowerCaseBuiltIns) builtIn = builtIn || stored == name;
  if (!builtIn || stored.empty()) return stored;
  std::string out = stored;
  // All three letters become capitals: "toc 1" turns into "TOC" plus " 1".
  if (out.rfind("toc ", 0) == 0) return "TOC" + out.substr(3);
  // The subtraction relies on a lower-case first letter, which each name accepted above has:
  // "heading 1" becomes "Heading 1".
  out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

std::string Style::name() const {
  if (!isAlive()) return {};
  return userFacingName(xml::childValue(node_, "w:name"));
}
std::string Style::styleId() const {
  return isAlive() ? node_.attribute("w:styleId").value() : std::string();
}
// A style without a type counts as a paragraph style; a dead handle gives an empty string instead.
std::string Style::type() const {
  if (!isAlive()) return {};
  std::string type = node_.attribute("w:type").value();
  return type.empty() ? "paragraph" : type;
}
bool Style::isDefault() const { return isAlive() && node_.attribute("w:default").as_bool(); }
// Looks the parent up by id. A style that names no parent gives an empty Style, which ends a walk
// up the chain.
Style Style::basedOn() const {
  DocumentState* state = this->state();
  if (!state) return {};
  const std::string id = xml::childValue(node_, "w:basedOn");
  if (id.empty()) return {};
  return DocumentAccess::wrap<Style>(*this, state->styleWithId(id));
}
// The style node itself is wrapped as the owner, so w:pPr is looked up, and when needed inserted,
// directly under the style.
ParagraphProperties Style::paragraphProperties() const {
  return DocumentAccess::wrap<ParagraphProperties>(*this, node_);
}
TextProperties Style::textProperties() const {
  return DocumentAccess::wrap<TextProperties>(*this, node_);
}

// An exact name wins wherever it stands in the list; otherwise the first match without regard to
// case is used. That makes the names from Style::name() work here: "Heading 1" finds the stored
// "heading 1".
Style Document::style(const std::string& name) const {
  if (!state_) return {};
  pugi::xml_node styles = state_->stylesRoot();
  const std::string lowered = lowerAscii(name);
  pugi::xml_node caseless;
  for (pugi::xml_node style : styles.children("w:style")) {
    const std::string stored = xml::childValue(style, "w:name");
    if (stored == name) return DocumentAccess::make<Style>(state_, style);
    if (!caseless && lowerAscii(stored) == lowered) caseless = style;
  }
  if (caseless) return DocumentAccess::make<Style>(state_, caseless);
  return {};
}

Style Document::styleById(const std::string& styleId) const {
  if (!state_ || styleId.empty()) return {};
  pugi::xml_node style = state_->styleWithId(styleId);
  if (!style) return {};
  return DocumentAccess::make<Style>(state_, style);
}

std::vector<Style> Document::styles() const {
  std::vector<Style> out;
  if (!state_) return out;
  for (pugi::xml_node style : state_->stylesRoot().children("w:style")) {
    out.push_back(DocumentAccess::make<Style>(state_, style));
  }
  return out;
}

// Although const, this ensures that w:docDefaults and w:rPrDefault are in the tree. The handle
// owns the w:rPrDefault node; the w:rPr inside it appears only when a setter needs it.
TextProperties Document::defaultTextProperties() const {
  if (!state_) return {};
  pugi::xml_node styles = state_->stylesRoot();
  if (!styles) return {};
  pugi::xml_node defaults = xml::ensureFirstChild(styles, "w:docDefaults");
  pugi::xml_node run = xml::ensureFirstChild(defaults, "w:rPrDefault");
  return DocumentAccess::make<TextProperties>(state_, run);
}

ParagraphProperties Document::defaultParagraphProperties() const {
  if (!state_) return {};
  pugi::xml_node styles = state_->stylesRoot();
  if (!styles) return {};
  pugi::xml_node defaults = xml::ensureFirstChild(styles, "w:docDefaults");
  pugi::xml_node paragraph = xml::child(defaults, "w:pPrDefault");
  // Appended at the end because the paragraph defaults follow the run defaults in w:docDefaults.
  if (!paragraph) paragraph = defaults.append_child("w:pPrDefault");
  return DocumentAccess::make<ParagraphProperties>(state_, paragraph);
}

// ---------------------------------------------------------------- Numbering

int Numbering::numId() const {
  return isAlive() ? static_cast<int>(xml::intAttribute(node_, "w:numId", 0)) : 0;
}

// Lists have nine levels, so the index is clamped to 0 through 8: asking for level 12 gives level
// 8.
NumberingLevel Numbering::level(int index) const {
  if (!isAlive()) return {};
  return NumberingLevel(documentId(), numId(), std::clamp(index, 0, 8));
}

// Follows the instance to its abstract definition and edits the level there, so other instances
// that share the definition change too. An empty format or a negative start leaves that setting
// alone.
void Numbering::setLevelFormat(int level, const std::string& format, int start) {
  if (!isAlive()) return;
  const std::string abstractId = xml::childValue(node_, "w:abstractNumId");
  pugi::xml_node abstract = node_.parent().find_child_by_attribute(
      "w:abstractNum", "w:abstractNumId", abstractId.c_str());
  pugi::xml_node definition =
      abstract.find_child_by_attribute("w:lvl", "w:ilvl", std::to_string(level).c_str());
  // The level is not clamped here. A level that is not defined, or an instance whose abstract
  // definition is missing, ends in an empty node and changes nothing.
  if (!definition) return;
  if (!format.empty()) {
    pugi::xml_node numberFormat = definition.child("w:numFmt");
    if (!numberFormat) numberFormat = definition.append_child("w:numFmt");
    xml::setAttribute(numberFormat, "w:val", format);
  }
  if (start >= 0) {
    pugi::xml_node first = definition.child("w:start");
    // Goes to the front because w:start is the first child the format allows in a level.
    if (!first) first = definition.prepend_child("w:start");
    xml::setAttribute(first, "w:val", std::to_string(start));
  }
}

Numbering Document::createNumbering(const std::string& kind) const {
  if (!state_) return {};
  pugi::xml_node numbering = state_->numberingRoot(true);
  if (!numbering) return {};
  // The starting values make the first abstract id 0 and the first instance id 1, since instance
  // id 0 stands for "no list". With abstract ids 0 and 3 and instance ids 1 and 2 present, the new
  // ones are 4 and 3.
  long long abstractId = -1;
  long long numId = 0;
  for (pugi::xml_node node : numbering.children("w:abstractNum")) {
    abstractId = std::max(abstractId, xml::intAttribute(node, "w:abstractNumId", -1));
  }
  for (pugi::xml_node node : numbering.children("w:num")) {
    numId = std::max(numId, xml::intAttribute(node, "w:numId", 0));
  }
  ++abstractId;
  ++numId;
  // Abstract definitions precede all numbering instances.
  pugi::xml_node firstInstance = numbering.child("w:num");
  // Without instances, the cleanup element is the next thing that must stay behind the abstract
  // definitions.
  if (!firstInstance) firstInstance = numbering.child("w:numIdMacAtCleanup");
  pugi::xml_node abstract = firstInstance ? numbering.insert_child_before("w:abstractNum", firstInstance)
                                          : numbering.append_child("w:abstractNum");
  abstract.append_attribute("w:abstractNumId").set_value(std::to_string(abstractId).c_str());
  abstract.append_child("w:multiLevelType").append_attribute("w:val").set_value("hybridMultilevel");
  // Kinds other than "bullet" give a decimal list.
  const bool bullet = kind == "bullet";
  // Three UTF-8 bullet characters take turns by level: level 4 uses index 1, the same as level 1.
  static const char* const bullets[] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA"};
  for (int level = 0; level < 9; ++level) {
    pugi::xml_node lvl = abstract.append_child("w:lvl");
    lvl.append_attribute("w:ilvl").set_value(std::to_string(level).c_str());
    lvl.append_child("w:start").append_attribute("w:val").set_value("1");
    lvl.append_child("w:numFmt").append_attribute("w:val").set_value(bullet ? "bullet" : "decimal");
    // In a level text, a percent sign and a digit stand for the counter of that level, counted
    // from 1. Level 0 gets "%1." and level 2 gets "%3.", so each level shows only its own number.
    const std::string text =
        bullet ? std::string(bullets[level % 3]) : std::string("%").append(std::to_string(level + 1)).append(".");
    lvl.append_child("w:lvlText").append_attribute("w:val").set_value(text.c_str());
    lvl.append_child("w:lvlJc").append_attribute("w:val").set_value("left");
    pugi::xml_node ind = lvl.append_child("w:pPr").append_child("w:ind");
    // Each level moves in by 720 twips, half an inch: level 0 starts at 720 and level 2 at 2160.
    // The hanging 360 puts the number to the left of the text.
    ind.append_attribute("w:left").set_value(std::to_string(720 * (level + 1)).c_str());
    ind.append_attribute("w:hanging").set_value("360");
  }
  pugi::xml_node cleanup = numbering.child("w:numIdMacAtCleanup");
  pugi::xml_node instance = cleanup ? numbering.insert_child_before("w:num", cleanup)
                                    : numbering.append_child("w:num");
  instance.append_attribute("w:numId").set_value(std::to_string(numId).c_str());
  instance.append_child("w:abstractNumId")
      .append_attribute("w:val")
      .set_value(std::to_string(abstractId).c_str());
  // The numbering root is still the same node, so without this reset listLevel would take its
  // index as current and not find the new list.
  state_->numberingIndexed = pugi::xml_node();

  return DocumentAccess::make<Numbering>(state_, instance);
}

// Resolves an instance id and level to the format, text and start of that level. If a link on the
// way is missing, the default ListLevelInfo is returned.
ListLevelInfo Document::listLevel(int numId, int level) const {
  ListLevelInfo info;
  if (!state_) return info;
  pugi::xml_node numbering = state_->numberingRoot(false);
  if (!numbering) return info;
  // Indexed once: a document may hold thousands of lists.
  if (state_->numberingIndexed != numbering) {
    state_->numberingInstances.clear();
    state_->abstractNumberings.clear();
    for (pugi::xml_node node : numbering.children("w:num")) {
      state_->numberingInstances[xml::intAttribute(node, "w:numId", -1)] = node;
    }
    for (pugi::xml_node node : numbering.children("w:abstractNum")) {
      // The fallback -2 differs from the -1 used for a missing reference below, so an instance
      // that names no definition cannot match a definition that has no id. With duplicate ids, the
      // later node replaces the earlier one.
      state_->abstractNumberings[xml::intAttribute(node, "w:abstractNumId", -2)] = node;
    }
    state_->numberingIndexed = numbering;
  }
  auto foundInstance = state_->numberingInstances.find(numId);
  if (foundInstance == state_->numberingInstances.end()) return info;
  pugi::xml_node instance = foundInstance->second;
  const long long abstractId = xml::intAttribute(instance.child("w:abstractNumId"), "w:val", -1);
  pugi::xml_node lvl;
  // A level override of the instance wins over the abstract definition.
  for (pugi::xml_node override : instance.children("w:lvlOverride")) {
    // An override without its own w:lvl does not count here, and the abstract definition is used.
    // If several match, the last one wins.
    if (xml::intAttribute(override, "w:ilvl", -1) == level && override.child("w:lvl")) {
      lvl = override.child("w:lvl");
    }
  }
  auto abstract = state_->abstractNumberings.find(abstractId);
  if (!lvl && abstract != state_->abstractNumberings.end()) {
    for (pugi::xml_node candidate : abstract->second.children("w:lvl")) {
      if (xml::intAttribute(candidate, "w:ilvl", -1) == level) lvl = candidate;
    }
  }
  if (!lvl) return info;
  info.format = xml::childValue(lvl, "w:numFmt");
  // A level that states no format counts as decimal, and one without a start begins at 1.
  if (info.format.empty()) info.format = "decimal";
  info.text = xml::childValue(lvl, "w:lvlText");
  info.start = static_cast<int>(xml::intAttribute(lvl.child("w:start"), "w:val", 1));
  return info;
}

}  // namespace inkvane::model
