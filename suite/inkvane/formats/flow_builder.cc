/*
 * Builds a document from a stream of calls, appending each block wherever target_ points. Text
 * methods open a paragraph when none is open, and cell calls open the table and row they need.
 * startCell() moves target_ into the cell, and endCell() moves it back to the content around the
 * table. Cells are counted as tables grow; past a bound refuse() sets tooManyCells_, no more rows
 * or cells are added, and result() reports the failure. Ask for result() after finish(), because
 * closing a table can still be refused.
 */
#include "flow_builder.h"


#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace inkvane::formats {
namespace {

// Accepts exactly six hex digits: "FF8000" gives 255, 128 and 0. On false the three outputs are
// not set, so callers read them only after true. An empty string, used for no colour, fails here.
bool parseHexColor(const std::string& hex, int& red, int& green, int& blue) {
  if (hex.size() != 6) return false;
  for (char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  long value = std::strtol(hex.c_str(), nullptr, 16);
  red = static_cast<int>((value >> 16) & 0xFF);
  green = static_cast<int>((value >> 8) & 0xFF);
  blue = static_cast<int>(value & 0xFF);
  return true;
}

// Fields that are off or empty set nothing, so bold that comes from a style is not switched off
// here.
void applyFormat(model::Run& run, const TextFormat& format) {
  model::TextProperties properties = run.textProperties();
  if (format.bold) properties.setBold(true);
  if (format.italic) properties.setItalic(true);
  if (format.underline) properties.setUnderline(true);
  if (format.strike) properties.setStrike(true);
  if (!format.verticalAlign.empty()) properties.setVerticalAlign(format.verticalAlign);
  int red, green, blue;
  if (parseHexColor(format.color, red, green, blue)) properties.setColor(red, green, blue);
  if (!format.highlight.empty()) properties.setHighlight(format.highlight);
  if (format.halfPoints > 0) properties.setFontSize(format.halfPoints);
  if (!format.fontFamily.empty()) properties.setFontFamily(format.fontFamily);
}

// XML 1.0 cannot carry the other C0 controls; they are dropped.
std::string xmlSafe(const std::string& text) {
  bool clean = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') clean = false;
  }
  if (clean) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A lone \r becomes \n, while \r\n keeps just its \n: "a\r\nb\rc" gives "a\nb\nc".
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') out += '\n';
    } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') {
      out += c;
    }
  }
  return out;
}

// The messages spell the limits out as text, so changing a constant alone stops the build here.
static_assert(kMaxBuiltCells == 1000000 && kMaxAddedCells == 5000,
              "the refusals below name the bounds");
constexpr const char* kTooManyAddedCells =
    "its tables would need more than 5000 cells beyond the ones it holds, to fill row "
    "spans and short rows";

}  // namespace

FlowBuilder::FlowBuilder(model::Document& document, model::Content target)
    : document_(document), target_(std::move(target)) {
  // The id stays empty when the document has no such style, and newRun() then leaves it out.
  model::Style hyperlink = document_.style("Hyperlink");
  if (hyperlink) hyperlinkStyleId_ = hyperlink.styleId();
}

// Caches misses as well as hits, so each name is looked up in the document once. A style added
// later under a name that was already missed is not noticed.
model::Style FlowBuilder::styleNamed(const std::string& name) {
  auto found = styles_.find(name);
  if (found != styles_.end()) return found->second;
  model::Style style = document_.style(name);
  styles_.emplace(name, style);
  return style;
}

void FlowBuilder::pushBlock(const model::Element& element) {
  // Whatever a new cell holds at first is cleared before its first block. Waiting until then lets
  // a cell that gets no block keep its initial content.
  if (!tables_.empty() && tables_.back().cellOpen && tables_.back().cellFresh) {
    target_.removeAll();
    tables_.back().cellFresh = false;
  }
  target_.push(element);
}

