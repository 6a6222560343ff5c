// The document model of the inkvane engine: a word-processing document
// (OOXML package) edited in place.
//
// Layers:
//  - package.h: zip, parts, content types, relationships;
//  - xml.h: the XML element layer, helpers that edit the parsed pugixml
//    tree in place and insert children in schema order;
//  - this file: the document and thin API handles over its XML nodes.
//
// Handles (Element and everything derived from it) are cheap values: a weak
// owner of the document's state and one XML node. A default-constructed
// handle is empty; so is every handle once its document is closed or
// destroyed: isAlive() is false for both, documentId() is 0 only for the
// never-filled one. Every call on an empty handle does nothing and returns
// an empty or zero value, or a failed Status. Handles of one document passed
// to another document's calls are refused (InvalidArgument).
//
// Elements made by Document::createParagraph/createRun/createTable/
// createImage exist detached (in no container) until they are placed with
// Content::push/insert or Paragraph::addElement; placing an element that is
// already placed moves it. Detached elements are never saved. Removed
// elements (Paragraph::remove, Content::removeAll) become detached; their
// handles stay valid and they can be placed again.
//
// All text is UTF-8. Lengths and positions in text are counted in UTF-16
// code units, as script strings count them.
//
// Units: spacing and indentation in twentieths of a point (twips), font
// sizes in half-points, image sizes in EMU (914400 per inch, 360000 per cm).
#ifndef INKVANE_MODEL_DOCUMENT_H_
#define INKVANE_MODEL_DOCUMENT_H_

#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "package.h"
#include "status.h"

namespace inkvane::model {

struct DocumentState;
class Document;
class Paragraph;
class Run;
class Table;
class TableRow;
class TableCell;
class Style;
class Image;
class Hyperlink;
class Content;

enum class ElementKind {
  None,       // empty handle
  Paragraph,  // w:p
  Table,      // w:tbl
  Row,        // w:tr
  Cell,       // w:tc
  Run,        // w:r
  Hyperlink,  // w:hyperlink
  Image,      // w:drawing with an inline picture
  Body,       // w:body
  Header,     // w:hdr
  Footer,     // w:ftr
  Section,    // w:sectPr
  Style,      // w:style
  Numbering,  // w:num
  Other,      // any other element (structured tags, unknown content)
};

// Base of all handles.
class Element {
 public:
  Element() = default;

  // True while the handle names a node of an open document.
  bool isAlive() const;
  explicit operator bool() const { return isAlive(); }
  ElementKind kind() const;
  // The XML node; empty when the handle is not alive.
  pugi::xml_node node() const;
  // Identity of the owning document: unique per opened or created document
  // in the process, 0 for an empty handle. Stays the same after close, so a
  // caller can tell "closed" (documentId() != 0 && !isAlive()) from "empty".
  std::uint64_t documentId() const { return documentId_; }
  // Same node of the same document.
  bool operator==(const Element& other) const;
  bool operator!=(const Element& other) const { return !(*this == other); }

  // The element as a narrower handle; empty when it is of another kind.
  Paragraph asParagraph() const;
  Table asTable() const;
  Run asRun() const;
  // The shown text of each paragraph at or below the element, in order.
  std::vector<std::string> paragraphTexts() const;
  // The block content a block-level content control (w:sdt, its
  // w:sdtContent) or custom XML element holds; empty for other elements.
  Content blockContent() const;

 protected:
  friend class Document;
  friend struct DocumentAccess;
  Element(const std::shared_ptr<DocumentState>& state, pugi::xml_node node);
  // The live state, or null when the handle is empty or its document closed.
  DocumentState* state() const;

  std::weak_ptr<DocumentState> state_;
  pugi::xml_node node_;
  std::uint64_t documentId_ = 0;
};

// Formatting of text: a run's w:rPr, a style's, or the document defaults.
// Setters create w:rPr in schema order when it is missing. Getters return
// what is set directly here (no style inheritance); nullopt when unset.
class TextProperties : public Element {
 public:
  TextProperties() = default;
  void setBold(bool on);
  void setItalic(bool on);
  // true: single underline; false: w:u none.
  void setUnderline(bool on);
  void setStrike(bool on);
  // Half-points; values <= 0 set 0 (the bridge's size 0 for styles).
  void setFontSize(int halfPoints);
  void setColor(int red, int green, int blue);  // each clamped to 0..255
  // Sets ascii, hAnsi, eastAsia and cs fonts; empty removes w:rFonts.
  void setFontFamily(const std::string& family);
  void setHighlight(const std::string& value);  // "yellow" etc.; empty removes
  void setVerticalAlign(const std::string& value);  // "superscript", "subscript", "baseline"
  void setRunStyleId(const std::string& styleId);

