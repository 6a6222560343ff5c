/*
 * Builds tables, changes their rows, cells and properties, and finds rows and cells by index.
 * Lookups pass through wrapper elements, so a row inside a content control counts like a direct
 * child, while rows of a nested table do not. New cells are copies of a stock cell held in the
 * document state, with widths in twips taken from the text width of the page or given by the
 * caller. After adding a row or cell to an existing parent, the methods call forgetChildrenOf on
 * that parent, so that what the state remembers about its children does not go stale.
 */
#include <algorithm>
#include <iterator>
#include <string_view>

#include "document.h"
#include "document_state.h"
#include "xml.h"

namespace inkvane::model {

namespace {

// The size is in eighths of a point, so 4 draws a half-point line.
void setBorder(pugi::xml_node borders, const char* side) {
  pugi::xml_node border = borders.append_child(side);
  border.append_attribute("w:val").set_value("single");
  border.append_attribute("w:sz").set_value("4");
  border.append_attribute("w:space").set_value("0");
  border.append_attribute("w:color").set_value("auto");
}

}  // namespace

// Page width minus both margins, in twips. Missing elements use the defaults, 11906 - 1440 - 1440
// = 9026, which is also the result when the margins leave no room.
int tableTextWidth(DocumentState& state) {
  pugi::xml_node section = state.firstBodySection();
  const long long page = xml::intAttribute(section.child("w:pgSz"), "w:w", 11906);
  const long long left = xml::intAttribute(section.child("w:pgMar"), "w:left", 1440);
  const long long right = xml::intAttribute(section.child("w:pgMar"), "w:right", 1440);
  const long long width = page - left - right;
  return width > 0 ? static_cast<int>(width) : 9026;
}

pugi::xml_node appendTableCell(DocumentState& state, pugi::xml_node row, int width) {
  pugi::xml_node cell = row.append_copy(state.stockCell);
  // The width is only stored if the stock cell already has this attribute, since pugixml ignores
  // set_value on an empty one. Forgetting the row's children is left to the caller.
  cell.child("w:tcPr").child("w:tcW").attribute("w:w").set_value(std::to_string(width).c_str());
  return cell;
}

Table Document::createTable(int columns, int rows) const {
  if (!state_) return {};
  columns = std::max(columns, 0);
  rows = std::max(rows, 0);
  // The product is computed in long long, because 70000 by 70000 would overflow an int. The
  // separate limits catch the case where one count is 0, which makes the product 0 however large
  // the other is.
  if (static_cast<long long>(columns) * rows > kMaxTableCells || columns > kMaxTableCells ||
      rows > kMaxTableCells) {
    return {};
  }
  pugi::xml_node table = state_->newDetached("w:tbl");
  pugi::xml_node properties = table.append_child("w:tblPr");
  const bool styled = static_cast<bool>(state_->styleWithId("TableGrid"));
  if (styled) properties.append_child("w:tblStyle").append_attribute("w:val").set_value("TableGrid");
  pugi::xml_node width = properties.append_child("w:tblW");
  width.append_attribute("w:w").set_value("0");
  width.append_attribute("w:type").set_value("auto");
  // Without the grid style the table would have no visible lines, so the borders are written into
  // the table itself.
  if (!styled) {
    pugi::xml_node borders = properties.append_child("w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
      setBorder(borders, side);
    }
  }
  pugi::xml_node look = properties.append_child("w:tblLook");
  look.append_attribute("w:val").set_value("04A0");
  look.append_attribute("w:firstRow").set_value("1");
  look.append_attribute("w:lastRow").set_value("0");
  look.append_attribute("w:firstColumn").set_value("1");
  look.append_attribute("w:lastColumn").set_value("0");
  look.append_attribute("w:noHBand").set_value("0");
  look.append_attribute("w:noVBand").set_value("1");
  // Integer division drops the remainder: 9026 over 4 columns gives 2256 each and leaves 2 twips
  // unused. The test avoids dividing by zero for a table without columns.
  const int columnWidth = columns > 0 ? tableTextWidth(*state_) / columns : 0;
  pugi::xml_node grid = table.append_child("w:tblGrid");
  for (int column = 0; column < columns; ++column) {
    grid.append_child("w:gridCol").append_attribute("w:w").set_value(std::to_string(columnWidth).c_str());
  }
  for (int row = 0; row < rows; ++row) {
    pugi::xml_node tr = table.append_child("w:tr");
    for (int column = 0; column < columns; ++column) appendTableCell(*state_, tr, columnWidth);
  }
  return DocumentAccess::make<Table>(state_, table);
}

// ---------------------------------------------------------------- Table

// What wrappers hold stands in their place, and they stay where they are.
bool isRowOrCellWrapper(std::string_view name) {
  return name == "w:sdt" || name == "w:sdtContent" || name == "w:customXml";
}

namespace {

// The element named `name` after `after` (the first one when `after` is
// empty) below `parent` and its wrappers, in document order.
pugi::xml_node nextShown(pugi::xml_node parent, pugi::xml_node after, std::string_view name) {
  // A given `after` is stepped over without entering it, so the search resumes behind the element
  // found last.
  pugi::xml_node node = after ? xml::nextInOrder(after, parent, false) : parent.first_child();
  while (node) {
    const std::string_view nodeName = node.name();
    if (nodeName == name) return node;
    // Only wrappers are entered. Cells are not, which keeps the rows of a table nested in a cell
    // out of the count.
    node = xml::nextInOrder(node, parent, isRowOrCellWrapper(nodeName));
  }
  return {};
}

pugi::xml_node nextRow(pugi::xml_node table, pugi::xml_node after) {
  return nextShown(table, after, "w:tr");
}

pugi::xml_node nextCell(pugi::xml_node row, pugi::xml_node after) {
  return nextShown(row, after, "w:tc");
}

// The table a row is in, through the wrappers around the row.
pugi::xml_node tableOf(pugi::xml_node row) {
  pugi::xml_node node = row.parent();
  while (node && isRowOrCellWrapper(node.name())) node = node.parent();
  // A row that is not inside a table gives an empty node, on which later lookups simply find
  // nothing.
  return std::string_view(node.name()) == "w:tbl" ? node : pugi::xml_node();
}

}  // namespace

int Table::rowCount() const { return shownChildCount(*this, nextRow); }

TableRow Table::row(int index) const {
  return shownChild<TableRow>(*this, index, nextRow);
}

std::vector<TableRow> Table::rows() const { return shownChildList<TableRow>(*this, nextRow); }

// Counts the columns of the grid, not the cells of a row; with merged cells the two can differ.
int Table::columnCount() const {
  if (!isAlive()) return 0;
  const auto columns = node_.child("w:tblGrid").children("w:gridCol");
  return static_cast<int>(std::distance(columns.begin(), columns.end()));
}

TableRow Table::addRow(int cells) {
  DocumentState* state = this->state();
  if (!state) return {};
  cells = std::clamp(cells, 0, static_cast<int>(kMaxTableCells));
  pugi::xml_node grid = node_.child("w:tblGrid");
  // The grid has to follow w:tblPr and precede the rows, so it goes right behind the properties
  // or, without them, to the front.
  if (!grid) {
    pugi::xml_node properties = node_.child("w:tblPr");
    grid = properties ? node_.insert_child_after("w:tblGrid", properties) : node_.prepend_child("w:tblGrid");
    state->forgetChildrenOf(node_);
  }
  int columns = columnCount();
  // The inner maximum takes the wider of grid and new row, and the outer one prevents a division
  // by zero for a row without cells in a table without columns.
  const int width = tableTextWidth(*state) / std::max(1, std::max(columns, cells));
  // Only missing columns are added and existing widths stay. With 2 columns and 4 cells on a 9026
  // wide page, two columns of 2256 are appended.
  for (; columns < cells; ++columns) {
    grid.append_child("w:gridCol").append_attribute("w:w").set_value(std::to_string(width).c_str());
  }
  pugi::xml_node row = node_.append_child("w:tr");
  state->forgetChildrenOf(node_, true);
  for (int cell = 0; cell < cells; ++cell) appendTableCell(*state, row, width);
  return DocumentAccess::wrap<TableRow>(*this, row);
}

// Negative twips become 0, and percentages are held to 0 through 100, so 50 is stored as 2500. An
// unknown type falls back to "auto" with width 0.
void Table::setWidth(const std::string& type, int value) {
  if (!isAlive()) return;
  pugi::xml_node properties = xml::ensureFirstChild(node_, "w:tblPr");
  pugi::xml_node width = xml::ensureChild(properties, "w:tblW", xml::tablePropertiesOrder());
  std::string xmlType = "auto";
  long long xmlValue = 0;
  if (type == "twips" || type == "dxa") {
    xmlType = "dxa";
    xmlValue = std::max(0, value);
  } else if (type == "percent" || type == "pct") {
    xmlType = "pct";
    xmlValue = static_cast<long long>(std::clamp(value, 0, 100)) * 50;  // fiftieths of a percent
  } else if (type == "nil") {
    xmlType = "nil";
  }
  xml::setAttribute(width, "w:w", std::to_string(xmlValue));
  xml::setAttribute(width, "w:type", xmlType);
}

void Table::setStyle(const Style& style) {
  if (!isAlive()) return;
  pugi::xml_node properties = xml::ensureFirstChild(node_, "w:tblPr");
  // A style id has meaning only within its own document, so a style from another one, like an
  // empty style, removes the table style.
  if (!style.isAlive() || style.documentId() != documentId()) {
    xml::removeChildren(properties, "w:tblStyle");
    return;
  }
  pugi::xml_node node = xml::ensureChild(properties, "w:tblStyle", xml::tablePropertiesOrder());
  xml::setAttribute(node, "w:val", style.styleId());
}

std::string Table::styleId() const {
  if (!isAlive()) return {};
  return xml::childValue(node_.child("w:tblPr"), "w:tblStyle");
}

// ---------------------------------------------------------------- TableRow

int TableRow::cellCount() const { return shownChildCount(*this, nextCell); }

TableCell TableRow::cell(int index) const {
  return shownChild<TableCell>(*this, index, nextCell);
}

std::vector<TableCell> TableRow::cells() const { return shownChildList<TableCell>(*this, nextCell); }

TableCell TableRow::addCell() {
  DocumentState* state = this->state();
  if (!state) return {};
  pugi::xml_node table = tableOf(node_);
  const auto grid = table.child("w:tblGrid").children("w:gridCol");
  const int columns = static_cast<int>(std::distance(grid.begin(), grid.end()));
  // The new cell is included in the count. A fourth cell in a row of a three-column table gets
  // 9026 / 4 = 2256 and adds a column to the grid; a fourth cell under five columns adds none.
  const int cells = cellCount() + 1;
  const int width = tableTextWidth(*state) / std::max(1, std::max(columns, cells));
  if (cells > columns && table.child("w:tblGrid")) {
    table.child("w:tblGrid").append_child("w:gridCol").append_attribute("w:w").set_value(
        std::to_string(width).c_str());
  }
  state->forgetChildrenOf(node_, true);
  return DocumentAccess::wrap<TableCell>(*this, appendTableCell(*state, node_, width));
}

// The number of grid columns left empty before the first cell, 0 when not stated.
long long TableRow::gridBefore() const {
  if (!isAlive()) return 0;
  return xml::intAttribute(node_.child("w:trPr").child("w:gridBefore"), "w:val", 0);
}

void TableRow::setHeader(bool on) {
  if (!isAlive()) return;
  pugi::xml_node properties = xml::ensureFirstChild(node_, "w:trPr");
  if (!on) {
    xml::removeChildren(properties, "w:tblHeader");
  } else if (!properties.child("w:tblHeader")) {
    properties.append_child("w:tblHeader");
  }
}

// Takes the width as given and leaves the grid alone, unlike addCell. Together with appendEmptyRow
// and appendGridColumn it lets a caller lay out a table whose widths it already knows.
TableCell TableRow::appendCell(int twips) {
  DocumentState* state = this->state();
  if (!state) return {};
  state->forgetChildrenOf(node_, true);
  return DocumentAccess::wrap<TableCell>(*this, appendTableCell(*state, node_, twips));
}

int Table::textWidth() const {
  DocumentState* state = this->state();
  return state ? tableTextWidth(*state) : 0;
}

TableRow Table::appendEmptyRow() {
  DocumentState* state = this->state();
  if (!state) return {};
  state->forgetChildrenOf(node_, true);
  return DocumentAccess::wrap<TableRow>(*this, node_.append_child("w:tr"));
}

// Does not create a missing grid; it returns false for that and for a dead handle.
bool Table::appendGridColumn(int twips) {
  pugi::xml_node grid = isAlive() ? node_.child("w:tblGrid") : pugi::xml_node();
  if (!grid) return false;
  grid.append_child("w:gridCol").append_attribute("w:w").set_value(std::to_string(twips).c_str());
  return true;
}

bool TableRow::isHeader() const {
  if (!isAlive()) return false;
  return xml::toggleValue(node_.child("w:trPr"), "w:tblHeader") == 1;
}

// ---------------------------------------------------------------- TableCell

void TableCell::setBackgroundColor(int red, int green, int blue) {
  if (!isAlive()) return;
  pugi::xml_node properties = xml::ensureFirstChild(node_, "w:tcPr");
  pugi::xml_node shading = xml::ensureChild(properties, "w:shd", xml::cellPropertiesOrder());
  // The "clear" pattern draws nothing over the cell, so only the fill colour shows.
  xml::setAttribute(shading, "w:val", "clear");
  xml::setAttribute(shading, "w:color", "auto");
  xml::setAttribute(shading, "w:fill", hexColor(red, green, blue));
}

std::string TableCell::backgroundColor() const {
  if (!isAlive()) return {};
  std::string fill = node_.child("w:tcPr").child("w:shd").attribute("w:fill").value();
  // "auto" means no colour of its own and is reported as empty, the same as a cell without
  // shading.
  if (fill == "auto") return {};
  for (char& c : fill) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return fill;
}

Content TableCell::content() const { return DocumentAccess::wrap<Content>(*this, node()); }

// Never below 1, so callers can add spans up to find a cell's grid column even when the stored
// value is 0 or negative.
int TableCell::gridSpan() const {
  if (!isAlive()) return 1;
  return static_cast<int>(std::max<long long>(
      1, xml::intAttribute(node_.child("w:tcPr").child("w:gridSpan"), "w:val", 1)));
}

void TableCell::setGridSpan(int columns) {
  if (!isAlive()) return;
  pugi::xml_node properties = xml::ensureFirstChild(node_, "w:tcPr");
  // A span of one column is the default, so the element is removed instead of storing 1.
  if (columns <= 1) {
    xml::removeChildren(properties, "w:gridSpan");
    return;
  }
  xml::setAttribute(xml::ensureChild(properties, "w:gridSpan", xml::cellPropertiesOrder()), "w:val",
                    std::to_string(columns));
}

void TableCell::setVerticalMerge(const std::string& value) {
  if (!isAlive()) return;
  pugi::xml_node properties = xml::ensureFirstChild(node_, "w:tcPr");
  xml::setAttribute(xml::ensureChild(properties, "w:vMerge", xml::cellPropertiesOrder()), "w:val",
                    value);
}

std::string TableCell::verticalMerge() const {
  if (!isAlive()) return {};
  pugi::xml_node merge = node_.child("w:tcPr").child("w:vMerge");
  if (!merge) return {};
  const std::string value = merge.attribute("w:val").value();
  // An element without a value means the cell continues the merge above it, so only "restart"
  // begins a new one. An empty result means the cell has no vertical merge.
  return value == "restart" ? "restart" : "continue";
}

void TableCell::setWidth(int twips) {
  if (!isAlive()) return;
  pugi::xml_node properties = xml::ensureFirstChild(node_, "w:tcPr");
  pugi::xml_node width = xml::ensureChild(properties, "w:tcW", xml::cellPropertiesOrder());
  xml::setAttribute(width, "w:w", std::to_string(std::max(0, twips)));
  // The type is written along with the number, as a percent type left from before would give the
  // same number another meaning.
  xml::setAttribute(width, "w:type", "dxa");
}

}  // namespace inkvane::model