void FlowBuilder::startParagraph(const ParagraphFormat& format) {
  endParagraph();
  // Between cells target_ is the content around the table, so the paragraph would land outside it;
  // a plain cell is opened to hold it.
  if (!tables_.empty() && !tables_.back().cellOpen) startCell(1, 1, "");
  paragraph_ = document_.createParagraph();
  pushBlock(paragraph_);
  if (!format.styleName.empty()) {
    model::Style style = styleNamed(format.styleName);
    if (style) paragraph_.setStyle(style);
  }
  if (!format.alignment.empty()) paragraph_.setJc(format.alignment);
  if (format.indentLeftTwips > 0) paragraph_.setIndLeft(format.indentLeftTwips);
  if (format.pageBreakBefore) paragraph_.paragraphProperties().setPageBreakBefore(true);
  if (format.numbering.isValid()) paragraph_.setNumbering(format.numbering);
  paragraphEmpty_ = true;
}

// Only the handles are reset; the paragraph stays in the document. Dropping the run and the link
// with it keeps later text from being added to the old paragraph.
void FlowBuilder::endParagraph() {
  paragraph_ = model::Paragraph();
  lastRun_ = model::Run();
  hyperlink_ = model::Hyperlink();
  paragraphEmpty_ = true;
}

void FlowBuilder::ensureParagraph() {
  if (!paragraph_) startParagraph(ParagraphFormat());
}

// Makes the run that later text goes into and remembers its format. Without a link the run sits
// directly in the paragraph and any open link is closed. With the same link as before it joins the
// open hyperlink, so one bold word does not split a link in two. Another link starts a new
// hyperlink. A paragraph must be open already.
model::Run FlowBuilder::newRun(const TextFormat& format) {
  model::Run run;
  if (format.link.empty()) {
    hyperlink_ = model::Hyperlink();
    run = document_.createRun();
    paragraph_.addElement(run);
  } else if (hyperlink_ && lastFormat_.link == format.link) {
    run = document_.createRun();
    if (!hyperlinkStyleId_.empty()) run.textProperties().setRunStyleId(hyperlinkStyleId_);
    hyperlink_.addElement(run);
  } else {
    hyperlink_ = paragraph_.addHyperlink(format.link, "");
    std::vector<model::Run> runs = hyperlink_.runs();
    // A run the hyperlink already has is used first, so no empty one stays in front of the text.
    if (!runs.empty()) {
      run = runs.front();
    } else {
      run = document_.createRun();
      hyperlink_.addElement(run);
    }
  }
  applyFormat(run, format);
  lastRun_ = run;
  lastFormat_ = format;
  return run;
}

void FlowBuilder::addText(const std::string& text, const TextFormat& format) {
  std::string safe = xmlSafe(text);
  // Text with nothing left after the cleaning does not open a paragraph.
  if (safe.empty()) return;
  ensureParagraph();
  // Pieces in the same format share one run: "ab" and then "cd", both plain, make a single run.
  if (!lastRun_ || !(format == lastFormat_)) newRun(format);
  lastRun_.addText(safe);
  paragraphEmpty_ = false;
}

void FlowBuilder::addLineBreak() {
  ensureParagraph();
  // An open run is kept whatever its format, so a break inside bold text does not split it.
  if (!lastRun_) newRun(TextFormat());
  lastRun_.addLineBreak();
  paragraphEmpty_ = false;
}

void FlowBuilder::addTab() {
  ensureParagraph();
  if (!lastRun_) newRun(TextFormat());
  lastRun_.addTab();
  paragraphEmpty_ = false;
}

void FlowBuilder::addPageBreak() {
  ensureParagraph();
  // The break gets a new plain run, and plain text added next continues in that run.
  newRun(TextFormat()).addPageBreak();
  paragraphEmpty_ = false;
}

bool FlowBuilder::addImage(const std::string& bytes, std::int64_t widthEmu,
                           std::int64_t heightEmu, const std::string& description) {
  model::Image image;
  // The image is made before any paragraph is opened, so a failure leaves the flow as it was.
  if (!document_.createImageFromData(bytes, widthEmu, heightEmu, image)) return false;
  placeImage(image, description);
  return true;
}