  std::optional<bool> bold() const;
  std::optional<bool> italic() const;
  std::optional<bool> underline() const;  // true for any underline but none
  std::optional<bool> strike() const;
  std::optional<int> fontSize() const;    // half-points
  std::optional<std::string> color() const;  // "RRGGBB" upper-case, or "auto"
  std::string fontFamily() const;         // ascii font, empty when unset
  std::string highlight() const;
  std::string verticalAlign() const;
  std::string runStyleId() const;
  std::string shadingFill() const;  // w:shd's fill as written, empty when unset
  // No w:rPr here, so every getter gives nullopt or "".
  bool isEmpty() const { return !properties(false); }

 private:
  friend class Run;
  friend class Style;
  friend class Document;
  using Element::Element;
  pugi::xml_node properties(bool create) const;
};

// Paragraph formatting: a paragraph's w:pPr or a style's. As TextProperties.
class ParagraphProperties : public Element {
 public:
  ParagraphProperties() = default;
  // "left", "center", "right", "both" (justified), "start", "end",
  // "distribute", ...; "justify" is taken as "both"; empty removes w:jc. A
  // value the format does not know is refused (false, nothing changes): a
  // word processor would reject the whole file.
  bool setJc(const std::string& alignment);
  // Negative spacing counts as 0.
  void setSpacingBefore(int twips);
  void setSpacingAfter(int twips);
  // Line spacing in 240ths of a line ("auto" rule).
  void setSpacingLine(int value);
  void setIndLeft(int twips);
  void setIndRight(int twips);
  void setIndFirstLine(int twips);  // negative: hanging indentation
  void setKeepNext(bool on);
  void setPageBreakBefore(bool on);
  void setOutlineLevel(int level);  // 0..8; negative removes

  std::string jc() const;
  std::optional<int> spacingBefore() const;
  std::optional<int> spacingAfter() const;
  std::optional<int> spacingLine() const;
  std::optional<int> indLeft() const;
  std::optional<int> indRight() const;
  std::optional<int> indFirstLine() const;  // negative for hanging
  std::optional<int> outlineLevel() const;
  bool pageBreakBefore() const;
  // w:numPr's numbering id (0: explicitly none) and level, each when set.
  std::optional<int> numberingId() const;
  std::optional<int> numberingLevel() const;
  // No w:pPr here, so every getter gives nullopt, "" or false.
  bool isEmpty() const { return !properties(false); }


