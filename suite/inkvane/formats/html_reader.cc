/*
 * Turns the bytes of an HTML page into a word-processing document. readHtml decodes the bytes, has
 * Gumbo parse them and starts HtmlWalker, which goes down the tree depth first and feeds
 * paragraphs, runs, tables and pictures to a FlowBuilder. Character formatting travels down as an
 * argument and is copied where an element changes it, so siblings never see the change. Paragraph
 * formatting waits on the blocks_ stack until the first real content opens a paragraph, so empty
 * blocks leave nothing behind. Text, pictures and line breaks share the white space flags, which
 * boundary() resets at each block edge. The caller's document is replaced only after the whole
 * page was built.
 */
#include "html_reader.h"

#include <gumbo.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <vector>

#include "ascii.h"
#include "byte_decoding.h"
#include "css.h"
#include "data_uri.h"
#include "file_io.h"
#include "flow_builder.h"
#include "nesting_limit.h"
#include "text_encoding.h"

namespace inkvane::formats {
namespace {

namespace fs = std::filesystem;

// Elements nested deeper than this are read for their text only, so the
// recursion stays bounded whatever the page.
constexpr int kMaxDepth = 200;
// 64 MiB, the limit handed to readWholeFile for pictures read from disk. Pictures inside data URIs
// do not pass through it.
constexpr std::uint64_t kMaxPictureBytes = 64ull << 20;
const char kMonospace[] = "Courier New";

// An absent attribute and an empty one both give an empty string. Where mere presence counts, as
// with "hidden", use hasAttribute.
std::string attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  return found ? std::string(found->value) : std::string();
}

bool hasAttribute(const GumboElement& element, const char* name) {
  return gumbo_get_attribute(&element.attributes, name) != nullptr;
}

// The no-break space is not in the set: its UTF-8 bytes match none of these, so it survives the
// collapsing in text().
bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// "both" is Word's own term for justified text. An empty result means the value was not
// recognised; block, styled and the cells in row test for that before they replace an inherited
// alignment.
std::string alignmentOf(const std::string& raw) {
  std::string value = lowerAscii(trimWhiteSpace(raw));
  if (value == "left" || value == "start") return "left";
  if (value == "center" || value == "middle" || value == "-webkit-center") return "center";
  if (value == "right" || value == "end") return "right";
  if (value == "justify") return "both";
  return "";
}

// The highlight names a run can carry, by their colours.
std::string highlightFor(const std::string& hex) {
  struct Entry {
    const char* hex;
    const char* name;
  } const entries[] = {
      {"FFFF00", "yellow"}, {"00FF00", "green"},    {"00FFFF", "cyan"},
      {"FF00FF", "magenta"}, {"0000FF", "blue"},    {"FF0000", "red"},
      {"000080", "darkBlue"}, {"008080", "darkCyan"}, {"008000", "darkGreen"},
      {"800080", "darkMagenta"}, {"800000", "darkRed"}, {"808000", "darkYellow"},
      {"808080", "darkGray"}, {"C0C0C0", "lightGray"}, {"000000", "black"},
  };
  // The match is exact and case-sensitive, so it needs six upper-case digits without "#". A near
  // miss such as FFFF01 gets no highlight at all, not the closest one.
  for (const Entry& e : entries) {
    if (hex == e.hex) return e.name;
  }
  return "";
}

// Only the first family of the list counts; the fallbacks after the comma are dropped. For
// example, "'Georgia', serif" gives Georgia, while a bare "serif" becomes a concrete font, since a
// run needs a real font name.
std::string firstFontFamily(const std::string& value) {
  std::string family = trimWhiteSpace(value.substr(0, value.find(',')));
  // The size test keeps a lone quote character from matching itself as both ends, which would make
  // the length below wrap around.
  if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') &&
      family.back() == family.front()) {
    family = family.substr(1, family.size() - 2);
  }
  std::string generic = lowerAscii(family);
  if (generic == "monospace") return kMonospace;
  if (generic == "serif") return "Times New Roman";
  if (generic == "sans-serif") return "Arial";
  return family;
}

// A pixel count from an attribute or CSS length; 0 when absent or relative.
int pixels(const std::string& raw) {
  std::string value = lowerAscii(trimWhiteSpace(raw));
  if (value.empty() || value.find('%') != std::string::npos) return 0;
  double points;
  if (!parseLengthPoints(value, points) || points <= 0) return 0;
  // A CSS pixel is 1/96 inch and a point 1/72, so one pixel is 0.75 points: 72 points give 96
  // pixels. The cap is applied before the cast, so a huge length cannot overflow int.
  double px = points / 0.75;
  return px > 100000 ? 100000 : static_cast<int>(px + 0.5);
}

