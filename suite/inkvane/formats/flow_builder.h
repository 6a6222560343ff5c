// Builds model content in reading order, the way the readers meet it:
// paragraphs with runs of formatted text, breaks, pictures and links, and
// tables whose cells span columns and rows. Text outside any paragraph gets
// a plain one; a cell left empty keeps one empty paragraph.
#ifndef INKVANE_FORMATS_FLOW_BUILDER_H_
#define INKVANE_FORMATS_FLOW_BUILDER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "document.h"
#include "status.h"

namespace inkvane::formats {

struct TextFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  std::string verticalAlign;  // "", "superscript" or "subscript"
  std::string color;          // "RRGGBB", empty for the style's
  std::string highlight;      // a highlight name such as "yellow"
  int halfPoints = 0;         // 0 for the style's size
  std::string fontFamily;
  std::string link;           // hyperlink target; empty when none

  bool operator==(const TextFormat&) const = default;
};

struct ParagraphFormat {
  std::string styleName;  // "Heading 2", "List Paragraph"...; empty: the default
  std::string alignment;  // "left", "center", "right", "both"; empty: the style's
  bool pageBreakBefore = false;
  model::NumberingLevel numbering;
  int indentLeftTwips = 0;
};

// Bounds on the tables one builder makes, so that a small document cannot
// claim a table of millions of cells: the grid places of all its tables
// (rows times columns, nested tables included), and the cells the builder
// adds on its own (continuations of row spans, padding of short rows) over
// the ones the document states.
inline constexpr long long kMaxBuiltCells = model::kMaxTableCells;
inline constexpr long long kMaxAddedCells = 5000;

class FlowBuilder {
 public:
  FlowBuilder(model::Document& document, model::Content target);

  model::Document& document() { return document_; }

  void startParagraph(const ParagraphFormat& format);
  void endParagraph();
  bool inParagraph() const { return static_cast<bool>(paragraph_); }
  // True when the open paragraph has no content yet.
  bool paragraphEmpty() const { return paragraphEmpty_; }

  // "\n" in text becomes a line break and "\t" a tab.
  void addText(const std::string& text, const TextFormat& format);
  void addLineBreak();
  void addTab();
  // Page breaks of a paragraph in progress stay in it; else they make one.
  void addPageBreak();
  // False when the bytes are no picture the model takes; the description is
  // the picture's alternative text.
  bool addImage(const std::string& bytes, std::int64_t widthEmu, std::int64_t heightEmu,
                const std::string& description = "");
  // A picture whose bytes the model does not keep, shown by its description.
  void addEmptyImage(std::int64_t widthEmu, std::int64_t heightEmu, const std::string& description);

  // A formula built from its tree, shown by its line but not part of the
  // paragraph's text.
  void addFormula(const model::Formula& formula);

  // A footnote (or endnote) or a comment whose reference stands here in the
  // paragraph (one is started when none is open): the content to build the
  // note into, with a builder of its own.
  model::Content addNote(bool footnote);
  model::Content addComment(const std::string& author);
  // A text box standing here in the paragraph, as addNote.
  model::Content addTextBox(std::int64_t widthEmu, std::int64_t heightEmu);

  // Past either bound above no row or cell is added any more and result()
  // fails; the reader should stop.
  void startTable();
  void startRow(bool header);
  // fill: "RRGGBB" or empty. Later rows get continuation cells for rowSpan.
  void startCell(int columnSpan, int rowSpan, const std::string& fill);
  bool tooManyCells() const { return tooManyCells_; }
  void endCell();
  void endRow();
  void endTable();
  int tableDepth() const { return static_cast<int>(tables_.size()); }

  // Closes whatever is still open (cells, rows, tables, the paragraph).
  void finish();
  // Ok, or the failure to report when the tables outgrew their budget.
  Status result() const;

 private:
  struct PendingSpan {
    int rowsLeft = 0;
    int columnSpan = 1;
  };
  struct RowExtent {
    model::TableRow row;
    int cells = 0;    // w:tc in the row
    int covered = 0;  // grid columns they span
  };
  struct TableState {
    model::Table table;
    int gridColumns = 0;  // w:gridCol in the table's grid
    std::vector<RowExtent> rows;
    long long area = 0;   // rows times the widest row so far
    model::TableRow row;
    bool rowOpen = false;
    int column = 0;          // next grid column in the open row
    int columns = 0;         // widest row so far
    std::vector<PendingSpan> spans;  // by starting grid column
    model::Content outer;    // where the table stands
    bool cellOpen = false;
    bool cellFresh = false;  // the cell still holds only its initial paragraph
  };

  void ensureParagraph();
  void placeImage(model::Image image, const std::string& description);
  model::Run newRun(const TextFormat& format);
  void pushBlock(const model::Element& element);
  void fillSpannedCells(TableState& state, bool toRowEnd);
  model::TableCell addCell(TableState& state, int columnSpan, const char* verticalMerge,
                           bool stated);
  void refuse(const char* reason);
  model::TableCell appendCell(TableState& state, RowExtent& row);
  bool growArea(TableState& state, long long rows, long long columns);
  model::Style styleNamed(const std::string& name);

  model::Document& document_;
  model::Content target_;
  model::Paragraph paragraph_;
  bool paragraphEmpty_ = true;
  model::Run lastRun_;
  TextFormat lastFormat_;
  model::Hyperlink hyperlink_;
  std::vector<TableState> tables_;
  std::map<std::string, model::Style> styles_;
  std::string hyperlinkStyleId_;
  long long area_ = 0;    // grid places of all tables, open ones included
  long long stated_ = 0;  // cells the document gave
  long long added_ = 0;   // continuation and padding cells
  bool tooManyCells_ = false;
  std::string refusal_;
};

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_FLOW_BUILDER_H_