 private:
  friend class Paragraph;
  friend class Style;
  using Element::Element;
  pugi::xml_node properties(bool create) const;
};

// A named style (w:style), looked up by its w:name.
class Style : public Element {
 public:
  Style() = default;
  // The name as a user sees it: the stored w:name, with the built-in
  // lower-case names ("heading 1", "caption", "header", ...) capitalised.
  std::string name() const;
  std::string styleId() const;
  std::string type() const;  // "paragraph", "character", "table", "numbering"
  bool isDefault() const;     // the default style of its type
  Style basedOn() const;
  ParagraphProperties paragraphProperties() const;
  TextProperties textProperties() const;
 private:
  friend class Document;
  friend class Paragraph;
  using Element::Element;
};

// One level (0..8) of a numbering definition, as set on a paragraph.
class NumberingLevel {
 public:
  NumberingLevel() = default;
  bool isValid() const { return numId_ > 0; }
  int numId() const { return numId_; }
  int level() const { return level_; }
  std::uint64_t documentId() const { return documentId_; }
 private:
  friend class Numbering;
  friend class Paragraph;
  friend class Document;
  NumberingLevel(std::uint64_t documentId, int numId, int level)
      : documentId_(documentId), numId_(numId), level_(level) {}
  std::uint64_t documentId_ = 0;
  int numId_ = 0;
  int level_ = 0;
};

// A numbering definition (w:num and its own w:abstractNum).
class Numbering : public Element {
 public:
  Numbering() = default;
  int numId() const;
  // Level 0..8; other values are clamped into that range.
  NumberingLevel level(int index) const;
  // The format ("decimal", "lowerRoman", ...; empty leaves it) and first
  // number (negative leaves it) of a level of the definition.
  void setLevelFormat(int level, const std::string& format, int start);
 private:
  friend class Document;
  using Element::Element;
};

// What a numbered paragraph shows, resolved from numbering.xml.
struct ListLevelInfo {
  std::string format;    // "bullet", "decimal", "lowerLetter", ... ; empty when unknown
  std::string text;      // w:lvlText, e.g. "%1." or a bullet character
  int start = 1;
};

// Block content: the body, a header or footer, or a table cell's content.
// Elements are the block children: paragraphs, tables and other block
// elements (structured tags); the body's final w:sectPr is not one of them.
class Content : public Element {
 public:
  Content() = default;
  int elementCount() const;
  // The element at index, or an empty handle when out of range.
  Element element(int index) const;
  std::vector<Element> elements() const;
  // Appends (moves) a paragraph or table here. Fails on other kinds, on a
  // handle of another document, on an element that contains this content,
  // and when the result would nest deeper than a saved document may
  // (OpenOptions::maxXmlDepth, less room for paragraph content).
  Status push(const Element& element);
  // Inserts before the element at index; index == count (or beyond) appends.
  Status insert(int index, const Element& element);
  // Removes every block element (cell properties and the final section stay).
  void removeAll();
  // Convenience: the paragraphs directly here, in order.
  std::vector<Paragraph> paragraphs() const;
 protected:
  friend class Document;
  friend class TableCell;
  friend class Section;
  using Element::Element;
};

class HeaderFooter : public Content {
 public:
  HeaderFooter() = default;
  bool isHeader() const;
  std::string partName() const;  // "word/header1.xml"
 private:
  friend class Section;
  using Content::Content;
};

class Section : public Element {
 public:
  Section() = default;
  void setTitlePage(bool on);
  bool titlePage() const;
  // type: "default", "even" or "first". With create, a missing one is made
  // (a new part with one empty paragraph; "even" also switches on
  // evenAndOddHeaders in the settings). Empty for other types or when the
  // header does not exist and create is false.
  HeaderFooter header(const std::string& type, bool create) const;
  HeaderFooter footer(const std::string& type, bool create) const;
  // Page geometry in twips (0 when unset).
  int pageWidth() const;
  int pageHeight() const;
  int leftMargin() const;
  int rightMargin() const;
 private:
  friend class Document;
  using Element::Element;
  HeaderFooter headerFooter(bool header, const std::string& type, bool create) const;
};

// An inline picture (w:drawing). Created detached by Document::createImage
// and placed with Run::addDrawing.
class Image : public Element {
 public:
  Image() = default;
  std::int64_t widthEmu() const;
  std::int64_t heightEmu() const;
  // The picture's bytes and content type ("image/png"); empty when the
  // picture cannot be resolved.
  std::string data() const;
  std::string contentType() const;
  std::string description() const;  // wp:docPr descr
  void setDescription(const std::string& text);
 private:
  friend class Document;
  friend class Run;
  using Element::Element;
};

// What a run shows as a picture.
enum class PictureKind {
  Picture,
  Chart,    // a:graphicData of a chart: no picture of its own, data() is empty
  Diagram,  // a:graphicData of a diagram (SmartArt): likewise
};

// A picture as a run shows it: a DrawingML picture (inline, anchored, in a
// group, a shape's picture fill), a VML picture, an embedded object's
// preview, a chart or a diagram. Pictures inside a text box belong to the
// box's own paragraphs.
class Picture : public Element {
 public:
  Picture() = default;
  PictureKind pictureKind() const;
  // The picture part's bytes; empty for a linked or missing picture.
  std::string data() const;
  // The bytes of the SVG part a DrawingML picture gives besides its own
  // (asvg:svgBlip), unchecked; empty when it gives none or the part is
  // missing.
  std::string svgData() const;
  // wp:docPr's or the picture's own descr, else its title; VML: the shape's
  // alt, else the picture's title; a chart or diagram: as a picture, else
  // its name. Empty when none is given.
  std::string alternativeText() const;
  // The size shown, 0 when unknown (a VML size in a group's own units, say).
  std::int64_t widthEmu() const;
  std::int64_t heightEmu() const;
 private:
  friend class Run;
  using Element::Element;
};

// A stretch of a formula's line set as it stands: `scripts` holds, from
// the outermost in, '^' for each superscript and '_' for each subscript it
// is in; empty on the line itself.
struct FormulaSpan {
  std::string text;
  std::string scripts;
  bool operator==(const FormulaSpan&) const = default;
};

// A formula as a tree, for building one: text, a row of parts, or a
// fraction (numerator, denominator), superscript or subscript (base,
// script), sub-superscript (base, subscript, superscript), radical
// (radicand, then the degree when it has one). Parts missing are empty.
struct Formula {
  enum class Kind { Text, Row, Fraction, Superscript, Subscript, SubSuperscript, Radical };
  Kind kind = Kind::Text;
  std::string text;
  std::vector<Formula> parts = {};
};

// One shown piece of a run, in document order.
struct RunPiece {
  enum class Kind {
    Text,              // `text` holds the characters
    Tab,
    LineBreak,         // a line or column break
    PageBreak,
    NoBreakHyphen,
    SoftHyphen,
    Picture,           // a drawing or other embedded object
    FootnoteReference, // `text` holds the note's id
    EndnoteReference,
    Formula,           // `text` holds the formula's linear text, `formula` its spans
  };
  Kind kind = Kind::Text;
  std::string text;
  // For a Picture: what it shows, in order (of an alternate content, its
  // choice's; the fallback's only when the choice shows none).
  std::vector<Picture> pictures = {};
  // For a Formula: its line, each fraction as numerator/denominator, each
  // radical as "√" (its degree raised before it), a fraction's side, a
  // script's base or a radicand that is more than one term in parentheses;
  // the spans' texts joined are `text`.
  std::vector<FormulaSpan> formula = {};
};

class Run : public Element {
 public:
  Run() = default;
  TextProperties textProperties() const;
  // Shorthands for textProperties().setX.
  void setBold(bool on);
  void setItalic(bool on);
  void setUnderline(bool on);
  void setFontSize(int halfPoints);
  void setColor(int red, int green, int blue);
  void setFontFamily(const std::string& family);