// Walks one page and keeps the state that spans nodes. It holds only a reference to the builder,
// which must outlive it.
class HtmlWalker {
 public:
  HtmlWalker(FlowBuilder& builder, std::string baseDirectory)
      : builder_(builder), baseDirectory_(std::move(baseDirectory)) {
    // A bottom entry with the default format. Later pushes are each matched by a pop, so
    // blocks_.back() is valid at any point of the walk.
    blocks_.push_back(Block());
  }

  void walk(const GumboNode* node, const TextFormat& format, int depth);

 private:
  // The format a paragraph gets if it is opened while this block is the innermost one.
  struct Block {
    ParagraphFormat format;
  };
  // An open list. A nested list compares its own format with this one to decide whether it can
  // share the numbering.
  struct List {
    model::Numbering numbering;
    std::string format;  // "bullet", "decimal", "lowerLetter", ...
  };

  // The node must be an element, because v is a union and only its element member is read here.
  void children(const GumboNode* node, const TextFormat& format, int depth) {
    const GumboVector& list = node->v.element.children;
    for (unsigned i = 0; i < list.length; ++i) {
      walk(static_cast<const GumboNode*>(list.data[i]), format, depth + 1);
    }
  }

  void element(const GumboNode* node, const TextFormat& format, int depth);
  void text(const std::string& text, const TextFormat& format);
  void flatText(const GumboNode* node, const TextFormat& format);
  void ensureParagraph();
  // Closes the current paragraph and forgets a held-back space, so trailing white space never
  // leaks into the next block. Nested blocks call this several times in a row, so it must also
  // work with no paragraph open.
  void boundary() {
    builder_.endParagraph();
    pendingSpace_ = false;
    lineStart_ = true;
  }
  void block(const GumboNode* node, ParagraphFormat format, const TextFormat& textFormat,
             int depth);
  void list(const GumboNode* node, bool numbered, const TextFormat& format, int depth);
  void table(const GumboNode* node, const TextFormat& format, int depth);
  void tableRows(const GumboNode* section, bool header, const TextFormat& format, int depth);
  void row(const GumboNode* node, bool header, const TextFormat& format, int depth);
  void image(const GumboElement& element, const TextFormat& format);
  bool loadPicture(const std::string& source, std::string& bytes);
  // Applies the element's inline style to a format; false for display:none.
  bool styled(const GumboElement& element, TextFormat& format, ParagraphFormat* paragraph,
              bool* breakBefore, bool* breakAfter, std::string* fill);

  FlowBuilder& builder_;
  std::string baseDirectory_;
  // Unset until the first picture file is asked for. An empty path means resolving was tried and
  // failed, and is not tried again.
  std::optional<fs::path> canonicalBase_;
  std::vector<Block> blocks_;
  std::vector<List> lists_;
  // True inside pre and its relatives. Table cells switch it off for their own content.
  bool preformatted_ = false;
  // White space was seen but not written. It becomes one space if more content follows in the same
  // paragraph, and is dropped otherwise.
  bool pendingSpace_ = false;
  // True while nothing has been written since the paragraph began or since the last line break.
  bool lineStart_ = true;
  // A break asked for by a block's style. It waits here until some later paragraph opens, so a
  // block without content can still cause it.
  bool pendingPageBreak_ = false;
};

