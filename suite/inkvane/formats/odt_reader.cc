/*
 * Turns the bytes of an OpenDocument text package into a model document. readOdt() unzips and
 * checks the package, parses its XML, has an OdtWalker load the styles and list styles, then walks
 * the body and last the first master page's header and footer. The walker goes from blocks to
 * paragraphs to inline content and writes through the FlowBuilder it is handed. Styles must be
 * loaded before any walk, since paragraphs, spans and cells look them up by name. Pending white
 * space, page breaks and open lists live in the walker's fields and carry from one node to the
 * next.
 */
#include "odt_reader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <vector>

#include "ascii.h"
#include "css.h"
#include "data_uri.h"
#include "flow_builder.h"
#include "package.h"
#include "xml.h"

namespace inkvane::formats {
namespace {

// Content nested deeper than this is not followed, so the recursion here
// stays within a small stack whatever the file.
constexpr int kMaxDepth = 200;
// Repeated rows and cells are copies; a small file must not be able to ask
// for millions of them. 64 columns is more than a word processor's tables take.
constexpr int kMaxRepeatedRows = 1000;
constexpr int kMaxRepeatedColumns = 64;
// One budget for the whole walk: only the copies count against it, and it is not refilled between
// tables. Once it is passed, a repeated row or cell is written a single time.
constexpr long kMaxRepeatedCells = 10000;

// What one style says about text: an unset optional or an empty string means the style is silent
// and the inherited value stands. An explicit "not bold" is a set optional holding false, so it
// can switch off an inherited bold.
struct TextLayer {
  std::optional<bool> bold, italic, underline, strike;
  std::optional<int> halfPoints;
  std::string color, font, verticalAlign, highlight;