  // Appends text (w:t with xml:space="preserve"); "\n" becomes a line
  // break and "\t" a tab, as a script author expects.
  void addText(const std::string& text);
  // Replaces the run's text content (text, breaks, tabs; formatting and
  // drawings stay).
  void setText(const std::string& text);
  void addLineBreak();
  void addTab();
  void addPageBreak();
  // Appends a placed copy of the image if it is already in a run, the image
  // itself when it is detached.
  Status addDrawing(const Image& image);

  // Turns the run into a MERGEFIELD named by its text; the run then shows
  // «name». Fails when the run is not in a paragraph or its text is empty.
  Status wrapInMailMergeField();

  // Visible text: w:t, tab "\t", break "\n"; field-code runs give "".
  std::string text() const;
  std::vector<Image> images() const;
  bool hasPageBreak() const;
  // Part of a field's code (begin/instruction/separate/end marker run).
  bool isFieldCode() const;
  // The enclosing paragraph (through hyperlinks etc.); empty when detached.
  Paragraph paragraph() const;
  // The target of an enclosing hyperlink or simple HYPERLINK field: the URL
  // with its anchor as the fragment ("https://x/a.html#part"), "#anchor" for
  // an in-document link; empty when none. Complex fields are seen run by run
  // through fieldCharType and fieldInstruction.
  std::string hyperlinkTarget() const;
  // A field-code run's w:fldChar type ("begin", "separate", "end"), empty
  // for other runs.
  std::string fieldCharType() const;
  // A field-code run's instruction text (w:instrText), empty for others.
  std::string fieldInstruction() const;
  // The text boxes (w:txbxContent) of the run's drawings and VML shapes, in
  // order; of alternate content only the first choice counts, never the
  // fallback. A text box inside a text box belongs to the outer one.
  std::vector<Content> textBoxes() const;
  // Its children as shown: text, tabs, breaks, pictures, note references.
  std::vector<RunPiece> pieces() const;
 private:
  friend class Document;
  friend class Paragraph;
  friend class Hyperlink;
  using Element::Element;
};

class Hyperlink : public Element {
 public:
  Hyperlink() = default;
  std::string url() const;     // external target, empty for an anchor link
  std::string anchor() const;  // bookmark name, empty for an external link
  Status addElement(const Run& run);
  std::vector<Run> runs() const;
  std::string text() const;
  // The target of a HYPERLINK field's instruction: the URL, with \l's anchor
  // as its fragment ("#anchor" alone without a URL); empty for other fields.
  static std::string fieldTarget(const std::string& instruction);
 private:
  friend class Paragraph;
  using Element::Element;
};

class Paragraph : public Element {
 public:
  Paragraph() = default;
  ParagraphProperties paragraphProperties() const;
  // Shorthands for paragraphProperties().setX.
  bool setJc(const std::string& alignment);
  void setSpacingBefore(int twips);
  void setSpacingAfter(int twips);
  void setIndLeft(int twips);
  void setIndRight(int twips);