// Declarations apply in order, so a later one wins. A null pointer means that property does not
// concern the caller's kind of element. When the result is false, the formats may already be
// partly changed, so callers pass copies of what they inherited.
bool HtmlWalker::styled(const GumboElement& element, TextFormat& format,
                        ParagraphFormat* paragraph, bool* breakBefore, bool* breakAfter,
                        std::string* fill) {
  // Tested before the style, so no declaration can bring a hidden element back.
  if (hasAttribute(element, "hidden")) return false;
  std::string style = attribute(element, "style");
  if (style.empty()) return true;
  for (const auto& [name, rawValue] : parseDeclarations(style)) {
    // Keywords compare in lower case. font-family reads rawValue instead, to keep the case of the
    // font's name.
    std::string value = lowerAscii(rawValue);
    if (name == "display" && value == "none") return false;
    if (name == "visibility" && (value == "hidden" || value == "collapse")) return false;
    if (name == "color") {
      std::string color = parseColor(value);
      if (!color.empty()) format.color = color;
    } else if (name == "font-weight") {
      // Numeric weights split at 600: 700 is bold, 400 is not. A word that is no number reads as
      // 0, meets neither test and leaves the inherited weight alone.
      if (value == "bold" || value == "bolder" || std::atoi(value.c_str()) >= 600) {
        format.bold = true;
      } else if (value == "normal" || value == "lighter" ||
                 (std::atoi(value.c_str()) > 0 && std::atoi(value.c_str()) < 600)) {
        format.bold = false;
      }
    } else if (name == "font-style") {
      // Any other value turns italics off, which lets an em with "font-style: normal" come out
      // upright.
      format.italic = value == "italic" || value == "oblique";
    } else if (name == "text-decoration" || name == "text-decoration-line") {
      // "none" is handled before the two additions, so the other words of the same value still
      // take effect. Without it, decorations add up: a line-through inside an underlined element
      // keeps the underline.
      if (value.find("none") != std::string::npos) {
        format.underline = false;
        format.strike = false;
      }
      if (value.find("underline") != std::string::npos) format.underline = true;
      if (value.find("line-through") != std::string::npos) format.strike = true;
    } else if (name == "font-size") {
      int size = parseFontSize(value, format.halfPoints);
      if (size > 0) format.halfPoints = size;
    } else if (name == "font-family") {
      std::string family = firstFontFamily(rawValue);
      if (!family.empty()) format.fontFamily = family;
    } else if (name == "vertical-align") {
      if (value == "super") format.verticalAlign = "superscript";
      else if (value == "sub") format.verticalAlign = "subscript";
      else if (value == "baseline") format.verticalAlign.clear();
    } else if (name == "background-color" || name == "background") {
      // Of the shorthand, only the part before the first space is tried as a colour: "yellow
      // url(p.png)" gives yellow.
      std::string color = parseColor(name == "background" ? value.substr(0, value.find(' ')) : value);
      // Rows and cells pass a fill and can take any colour as shading. Everything else has only
      // the run's highlight, so a colour outside the fixed highlight list is dropped.
      if (fill) {
        if (!color.empty()) *fill = color;
      } else if (!color.empty()) {
        std::string highlight = highlightFor(color);
        if (!highlight.empty()) format.highlight = highlight;
      }
    } else if (name == "text-align" && paragraph) {
      std::string alignment = alignmentOf(value);
      if (!alignment.empty()) paragraph->alignment = alignment;
    } else if ((name == "page-break-before" || name == "break-before") && breakBefore) {
      if (value == "always" || value == "page" || value == "left" || value == "right")
        *breakBefore = true;
    } else if ((name == "page-break-after" || name == "break-after") && breakAfter) {
      if (value == "always" || value == "page" || value == "left" || value == "right")
        *breakAfter = true;
    } else if ((name == "margin-left" || name == "padding-left") && paragraph) {
      double points;
      // A point is 20 twips, so 36pt adds 720. The value is added to the inherited indent, so
      // nested blocks move further in. Negative and very large lengths are ignored.
      if (parseLengthPoints(value, points) && points > 0 && points < 1000)
        paragraph->indentLeftTwips += static_cast<int>(points * 20);
    }
  }
  return true;
}

// Opens a paragraph only when content is about to be written. Calling it with one already open
// changes nothing, so each writer calls it first.
void HtmlWalker::ensureParagraph() {
  if (builder_.inParagraph()) return;
  // A copy, so that the page break set below applies to this paragraph alone and not to later ones
  // of the same block.
  ParagraphFormat format = blocks_.back().format;
  if (pendingPageBreak_) {
    format.pageBreakBefore = true;
    pendingPageBreak_ = false;
  }
  // The numbering is then cleared in all open blocks, not just the innermost. In an item with two
  // p elements, each p copies its format from the item's block; clearing only the first p's block
  // would number the second one too.
  builder_.startParagraph(format);
  // A list item numbers its first paragraph only.
  for (Block& block : blocks_) block.format.numbering = model::NumberingLevel();
  lineStart_ = true;
  pendingSpace_ = false;
}

void HtmlWalker::text(const std::string& raw, const TextFormat& format) {
  // Preformatted text keeps its spaces and lines; only the line ends are unified. "a\r\nb\rc"
  // becomes "a\nb\nc".
  if (preformatted_) {
    std::string normalized;
    normalized.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r') {
        normalized += '\n';
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else {
        normalized += raw[i];
      }
    }
    if (normalized.empty()) return;
    ensureParagraph();
    builder_.addText(normalized, format);
    lineStart_ = false;
    return;
  }
  // Runs of white space collapse to one space; none at a line's start or
  // end, and white space alone never opens a paragraph.
  std::string collapsed;
  collapsed.reserve(raw.size());
  // Continues from the previous text node. In "<b>one</b> <i>two</i>" the lone space only sets the
  // flag, and the second word is then written as " two" with the format of the i element.
  bool space = pendingSpace_;
  for (char c : raw) {
    if (isHtmlSpace(c)) {
      space = true;
      continue;
    }
    if (space && !(collapsed.empty() && lineStart_)) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  // Nothing but white space: it is remembered only inside an open paragraph, so the line breaks
  // between block tags in the source produce no output.
  if (collapsed.empty()) {
    pendingSpace_ = space && builder_.inParagraph();
    return;
  }
  // This may open a paragraph and set lineStart_, so the leading space is tested once more
  // afterwards.
  ensureParagraph();
  if (collapsed[0] == ' ' && lineStart_) collapsed.erase(0, 1);
  builder_.addText(collapsed, format);
  lineStart_ = false;
  // Trailing white space is held back, not written. It is lost if the paragraph ends here and
  // written if more content follows.
  pendingSpace_ = space;
}