  void overlay(const TextLayer& o) {
    if (o.bold) bold = o.bold;
    if (o.italic) italic = o.italic;
    if (o.underline) underline = o.underline;
    if (o.strike) strike = o.strike;
    if (o.halfPoints) halfPoints = o.halfPoints;
    if (!o.color.empty()) color = o.color;
    if (!o.font.empty()) font = o.font;
    // An empty string already means silence, so a return to the normal line needs a word of its
    // own. "baseline" becomes empty here and does not reach formatOf(), because the layers given
    // to text are built by overlaying.
    if (!o.verticalAlign.empty()) verticalAlign = o.verticalAlign == "baseline" ? "" : o.verticalAlign;
    if (!o.highlight.empty()) highlight = o.highlight;
  }
};

// One style as read, before inheritance is worked out. `automatic` separates direct formatting
// from the shared, named styles, which textOf() and paragraph() treat differently. An empty fill
// or alignment means none was given, and an outline level of 0 means no heading.
struct OdtStyle {
  std::string name, family, parent, displayName, listStyle;
  bool automatic = false;
  TextLayer text;
  std::string alignment;
  bool breakBefore = false, breakAfter = false;
  std::string cellFill;
  int outlineLevel = 0;
};

// Matches exactly, on upper-case hex without a "#": "FFFF00" gives yellow, "FFFF01" gives an empty
// name, which leaves the highlight unset.
std::string highlightName(const std::string& hex) {
  if (hex == "FFFF00") return "yellow";
  if (hex == "00FF00") return "green";
  if (hex == "00FFFF") return "cyan";
  if (hex == "FF00FF") return "magenta";
  if (hex == "C0C0C0") return "lightGray";
  return "";
}

// pugixml returns an empty string for an absent attribute, so the tests on empty() keep "not
// given" apart from "given as off".
TextLayer readTextProperties(pugi::xml_node props) {
  TextLayer layer;
  if (!props) return layer;
  std::string weight = props.attribute("fo:font-weight").value();
  // "bold" and "700" set true, "normal" and "400" set false; atoi gives 0 for a word.
  if (!weight.empty()) layer.bold = weight == "bold" || std::atoi(weight.c_str()) >= 600;
  std::string style = props.attribute("fo:font-style").value();
  if (!style.empty()) layer.italic = style == "italic" || style == "oblique";
  std::string underline = props.attribute("style:text-underline-style").value();
  if (!underline.empty()) layer.underline = underline != "none";
  std::string strike = props.attribute("style:text-line-through-style").value();
  if (!strike.empty()) layer.strike = strike != "none";
  std::string color = parseColor(props.attribute("fo:color").value());
  if (!color.empty()) layer.color = color;
  std::string size = props.attribute("fo:font-size").value();
  // A percentage is relative to the parent's size, which is not known while a single style is
  // read, so the inherited size stands.
  if (!size.empty() && size.find('%') == std::string::npos) {
    int halfPoints = parseFontSize(size, 24);
    if (halfPoints > 0) layer.halfPoints = halfPoints;
  }
  std::string font = props.attribute("style:font-name").value();
  if (font.empty()) font = props.attribute("fo:font-family").value();
  if (!font.empty()) layer.font = font;
  // Only the start of the value decides: "super 58%" and "33% 58%" raise the text, "-33% 58%"
  // lowers it and "0% 100%" puts it back on the line. The test for '0' must come before the one
  // for digits, which would make it a superscript.
  std::string position = lowerAscii(props.attribute("style:text-position").value());
  if (!position.empty()) {
    if (position.compare(0, 5, "super") == 0) layer.verticalAlign = "superscript";
    else if (position.compare(0, 3, "sub") == 0) layer.verticalAlign = "subscript";
    else if (position[0] == '-') layer.verticalAlign = "subscript";
    else if (position[0] == '0') layer.verticalAlign = "baseline";
    else if (std::isdigit(static_cast<unsigned char>(position[0]))) layer.verticalAlign = "superscript";
  }
  std::string background = parseColor(props.attribute("fo:background-color").value());
  if (!background.empty()) layer.highlight = highlightName(background);
  return layer;
}

// An empty result means no say, and paragraph() then keeps the alignment of an ancestor.
std::string alignmentOf(const std::string& value) {
  if (value == "start" || value == "left") return "left";
  if (value == "center") return "center";
  if (value == "end" || value == "right") return "right";
  if (value == "justify") return "both";
  return "";
}

// Converts a length to EMU, 12700 to the point, rounded: 72 points give 914400, and the cap gives
// 952500000. Zero stands for a length that cannot be read or is not positive. The parse is tested
// first because `points` holds no value until it succeeds.
std::int64_t emuOf(const std::string& length) {
  double points;
  if (!parseLengthPoints(length, points) || points <= 0) return 0;
  // Bounded as the web reader bounds a picture (100000 pixels): a frame
  // may claim any size.
  return static_cast<std::int64_t>(std::min(points, 75000.0) * 12700.0 + 0.5);
}

// The prefix is the file's own choice, so MathML elements are compared by what follows the colon:
// "math:mfrac" and "mfrac" both give "mfrac". The view points into the name passed in and must not
// outlive it.
std::string_view localName(const char* name) {
  std::string_view full = name;
  std::size_t colon = full.find(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// The MathML root at or below the node (a flat file keeps the formula
// inline, a package in a part of its own).
pugi::xml_node findMath(pugi::xml_node root) {
  auto isMath = [](pugi::xml_node node) {
    return node.type() == pugi::node_element && localName(node.name()) == "math";
  };
  // find_node() searches only below the node it is called on, so the root itself is tested first.
  return isMath(root) ? root : root.find_node(isMath);
}

// Inner white space stays: in "  a b\n" the first kept character is at 2 and the last at 4, so 3
// are copied. The early return matters, since substr() throws when it starts at npos.
std::string trimmed(std::string_view text) {
  const char* space = " \t\r\n";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// The MathML's own structure of a node and what it holds: its tokens
// trimmed, its fractions, scripts and radicals; any other element a row of
// what it holds. Nested deeper than 64, the tokens alone: the walk stays
// shallow.
model::Formula mathFormula(pugi::xml_node node, int depth) {
  using Kind = model::Formula::Kind;
  // Indentation between tags becomes an empty text here, which the loop over the children below
  // then drops.
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
    return {Kind::Text, trimmed(node.value())};
  }
  const std::string_view name = localName(node.name());
  // An annotation gives the same formula in another notation, so it yields nothing; otherwise its
  // text would appear beside the structure it repeats.
  if (node.type() != pugi::node_element || name == "annotation" || name == "annotation-xml") {
    return {};
  }
  if (depth > 64) {
    model::Formula tokens;
    // A flat walk in document order that stays inside `node`, so whatever nests below costs no
    // further stack.
    for (pugi::xml_node inner = node.first_child(); inner;) {
      const std::string_view innerName = localName(inner.name());
      if (inner.type() == pugi::node_pcdata || inner.type() == pugi::node_cdata) {
        tokens.text += trimmed(inner.value());
      }
      // An annotation is stepped over together with what it holds, as in the recursive case.
      const bool skip = innerName == "annotation" || innerName == "annotation-xml";
      inner = model::xml::nextInOrder(inner, node, !skip);
    }
    return tokens;
  }
  std::vector<model::Formula> parts;
  std::size_t elements = 0;
  for (pugi::xml_node child : node.children()) {
    // Elements are counted apart from the parts, because stray text adds a part without an element
    // and an annotation is an element without a part. Both counts are needed below.
    elements += child.type() == pugi::node_element;
    model::Formula part = mathFormula(child, depth + 1);
    // An element with nothing in it comes back as an empty row, not an empty text, so it is kept
    // and holds its place: an msup whose base is an empty mrow still has two arguments.
    if (part.kind != Kind::Text || !part.text.empty()) parts.push_back(std::move(part));
  }
  // Each argument of a fraction, script or root is one element; an msqrt
  // holds a row.
  Kind kind = Kind::Row;
  std::size_t arguments = 0;
  if (name == "mfrac") kind = Kind::Fraction, arguments = 2;
  if (name == "msup") kind = Kind::Superscript, arguments = 2;
  if (name == "msub") kind = Kind::Subscript, arguments = 2;
  if (name == "msubsup") kind = Kind::SubSuperscript, arguments = 3;
  if (name == "mroot") kind = Kind::Radical, arguments = 2;
  // An msqrt may have many children, so they are wrapped in one row. A radical with one part is
  // thus a square root, and one with two parts comes from an mroot, the radicand before the index.
  if (name == "msqrt") return {Kind::Radical, "", {{Kind::Row, "", std::move(parts)}}};
  // Both counts have to fit. An mfrac of two elements with stray text between them has 3 parts,
  // and one with a single element has 1; either becomes a plain row, which keeps the content and
  // gives up only the structure.
  if (kind == Kind::Row || elements != arguments || parts.size() != arguments) {
    return {Kind::Row, "", std::move(parts)};
  }
  return {kind, "", std::move(parts)};
}

// Rows can nest without holding a single token, so the number of parts says nothing. frame() uses
// this to tell a formula from an object that is something else.
bool hasText(const model::Formula& formula) {
  if (!formula.text.empty()) return true;
  for (const model::Formula& part : formula.parts) {
    if (hasText(part)) return true;
  }
  return false;
}

// The formula's StarMath annotation when it has one (it keeps the
// structure: "E = m c^2"), else the MathML's own structure. Empty text when
// there is neither.
model::Formula formulaOf(pugi::xml_node math) {
  // Only the first eight letters of the encoding are compared, in lower case, so "StarMath 5.0"
  // matches whatever its version. A blank annotation is passed over, which leaves the choice to
  // the MathML.
  pugi::xml_node annotation = math.find_node([](pugi::xml_node node) {
    return node.type() == pugi::node_element && localName(node.name()) == "annotation" &&
           lowerAscii(node.attribute("encoding").value()).compare(0, 8, "starmath") == 0 &&
           !trimmed(node.child_value()).empty();
  });
  if (annotation) return {model::Formula::Kind::Text, trimmed(annotation.child_value())};
  return mathFormula(math, 0);
}

// Keeps references to the package and the document, so both must outlive it. The style maps are
// filled first and only read during the walk. The other fields follow the current place in the
// text, and story() sets them aside, except the count of copied cells, while it builds text that
// stands apart.
class OdtWalker {
 public:
  OdtWalker(const model::Package& package, model::Document& document)
      : package_(package), document_(document) {}

  void readStyles(pugi::xml_node container, bool automatic);
  void readListStyles(pugi::xml_node container);
  void blocks(FlowBuilder& builder, pugi::xml_node parent, int depth);

 private:
  void blockElement(FlowBuilder& builder, pugi::xml_node child, int depth);
  // A list holds at most two definitions, one bulleted and one numbered. Its nested levels share
  // them, and the nesting depth picks the level within a definition.
  struct ListContext {
    std::string styleName;
    std::map<bool, model::Numbering> numberings;  // by numbered
  };

  // The pointer stays good for the whole walk: a std::map does not move its entries, and styles
  // are added only before the walk starts.
  const OdtStyle* style(const std::string& name) const {
    auto found = styles_.find(name);
    return found == styles_.end() ? nullptr : &found->second;
  }
  // The style and its ancestors, nearest first.
  std::vector<const OdtStyle*> chain(const std::string& name) const {
    std::vector<const OdtStyle*> out;
    const OdtStyle* s = style(name);
    // The 32 steps end a ring of parents, such as two styles that name each other, which would
    // otherwise loop without end.
    for (int guard = 0; s && guard < 32; ++guard) {
      out.push_back(s);
      s = s->parent.empty() ? nullptr : style(s->parent);
    }
    return out;
  }
  TextLayer textOf(const std::string& styleName, bool skipNamedHeadings) const;
  TextFormat formatOf(const TextLayer& layer, const std::string& link) const;

  void paragraph(FlowBuilder& builder, pugi::xml_node node, int depth, int headingLevel,
                 model::NumberingLevel numbering, bool listItem);
  void inlines(FlowBuilder& builder, pugi::xml_node parent, const TextLayer& layer,
               const std::string& link, int depth);
  void text(FlowBuilder& builder, const std::string& raw, const TextFormat& format);
  // A space pending before a picture, formula or note mark stands before it,
  // as it would before a word; none at the line's start.
  void spaceBeforeInline(FlowBuilder& builder);
  void list(FlowBuilder& builder, pugi::xml_node node, int depth);
  void table(FlowBuilder& builder, pugi::xml_node node, int depth);
  void rows(FlowBuilder& builder, pugi::xml_node parent, bool header, int depth);
  void frame(FlowBuilder& builder, pugi::xml_node node, int depth);
  // The formula a frame's object holds, inline or in its own part; one
  // without text when the object is no formula.
  model::Formula objectFormula(pugi::xml_node object) const;
  // Builds a note's, an annotation's or a text box's blocks into its own
  // story; the paragraph that refers to it goes on as it was.
  void story(model::Content story, pugi::xml_node body, int depth);
  bool listNumbered(const std::string& listStyle, int level) const;
  // The number formats and first numbers of a list style, onto a definition.
  void applyListStyle(model::Numbering numbering, const std::string& listStyle);

  const model::Package& package_;
  model::Document& document_;
  std::map<std::string, OdtStyle> styles_;
  struct ListLevelStyle {
    bool numbered = false;
    std::string format;  // "decimal", "lowerLetter", ...
    int start = 1;
  };
  std::map<std::string, std::map<int, ListLevelStyle>> listStyles_;  // name -> level (1-based)
  // The open lists, innermost last. The size of this stack is the current list level, 1 for a
  // top-level list.
  std::vector<ListContext> lists_;
  // The top-level list closed last, kept so that a later list marked as continuing can go on with
  // its definitions.
  ListContext lastTopList_;
  // Copies of cells written so far in body, notes, text boxes, header and footer together.
  long repeatedCells_ = 0;
  // A page break asked for after a paragraph, held until the next paragraph starts and can carry
  // it as a break before.
  bool pendingBreak_ = false;
  // True while nothing stands on the current line; white space met then is dropped.
  bool lineStart_ = true;
  // White space read but not yet written. It is written only once something follows it on the
  // line, so the space at the end of a paragraph disappears.
  bool pendingSpace_ = false;
  TextFormat pendingSpaceFormat_;  // the format of the text the pending space ended
};

void OdtWalker::readStyles(pugi::xml_node container, bool automatic) {
  for (pugi::xml_node node : container.children("style:style")) {
    OdtStyle s;
    s.name = node.attribute("style:name").value();
    if (s.name.empty()) continue;
    s.family = node.attribute("style:family").value();
    s.parent = node.attribute("style:parent-style-name").value();
    s.displayName = node.attribute("style:display-name").value();
    // paragraph() recognises a title by its display name, so a style that gives none must fall
    // back to its plain name.
    if (s.displayName.empty()) s.displayName = s.name;
    s.listStyle = node.attribute("style:list-style-name").value();
    s.automatic = automatic;
    s.outlineLevel = node.attribute("style:default-outline-level").as_int(0);
    // A child that is not there is a null node in pugixml, which can be read without harm and
    // gives empty values. A style without these properties therefore stays silent.
    s.text = readTextProperties(node.child("style:text-properties"));
    pugi::xml_node paragraphProps = node.child("style:paragraph-properties");
    s.alignment = alignmentOf(paragraphProps.attribute("fo:text-align").value());
    // Only a break to a new page is taken over; other values, such as a column break, count as
    // none.
    s.breakBefore = std::string(paragraphProps.attribute("fo:break-before").value()) == "page";
    s.breakAfter = std::string(paragraphProps.attribute("fo:break-after").value()) == "page";
    s.cellFill = parseColor(node.child("style:table-cell-properties")
                                .attribute("fo:background-color").value());
    styles_[s.name] = std::move(s);
  }
}

void OdtWalker::readListStyles(pugi::xml_node container) {
  for (pugi::xml_node node : container.children("text:list-style")) {
    std::map<int, ListLevelStyle>& levels = listStyles_[node.attribute("style:name").value()];
    for (pugi::xml_node level : node.children()) {
      std::string name = level.name();
      int index = level.attribute("text:level").as_int(1);
      ListLevelStyle style;
      if (name == "text:list-level-style-number") {
        // A level with no number format shows nothing: a plain bullet-less item.
        std::string format = level.attribute("style:num-format").value();
        style.numbered = !format.empty();
        // Any format other than these four letters is written as decimal. An empty one lands there
        // too, but `numbered` is false then and the name is not used.
        style.format = format == "a"   ? "lowerLetter"
                       : format == "A" ? "upperLetter"
                       : format == "i" ? "lowerRoman"
                       : format == "I" ? "upperRoman"
                                       : "decimal";
        style.start = level.attribute("text:start-value").as_int(1);
        levels[index] = style;
      } else if (name == "text:list-level-style-bullet" || name == "text:list-level-style-image") {
        // Stored with its defaults, so the level is known and counts as not numbered.
        levels[index] = style;
      }
    }
  }
}

// A style or level that was not loaded counts as not numbered, so its items become bullets.
bool OdtWalker::listNumbered(const std::string& listStyle, int level) const {
  auto found = listStyles_.find(listStyle);
  if (found == listStyles_.end()) return false;
  auto entry = found->second.find(level);
  if (entry == found->second.end()) return false;
  return entry->second.numbered;
}

// Levels 1 to 9 of the file are levels 0 to 8 of the definition: level 3 with format "i" starting
// at 4 becomes setLevelFormat(2, "lowerRoman", 4). Levels that are not numbered keep what the
// definition was created with, and a negative start becomes 0.
void OdtWalker::applyListStyle(model::Numbering numbering, const std::string& listStyle) {
  auto found = listStyles_.find(listStyle);
  if (found == listStyles_.end()) return;
  for (const auto& [level, style] : found->second) {
    if (style.numbered && level >= 1 && level <= 9) {
      numbering.setLevelFormat(level - 1, style.format, style.start < 0 ? 0 : style.start);
    }
  }
}

// Works out the text look of a style with its ancestors. With `skipNamedHeadings` only the
// automatic styles add to it, so direct formatting still shows on a heading while the named
// style's look is left to the model.
TextLayer OdtWalker::textOf(const std::string& styleName, bool skipNamedHeadings) const {
  TextLayer layer;
  std::vector<const OdtStyle*> styles = chain(styleName);
  // chain() lists the nearest style first, so it is gone through backwards and the nearest has the
  // last word. With a bold parent of 28 half-points and a child that says only "not bold", the
  // result is not bold, at 28.
  for (auto it = styles.rbegin(); it != styles.rend(); ++it) {
    // Named heading and title styles become the document's own styles,
    // which carry their look themselves.
    if (skipNamedHeadings && !(*it)->automatic) continue;
    layer.overlay((*it)->text);
  }
  return layer;
}

// The difference between "not given" and "off" ends here: both become false, 0 or empty.
// Overlaying therefore has to be finished before this call.
TextFormat OdtWalker::formatOf(const TextLayer& layer, const std::string& link) const {
  TextFormat format;
  format.bold = layer.bold.value_or(false);
  format.italic = layer.italic.value_or(false);
  format.underline = layer.underline.value_or(false);
  format.strike = layer.strike.value_or(false);
  format.halfPoints = layer.halfPoints.value_or(0);
  format.color = layer.color;
  format.fontFamily = layer.font;
  format.verticalAlign = layer.verticalAlign;
  format.highlight = layer.highlight;
  format.link = link;
  return format;
}

void OdtWalker::text(FlowBuilder& builder, const std::string& raw, const TextFormat& format) {
  // White space collapses to single spaces, none at the paragraph's start.
  std::string collapsed;
  // Starts from the space left over by the text before, so spacing holds across spans: "a "
  // followed by "b" in another span is written as "a" and then " b".
  bool space = pendingSpace_;
  bool spaceStartedHere = false;
  for (char c : raw) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // Noted only when the white space begins in this call. If it merely goes on from earlier
      // text, the format remembered for that text stays.
      if (!space) spaceStartedHere = true;
      space = true;
      continue;
    }
    spaceStartedHere = false;
    // A space is written only when a word follows it, and not before the first word of a line. At
    // the line's start "  a  b " gives "a b" and leaves one space pending.
    if (space && !(collapsed.empty() && lineStart_)) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  if (spaceStartedHere) pendingSpaceFormat_ = format;
  pendingSpace_ = space;
  // White space alone writes nothing, and the line still counts as empty if it was.
  if (collapsed.empty()) return;
  builder.addText(collapsed, format);
  lineStart_ = false;
}

void OdtWalker::spaceBeforeInline(FlowBuilder& builder) {
  if (pendingSpace_ && !lineStart_) builder.addText(" ", pendingSpaceFormat_);
  // Cleared at the line's start too; otherwise the dropped space would turn up behind the picture
  // or mark.
  pendingSpace_ = false;
}

void OdtWalker::frame(FlowBuilder& builder, pugi::xml_node node, int depth) {
  // A text box (a captioned picture, say) is a story of its own, shown where
  // the frame stands.
  pugi::xml_node box = node.child("draw:text-box");
  if (box && depth < kMaxDepth) {
    // It stands apart from the line, so a space before it still parts the
    // words on either side.
    story(builder.addTextBox(emuOf(node.attribute("svg:width").value()),
                             emuOf(node.attribute("svg:height").value())),
          box, depth);
    return;
  }
  // A formula shows as its text, which the text of the document leaves
  // out; its replacement picture is only a rendering of that text.
  if (pugi::xml_node object = node.child("draw:object")) {
    const model::Formula formula = objectFormula(object);
    // An object without any formula text, a chart for instance, goes on to the pictures below.
    if (hasText(formula)) {
      spaceBeforeInline(builder);
      builder.addFormula(formula);
      lineStart_ = false;
      return;
    }
  }
  // A frame may give one picture in several forms, the first preferred (an
  // SVG, say, then a PNG of it): the first one that can be kept is. A
  // metafile (WMF, EMF) is kept only when no other form can be, since a page
  // cannot show it.
  std::int64_t width = emuOf(node.attribute("svg:width").value());
  std::int64_t height = emuOf(node.attribute("svg:height").value());
  std::string description = node.child("svg:desc").text().get();
  if (description.empty()) description = node.child("svg:title").text().get();
  // The first round takes ordinary pictures, the second metafiles. Given an EMF and then a PNG,
  // the first round passes the EMF and tries the PNG; the EMF gets its turn only if no ordinary
  // picture was accepted.
  for (bool metafiles : {false, true}) {
    for (pugi::xml_node image : node.children("draw:image")) {
      std::string href = image.attribute("xlink:href").value();
      // References may start with "./", while the package's part names do not.
      if (href.compare(0, 2, "./") == 0) href = href.substr(2);
      if (href.empty() || !package_.hasPart(href)) continue;
      const std::string& bytes = package_.part(href);
      if (isMetafile(bytes) != metafiles) continue;
      // A picture that is not kept after all falls to the placeholder below,
      // which the space stands before just the same.
      spaceBeforeInline(builder);
      // If the picture is refused, the loop tries the next form. The space is not written twice,
      // because the first call cleared it.
      if (builder.addImage(bytes, width, height, description)) {
        lineStart_ = false;
        return;
      }
    }
  }
  // A picture of a type the model does not keep (SVM, SVG), a missing one,
  // or an object that is no formula (a chart) still shows where it is.
  if (node.child("draw:image") || node.child("draw:object") || node.child("draw:object-ole")) {
    spaceBeforeInline(builder);
    builder.addEmptyImage(width, height, description);
    lineStart_ = false;
  }
}

// Looks for MathML inside the object first, then in the part it refers to: "./Object 1/" loses its
// "./" and its last slash and leads to "Object 1/content.xml". Where neither gives MathML the
// formula is empty, which sends frame() on to the pictures.
model::Formula OdtWalker::objectFormula(pugi::xml_node object) const {
  if (pugi::xml_node inlineMath = findMath(object)) return formulaOf(inlineMath);
  std::string href = object.attribute("xlink:href").value();
  if (href.compare(0, 2, "./") == 0) href = href.substr(2);
  if (!href.empty() && href.back() == '/') href.pop_back();
  const std::string partName = href + "/content.xml";
  // An empty reference is ruled out as well, as it would otherwise ask for "/content.xml".
  if (href.empty() || !package_.hasPart(partName)) return {};
  const std::string& bytes = package_.part(partName);
  pugi::xml_document part;
  if (!part.load_buffer(bytes.data(), bytes.size())) return {};
  pugi::xml_node math = findMath(part);
  return math ? formulaOf(math) : model::Formula();
}

void OdtWalker::story(model::Content story, pugi::xml_node body, int depth) {
  if (!story) return;
  // The state is saved because the story's own paragraphs overwrite it. Without this, the text
  // after a note mark could lose its pending space, or a page break at the end of a note would
  // move to the next paragraph of the body.
  const bool lineStart = lineStart_;
  const bool pendingSpace = pendingSpace_;
  const TextFormat pendingSpaceFormat = pendingSpaceFormat_;
  const bool pendingBreak = pendingBreak_;
  std::vector<ListContext> lists;
  // The story starts with no open list, so a list in a note inside a second-level item begins at
  // level 1 again and does not take over the outer definitions.
  lists.swap(lists_);
  const ListContext lastTopList = lastTopList_;
  lastTopList_ = ListContext();
  FlowBuilder builder(document_, story);
  // The depth goes on from the surrounding text, so stories nested in stories still reach
  // kMaxDepth.
  blocks(builder, body, depth + 1);
  builder.finish();
  lists_.swap(lists);
  lastTopList_ = lastTopList;
  lineStart_ = lineStart;
  pendingSpace_ = pendingSpace;
  pendingSpaceFormat_ = pendingSpaceFormat;
  pendingBreak_ = pendingBreak;
}

void OdtWalker::inlines(FlowBuilder& builder, pugi::xml_node parent, const TextLayer& layer,
                        const std::string& link, int depth) {
  TextFormat format = formatOf(layer, link);
  if (depth > kMaxDepth) {
    // Deeper than any real document nests: the text is kept, plainly.
    std::string gathered;
    // Goes down to the first child where there is one, else on to the next sibling, climbing as
    // needed. Reaching `parent` again ends the walk, so the text beside it is not read.
    for (pugi::xml_node node = parent.first_child(); node;) {
      if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        gathered += node.value();
      }
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
      while (node && node != parent && !node.next_sibling()) node = node.parent();
      if (!node || node == parent) break;
      node = node.next_sibling();
    }
    text(builder, gathered, format);
    return;
  }
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text(builder, child.value(), format);
      continue;
    }
    if (child.type() != pugi::node_element) continue;
    std::string name = child.name();
    if (name == "text:s") {
      int count = child.attribute("text:c").as_int(1);
      if (count < 1) count = 1;
      // The count comes straight from the file, so it is held between 1 and 1000 before a string
      // of that length is made.
      if (count > 1000) count = 1000;
      // Written directly, since text() would collapse these spaces to one.
      builder.addText(std::string(count, ' '), format);
      pendingSpace_ = false;
      lineStart_ = false;
    } else if (name == "text:tab") {
      builder.addTab();
      pendingSpace_ = false;
      lineStart_ = false;
    } else if (name == "text:line-break") {
      builder.addLineBreak();
      pendingSpace_ = false;
      // White space after the break is dropped, as at the start of a paragraph.
      lineStart_ = true;
    } else if (name == "text:span") {
      TextLayer inner = layer;
      // A span with no style, or one that was not loaded, gives an empty layer and keeps the look
      // around it. Named styles are not skipped here, even inside a heading.
      inner.overlay(textOf(child.attribute("text:style-name").value(), false));
      inlines(builder, child, inner, link, depth + 1);
    } else if (name == "text:a") {
      TextLayer inner = layer;
      inner.overlay(textOf(child.attribute("text:style-name").value(), false));
      std::string href = child.attribute("xlink:href").value();
      // A link without a target keeps the one around it, if there is one.
      inlines(builder, child, inner, href.empty() ? link : href, depth + 1);
    } else if (name == "draw:frame") {
      frame(builder, child, depth + 1);
    } else if (name == "draw:a") {
      for (pugi::xml_node inner : child.children("draw:frame")) frame(builder, inner, depth + 1);
    } else if (name == "text:note") {
      // Anything but "endnote" counts as a footnote, an absent class included.
      const bool footnote = std::string_view(child.attribute("text:note-class").value()) != "endnote";
      spaceBeforeInline(builder);
      story(builder.addNote(footnote), child.child("text:note-body"), depth);
    } else if (name == "office:annotation") {
      // The annotation itself serves as the body: blockElement() takes its paragraphs and passes
      // over the author and date. No space is written first; story() restores it and the next word
      // brings it.
      story(builder.addComment(child.child("dc:creator").text().get()), child, depth);
    } else if (name == "office:annotation-end" || name == "text:ruby-text" ||
               name == "svg:title" || name == "svg:desc" ||
               name == "text:bookmark" || name == "text:bookmark-start" ||
               name == "text:bookmark-end" || name == "text:soft-page-break" ||
               name == "text:change" || name == "text:change-start" ||
               name == "text:change-end" || name == "draw:custom-shape" ||
               name == "text:reference-mark-start" || name == "text:reference-mark-end") {
      // These are named because the branch below would write the text inside them. For ruby text,
      // the base is kept and the reading beside it is left out.
      continue;
    } else {
      // Fields and the like: what they show is their text content.
      inlines(builder, child, layer, link, depth + 1);
    }
  }
}