  // An empty style handle removes the paragraph style.
  void setStyle(const Style& style);
  void setStyleId(const std::string& styleId);
  Style style() const;
  std::string styleId() const;

  // w:numPr; an invalid level removes the numbering.
  Status setNumbering(const NumberingLevel& level);
  // The numbering set directly on the paragraph (numId 0 when none).
  NumberingLevel numbering() const;

  // Appends a run (or moves it here). Fails on other kinds.
  Status addElement(const Element& element);
  // Appends a new run with the text and returns it.
  Run addText(const std::string& text);
  Run addLineBreak();
  // A tab character (w:tab in a new run).
  Run addTabStop();
  // A new external hyperlink at the end of the paragraph, holding one run
  // with the text styled "Hyperlink" when the document has that style.
  Hyperlink addHyperlink(const std::string& url, const std::string& text);
  // A formula (m:oMath) built from the tree, its text parts trimmed by the
  // caller: shown, but not part of the paragraph's text (nor of the
  // document's plain text). A text formula holds its text as linear math.
  void addFormula(const Formula& formula);

  // PAGE / NUMPAGES fields appended; the result is the run that shows the
  // field's value, so formatting it formats what is shown.
  Run addPageNumber();
  Run addPagesCount();
  // refType "text" (REF), "pageNum" (PAGEREF), "paraNum" (REF \r); link adds
  // \h; aboveBelow adds \p. Appended at the end of the paragraph with a
  // cached result computed from the document. Fails (NotFound) when the
  // bookmark does not exist, (InvalidArgument) for another refType or when
  // the paragraph is detached.
  Status addBookmarkCrossRef(const std::string& refType, const std::string& bookmark,
                             bool link, bool aboveBelow);

  // The visible text of all runs (hyperlinks, fields' results, inserted
  // text included; field codes and deleted text excluded).
  std::string text() const;
  // Runs in order, including those inside hyperlinks, fields and insertions;
  // deleted and moved-away text gives none.
  std::vector<Run> runs() const;
  // The number of runs() and the run at index (empty when out of range).
  int runCount() const;
  Run run(int index) const;
  // As runs(), with each formula (m:oMath) in its place as a run whose one
  // piece is the Formula.
  std::vector<Run> runsAndFormulas() const;
  // Direct inline children (runs, hyperlinks, bookmarks, ...).
  std::vector<Element> inlineElements() const;
  // Bookmark names that start in this paragraph.
  std::vector<std::string> bookmarkNames() const;
  // The type of the section break the paragraph ends ("nextPage" when the
  // break names none, "continuous", ...); empty when it ends none.
  std::string sectionBreakType() const;