void FlowBuilder::addEmptyImage(std::int64_t widthEmu, std::int64_t heightEmu,
                                const std::string& description) {
  model::Image image;
  // When no image can be made, nothing is added and the caller is not told.
  if (document_.createEmptyImage(widthEmu, heightEmu, image)) placeImage(image, description);
}

void FlowBuilder::placeImage(model::Image image, const std::string& description) {
  if (!description.empty()) image.setDescription(description);
  ensureParagraph();
  // The plain format has no link, so a picture also closes an open hyperlink.
  model::Run run = newRun(TextFormat());
  run.addDrawing(image);
  paragraphEmpty_ = false;
}

void FlowBuilder::addFormula(const model::Formula& formula) {
  ensureParagraph();
  // Text after the formula needs a run of its own, after it.
  lastRun_ = model::Run();
  hyperlink_ = model::Hyperlink();
  paragraph_.addFormula(formula);
  paragraphEmpty_ = false;
}

// Hands back the content the document returns and leaves target_ where it was, so later calls on
// this builder go on in the same paragraph.
model::Content FlowBuilder::addNote(bool footnote) {
  ensureParagraph();
  // The reference run ends the paragraph so far: text after it needs a run
  // of its own.
  lastRun_ = model::Run();
  hyperlink_ = model::Hyperlink();
  paragraphEmpty_ = false;
  return document_.addNote(paragraph_, footnote);
}

model::Content FlowBuilder::addComment(const std::string& author) {
  ensureParagraph();
  // As in addNote(), dropping the run and the link makes later text start behind what is inserted
  // here.
  lastRun_ = model::Run();
  hyperlink_ = model::Hyperlink();
  paragraphEmpty_ = false;
  return document_.addComment(paragraph_, author);
}

model::Content FlowBuilder::addTextBox(std::int64_t widthEmu, std::int64_t heightEmu) {
  ensureParagraph();
  // Dropped for the same reason as in addNote(): later text must not go into a run that lies
  // before the box.
  lastRun_ = model::Run();
  hyperlink_ = model::Hyperlink();
  paragraphEmpty_ = false;
  return document_.addTextBox(paragraph_, widthEmu, heightEmu);
}

void FlowBuilder::startTable() {
  endParagraph();
  if (!tables_.empty() && !tables_.back().cellOpen) startCell(1, 1, "");
  TableState state;
  state.table = document_.createTable(0, 0);
  // Pushed before the new state is on the stack, so pushBlock() looks at the enclosing cell and
  // clears it if it is still fresh.
  pushBlock(state.table);
  // Remembered as the place the table sits in; endCell() and endTable() return here.
  state.outer = target_;
  tables_.push_back(std::move(state));
}

void FlowBuilder::startRow(bool header) {
  if (tables_.empty()) startTable();
  TableState& state = tables_.back();
  if (state.rowOpen) endRow();
  if (tooManyCells_ || !state.table) return;
  // The room is claimed before the row is made, so a refused row is not appended. The new row is
  // charged at the width of the widest finished row.
  if (!growArea(state, static_cast<long long>(state.rows.size()) + 1, state.columns)) return;
  state.row = state.table.appendEmptyRow();
  state.rows.push_back(RowExtent{state.row});
  state.rowOpen = true;
  state.column = 0;
  if (header) state.row.setHeader(true);
}

void FlowBuilder::refuse(const char* reason) {
  // Nothing here clears the flag again, so a refused build stays refused.
  tooManyCells_ = true;
  refusal_ = reason;
}

// Charges a table for its full rectangle, because endTable() pads short rows to the widest one.
// area_ sums over all tables, finished ones included, so the table's old share is exchanged for
// the new: going from 2 by 3 to 3 by 3 adds 3. On refusal neither count changes.
bool FlowBuilder::growArea(TableState& state, long long rows, long long columns) {
  long long area = rows * columns;
  if (area_ - state.area + area > kMaxBuiltCells) {
    refuse("its tables would have more than 1000000 cells");
    return false;
  }
  area_ += area - state.area;
  state.area = area;
  return true;
}