void OdtWalker::paragraph(FlowBuilder& builder, pugi::xml_node node, int depth,
                          int headingLevel, model::NumberingLevel numbering, bool listItem) {
  std::string styleName = node.attribute("text:style-name").value();
  std::vector<const OdtStyle*> styles = chain(styleName);
  ParagraphFormat format;
  bool breakAfter = false;
  bool title = false;
  // Farthest ancestor first, so the nearest alignment is the one that stays. The title test covers
  // the whole chain, because an automatic style such as "P1" often only inherits from "Title".
  for (auto it = styles.rbegin(); it != styles.rend(); ++it) {
    if (!(*it)->alignment.empty()) format.alignment = (*it)->alignment;
    if ((*it)->breakBefore) format.pageBreakBefore = true;
    if ((*it)->breakAfter) breakAfter = true;
    if ((*it)->displayName == "Title") title = true;
  }
  // A plain paragraph can be a heading through its style. The nearest named paragraph style with
  // an outline level decides: an automatic "P3" whose parent has level 2 makes a level 2 heading.
  if (headingLevel == 0 && !styles.empty()) {
    for (const OdtStyle* s : styles) {
      if (!s->automatic && s->outlineLevel > 0 && s->family == "paragraph") {
        headingLevel = s->outlineLevel;
        break;
      }
    }
  }
  // A heading outranks a title, and both outrank a list item. Levels above 9 are written as
  // "Heading 9".
  if (headingLevel > 0) {
    format.styleName = "Heading " + std::to_string(headingLevel > 9 ? 9 : headingLevel);
  } else if (title) {
    format.styleName = "Title";
  } else if (listItem) {
    format.styleName = "List Paragraph";
  }
  format.numbering = numbering;
  if (pendingBreak_) {
    format.pageBreakBefore = true;
    pendingBreak_ = false;
  }
  builder.startParagraph(format);
  lineStart_ = true;
  // The line state is reset before the content is read, so a space left at the end of the last
  // paragraph cannot open this one.
  pendingSpace_ = false;
  inlines(builder, node, textOf(styleName, headingLevel > 0 || title), "", depth + 1);
  builder.endParagraph();
  // Set only after the content is written: a note or text box inside this paragraph has paragraphs
  // of its own, and the first of them would take the break.
  if (breakAfter) pendingBreak_ = true;
}