// Reads a subtree with a stack of its own instead of recursion, so its depth costs no call stack.
// All the text comes out in the one format given.
void HtmlWalker::flatText(const GumboNode* root, const TextFormat& format) {
  std::vector<const GumboNode*> stack{root};
  std::string gathered;
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      // Keeps words of neighbouring elements apart: two cells "a" and "b" give "a b", not "ab".
      gathered += node->v.text.text;
      gathered += ' ';
    } else if (node->type == GUMBO_NODE_ELEMENT) {
      GumboTag tag = node->v.element.tag;
      if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) continue;
      const GumboVector& list = node->v.element.children;
      // Pushed in reverse so that they pop in document order. The index counts from length down to
      // 1, because an unsigned value would wrap below zero.
      for (unsigned i = list.length; i > 0; --i) {
        stack.push_back(static_cast<const GumboNode*>(list.data[i - 1]));
      }
    }
  }
  text(gathered, format);
}

void HtmlWalker::walk(const GumboNode* node, const TextFormat& format, int depth) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      text(node->v.text.text, format);
      return;
    case GUMBO_NODE_ELEMENT:
      // An element at depth 200 is still walked normally; at 201 its whole subtree is flattened.
      if (depth > kMaxDepth) {
        flatText(node, format);
      } else {
        element(node, format, depth);
      }
      return;
    case GUMBO_NODE_DOCUMENT: {
      const GumboVector& list = node->v.document.children;
      for (unsigned i = 0; i < list.length; ++i) {
        walk(static_cast<const GumboNode*>(list.data[i]), format, depth + 1);
      }
      return;
    }
    default:  // comments and template contents
      return;
  }
}

// The caller prepares the format for the tag. The align attribute is applied next and the style
// last, so CSS beats the attribute and both beat the inherited value.
void HtmlWalker::block(const GumboNode* node, ParagraphFormat format,
                       const TextFormat& textFormat, int depth) {
  const GumboElement& element = node->v.element;
  TextFormat inner = textFormat;
  bool breakBefore = false, breakAfter = false;
  std::string align = alignmentOf(attribute(element, "align"));
  if (!align.empty()) format.alignment = align;
  // Leaves before boundary(), so a hidden block does not split the text around it into two
  // paragraphs.
  if (!styled(element, inner, &format, &breakBefore, &breakAfter, nullptr)) return;
  boundary();
  if (breakBefore) pendingPageBreak_ = true;
  blocks_.push_back(Block{format});
  children(node, inner, depth);
  blocks_.pop_back();
  boundary();
  // A break after this block is kept as a break before the next paragraph that opens. If none
  // follows, it has no effect.
  if (breakAfter) pendingPageBreak_ = true;
}

// The number format an ordered list asks for with its type attribute or
// list-style-type; empty when it asks for none of them.
std::string listFormat(const GumboElement& element) {
  // Not lowered like other values, because case carries the meaning here: "a" and "A" are
  // different formats. A recognised type wins over the style.
  std::string type = trimWhiteSpace(attribute(element, "type"));
  if (type == "a") return "lowerLetter";
  if (type == "A") return "upperLetter";
  if (type == "i") return "lowerRoman";
  if (type == "I") return "upperRoman";
  if (type == "1") return "decimal";
  for (const auto& [name, value] : parseDeclarations(attribute(element, "style"))) {
    if (name != "list-style-type" && name != "list-style") continue;
    std::string v = lowerAscii(value);
    if (v.find("lower-alpha") != std::string::npos || v.find("lower-latin") != std::string::npos)
      return "lowerLetter";
    if (v.find("upper-alpha") != std::string::npos || v.find("upper-latin") != std::string::npos)
      return "upperLetter";
    if (v.find("lower-roman") != std::string::npos) return "lowerRoman";
    if (v.find("upper-roman") != std::string::npos) return "upperRoman";
    if (v.find("decimal") != std::string::npos) return "decimal";
  }
  return "";
}