// The cell a row's addCell would make, without walking the row or the
// grid for their counts: as wide as the text over the larger of the two,
// widening the grid by one column when the row outgrows it.
model::TableCell FlowBuilder::appendCell(TableState& state, RowExtent& row) {
  const int cells = row.cells + 1;
  // A fourth cell over three grid columns gets a quarter of the text width, and the grid gains a
  // column. max() keeps the divisor above zero.
  const int width = state.table.textWidth() / std::max(1, std::max(state.gridColumns, cells));
  if (cells > state.gridColumns && state.table.appendGridColumn(width)) ++state.gridColumns;
  row.cells = cells;
  return row.row.appendCell(width);
}

model::TableCell FlowBuilder::addCell(TableState& state, int columnSpan,
                                      const char* verticalMerge, bool stated) {
  if (tooManyCells_ || state.rows.empty()) return {};
  // Cells the caller asked for are `stated`; fillers for spans and short rows are not. Each stated
  // cell allows one more filler: with 200 stated cells, 5200 fillers pass and the next is refused.
  if (!stated && added_ + 1 > stated_ + kMaxAddedCells) {
    refuse(kTooManyAddedCells);
    return {};
  }
  // This cell may widen the table; state.columns itself is raised only when the row ends.
  const long long columns = std::max<long long>(state.columns, state.column + columnSpan);
  if (!growArea(state, static_cast<long long>(state.rows.size()), columns)) return {};
  ++(stated ? stated_ : added_);
  RowExtent& row = state.rows.back();
  model::TableCell cell = appendCell(state, row);
  if (columnSpan > 1) cell.setGridSpan(columnSpan);
  if (verticalMerge) cell.setVerticalMerge(verticalMerge);
  // `covered` counts grid columns while `cells` counts cells: one cell spanning 3 adds 3 here and
  // 1 there. endTable() pads by `covered`.
  row.covered += columnSpan;
  state.column += columnSpan;
  return cell;
}

void FlowBuilder::fillSpannedCells(TableState& state, bool toRowEnd) {
  // Rows covered by a cell above get a continuation cell in its columns;
  // at the row's end, a gap before such a column is filled with plain cells.
  // Only spans at or after the current column change on the way, so the
  // last live one is found once per row.
  int lastLive = -1;
  while (!tooManyCells_ && state.column < static_cast<int>(state.spans.size())) {
    // Indexed by the column where the spanning cell starts. A cell with row span 3 leaves 2 here,
    // and each of the next two rows uses up one.
    PendingSpan& span = state.spans[state.column];
    if (span.rowsLeft > 0) {
      --span.rowsLeft;
      // This moves state.column past the whole span, so the loop goes on at the next column that
      // may be free.
      addCell(state, span.columnSpan, "continue", false);
      continue;
    }
    // Before a stated cell the first free column is the goal, so no gap is filled there.
    if (!toRowEnd) return;
    if (lastLive < 0) {
      lastLive = 0;
      for (int c = static_cast<int>(state.spans.size()) - 1; c > 0; --c) {
        if (state.spans[c].rowsLeft > 0) {
          lastLive = c;
          break;
        }
      }
    }
    // No span is waiting further right. Columns still missing are left to endTable(), which knows
    // the final width.
    if (lastLive <= state.column) return;
    addCell(state, 1, nullptr, false);
  }
}