void OdtWalker::list(FlowBuilder& builder, pugi::xml_node node, int depth) {
  ListContext context;
  context.styleName = node.attribute("text:style-name").value();
  // A nested list that names no style uses that of the list around it.
  if (context.styleName.empty() && !lists_.empty()) context.styleName = lists_.back().styleName;
  bool continues = std::string(node.attribute("text:continue-numbering").value()) == "true" ||
                   node.attribute("text:continue-list");
  // A nested list takes the definitions of the list around it in any case; the continue attributes
  // matter only for a top-level list.
  if (lists_.empty() && continues) {
    context.numberings = lastTopList_.numberings;
  } else if (!lists_.empty()) {
    context.numberings = lists_.back().numberings;
  }
  lists_.push_back(context);
  // Counted after the push, so a top-level list has level 1, as in the list styles.
  int level = static_cast<int>(lists_.size());
  for (pugi::xml_node item : node.children()) {
    std::string name = item.name();
    if (name != "text:list-item" && name != "text:list-header") continue;
    bool numberedItem = name == "text:list-item";
    // Only the first paragraph of an item gets the number or bullet. In an item with two
    // paragraphs the second is a "List Paragraph" without one, and so is a paragraph that follows
    // a nested list. A list header gets none at all.
    bool first = true;
    for (pugi::xml_node child : item.children()) {
      if (child.type() != pugi::node_element) continue;
      std::string childName = child.name();
      if (childName == "text:p" || childName == "text:h") {
        model::NumberingLevel numbering;
        if (first && numberedItem) {
          std::string listStyle = lists_.back().styleName;
          if (listStyle.empty()) {
            // With no style on the list itself, the nearest paragraph style that names a list
            // style decides.
            for (const OdtStyle* s : chain(child.attribute("text:style-name").value())) {
              if (!s->listStyle.empty()) {
                listStyle = s->listStyle;
                break;
              }
            }
          }
          bool numbered = listNumbered(listStyle, level);
          // Indexing creates an empty entry the first time, which the test below fills; a
          // continued list finds its definition here and goes on with it. The reference must not
          // be used after a nested list() call, since pushing onto lists_ can move its elements.
          model::Numbering& definition = lists_.back().numberings[numbered];
          if (!definition) {
            definition = document_.createNumbering(numbered ? "decimal" : "bullet");
            if (numbered) applyListStyle(definition, listStyle);
          }
          // A definition has levels 0 to 8, so a twelfth level is shown as the ninth.
          numbering = definition.level(level - 1 > 8 ? 8 : level - 1);
        }
        int heading = childName == "text:h" ? child.attribute("text:outline-level").as_int(1) : 0;
        paragraph(builder, child, depth + 1, heading, numbering, true);
        first = false;
      } else if (childName == "text:list") {
        // list() calls itself here without passing the depth test in blocks(), so it needs its
        // own.
        if (depth < kMaxDepth) {
          // Nested lists number on with the outer list's definitions.
          list(builder, child, depth + 1);
        }
        first = false;
      } else {
        blockElement(builder, child, depth + 1);
        first = false;
      }
    }
  }
  ListContext finished = lists_.back();
  lists_.pop_back();
  if (!lists_.empty()) {
    // Definitions first made by a nested list are handed up, so that the next nested list in the
    // same outer list reuses them instead of creating another. Those the outer list already has
    // are kept.
    for (auto& [numbered, definition] : finished.numberings) {
      if (!lists_.back().numberings[numbered]) lists_.back().numberings[numbered] = definition;
    }
  } else {
    lastTopList_ = finished;
  }
}

