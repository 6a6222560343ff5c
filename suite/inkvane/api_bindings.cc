#include "api_bindings.h"

#include <cstdio>
#include <string>

#include "pageloom.h"
#include "script_binding.h"
#include "unicode.h"

namespace inkvane {
namespace {

using model::Content;
using model::Element;
using model::Paragraph;
using model::Result;
using model::Run;

Pageloom& session(Call& call) {
  Pageloom* pageloom = activePageloom();
  if (pageloom == nullptr) call.fail("no engine object is running this script");
  return *pageloom;
}

model::Document& openDocument(Call& call) {
  model::Document& document = session(call).document();
  if (!document.isOpen()) call.fail("no document is open");
  return document;
}

void check(Call& call, const Result& result) {
  if (result.isOk()) return;
  int errorCode = result.status == model::Status::InvalidArgument ? DUK_ERR_TYPE_ERROR
                                                                   : DUK_ERR_ERROR;
  call.fail(result.message.empty() ? std::string("the call failed") : result.message, errorCode);
}

// A block or inline element as the handle of its own kind.
void returnElement(Call& call, const Element& element) {
  if (!element) return call.returnNull();
  if (Paragraph paragraph = element.asParagraph()) return call.returnHandle(paragraph);
  if (model::Table table = element.asTable()) return call.returnHandle(table);
  if (Run run = element.asRun()) return call.returnHandle(run);
  call.returnHandle(element);
}

// `this` as block content: the document's body or a header, footer or cell.
Content selfContent(Call& call) {
  HandleValue& value = call.selfAny();
  if (std::holds_alternative<DocumentRef>(value)) return openDocument(call).body();
  if (auto* content = std::get_if<Content>(&value)) return *content;
  call.fail("this is not a Document or DocumentContent", DUK_ERR_TYPE_ERROR);
}

// A paragraph or table to place; anything else is refused by name.
Element blockArgument(Call& call, int index) {
  HandleValue* value = call.anyHandleArgument(index);
  if (value != nullptr) {
    if (auto* paragraph = std::get_if<Paragraph>(value)) return *paragraph;
    if (auto* table = std::get_if<model::Table>(value)) return *table;
    if (auto* element = std::get_if<Element>(value)) return *element;
  }
  call.fail("argument " + std::to_string(index + 1) + " is not a Paragraph or Table",
            DUK_ERR_TYPE_ERROR);
}

// A style given as a Style handle or by name; empty for null or undefined.
model::Style styleArgument(Call& call, int index) {
  if (!call.hasArgument(index)) return model::Style();
  if (duk_is_string(call.context(), index)) {
    return openDocument(call).style(call.stringArgument(index));
  }
  return *call.handleArgument<model::Style>(index);
}

int colorChannel(Call& call, int index) {
  int value = call.intArgument(index, 0);
  return value < 0 ? 0 : value > 255 ? 255 : value;
}

// ---------------------------------------------------------------- Api

void apiGetDocument(Call& call) {
  call.returnHandle(DocumentRef{openDocument(call).id()});
}

void apiCreateParagraph(Call& call) { call.returnHandle(openDocument(call).createParagraph()); }

void apiCreateRun(Call& call) { call.returnHandle(openDocument(call).createRun()); }

void apiCreateTable(Call& call) {
  int columns = call.intArgument(0, 0);
  int rows = call.intArgument(1, 0);
  if (columns < 0 || rows < 0) call.fail("the column and row counts must not be negative",
                                         DUK_ERR_RANGE_ERROR);
  // A bound on cells keeps a mistyped count from exhausting memory.
  if (static_cast<long long>(columns) * rows > 1000000 || columns > 10000 || rows > 1000000) {
    call.fail("a table of " + std::to_string(columns) + " x " + std::to_string(rows) +
                  " cells is too large",
              DUK_ERR_RANGE_ERROR);
  }
  call.returnHandle(openDocument(call).createTable(columns, rows));
}

// EMU from a script number; out-of-range values are clamped (a page is far
// below the limit) and non-positive ones ask for the picture's own size.
std::int64_t emuArgument(Call& call, int index) {
  constexpr double kLargest = 1e13;
  double value = call.numberArgument(index, 0);
  if (!(value > 0)) return 0;
  return static_cast<std::int64_t>(value > kLargest ? kLargest : value + 0.5);
}

void apiCreateImage(Call& call) {
  std::string source = call.stringArgument(0);
  std::int64_t width = emuArgument(call, 1);
  std::int64_t height = emuArgument(call, 2);
  model::Image image;
  check(call, openDocument(call).createImage(source, width, height, image));
  call.returnHandle(image);
}

void apiCreateRange(Call& call) {
  Paragraph* paragraph = call.handleArgument<Paragraph>(0);
  if (paragraph == nullptr) call.fail("argument 1 is not a Paragraph", DUK_ERR_TYPE_ERROR);
  int start = call.intArgument(1, 0);
  int end = call.intArgument(2, start);
  model::Range range = openDocument(call).createRange(*paragraph, start, end);
  if (!range.isValid()) return call.returnNull();
  call.returnHandle(RangeRef{range, *paragraph});
}

const MethodSpec kApiMethods[] = {
    {"GetDocument", bound<apiGetDocument>},   {"CreateParagraph", bound<apiCreateParagraph>},
    {"CreateRun", bound<apiCreateRun>},       {"CreateTable", bound<apiCreateTable>},
    {"CreateImage", bound<apiCreateImage>},   {"CreateRange", bound<apiCreateRange>},
};

// ------------------------------------------------- Document and contents

void contentRemoveAllElements(Call& call) { selfContent(call).removeAll(); }

void contentPush(Call& call) {
  Content content = selfContent(call);
  check(call, content.push(blockArgument(call, 0)));
  call.returnBool(true);
}

void contentAddElement(Call& call) {
  Content content = selfContent(call);
  int index = call.intArgument(0, 0);
  if (index < 0) call.fail("the index must not be negative", DUK_ERR_RANGE_ERROR);
  check(call, content.insert(index, blockArgument(call, 1)));
  call.returnBool(true);
}

void contentGetElement(Call& call) {
  Content content = selfContent(call);
  int index = call.intArgument(0, -1);
  if (index < 0 || index >= content.elementCount()) return call.returnNull();
  returnElement(call, content.element(index));
}

void contentGetElementsCount(Call& call) { call.returnNumber(selfContent(call).elementCount()); }

// InsertContent(elements[, index]): the elements in their order, before the
// element at index (at the end without one).
void contentInsertContent(Call& call) {
  Content content = selfContent(call);
  duk_context* context = call.context();
  if (!duk_is_array(context, 0)) call.fail("argument 1 is not an array", DUK_ERR_TYPE_ERROR);
  int index = call.hasArgument(1) ? call.intArgument(1, 0) : content.elementCount();
  if (index < 0) call.fail("the index must not be negative", DUK_ERR_RANGE_ERROR);
  duk_size_t length = duk_get_length(context, 0);
  // Every element is checked before the first is placed, so a bad entry
  // leaves the content as it was.
  std::vector<Element> elements;
  for (duk_size_t i = 0; i < length; ++i) {
    duk_get_prop_index(context, 0, static_cast<duk_uarridx_t>(i));
    HandleValue* value = call.anyHandleArgument(duk_get_top(context) - 1);
    Element element;
    if (value != nullptr) {
      if (auto* paragraph = std::get_if<Paragraph>(value)) element = *paragraph;
      if (auto* table = std::get_if<model::Table>(value)) element = *table;
    }
    duk_pop(context);
    if (!element) call.fail("element " + std::to_string(i) + " is not a Paragraph or Table",
                            DUK_ERR_TYPE_ERROR);
    elements.push_back(element);
  }
  for (const Element& element : elements) {
    check(call, content.insert(index++, element));
  }
  call.returnBool(true);
}

void documentGetFinalSection(Call& call) {
  call.self<DocumentRef>();
  call.returnHandle(openDocument(call).finalSection());
}

void documentGetStyle(Call& call) {
  call.self<DocumentRef>();
  model::Style style = openDocument(call).style(call.stringArgument(0));
  if (!style) return call.returnNull();
  call.returnHandle(style);
}

void documentCreateNumbering(Call& call) {
  call.self<DocumentRef>();
  std::string kind = call.hasArgument(0) ? call.stringArgument(0) : "bullet";
  model::Numbering numbering = openDocument(call).createNumbering(kind);
  if (!numbering) call.fail("the numbering definition could not be made");
  call.returnHandle(numbering);
}

void documentSetUpdateFields(Call& call) {
  call.self<DocumentRef>();
  openDocument(call).setUpdateFields(call.boolArgument(0, true));
}

#define INKVANE_CONTENT_METHODS                                     \
  {"RemoveAllElements", bound<contentRemoveAllElements>},           \
      {"Push", bound<contentPush>}, {"AddElement", bound<contentAddElement>}, \
      {"GetElement", bound<contentGetElement>},                     \
      {"GetElementsCount", bound<contentGetElementsCount>},         \
      {"InsertContent", bound<contentInsertContent>}

const MethodSpec kDocumentMethods[] = {
    INKVANE_CONTENT_METHODS,
    {"GetFinalSection", bound<documentGetFinalSection>},
    {"GetStyle", bound<documentGetStyle>},
    {"CreateNumbering", bound<documentCreateNumbering>},
    {"SetUpdateFields", bound<documentSetUpdateFields>},
};

const MethodSpec kContentMethods[] = {INKVANE_CONTENT_METHODS};

// ---------------------------------------------------------------- Section

void sectionSetTitlePage(Call& call) {
  call.self<model::Section>().setTitlePage(call.boolArgument(0, true));
}

void returnHeaderFooter(Call& call, const model::HeaderFooter& part) {
  if (!part) return call.returnNull();
  call.returnHandle(Content(part));
}

void sectionGetHeader(Call& call) {
  model::Section& section = call.self<model::Section>();
  std::string type = call.hasArgument(0) ? call.stringArgument(0) : "default";
  returnHeaderFooter(call, section.header(type, call.boolArgument(1, false)));
}

void sectionGetFooter(Call& call) {
  model::Section& section = call.self<model::Section>();
  std::string type = call.hasArgument(0) ? call.stringArgument(0) : "default";
  returnHeaderFooter(call, section.footer(type, call.boolArgument(1, false)));
}

const MethodSpec kSectionMethods[] = {
    {"SetTitlePage", bound<sectionSetTitlePage>},
    {"GetHeader", bound<sectionGetHeader>},
    {"GetFooter", bound<sectionGetFooter>},
};

// ----------------------------------------------------- Style, ParaPr, TextPr

void styleGetName(Call& call) { call.returnString(call.self<model::Style>().name()); }
void styleGetParaPr(Call& call) {
  call.returnHandle(call.self<model::Style>().paragraphProperties());
}
void styleGetTextPr(Call& call) { call.returnHandle(call.self<model::Style>().textProperties()); }
void styleGetType(Call& call) { call.returnString(call.self<model::Style>().type()); }

const MethodSpec kStyleMethods[] = {
    {"GetName", bound<styleGetName>},
    {"GetParaPr", bound<styleGetParaPr>},
    {"GetTextPr", bound<styleGetTextPr>},
    {"GetType", bound<styleGetType>},
};

// Paragraph formatting, shared by ParaPr and Paragraph.
template <class T>
model::ParagraphProperties paragraphPropertiesOf(Call& call) {
  if constexpr (std::is_same_v<T, model::ParagraphProperties>) {
    return call.self<T>();
  } else {
    return call.self<T>().paragraphProperties();
  }
}

template <class T>
void setJc(Call& call) {
  paragraphPropertiesOf<T>(call).setJc(call.stringArgument(0));
}
template <class T>
void setSpacingBefore(Call& call) {
  paragraphPropertiesOf<T>(call).setSpacingBefore(call.intArgument(0));
}
template <class T>
void setSpacingAfter(Call& call) {
  paragraphPropertiesOf<T>(call).setSpacingAfter(call.intArgument(0));
}
template <class T>
void setSpacingLine(Call& call) {
  paragraphPropertiesOf<T>(call).setSpacingLine(call.intArgument(0));
}
template <class T>
void setIndLeft(Call& call) {
  paragraphPropertiesOf<T>(call).setIndLeft(call.intArgument(0));
}
template <class T>
void setIndRight(Call& call) {
  paragraphPropertiesOf<T>(call).setIndRight(call.intArgument(0));
}
template <class T>
void setIndFirstLine(Call& call) {
  paragraphPropertiesOf<T>(call).setIndFirstLine(call.intArgument(0));
}
template <class T>
void setKeepNext(Call& call) {
  paragraphPropertiesOf<T>(call).setKeepNext(call.boolArgument(0, true));
}
template <class T>
void setPageBreakBefore(Call& call) {
  paragraphPropertiesOf<T>(call).setPageBreakBefore(call.boolArgument(0, true));
}

#define INKVANE_PARAGRAPH_PROPERTY_METHODS(T)                                             \
  {"SetJc", bound<setJc<T>>}, {"SetSpacingBefore", bound<setSpacingBefore<T>>},           \
      {"SetSpacingAfter", bound<setSpacingAfter<T>>},                                     \
      {"SetSpacingLine", bound<setSpacingLine<T>>}, {"SetIndLeft", bound<setIndLeft<T>>}, \
      {"SetIndRight", bound<setIndRight<T>>}, {"SetIndFirstLine", bound<setIndFirstLine<T>>}, \
      {"SetKeepNext", bound<setKeepNext<T>>},                                             \
      {"SetPageBreakBefore", bound<setPageBreakBefore<T>>}

const MethodSpec kParaPrMethods[] = {
    INKVANE_PARAGRAPH_PROPERTY_METHODS(model::ParagraphProperties)};

// Text formatting, shared by TextPr and Run.
template <class T>
model::TextProperties textPropertiesOf(Call& call) {
  if constexpr (std::is_same_v<T, model::TextProperties>) {
    return call.self<T>();
  } else {
    return call.self<T>().textProperties();
  }
}

template <class T>
void setBold(Call& call) {
  textPropertiesOf<T>(call).setBold(call.boolArgument(0, true));
}
template <class T>
void setItalic(Call& call) {
  textPropertiesOf<T>(call).setItalic(call.boolArgument(0, true));
}
template <class T>
void setUnderline(Call& call) {
  textPropertiesOf<T>(call).setUnderline(call.boolArgument(0, true));
}
template <class T>
void setStrikeout(Call& call) {
  textPropertiesOf<T>(call).setStrike(call.boolArgument(0, true));
}
template <class T>
void setFontSize(Call& call) {
  textPropertiesOf<T>(call).setFontSize(call.intArgument(0));
}
template <class T>
void setFontFamily(Call& call) {
  textPropertiesOf<T>(call).setFontFamily(call.stringArgument(0));
}
template <class T>
void setColor(Call& call) {
  model::TextProperties properties = textPropertiesOf<T>(call);
  properties.setColor(colorChannel(call, 0), colorChannel(call, 1), colorChannel(call, 2));
}
template <class T>
void setHighlight(Call& call) {
  textPropertiesOf<T>(call).setHighlight(call.stringArgument(0));
}
template <class T>
void setVertAlign(Call& call) {
  textPropertiesOf<T>(call).setVerticalAlign(call.stringArgument(0));
}

#define INKVANE_TEXT_PROPERTY_METHODS(T)                                               \
  {"SetBold", bound<setBold<T>>}, {"SetItalic", bound<setItalic<T>>},                  \
      {"SetUnderline", bound<setUnderline<T>>}, {"SetStrikeout", bound<setStrikeout<T>>}, \
      {"SetFontSize", bound<setFontSize<T>>}, {"SetFontFamily", bound<setFontFamily<T>>}, \
      {"SetColor", bound<setColor<T>>}, {"SetHighlight", bound<setHighlight<T>>},      \
      {"SetVertAlign", bound<setVertAlign<T>>}

const MethodSpec kTextPrMethods[] = {INKVANE_TEXT_PROPERTY_METHODS(model::TextProperties)};

// -------------------------------------------------------------- Paragraph

void paragraphSetStyle(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  paragraph.setStyle(styleArgument(call, 0));
}

void paragraphSetNumbering(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  model::NumberingLevel* level = call.handleArgument<model::NumberingLevel>(0);
  check(call, paragraph.setNumbering(level != nullptr ? *level : model::NumberingLevel()));
}

void paragraphAddElement(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  HandleValue* value = call.anyHandleArgument(0);
  Run* run = value != nullptr ? std::get_if<Run>(value) : nullptr;
  if (run == nullptr) call.fail("argument 1 is not a Run", DUK_ERR_TYPE_ERROR);
  check(call, paragraph.addElement(*run));
  call.returnBool(true);
}

void paragraphAddText(Call& call) {
  call.returnHandle(call.self<Paragraph>().addText(call.stringArgument(0)));
}

void paragraphAddLineBreak(Call& call) { call.returnHandle(call.self<Paragraph>().addLineBreak()); }

void paragraphAddTabStop(Call& call) { call.returnHandle(call.self<Paragraph>().addTabStop()); }

void paragraphAddPageNumber(Call& call) {
  Run run = call.self<Paragraph>().addPageNumber();
  if (!run) return call.returnNull();
  call.returnHandle(run);
}

void paragraphAddPagesCount(Call& call) {
  Run run = call.self<Paragraph>().addPagesCount();
  if (!run) return call.returnNull();
  call.returnHandle(run);
}

// A bookmark that does not exist (yet) is a false result, not an error: a
// reference ahead of its bookmark is an ordinary thing for a script to try.
void paragraphAddBookmarkCrossRef(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  std::string refType = call.hasArgument(0) ? call.stringArgument(0) : "text";
  std::string bookmark = call.stringArgument(1);
  Result result = paragraph.addBookmarkCrossRef(refType, bookmark, call.boolArgument(2, true),
                                                call.boolArgument(3, false));
  if (result.status == model::Status::NotFound) return call.returnBool(false);
  check(call, result);
  call.returnBool(true);
}

void paragraphAddHyperlink(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  model::Hyperlink link = paragraph.addHyperlink(call.stringArgument(0), call.stringArgument(1));
  call.returnBool(static_cast<bool>(link));
}

void paragraphGetText(Call& call) { call.returnString(call.self<Paragraph>().text()); }

void paragraphDelete(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  bool placed = !paragraph.isDetached();
  paragraph.remove();
  call.returnBool(placed);
}

void paragraphGetElementsCount(Call& call) {
  call.returnNumber(static_cast<double>(call.self<Paragraph>().runs().size()));
}

void paragraphGetElement(Call& call) {
  std::vector<Run> runs = call.self<Paragraph>().runs();
  int index = call.intArgument(0, -1);
  if (index < 0 || index >= static_cast<int>(runs.size())) return call.returnNull();
  call.returnHandle(runs[index]);
}

const MethodSpec kParagraphMethods[] = {
    INKVANE_PARAGRAPH_PROPERTY_METHODS(Paragraph),
    {"SetStyle", bound<paragraphSetStyle>},
    {"SetNumbering", bound<paragraphSetNumbering>},
    {"AddElement", bound<paragraphAddElement>},
    {"AddText", bound<paragraphAddText>},
    {"AddLineBreak", bound<paragraphAddLineBreak>},
    {"AddTabStop", bound<paragraphAddTabStop>},
    {"AddPageNumber", bound<paragraphAddPageNumber>},
    {"AddPagesCount", bound<paragraphAddPagesCount>},
    {"AddBookmarkCrossRef", bound<paragraphAddBookmarkCrossRef>},
    {"AddHyperlink", bound<paragraphAddHyperlink>},
    {"GetText", bound<paragraphGetText>},
    {"Delete", bound<paragraphDelete>},
    {"GetElementsCount", bound<paragraphGetElementsCount>},
    {"GetElement", bound<paragraphGetElement>},
};

// -------------------------------------------------------------------- Run

void runAddText(Call& call) { call.self<Run>().addText(call.stringArgument(0)); }
void runSetText(Call& call) { call.self<Run>().setText(call.stringArgument(0)); }
void runGetText(Call& call) { call.returnString(call.self<Run>().text()); }
void runAddLineBreak(Call& call) { call.self<Run>().addLineBreak(); }
void runAddTabStop(Call& call) { call.self<Run>().addTab(); }
void runAddPageBreak(Call& call) { call.self<Run>().addPageBreak(); }

void runAddDrawing(Call& call) {
  Run& run = call.self<Run>();
  model::Image* image = call.handleArgument<model::Image>(0);
  if (image == nullptr) call.fail("argument 1 is not an Image", DUK_ERR_TYPE_ERROR);
  check(call, run.addDrawing(*image));
  call.returnBool(true);
}

void runWrapInMailMergeField(Call& call) {
  check(call, call.self<Run>().wrapInMailMergeField());
  call.returnBool(true);
}

const MethodSpec kRunMethods[] = {
    INKVANE_TEXT_PROPERTY_METHODS(Run),
    {"AddText", bound<runAddText>},
    {"SetText", bound<runSetText>},
    {"GetText", bound<runGetText>},
    {"AddLineBreak", bound<runAddLineBreak>},
    {"AddTabStop", bound<runAddTabStop>},
    {"AddPageBreak", bound<runAddPageBreak>},
    {"AddDrawing", bound<runAddDrawing>},
    {"WrapInMailMergeField", bound<runWrapInMailMergeField>},
};

// ------------------------------------------------------- Table, row, cell

void tableGetRow(Call& call) {
  model::TableRow row = call.self<model::Table>().row(call.intArgument(0, -1));
  if (!row) return call.returnNull();
  call.returnHandle(row);
}

void tableGetRowsCount(Call& call) { call.returnNumber(call.self<model::Table>().rowCount()); }

void tableAddRow(Call& call) {
  model::Table& table = call.self<model::Table>();
  int cells = call.hasArgument(0) ? call.intArgument(0) : table.columnCount();
  if (cells < 0 || cells > 10000) call.fail("the cell count is out of range", DUK_ERR_RANGE_ERROR);
  call.returnHandle(table.addRow(cells));
}

// SetWidth(type, value): "auto", "twips", "percent" or "nil"; one number
// alone is taken as twips.
void tableSetWidth(Call& call) {
  model::Table& table = call.self<model::Table>();
  if (duk_is_number(call.context(), 0)) {
    table.setWidth("twips", call.intArgument(0));
    return;
  }
  std::string type = call.hasArgument(0) ? call.stringArgument(0) : "auto";
  if (type != "auto" && type != "twips" && type != "percent" && type != "nil") {
    call.fail("unknown width type '" + type + "'", DUK_ERR_RANGE_ERROR);
  }
  table.setWidth(type, call.intArgument(1, 0));
}

void tableSetStyle(Call& call) {
  model::Table& table = call.self<model::Table>();
  table.setStyle(styleArgument(call, 0));
}

const MethodSpec kTableMethods[] = {
    {"GetRow", bound<tableGetRow>},           {"GetRowsCount", bound<tableGetRowsCount>},
    {"AddRow", bound<tableAddRow>},           {"SetWidth", bound<tableSetWidth>},
    {"SetStyle", bound<tableSetStyle>},
};

void rowGetCell(Call& call) {
  model::TableCell cell = call.self<model::TableRow>().cell(call.intArgument(0, -1));
  if (!cell) return call.returnNull();
  call.returnHandle(cell);
}

void rowGetCellsCount(Call& call) { call.returnNumber(call.self<model::TableRow>().cellCount()); }

const MethodSpec kRowMethods[] = {
    {"GetCell", bound<rowGetCell>},
    {"GetCellsCount", bound<rowGetCellsCount>},
};

void cellSetBackgroundColor(Call& call) {
  model::TableCell& cell = call.self<model::TableCell>();
  cell.setBackgroundColor(colorChannel(call, 0), colorChannel(call, 1), colorChannel(call, 2));
}

void cellGetContent(Call& call) { call.returnHandle(call.self<model::TableCell>().content()); }

void cellSetWidth(Call& call) { call.self<model::TableCell>().setWidth(call.intArgument(0)); }

const MethodSpec kCellMethods[] = {
    {"SetBackgroundColor", bound<cellSetBackgroundColor>},
    {"GetContent", bound<cellGetContent>},
    {"SetWidth", bound<cellSetWidth>},
};

// ------------------------------------------ Numbering, image, range, element

void numberingGetLevel(Call& call) {
  model::Numbering& numbering = call.self<model::Numbering>();
  model::NumberingLevel level = numbering.level(call.intArgument(0, 0));
  if (!level.isValid()) call.fail("the numbering has no such level", DUK_ERR_RANGE_ERROR);
  call.returnHandle(level);
}

const MethodSpec kNumberingMethods[] = {{"GetLevel", bound<numberingGetLevel>}};

void levelGetLevelIndex(Call& call) {
  call.returnNumber(call.self<model::NumberingLevel>().level());
}

const MethodSpec kNumberingLevelMethods[] = {{"GetLevelIndex", bound<levelGetLevelIndex>}};

void imageGetWidth(Call& call) {
  call.returnNumber(static_cast<double>(call.self<model::Image>().widthEmu()));
}
void imageGetHeight(Call& call) {
  call.returnNumber(static_cast<double>(call.self<model::Image>().heightEmu()));
}

const MethodSpec kImageMethods[] = {
    {"GetWidth", bound<imageGetWidth>},
    {"GetHeight", bound<imageGetHeight>},
};

void rangeAddBookmark(Call& call) {
  RangeRef& range = call.self<RangeRef>();
  std::string name = call.stringArgument(0);
  check(call, range.range.addBookmark(name));
  call.returnBool(true);
}

void rangeGetText(Call& call) { call.returnString(call.self<RangeRef>().range.text()); }

const MethodSpec kRangeMethods[] = {
    {"AddBookmark", bound<rangeAddBookmark>},
    {"GetText", bound<rangeGetText>},
};

// ---------------------------------------------------------------- builder

// The builder's failures are script errors carrying the engine's message, so
// a script that cannot open or save its document does not end as a success.
void failOutcome(Call& call, const Outcome& outcome) {
  call.fail(outcome.message + " (error " + std::to_string(outcome.code) + ")");
}

void builderCreateFile(Call& call) {
  Outcome outcome = session(call).createFile(call.hasArgument(0) ? call.stringArgument(0) : "docx");
  if (!outcome.isOk()) failOutcome(call, outcome);
  call.returnBool(true);
}

void builderOpenFile(Call& call) {
  if (!call.hasArgument(0)) call.fail("no path given", DUK_ERR_TYPE_ERROR);
  Outcome outcome = session(call).openFile(call.stringArgument(0), call.stringArgument(1));
  if (!outcome.isOk()) failOutcome(call, outcome);
  call.returnNumber(0);
}

// SaveFile(type, path) or SaveFile(69, path) for plain text.
void builderSaveFile(Call& call) {
  if (!call.hasArgument(1)) call.fail("no path given", DUK_ERR_TYPE_ERROR);
  Outcome outcome = duk_is_number(call.context(), 0)
                        ? session(call).saveFileType(call.intArgument(0), call.stringArgument(1))
                        : session(call).saveFile(call.stringArgument(0), call.stringArgument(1));
  if (!outcome.isOk()) failOutcome(call, outcome);
  call.returnNumber(0);
}

void builderCloseFile(Call& call) { session(call).closeFile(); }

const MethodSpec kBuilderMethods[] = {
    {"CreateFile", bound<builderCreateFile>},
    {"OpenFile", bound<builderOpenFile>},
    {"SaveFile", bound<builderSaveFile>},
    {"CloseFile", bound<builderCloseFile>},
};

// ---------------------------------------------------------------- console

// The arguments joined by spaces, as script authors know from browsers.
std::string joinedArguments(Call& call) {
  std::string line;
  for (int i = 0; i < call.argumentCount(); ++i) {
    if (i > 0) line += ' ';
    duk_size_t length = 0;
    const char* text = duk_safe_to_lstring(call.context(), i, &length);
    line += utf8FromScriptString(std::string_view(text, length));
  }
  return line + "\n";
}

void consoleLog(Call& call) {
  std::string line = joinedArguments(call);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void consoleError(Call& call) {
  std::string line = joinedArguments(call);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

const MethodSpec kConsoleMethods[] = {
    {"log", bound<consoleLog>},
    {"info", bound<consoleLog>},
    {"warn", bound<consoleError>},
    {"error", bound<consoleError>},
};
const MethodSpec kPrint[] = {{"print", bound<consoleLog>}};

template <class T, size_t N>
constexpr int countOf(const T (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

void installScriptGlobals(duk_context* context) {
  const MethodSpec* methods[kApiTypeCount] = {};
  int counts[kApiTypeCount] = {};
  auto set = [&](int type, const MethodSpec* list, int count) {
    methods[type] = list;
    counts[type] = count;
  };
  set(apiTypeOf<DocumentRef>(), kDocumentMethods, countOf(kDocumentMethods));
  set(apiTypeOf<Content>(), kContentMethods, countOf(kContentMethods));
  set(apiTypeOf<model::Section>(), kSectionMethods, countOf(kSectionMethods));
  set(apiTypeOf<Paragraph>(), kParagraphMethods, countOf(kParagraphMethods));
  set(apiTypeOf<Run>(), kRunMethods, countOf(kRunMethods));
  set(apiTypeOf<model::Table>(), kTableMethods, countOf(kTableMethods));
  set(apiTypeOf<model::TableRow>(), kRowMethods, countOf(kRowMethods));
  set(apiTypeOf<model::TableCell>(), kCellMethods, countOf(kCellMethods));
  set(apiTypeOf<model::Style>(), kStyleMethods, countOf(kStyleMethods));
  set(apiTypeOf<model::ParagraphProperties>(), kParaPrMethods, countOf(kParaPrMethods));
  set(apiTypeOf<model::TextProperties>(), kTextPrMethods, countOf(kTextPrMethods));
  set(apiTypeOf<model::Numbering>(), kNumberingMethods, countOf(kNumberingMethods));
  set(apiTypeOf<model::NumberingLevel>(), kNumberingLevelMethods,
      countOf(kNumberingLevelMethods));
  set(apiTypeOf<model::Image>(), kImageMethods, countOf(kImageMethods));
  set(apiTypeOf<RangeRef>(), kRangeMethods, countOf(kRangeMethods));
  registerPrototypes(context, methods, counts);

  duk_push_global_object(context);
  duk_push_object(context);
  putFunctions(context, "Api", kApiMethods, countOf(kApiMethods));
  duk_put_prop_string(context, -2, "Api");
  duk_push_object(context);
  putFunctions(context, "builder", kBuilderMethods, countOf(kBuilderMethods));
  duk_put_prop_string(context, -2, "builder");
  duk_push_object(context);
  putFunctions(context, "console", kConsoleMethods, countOf(kConsoleMethods));
  duk_put_prop_string(context, -2, "console");
  putFunctions(context, "global", kPrint, countOf(kPrint));
  duk_pop(context);
}

}  // namespace inkvane