  // Removes the paragraph from its container. The handle then is detached.
  void remove();
  bool isDetached() const;
 private:
  friend class Document;
  friend class Content;
  using Element::Element;
};

class TableCell : public Element {
 public:
  TableCell() = default;
  // w:shd fill; channels clamped to 0..255.
  void setBackgroundColor(int red, int green, int blue);
  std::string backgroundColor() const;  // "RRGGBB", empty when unset or auto
  // The cell's block content (always at least one paragraph when saved).
  Content content() const;
  int gridSpan() const;           // 1 when unset
  // "restart", "continue" or "" (no vertical merge).
  std::string verticalMerge() const;
  void setWidth(int twips);
  void setGridSpan(int columns);                   // 1 or less: no w:gridSpan
  void setVerticalMerge(const std::string& value);  // "restart" or "continue"
 private:
  friend class TableRow;
  friend class Table;
  using Element::Element;
};

class TableRow : public Element {
 public:
  TableRow() = default;
  // Cells are counted, indexed and listed as shown: with those inside
  // content controls (w:sdt) and custom XML elements, in document order; a
  // cell reached through one is edited in place and the control stays.
  int cellCount() const;
  TableCell cell(int index) const;  // empty when out of range
  std::vector<TableCell> cells() const;
  // Appends a cell with one empty paragraph after everything in the row,
  // outside any control.
  TableCell addCell();
  bool isHeader() const;  // w:tblHeader
  void setHeader(bool on);
  long long gridBefore() const;  // grid columns skipped before the first cell
  // Appends a cell of `twips` holding one empty paragraph, without counting
  // the row's cells; the table's grid is left as it is.
  TableCell appendCell(int twips);
 private:
  friend class Table;
  using Element::Element;
};

class Table : public Element {
 public:
  Table() = default;
  // Rows are counted, indexed and listed as shown, as a row's cells are.
  int rowCount() const;
  TableRow row(int index) const;  // empty when out of range
  std::vector<TableRow> rows() const;
  // Columns of the table grid.
  int columnCount() const;
  // Appends a row of `cells` empty cells (grid columns are added as needed)
  // after everything in the table, outside any control.
  TableRow addRow(int cells);
  // type: "auto", "twips" (dxa), "percent" (value in percent), "nil".
  void setWidth(const std::string& type, int value);
  // An empty style removes the table style.
  void setStyle(const Style& style);
  std::string styleId() const;
  // The width in twips the page leaves between its margins, which new
  // cells share (9026 when the margins leave none).
  int textWidth() const;
  // For building a table cell by cell without counting what it holds: a
  // row without cells, and a grid column of `twips` (false when the table
  // has no grid).
  TableRow appendEmptyRow();
  bool appendGridColumn(int twips);
 private:
  friend class Document;
  using Element::Element;
};

// A span of one paragraph's text, in UTF-16 code units [start, end).
class Range {
 public:
  Range() = default;
  bool isValid() const;
  // A bookmark from start to end; runs are split so that it covers exactly
  // the range. Fails on an empty or duplicate name or an invalid range.
  Status addBookmark(const std::string& name);
  std::string text() const;
 private:
  friend class Document;
  Paragraph paragraph_;
  int start_ = 0;
  int end_ = 0;
};

// Options of Document::open and save.
struct OpenOptions {
  PackageLimits limits;
  // Deepest XML element nesting accepted in a part.
  int maxXmlDepth = 512;
};

inline constexpr long long kMaxTableCells = 1000000;

class Document {
 public:
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // A new document from the bundled template (A4, styles "Normal",
  // "Heading 1".."Heading 9", "Title", "Subtitle", "Caption", "List
  // Paragraph", "Table Grid", "Hyperlink", "Header", "Footer", ...).
  static Status create(Document& out);
  // Opens a .docx file / bytes. CannotRead when the file cannot be read,
  // Damaged for anything that is not a usable package (see OpenOptions).
  static Status open(const std::string& path, Document& out,
                     const OpenOptions& options = OpenOptions());
  static Status openBytes(const std::string& bytes, Document& out,
                          const OpenOptions& options = OpenOptions());

  // True between create/open and close.
  bool isOpen() const;
  // What reading left out, one line each: a part the document does without
  // (the theme, a header) whose zip entry or XML is damaged, with the cause.
  // Parts are read when first needed, so the list grows as they are. A part
  // whose XML is damaged is saved with the bytes it was read with; one whose
  // zip entry is damaged is saved as none, without the relationships,
  // content type and section references that named it.
  std::vector<std::string> warnings() const;

  std::uint64_t id() const;
  // Closes the document: every handle into it becomes empty.
  void close();

  Status save(const std::string& path) const;
  Status saveBytes(std::string& bytes) const;
  // Plain text: UTF-8, one line ("\n"-terminated) per paragraph, and per
  // paragraph of every table cell (row by row), field results as shown;
  // field codes and deleted text are none. Story by story: the body first,
  // so its lines are the same with or without the others, then the headers
  // and the footers the sections refer to (each part once), footnotes,
  // endnotes, comments, and last the text boxes of all of these (the choice
  // of alternate content, never its fallback; an outer box before the boxes
  // it holds).
  std::string plainText() const;
  Status savePlainText(const std::string& path) const;

