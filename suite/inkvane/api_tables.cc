/*
 * Binds tables, their rows and their cells to the script API. A handler takes its arguments from
 * the Call, passes them to the model object the script called it on, and puts a result, if it has
 * one, back on the same Call. The MethodSpec arrays pair script names with handlers and
 * documentation, and kTableClasses ties those arrays to the model types for tableClasses to hand
 * out. Handlers keep no state between calls, so whatever a script changes lives in the model.
 */
#include "api_bindings.h"

#include <string>

namespace inkvane {
namespace {

// ------------------------------------------------------------------ Table

void tableGetRow(Call& call) {
  // An omitted index becomes -1, so GetRow() ends in null just as an index out of range does. A
  // default of 0 would return the first row instead.
  model::TableRow row = call.self<model::Table>().row(call.intArgument(0, -1));
  if (!row) return call.returnNull();
  call.returnHandle(row);
}

void tableGetRowsCount(Call& call) { call.returnNumber(call.self<model::Table>().rowCount()); }

void tableAddRow(Call& call) {
  model::Table& table = call.self<model::Table>();
  // Only an omitted count falls back to the table's columns: an explicit 0 asks for a row without
  // cells. Either count then goes through the range test.
  int cells = call.hasArgument(0) ? call.intArgument(0) : table.columnCount();
  // 0 and 10,000 pass, -1 and 10,001 do not. Nothing else stops a bad count before addRow, so this
  // relies on fail not returning.
  if (cells < 0 || cells > 10000) {
    call.fail("the cell count is out of range", ErrorKind::RangeError);
  }
  call.returnHandle(table.addRow(cells));
}

// SetWidth(type, value): "auto", "twips", "percent" or "nil"; one number
// alone is taken as twips.
void tableSetWidth(Call& call) {
  model::Table& table = call.self<model::Table>();
  // Tested before the type is read as a string, so SetWidth(1440) means 1440 twips. With a number
  // first, a second argument is ignored.
  if (call.isNumberArgument(0)) {
    table.setWidth("twips", call.intArgument(0));
    return;
  }
  std::string type = call.hasArgument(0) ? call.stringArgument(0) : "auto";
  // The comparison is exact, so "Auto" is refused. SetWidth() without arguments gets here as
  // "auto" and goes on with the value 0.
  if (type != "auto" && type != "twips" && type != "percent" && type != "nil") {
    call.fail("unknown width type '" + type + "'", ErrorKind::RangeError);
  }
  table.setWidth(type, call.intArgument(1, 0));
}

void tableSetStyle(Call& call) {
  model::Table& table = call.self<model::Table>();
  table.setStyle(styleArgument(call, 0));
}

// The handlers do not read the texts beside them, so a changed default or limit has to be changed
// here too.
constexpr MethodSpec kTableMethods[] = {
    {"GetRow", tableGetRow, "index", "TableRow | null",
     "The row at index; null when index is omitted or out of range. Rows inside content "
     "controls and custom XML elements count where they stand, and stay inside them."},
    {"GetRowsCount", tableGetRowsCount, "", "number",
     "The number of rows, those inside content controls and custom XML elements included."},
    {"AddRow", tableAddRow, "[cells]", "TableRow",
     "Appends a row of that many empty cells (as many as the table has columns when omitted) "
     "and returns it; fewer than 0 or more than 10,000 cells is a RangeError."},
    {"SetWidth", tableSetWidth, "[type], [value]", "",
     "Sets the width by type \"auto\" (when omitted), \"twips\", \"percent\" (0 to 100) or "
     "\"nil\" and value (0 when omitted), a lone number being twips; another type is a "
     "RangeError."},
    {"SetStyle", tableSetStyle, "[style]", "",
     "Sets the table style, given as a Style or by name; omitted, null or a name the document "
     "lacks removes it."},
};

// ------------------------------------------------------- Row and cell

void rowGetCell(Call& call) {
  // -1 for an omitted index leads to null, as in tableGetRow.
  model::TableCell cell = call.self<model::TableRow>().cell(call.intArgument(0, -1));
  if (!cell) return call.returnNull();
  call.returnHandle(cell);
}

void rowGetCellsCount(Call& call) { call.returnNumber(call.self<model::TableRow>().cellCount()); }

constexpr MethodSpec kRowMethods[] = {
    {"GetCell", rowGetCell, "index", "TableCell | null",
     "The cell at index; null when index is omitted or out of range. Cells inside content "
     "controls and custom XML elements count where they stand, and stay inside them."},
    {"GetCellsCount", rowGetCellsCount, "", "number",
     "The number of cells, those inside content controls and custom XML elements included."},
};

void cellSetBackgroundColor(Call& call) {
  model::TableCell& cell = call.self<model::TableCell>();
  cell.setBackgroundColor(colorChannel(call, 0), colorChannel(call, 1), colorChannel(call, 2));
}

void cellGetContent(Call& call) { call.returnHandle(call.self<model::TableCell>().content()); }

void cellSetWidth(Call& call) { call.self<model::TableCell>().setWidth(call.intArgument(0)); }

constexpr MethodSpec kCellMethods[] = {
    {"SetBackgroundColor", cellSetBackgroundColor, "red, green, blue", "",
     "Sets the cell's shading from channels 0 to 255 (clamped; 0 when omitted)."},
    {"GetContent", cellGetContent, "", "DocumentContent", "The cell's block content."},
    {"SetWidth", cellSetWidth, "twips", "",
     "Sets the cell's width in twentieths of a point (0 when omitted or negative)."},
};

constexpr ApiClass kTableClasses[] = {
    {apiTypeOf<model::Table>(), "Table", "table", "A table: its rows, width and style.",
     kTableMethods},
    {apiTypeOf<model::TableRow>(), "TableRow", "tableRow", "A row of a table.", kRowMethods},
    {apiTypeOf<model::TableCell>(), "TableCell", "tableCell",
     "A cell of a table, holding block content.", kCellMethods},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run.
std::span<const ApiClass> tableClasses() { return kTableClasses; }

}  // namespace inkvane