// Creates or shares a numbering, then turns each li into a numbered block. The entry stays on
// lists_ while the items are walked, so lists inside them find their level and can share it.
void HtmlWalker::list(const GumboNode* node, bool numbered, const TextFormat& format,
                      int depth) {
  boundary();
  const GumboElement& element = node->v.element;
  int index = static_cast<int>(lists_.size());
  // Levels run from 0 to 8; anything nested deeper stays on 8. Open lists of both kinds count, so
  // a numbered list inside a bullet list starts on level 1.
  int level = index > 8 ? 8 : index;
  List entry;
  entry.format = "bullet";
  // -1 stands for no start attribute. A given one is never below 0: "-3" becomes 0, and so does
  // text that is no number.
  int start = -1;
  if (numbered) {
    entry.format = listFormat(element);
    if (entry.format.empty()) entry.format = "decimal";
    std::string startValue = trimWhiteSpace(attribute(element, "start"));
    if (!startValue.empty()) start = std::max(0, std::atoi(startValue.c_str()));
  }
  // A nested list of the same kind counts on the outer list's definition,
  // one level deeper; any other gets a definition of its own.
  if (!lists_.empty() && lists_.back().format == entry.format && start < 0) {
    // For example, a plain ol inside a plain ol shares the numbering and uses level 1. With
    // type="a" or any start value, the inner one gets its own definition, still on level 1.
    entry.numbering = lists_.back().numbering;
  } else {
    entry.numbering = builder_.document().createNumbering(numbered ? "decimal" : "bullet");
    if (numbered) entry.numbering.setLevelFormat(level, entry.format, start);
  }
  lists_.push_back(entry);
  const GumboVector& items = element.children;
  for (unsigned i = 0; i < items.length; ++i) {
    const GumboNode* child = static_cast<const GumboNode*>(items.data[i]);
    // Items are caught here because element() treats an li as an ordinary block without a number.
    // Other children, such as a ul placed directly inside a ul, go through the normal walk and
    // still nest.
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_LI) {
      // Starts from the surrounding block, so a list inside a blockquote keeps its indent.
      ParagraphFormat item = blocks_.back().format;
      item.styleName = "List Paragraph";
      item.numbering = lists_.back().numbering.level(level);
      block(child, item, format, depth + 1);
    } else {
      walk(child, format, depth + 1);
    }
  }
  lists_.pop_back();
  boundary();
}

void HtmlWalker::row(const GumboNode* node, bool header, const TextFormat& format, int depth) {
  const GumboElement& tr = node->v.element;
  TextFormat rowFormat = format;
  std::string rowFill = parseColor(attribute(tr, "bgcolor"));
  ParagraphFormat rowParagraph;
  rowParagraph.alignment = alignmentOf(attribute(tr, "align"));
  // The bgcolor read above goes in as the starting fill, so a CSS background replaces it. A hidden
  // row returns before startRow and leaves no row at all.
  if (!styled(tr, rowFormat, &rowParagraph, nullptr, nullptr, &rowFill)) return;
  // startRow needs to know whether this is a header before any cell is written, hence a first pass
  // over the cells. A row outside thead counts as one if it has cells and all of them are th.
  bool allHeadings = true, anyCell = false;
  for (unsigned i = 0; i < tr.children.length; ++i) {
    const GumboNode* cell = static_cast<const GumboNode*>(tr.children.data[i]);
    if (cell->type != GUMBO_NODE_ELEMENT) continue;
    if (cell->v.element.tag == GUMBO_TAG_TD) allHeadings = false;
    if (cell->v.element.tag == GUMBO_TAG_TD || cell->v.element.tag == GUMBO_TAG_TH) anyCell = true;
  }
  builder_.startRow(header || (anyCell && allHeadings));
  for (unsigned i = 0; i < tr.children.length && !builder_.tooManyCells(); ++i) {
    const GumboNode* cellNode = static_cast<const GumboNode*>(tr.children.data[i]);
    if (cellNode->type != GUMBO_NODE_ELEMENT) continue;
    GumboTag tag = cellNode->v.element.tag;
    if (tag != GUMBO_TAG_TD && tag != GUMBO_TAG_TH) continue;
    const GumboElement& cell = cellNode->v.element;
    TextFormat cellFormat = rowFormat;
    if (tag == GUMBO_TAG_TH) cellFormat.bold = true;
    ParagraphFormat paragraph;
    paragraph.alignment = rowParagraph.alignment;
    std::string align = alignmentOf(attribute(cell, "align"));
    if (!align.empty()) paragraph.alignment = align;
    std::string fill = parseColor(attribute(cell, "bgcolor"));
    // The cell's own bgcolor comes before the row's fill, and styled() below can replace either
    // with the cell's CSS background.
    if (fill.empty()) fill = rowFill;
    bool visible = styled(cell, cellFormat, &paragraph, nullptr, nullptr, &fill);
    // A missing or non-numeric span reads as 0 and is passed on as 0, not as 1.
    int columnSpan = std::atoi(attribute(cell, "colspan").c_str());
    int rowSpan = std::atoi(attribute(cell, "rowspan").c_str());
    if (rowSpan > 1000) rowSpan = 1000;
    boundary();
    builder_.startCell(columnSpan, rowSpan, fill);
    // A hidden cell is still started and ended, only empty, so the cells after it keep their
    // columns.
    if (visible) {
      // The cell's paragraph format starts from the defaults, not from blocks_.back(), so the
      // indent or list number around a table does not reach into its cells.
      blocks_.push_back(Block{paragraph});
      bool outerPre = preformatted_;
      preformatted_ = false;
      children(cellNode, cellFormat, depth + 1);
      preformatted_ = outerPre;
      blocks_.pop_back();
    }
    // The last paragraph must be closed while its cell is still open.
    boundary();
    builder_.endCell();
  }
  builder_.endRow();
}