void OdtWalker::rows(FlowBuilder& builder, pugi::xml_node parent, bool header, int depth) {
  for (pugi::xml_node child : parent.children()) {
    std::string name = child.name();
    if (name == "table:table-header-rows") {
      rows(builder, child, true, depth + 1);
    } else if (name == "table:table-rows" || name == "table:table-row-group") {
      rows(builder, child, header, depth + 1);
    } else if (name == "table:table-row") {
      int repeat = child.attribute("table:number-rows-repeated").as_int(1);
      // With the budget spent, the row is still written, but only once.
      if (repeat < 1 || repeatedCells_ > kMaxRepeatedCells) repeat = 1;
      if (repeat > kMaxRepeatedRows) repeat = kMaxRepeatedRows;
      for (int r = 0; r < repeat; ++r) {
        if (builder.tooManyCells()) return;
        // Tested again for each copy, because the copies themselves use up the budget. The first
        // instance of a row is not held back by it.
        if (r > 0 && repeatedCells_ > kMaxRepeatedCells) break;
        builder.startRow(header);
        for (pugi::xml_node cell : child.children()) {
          std::string cellName = cell.name();
          // The cell that covers this place already states its span, so writing this one too would
          // add a cell to the row.
          if (cellName == "table:covered-table-cell") continue;
          if (cellName != "table:table-cell") continue;
          int repeatCells = cell.attribute("table:number-columns-repeated").as_int(1);
          if (repeatCells < 1 || repeatedCells_ > kMaxRepeatedCells) repeatCells = 1;
          if (repeatCells > kMaxRepeatedColumns) repeatCells = kMaxRepeatedColumns;
          std::string fill;
          // The nearest style with a fill wins.
          for (const OdtStyle* s : chain(cell.attribute("table:style-name").value())) {
            if (!s->cellFill.empty()) {
              fill = s->cellFill;
              break;
            }
          }
          for (int c = 0; c < repeatCells && !builder.tooManyCells(); ++c) {
            // The original is free and each copy counts: a row repeated 3 times with one cell
            // repeated twice writes 6 cells and adds 5.
            if (r > 0 || c > 0) ++repeatedCells_;
            builder.startCell(cell.attribute("table:number-columns-spanned").as_int(1),
                              cell.attribute("table:number-rows-spanned").as_int(1), fill);
            // The content is read anew from the XML for each copy.
            blocks(builder, cell, depth + 1);
            builder.endCell();
          }
        }
        builder.endRow();
      }
    }
  }
}