void FlowBuilder::startCell(int columnSpan, int rowSpan, const std::string& fill) {
  if (tables_.empty()) startTable();
  if (!tables_.back().rowOpen) startRow(false);
  if (tooManyCells_) return;
  TableState& state = tables_.back();
  if (state.cellOpen) endCell();
  // A column span is kept within 1 to 63, so 0 becomes 1 and 100 becomes 63. A row span has no
  // upper limit: what outlasts the table is dropped with its state.
  if (columnSpan < 1) columnSpan = 1;
  if (columnSpan > 63) columnSpan = 63;
  if (rowSpan < 1) rowSpan = 1;
  fillSpannedCells(state, false);
  // Read after the spans from above are filled in and before addCell() moves on, so it is the
  // column the cell really starts in.
  int start = state.column;
  model::TableCell cell = addCell(state, columnSpan, rowSpan > 1 ? "restart" : nullptr, true);
  if (!cell) return;
  if (rowSpan > 1) {
    if (static_cast<int>(state.spans.size()) < start + 1) state.spans.resize(start + 1);
    // The current row is already served, so a row span of 3 leaves 2 for the rows below.
    state.spans[start] = {rowSpan - 1, columnSpan};
  }
  int red, green, blue;
  if (parseHexColor(fill, red, green, blue)) cell.setBackgroundColor(red, green, blue);
  target_ = cell.content();
  state.cellOpen = true;
  state.cellFresh = true;
}

void FlowBuilder::endCell() {
  // Doing nothing without an open cell lets endRow() call this after every row, even an empty one.
  if (tables_.empty() || !tables_.back().cellOpen) return;
  endParagraph();
  // A cell must end with a paragraph; a table as its last block gets one.
  int count = target_.elementCount();
  if (count > 0 && target_.element(count - 1).kind() == model::ElementKind::Table) {
    target_.push(document_.createParagraph());
  }
  TableState& state = tables_.back();
  state.cellOpen = false;
  state.cellFresh = false;
  target_ = state.outer;
}

void FlowBuilder::endRow() {
  if (tables_.empty()) return;
  TableState& state = tables_.back();
  if (!state.rowOpen) return;
  // The order matters: the cell is closed, then spans from above are continued, and only then does
  // state.column hold the row's full width.
  endCell();
  fillSpannedCells(state, true);
  if (state.column > state.columns) state.columns = state.column;
  state.rowOpen = false;
}

void FlowBuilder::endTable() {
  if (tables_.empty()) return;
  // The last row may be the widest, so it has to be finished before state.columns is used for
  // padding.
  endRow();
  TableState& state = tables_.back();
  // Rows shorter than the widest one are padded, so every row covers the
  // grid. A table past a bound is thrown away with its document, so it is
  // not padded.
  long long padding = 0;
  // Summed first, so a refused table is not half padded. Rows covering 5, 3 and 4 of 5 columns
  // need 0 + 2 + 1 = 3 cells.
  for (const RowExtent& row : state.rows) padding += state.columns - row.covered;
  if (!tooManyCells_ && added_ + padding > stated_ + kMaxAddedCells) refuse(kTooManyAddedCells);
  for (RowExtent& row : state.rows) {
    if (tooManyCells_) break;
    for (; row.covered < state.columns; ++row.covered) appendCell(state, row);
  }
  // appendCell() does not count fillers itself, so the total is added here.
  if (!tooManyCells_) added_ += padding;
  if (!tooManyCells_) {
    // A spanning cell adds one grid column at most. A table of one cell spanning 3 has a grid of
    // one, so two more columns of 3000 are added here.
    int width = state.columns > 0 ? 9000 / state.columns : 9000;
    while (state.gridColumns < state.columns && state.table.appendGridColumn(width)) {
      ++state.gridColumns;
    }
  }
  target_ = state.outer;
  // `state` refers to the entry removed here, so target_ is restored first.
  tables_.pop_back();
  endParagraph();
}

// Closes nested tables from the innermost outward. A second call finds nothing open and changes
// nothing.
void FlowBuilder::finish() {
  while (!tables_.empty()) endTable();
  endParagraph();
}

// The calls that add cells return no error of their own, so a caller learns of a refusal here.
Status FlowBuilder::result() const {
  if (!tooManyCells_) return Status::ok();
  return Status::failure(StatusCode::Damaged, refusal_);
}

}  // namespace inkvane::formats