// Serves the table itself and its sections, calling itself for thead, tbody and tfoot. Other
// children, such as captions and loose text, are passed over. It stops once the builder reports
// too many cells.
void HtmlWalker::tableRows(const GumboNode* section, bool header, const TextFormat& format,
                           int depth) {
  const GumboVector& list = section->v.element.children;
  for (unsigned i = 0; i < list.length && !builder_.tooManyCells(); ++i) {
    const GumboNode* child = static_cast<const GumboNode*>(list.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT) continue;
    GumboTag tag = child->v.element.tag;
    if (tag == GUMBO_TAG_TR) {
      row(child, header, format, depth + 1);
    } else if (tag == GUMBO_TAG_THEAD) {
      tableRows(child, true, format, depth + 1);
    } else if (tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT) {
      tableRows(child, false, format, depth + 1);
    }
  }
}

void HtmlWalker::table(const GumboNode* node, const TextFormat& format, int depth) {
  TextFormat tableFormat = format;
  if (!styled(node->v.element, tableFormat, nullptr, nullptr, nullptr, nullptr)) return;
  boundary();
  const GumboVector& list = node->v.element.children;
  // Captions are written before startTable, so they appear as paragraphs above the table wherever
  // they stand in the source.
  for (unsigned i = 0; i < list.length; ++i) {
    const GumboNode* child = static_cast<const GumboNode*>(list.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_CAPTION) {
      ParagraphFormat caption = blocks_.back().format;
      caption.styleName = "Caption";
      block(child, caption, tableFormat, depth + 1);
    }
  }
  builder_.startTable();
  tableRows(node, false, tableFormat, depth);
  builder_.endTable();
  boundary();
}

// Tries a data URI first, then a local file. With no base directory, only data URIs can succeed.
bool HtmlWalker::loadPicture(const std::string& rawSource, std::string& bytes) {
  std::string source = trimWhiteSpace(rawSource);
  std::string mediaType;
  if (decodeDataUri(source, bytes, mediaType)) return true;
  if (baseDirectory_.empty() || source.empty()) return false;
  std::string lowered = lowerAscii(source);
  std::string path;
  if (lowered.compare(0, 7, "file://") == 0) {
    path = model::percentDecode(source.substr(7));
    if (path.compare(0, 9, "localhost") == 0) path = path.substr(9);
  } else {
    size_t colon = source.find(':');
    size_t slash = source.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
      return false;  // a URL of another scheme: nothing is fetched
    }
    // The query and fragment are cut before decoding, so an encoded question mark stays part of
    // the name: "a%3Fb.png?v=2" gives "a?b.png".
    path = model::percentDecode(source.substr(0, source.find_first_of("?#")));
  }
  // Only files in the page's folder or below it: a page must not be able
  // to pull any file of the machine into the document it becomes.
  std::error_code ec;
  if (!canonicalBase_) {
    // Resolved once for all the page's pictures; empty when it cannot be.
    canonicalBase_ = fs::weakly_canonical(fs::path(baseDirectory_), ec);
    if (ec) canonicalBase_->clear();
  }
  const fs::path& base = *canonicalBase_;
  if (base.empty()) return false;
  fs::path candidate = fs::path(path);
  if (candidate.is_relative()) candidate = base / candidate;
  // Symbolic links and ".." are resolved before the comparison, so "../p.png" is judged by the
  // place it really leads to.
  fs::path resolved = fs::weakly_canonical(candidate, ec);
  if (ec) return false;
  // Compares whole path components, not characters: with base /a/b, the file /a/bc/p.png does not
  // match although its string begins the same. The base must be used up completely for the file to
  // lie within it.
  auto [baseEnd, resolvedAt] = std::mismatch(base.begin(), base.end(), resolved.begin(),
                                             resolved.end());
  if (baseEnd != base.end()) return false;
  return readWholeFile(resolved.string(), kMaxPictureBytes, bytes).isOk();
}