void OdtWalker::table(FlowBuilder& builder, pugi::xml_node node, int depth) {
  builder.startTable();
  rows(builder, node, false, depth + 1);
  builder.endTable();
}

void OdtWalker::blocks(FlowBuilder& builder, pugi::xml_node parent, int depth) {
  if (depth <= kMaxDepth) {
    for (pugi::xml_node child : parent.children()) blockElement(builder, child, depth);
    return;
  }
  // Deeper than any real document nests: every paragraph below is kept as
  // a plain one, found without recursion.
  for (pugi::xml_node node = parent.first_child(); node;) {
    std::string name = node.name();
    bool paragraphNode = name == "text:p" || name == "text:h";
    if (paragraphNode) {
      builder.endParagraph();
      // Passing kMaxDepth makes inlines() start at 201, past the limit, so it gathers the text in
      // a loop and does not recurse.
      paragraph(builder, node, kMaxDepth, 0, model::NumberingLevel(), false);
    }
    // The inside of a paragraph is not entered, since its text has just been written; going in
    // could write some of it twice.
    if (!paragraphNode && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != parent && !node.next_sibling()) node = node.parent();
    if (!node || node == parent) break;
    node = node.next_sibling();
  }
}

void OdtWalker::blockElement(FlowBuilder& builder, pugi::xml_node child, int depth) {
  {
    std::string name = child.name();
    if (name == "text:p") {
      paragraph(builder, child, depth, 0, model::NumberingLevel(), false);
    } else if (name == "text:h") {
      paragraph(builder, child, depth, child.attribute("text:outline-level").as_int(1),
                model::NumberingLevel(), false);
    } else if (name == "text:list" || name == "text:numbered-paragraph") {
      // The content of a numbered paragraph is read as ordinary blocks, without a number.
      if (name == "text:list") list(builder, child, depth + 1);
      else blocks(builder, child, depth + 1);
    } else if (name == "table:table") {
      table(builder, child, depth + 1);
    } else if (name == "text:section" || name == "text:index-body" ||
               name == "text:table-of-content" || name == "text:alphabetical-index" ||
               name == "text:illustration-index" || name == "text:table-index" ||
               name == "text:object-index" || name == "text:user-index" ||
               name == "text:bibliography" || name == "text:index-title") {
      blocks(builder, child, depth + 1);
    } else if (name == "draw:frame") {
      // frame() writes inline content, so a frame standing directly among the blocks needs a
      // paragraph of its own around it.
      builder.startParagraph(ParagraphFormat());
      lineStart_ = true;
      pendingSpace_ = false;
      frame(builder, child, depth + 1);
      builder.endParagraph();
    }
    // Declarations, tracked changes, forms and source templates of indexes
    // hold no text of their own.
  }
}

}  // namespace