  Content body() const;
  Section finalSection() const;
  std::vector<Section> sections() const;

  // By w:name: an exact match first, then one ignoring case (so "Heading 1"
  // finds Word's "heading 1"). Empty when none.
  Style style(const std::string& name) const;
  Style styleById(const std::string& styleId) const;
  std::vector<Style> styles() const;
  // The document defaults (w:docDefaults).
  TextProperties defaultTextProperties() const;
  ParagraphProperties defaultParagraphProperties() const;

  // New detached elements.
  Paragraph createParagraph() const;
  Run createRun() const;
  // columns x rows of cells holding one empty paragraph; zero is allowed in
  // either, negative counts as zero. Styled "Table Grid" when the document
  // has it, else given explicit single borders. Empty when the table would
  // hold more than kMaxTableCells cells.
  Table createTable(int columns, int rows) const;
  // source: a "data:" URI (base64 or percent-encoded), a "file://" URL or a
  // local path. The picture is stored once per distinct content under
  // word/media. Fails when it cannot be loaded (CannotRead), is a malformed
  // data URI (InvalidArgument), remote or no PNG/JPEG/GIF/BMP/TIFF/WMF/EMF
  // picture (Unsupported). Non-positive sizes take the picture's own (96 dpi
  // pixels, a metafile's header bounds), or keep its proportions when only
  // one is given; a metafile without bounds is an inch square.
  Status createImage(const std::string& source, std::int64_t widthEmu,
                     std::int64_t heightEmu, Image& out) const;
  Status createImageFromData(const std::string& bytes, std::int64_t widthEmu,
                             std::int64_t heightEmu, Image& out) const;
  // The content type a picture of these bytes is kept under ("image/png",
  // "image/x-emf"); empty for one that createImageFromData refuses.
  static std::string pictureContentType(const std::string& bytes);
  // A picture frame of the size (an inch for a side that is not positive)
  // without a picture: one whose bytes are not kept, shown by its place and
  // description alone.
  Status createEmptyImage(std::int64_t widthEmu, std::int64_t heightEmu, Image& out) const;
  // kind "bullet" or anything else for decimal: a new definition, nine levels.
  Numbering createNumbering(const std::string& kind) const;
  // [start, end) in UTF-16 units of the paragraph's shown text, clamped to
  // it; invalid for a paragraph of another document.
  Range createRange(const Paragraph& paragraph, int start, int end) const;

  // What a numbering level shows; empty format when unknown.
  ListLevelInfo listLevel(int numId, int level) const;
  // The shown text of each paragraph of every footnote (or endnote), by
  // the note's id; empty when the document has none.
  std::map<std::string, std::vector<std::string>> notes(bool footnotes) const;
  // The content of every footnote (or endnote) by the note's id, read with
  // its white space; empty when the document has none.
  std::map<std::string, Content> noteContents(bool footnotes) const;

  // A new empty footnote (or endnote), or a comment by `author`, whose
  // reference is a new run at the end of `paragraph`; the note's content, to
  // be filled as a cell's is (it is saved with one empty paragraph when left
  // empty). The notes' or comments' part is made on first use. Empty for a
  // detached paragraph or one of another document.
  Content addNote(const Paragraph& paragraph, bool footnote) const;
  Content addComment(const Paragraph& paragraph, const std::string& author) const;
  // A new empty text box (a VML rectangle) in a new run at the end of
  // `paragraph`, of the given size (none when not positive); its content,
  // to be filled as a cell's is. Empty as addNote.
  Content addTextBox(const Paragraph& paragraph, std::int64_t widthEmu,
                     std::int64_t heightEmu) const;
  // The title of the core properties (dc:title), empty when unset.
  std::string title() const;
  // Bookmark names in body order.
  std::vector<std::string> bookmarkNames() const;
  // Settings.
  void setUpdateFields(bool on);
  bool updateFields() const;

  // The underlying package (parsed parts are written into it on save).
  const Package& package() const;

 private:
  friend struct DocumentAccess;
  std::shared_ptr<DocumentState> state_;
};

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_DOCUMENT_H_