void HtmlWalker::image(const GumboElement& element, const TextFormat& format) {
  std::string bytes;
  std::string alt = attribute(element, "alt");
  // A metafile shows in no browser, but the Word document made of the page
  // can show it.
  if (!loadPicture(attribute(element, "src"), bytes) ||
      (pictureType(bytes).empty() && !isMetafile(bytes))) {
    // The alternative text stands in for the picture with default formatting, not that of the text
    // around it. A blank alt leaves nothing.
    if (!trimWhiteSpace(alt).empty()) text(alt, TextFormat());
    return;
  }
  int width = pixels(attribute(element, "width"));
  int height = pixels(attribute(element, "height"));
  for (const auto& [name, value] : parseDeclarations(attribute(element, "style"))) {
    // CSS beats the attributes, but only with a usable length: "width: 50%" gives 0 pixels and
    // leaves the attribute's value standing.
    if (name == "width" && pixels(value) > 0) width = pixels(value);
    if (name == "height" && pixels(value) > 0) height = pixels(value);
  }
  int naturalWidth = 0, naturalHeight = 0;
  // With only one side given, the other follows the picture's proportions: width 200 for a 400 by
  // 300 picture gives height 150. The arithmetic is in double and bounded before the cast, so it
  // cannot overflow int. With neither side given, both stay 0.
  if (pictureSize(bytes, naturalWidth, naturalHeight)) {
    // The side that follows the proportions is bounded like a given one: a
    // picture's header may claim any size.
    if (width > 0 && height == 0) {
      height = static_cast<int>(
          std::min(static_cast<double>(width) * naturalHeight / naturalWidth + 0.5, 100000.0));
    } else if (height > 0 && width == 0) {
      width = static_cast<int>(
          std::min(static_cast<double>(height) * naturalWidth / naturalHeight + 0.5, 100000.0));
    }
  }
  // 914400 EMU to the inch divided by 96 pixels. A width of 200 pixels is 1905000 EMU.
  constexpr std::int64_t kEmuPerPixel = 9525;
  // The picture keeps one description, as an ODF frame's: its alt, else its
  // title.
  std::string description = trimWhiteSpace(alt);
  if (description.empty()) description = trimWhiteSpace(attribute(element, "title"));
  // Must come before the space is tested: opening a new paragraph clears pendingSpace_, so a
  // picture never starts a paragraph with a space.
  ensureParagraph();
  // The space before a picture is kept, as before any other content.
  if (pendingSpace_ && !lineStart_) builder_.addText(" ", format);
  pendingSpace_ = false;
  if (builder_.addImage(bytes, width * kEmuPerPixel, height * kEmuPerPixel, description)) {
    lineStart_ = false;
  } else if (!trimWhiteSpace(alt).empty()) {
    text(alt, TextFormat());
  }
}