// `out` is assigned only at the very end, so a failure at any step leaves the caller's document as
// it was.
Status readOdt(const std::string& bytes, model::Document& out) {
  model::Package package;
  Status read = model::Package::readZip(bytes, package);
  if (!read) {
    return Status::failure(StatusCode::Damaged,
                                  "not an OpenDocument text file: " + read.message);
  }
  // Damage is fatal only in the two parts that hold the text and its styles; a damaged picture
  // does not stop the reading.
  for (const std::string& damaged : package.damagedParts()) {
    if (damaged == "content.xml" || damaged == "styles.xml") {
      return Status::failure(StatusCode::Damaged,
                             "not an OpenDocument text file: zip entry " + damaged + " is damaged");
    }
  }
  if (!package.hasPart("content.xml")) {

    return Status::failure(StatusCode::Damaged,
                                  "not an OpenDocument text file: content.xml is missing");
  }
  std::string mimetype = package.part("mimetype");
  // A package without a mimetype is accepted. The test looks for a piece of the name, so
  // "application/vnd.oasis.opendocument.text-template" passes too, while a spreadsheet is turned
  // away.
  if (!mimetype.empty() && mimetype.find("opendocument.text") == std::string::npos) {
    return Status::failure(StatusCode::Unsupported,
                                  "this OpenDocument file is not a text document (" + mimetype + ")");
  }
  pugi::xml_document content, styles;
  // By default pugixml drops text made only of white space; parse_ws_pcdata keeps it. Without it
  // the space between two neighbouring spans would be lost and their words would run together.
  pugi::xml_parse_result parsed = content.load_buffer(package.part("content.xml").data(),
                                                      package.part("content.xml").size(),
                                                      pugi::parse_default | pugi::parse_ws_pcdata);
  if (!parsed) {
    return Status::failure(StatusCode::Damaged,
                                  std::string("content.xml is not well-formed XML: ") +
                                      parsed.description());
  }
  // Without styles.xml the tree stays empty, and the lookups in it further down find nothing
  // instead of failing.
  if (package.hasPart("styles.xml")) {
    styles.load_buffer(package.part("styles.xml").data(), package.part("styles.xml").size(),
                       pugi::parse_default | pugi::parse_ws_pcdata);
  }
  // child() on a null node gives a null node again, so one test at the end covers the whole path.
  pugi::xml_node body = content.child("office:document-content").child("office:body").child("office:text");
  if (!body) {
    return Status::failure(StatusCode::Damaged,
                                  "not an OpenDocument text file: it has no text body");
  }

  model::Document document;
  Status created = model::Document::create(document);
  if (!created) return created;
  OdtWalker walker(package, document);
  pugi::xml_node stylesRoot = styles.child("office:document-styles");
  // The flag marks named styles false and automatic ones true, which decides what textOf() skips
  // for headings. The style tables must be complete before the first blocks() call.
  walker.readStyles(stylesRoot.child("office:styles"), false);
  walker.readListStyles(stylesRoot.child("office:styles"));
  walker.readStyles(stylesRoot.child("office:automatic-styles"), true);
  walker.readListStyles(stylesRoot.child("office:automatic-styles"));
  pugi::xml_node contentRoot = content.child("office:document-content");
  walker.readStyles(contentRoot.child("office:automatic-styles"), true);
  walker.readListStyles(contentRoot.child("office:automatic-styles"));

  model::Content target = document.body();
  // Emptied first, so nothing a new document starts with can stand before the text read.
  target.removeAll();
  {
    FlowBuilder builder(document, target);
    walker.blocks(builder, body, 0);
    // finish() comes before result(), so the status covers the whole body.
    builder.finish();
    Status built = builder.result();
    if (!built) return built;
  }

  // The page header and footer of the first master page.
  pugi::xml_node master = stylesRoot.child("office:master-styles").child("style:master-page");
  for (int footer = 0; footer < 2; ++footer) {
    pugi::xml_node part = master.child(footer ? "style:footer" : "style:header");
    // An absent display attribute means shown; only an explicit "false" hides the header or
    // footer.
    if (!part || std::string(part.attribute("style:display").value()) == "false") continue;
    if (!part.first_child()) continue;
    model::Section section = document.finalSection();
    model::HeaderFooter headerFooter =
        footer ? section.footer("default", true) : section.header("default", true);
    if (!headerFooter) continue;
    headerFooter.removeAll();
    FlowBuilder builder(document, headerFooter);
    // The same walker goes on with the styles already loaded, and copied cells here count against
    // what the body left of the budget.
    walker.blocks(builder, part, 0);
    builder.finish();
    Status built = builder.result();
    if (!built) return built;
  }
  out = std::move(document);
  return Status::ok();
}

}  // namespace inkvane::formats