// Sorts a tag in three steps: elements dropped with all their content, block elements that set up
// a paragraph format, and finally inline elements, which change only the character format. A tag
// matched nowhere, such as span, reaches the last step and still gets its style and children.
void HtmlWalker::element(const GumboNode* node, const TextFormat& format, int depth) {
  const GumboElement& element = node->v.element;
  GumboTag tag = element.tag;
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_MAP:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
      return;
    default:
      break;
  }

  ParagraphFormat inherited = blocks_.back().format;
  // Alignment, indent and a still unused list number pass on to inner blocks, but the style name
  // does not: a p inside a list item is not itself styled "List Paragraph".
  inherited.styleName.clear();
  switch (tag) {
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: {
      ParagraphFormat heading = inherited;
      // Relies on the six heading tags being consecutive in Gumbo's enum: H3 minus H1 is 2, which
      // gives "Heading 3".
      heading.styleName = "Heading " + std::to_string(1 + static_cast<int>(tag - GUMBO_TAG_H1));
      // A heading inside a list item does not take the item's number.
      heading.numbering = model::NumberingLevel();
      block(node, heading, format, depth);
      return;
    }
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_LI:  // an item outside any list
      block(node, inherited, format, depth);
      return;
    case GUMBO_TAG_CENTER: {
      ParagraphFormat centred = inherited;
      centred.alignment = "center";
      block(node, centred, format, depth);
      return;
    }
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_DD: {
      ParagraphFormat indented = inherited;
      // 720 twips are half an inch. Quotes inside quotes add up: two levels give 1440.
      indented.indentLeftTwips += 720;
      block(node, indented, format, depth);
      return;
    }
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT: {
      TextFormat mono = format;
      mono.fontFamily = kMonospace;
      // Saved and put back rather than set to false, since one of these elements may stand inside
      // another.
      bool outer = preformatted_;
      preformatted_ = true;
      block(node, inherited, mono, depth);
      preformatted_ = outer;
      return;
    }
    case GUMBO_TAG_UL:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_DIR:
      list(node, false, format, depth);
      return;
    case GUMBO_TAG_OL:
      list(node, true, format, depth);
      return;
    case GUMBO_TAG_TABLE:
      table(node, format, depth);
      return;
    case GUMBO_TAG_HR:
      // A rule only ends the paragraph; no line is drawn.
      boundary();
      return;
    case GUMBO_TAG_BR:
      // Opens a paragraph if needed, so a break with no text before it still counts as a line.
      // White space on either side of the break is dropped.
      ensureParagraph();
      builder_.addLineBreak();
      lineStart_ = true;
      pendingSpace_ = false;
      return;
    case GUMBO_TAG_IMG:
      image(element, format);
      return;
    case GUMBO_TAG_CAPTION:
      return;  // read by the table
    default:
      break;
  }

  TextFormat inner = format;
  switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
      inner.bold = true;
      break;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_DFN:
      inner.italic = true;
      break;
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
      inner.underline = true;
      break;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
      inner.strike = true;
      break;
    case GUMBO_TAG_SUB:
      inner.verticalAlign = "subscript";
      break;
    case GUMBO_TAG_SUP:
      inner.verticalAlign = "superscript";
      break;
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_TT:
      inner.fontFamily = kMonospace;
      break;
    case GUMBO_TAG_MARK:
      inner.highlight = "yellow";
      break;
    case GUMBO_TAG_BIG:
      // A size of 0 means none is set, and 24 half-points (12pt) is assumed. In integers, big then
      // gives 28 and small gives 20; nested ones multiply further.
      inner.halfPoints = (inner.halfPoints > 0 ? inner.halfPoints : 24) * 6 / 5;
      break;
    case GUMBO_TAG_SMALL:
      inner.halfPoints = (inner.halfPoints > 0 ? inner.halfPoints : 24) * 5 / 6;
      break;
    case GUMBO_TAG_FONT: {
      std::string color = parseColor(attribute(element, "color"));
      if (!color.empty()) inner.color = color;
      std::string face = attribute(element, "face");
      if (!face.empty()) inner.fontFamily = firstFontFamily(face);
      std::string size = trimWhiteSpace(attribute(element, "size"));
      if (!size.empty()) {
        // Only 1 to 7 mean anything; bounded first, so that "+2147483647"
        // cannot overflow.
        long n = std::clamp(std::strtol(size.c_str(), nullptr, 10), -10L, 10L);
        // A sign makes the size relative to 3: "+1" means 4, which is 28 half-points or 14pt, and
        // "-1" means 2. Text that is no number reads as 0 and ends up as size 1.
        if (size[0] == '+' || size[0] == '-') n += 3;
        static const int kSizes[] = {16, 20, 24, 28, 36, 48, 72};
        if (n < 1) n = 1;
        if (n > 7) n = 7;
        inner.halfPoints = kSizes[n - 1];
      }
      break;
    }
    case GUMBO_TAG_A: {
      std::string href = trimWhiteSpace(attribute(element, "href"));
      // The link is part of the character format, so text nested at any depth in the anchor
      // carries it. Without a usable href, the outer format stays as it was.
      if (!href.empty()) inner.link = href;
      break;
    }
    default:
      break;
  }
  // The style comes after the tag's own effect and can undo it, as in a b element with
  // "font-weight: normal".
  if (!styled(element, inner, nullptr, nullptr, nullptr, nullptr)) return;
  children(node, inner, depth);
}

}  // namespace

// On failure, out is left untouched and the status tells why. Once parsing has succeeded, each way
// out has to destroy the Gumbo tree.
Status readHtml(const std::string& bytes, const std::string& sourcePathUtf8,
                       model::Document& out) {
  // This string must live as long as the parse tree, because Gumbo's nodes keep pointers into the
  // source text.
  std::string text = limitHtmlNesting(decodeHtml(bytes));
  GumboOptions options = kGumboDefaultOptions;
  // Parse errors are not looked at here, so none are recorded.
  options.max_errors = 0;
  GumboOutput* parsed = gumbo_parse_with_options(&options, text.data(), text.size());
  if (!parsed) return Status::failure(StatusCode::Damaged, "the page cannot be parsed");

  model::Document document;
  Status created = model::Document::create(document);
  if (!created) {
    gumbo_destroy_output(&options, parsed);
    return created;
  }
  model::Content body = document.body();
  // The body is emptied first, so that the result holds only what the page supplies.
  body.removeAll();
  std::string baseDirectory;
  if (!sourcePathUtf8.empty()) {
    size_t slash = sourcePathUtf8.rfind('/');
    // "/a/b.html" gives "/a", "/b.html" gives "/" and "b.html" gives ".". An empty source path
    // leaves the directory empty, which turns off picture files.
    baseDirectory = slash == std::string::npos ? std::string(".")
                    : slash == 0               ? std::string("/")
                                               : sourcePathUtf8.substr(0, slash);
  }
  Status built;
  {
    // The builder and walker refer to the document, so this scope ends them before the document is
    // moved out.
    FlowBuilder builder(document, body);
    HtmlWalker walker(builder, baseDirectory);
    walker.walk(parsed->root, TextFormat(), 0);
    // Must come before result(), so that the status covers the whole build.
    builder.finish();
    built = builder.result();
  }
  gumbo_destroy_output(&options, parsed);
  if (!built) return built;
  out = std::move(document);
  return Status::ok();
}

}  // namespace inkvane::formats
