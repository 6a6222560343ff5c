/*
 * Binds the script API for the document as a whole: the Api object that makes new parts, and the
 * classes for block content, sections, styles, numbering, pictures and ranges. Each function reads
 * its arguments from the Call, works on the model and hands back a handle, a plain value or null.
 * Functions that make parts or look up document-wide things go through openDocument(), while the
 * others start from the handle in `this`. Parts made through Api start out unplaced and enter the
 * document by a later call such as Push. The constant tables at the end tie script names to the
 * functions and are read through documentClasses() and documentGlobals().
 */
#include "api_bindings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace inkvane {
namespace {

using model::Content;
using model::Element;
using model::Paragraph;

// ---------------------------------------------------------------- Api

void apiGetDocument(Call& call) { call.returnHandle(DocumentRef{openDocument(call).id()}); }

void apiCreateParagraph(Call& call) { call.returnHandle(openDocument(call).createParagraph()); }

void apiCreateRun(Call& call) { call.returnHandle(openDocument(call).createRun()); }

// Counts are checked before the document is asked for anything. The product is taken as long long
// because 50,000 x 50,000 is 2.5 billion, more than a 32-bit int holds. The separate limits on
// each side still matter when the other side is 0: 0 columns by 2,000,000 rows has no cells but is
// refused.
void apiCreateTable(Call& call) {
  int columns = call.intArgument(0, 0);
  int rows = call.intArgument(1, 0);
  if (columns < 0 || rows < 0) {
    call.fail("the column and row counts must not be negative", ErrorKind::RangeError);
  }
  // A bound on cells keeps a mistyped count from exhausting memory.
  if (static_cast<long long>(columns) * rows > 1000000 || columns > 10000 || rows > 1000000) {
    call.fail("a table of " + std::to_string(columns) + " x " + std::to_string(rows) +
                  " cells is too large",
              ErrorKind::RangeError);
  }
  call.returnHandle(openDocument(call).createTable(columns, rows));
}

// EMU from a script number; out-of-range values are clamped (a page is far
// below the limit) and non-positive ones ask for the picture's own size.
std::int64_t emuArgument(Call& call, int index) {
  constexpr double kLargest = 1e13;
  double value = call.numberArgument(index, 0);
  // Written as a negated comparison so that NaN, which compares false with everything, also ends
  // up as 0 and never reaches the cast.
  if (!(value > 0)) return 0;
  // Adding 0.5 before the cast rounds to the nearest whole EMU: 914399.6 becomes 914400. A value
  // below 0.5 rounds to 0 and so also asks for the picture's own size. The cap comes before the
  // cast because converting a double too large for the integer type is undefined; infinity becomes
  // the cap as well.
  return static_cast<std::int64_t>(value > kLargest ? kLargest : value + 0.5);
}

void apiCreateImage(Call& call) {
  std::string source = call.stringArgument(0);
  std::int64_t width = emuArgument(call, 1);
  std::int64_t height = emuArgument(call, 2);
  model::Image image;
  // image is filled in by createImage(); check() leaves the function on a failure, so the handle
  // below is made only from a picture that was created.
  check(call, openDocument(call).createImage(source, width, height, image));
  call.returnHandle(image);
}

void apiCreateRange(Call& call) {
  Paragraph* paragraph = call.handleArgument<Paragraph>(0);
  if (paragraph == nullptr) call.fail("argument 1 is not a Paragraph", ErrorKind::TypeError);
  int start = call.intArgument(1, 0);
  // A missing end falls back to start, so CreateRange(p, 3) asks for the empty span from 3 to 3.
  int end = call.intArgument(2, start);
  model::Range range = openDocument(call).createRange(*paragraph, start, end);
  if (!range.isValid()) return call.returnNull();
  // The paragraph is stored beside the range because handleIsAlive() asks the paragraph, not the
  // range, whether the handle can still be used. Copies of the RangeRef share these parts through
  // the shared pointer.
  call.returnHandle(RangeRef{std::make_shared<RangeRef::Parts>(RangeRef::Parts{range, *paragraph})});
}

constexpr MethodSpec kApiMethods[] = {
    {"GetDocument", apiGetDocument, "", "Document", "The open document."},
    {"CreateParagraph", apiCreateParagraph, "", "Paragraph",
     "A new empty paragraph, not yet placed in the document."},
    {"CreateRun", apiCreateRun, "", "Run", "A new empty run, not yet placed in a paragraph."},
    {"CreateTable", apiCreateTable, "columns, rows", "Table",
     "A new table of columns x rows cells, each holding an empty paragraph, not yet placed; a "
     "count left out is 0, and a negative count or more than 10,000 columns, 1,000,000 rows or "
     "1,000,000 cells is a RangeError."},
    {"CreateImage", apiCreateImage, "source, [width], [height]", "Image",
     "A new picture, not yet placed, from a \"data:\" URI, a \"file://\" URL or a local path, "
     "sized in EMU (914400 per inch); a size left out or not positive takes the picture's own, "
     "keeping its proportions when the other size is given, and a malformed data URI is a "
     "TypeError and a picture that cannot be loaded an Error."},
    {"CreateRange", apiCreateRange, "paragraph, [start], [end]", "Range | null",
     "The span from start (0 when omitted) to end (start when omitted) of the paragraph's text, "
     "in UTF-16 code units clamped to it; null for a paragraph of another document."},
};

// ------------------------------------------------- Document and contents

void contentRemoveAllElements(Call& call) { selfContent(call).removeAll(); }

// blockArgument() rejects values of the wrong kind, and check() reports an element of the right
// kind that the content refuses, so true is returned only after the element is placed.
void contentPush(Call& call) {
  Content content = selfContent(call);
  check(call, content.push(blockArgument(call, 0)));
  call.returnBool(true);
}

void contentAddElement(Call& call) {
  Content content = selfContent(call);
  // An index that is absent reads as 0, the front of the content, unlike InsertContent, where it
  // means the end.
  int index = call.intArgument(0, 0);
  if (index < 0) call.fail("the index must not be negative", ErrorKind::RangeError);
  check(call, content.insert(index, blockArgument(call, 1)));
  call.returnBool(true);
}

void contentGetElement(Call& call) {
  Content content = selfContent(call);
  // An index past the end finds no element, so nothing is counted: asking
  // for a cell's first paragraph leaves nothing kept for the cell.
  returnElement(call, content.element(call.intArgument(0, -1)));
}

void contentGetElementsCount(Call& call) { call.returnNumber(selfContent(call).elementCount()); }

// InsertContent(elements[, index]): the elements in their order, before the
// element at index (at the end without one).
void contentInsertContent(Call& call) {
  Content content = selfContent(call);
  // The kind is tested before arrayLength() and arrayElementHandle() are used on the argument.
  if (call.argumentKind(0) != ArgumentKind::Array) {
    call.fail("argument 1 is not an array", ErrorKind::TypeError);
  }
  // Without an index the current count is used, which is one past the last element: with 4
  // elements the first new one goes in at 4.
  int index = call.hasArgument(1) ? call.intArgument(1, 0) : content.elementCount();
  if (index < 0) call.fail("the index must not be negative", ErrorKind::RangeError);
  long length = call.arrayLength(0);
  // Every element is checked before the first is placed, so a bad entry
  // leaves the content as it was.
  std::vector<Element> elements;
  // The loop only collects; nothing in the content changes until it has finished.
  for (long i = 0; i < length; ++i) {
    HandleValue* value = call.arrayElementHandle(0, i);
    // Starts empty and is set only for a Paragraph or Table, so the one test below catches both
    // entries that are no handle and handles of another kind, such as a Run.
    Element element;
    if (value != nullptr) {
      if (auto* paragraph = std::get_if<Paragraph>(value)) element = *paragraph;
      if (auto* table = std::get_if<model::Table>(value)) element = *table;
    }
    if (!element) {
      call.fail("element " + std::to_string(i) + " is not a Paragraph or Table",
                ErrorKind::TypeError);
    }
    elements.push_back(element);
  }
  for (const Element& element : elements) {
    // index moves on after each insertion, which keeps the array's order: new elements A and B
    // inserted at 2 land at 2 and 3, and the element that was at 2 is then at 4. Inserting both at
    // 2 would put B before A.
    check(call, content.insert(index++, element));
  }
  call.returnBool(true);
}

void documentGetFinalSection(Call& call) {
  // The handle is not used further, since the document itself comes from the session; the same
  // holds for the other Document methods below.
  call.self<DocumentRef>();
  call.returnHandle(openDocument(call).finalSection());
}

void documentGetStyle(Call& call) {
  call.self<DocumentRef>();
  model::Style style = openDocument(call).style(call.stringArgument(0));
  // An empty style means the name was not found; scripts get null for it, so they can test for a
  // style without catching an error.
  if (!style) return call.returnNull();
  call.returnHandle(style);
}

void documentCreateNumbering(Call& call) {
  call.self<DocumentRef>();
  std::string kind = call.hasArgument(0) ? call.stringArgument(0) : "bullet";
  model::Numbering numbering = openDocument(call).createNumbering(kind);
  // Unlike a missing style, a definition that could not be made is an error, so a script never
  // receives null here.
  if (!numbering) call.fail("the numbering definition could not be made");
  call.returnHandle(numbering);
}

void documentSetUpdateFields(Call& call) {
  call.self<DocumentRef>();
  openDocument(call).setUpdateFields(call.boolArgument(0, true));
}

// A std::array rather than a plain array because joinedMethods() takes its two lengths from the
// types. The count must be kept equal to the number of rows: too small does not compile, and too
// large leaves an empty method at the end.
constexpr std::array<MethodSpec, 6> kContentMethods = {{
    {"RemoveAllElements", contentRemoveAllElements, "", "",
     "Removes every paragraph, table and other block element; their handles stay valid and can "
     "be placed again."},
    {"Push", contentPush, "element", "bool",
     "Appends a Paragraph or Table (moving it when it is placed already) and returns true; "
     "anything else is a TypeError."},
    {"AddElement", contentAddElement, "index, element", "bool",
     "Inserts a Paragraph or Table before the element at index (at the end when index is the "
     "count or more) and returns true; a negative index is a RangeError."},
    {"GetElement", contentGetElement, "index", "Paragraph | Table | Element | null",
     "The block element at index, as an Element when it is neither a paragraph nor a table; "
     "null when index is omitted or out of range."},
    {"GetElementsCount", contentGetElementsCount, "", "number",
     "The number of block elements."},
    {"InsertContent", contentInsertContent, "elements, [index]", "bool",
     "Inserts an array's Paragraphs and Tables in their order before the element at index (at "
     "the end when omitted) and returns true; when an entry is anything else nothing is placed "
     "and it is a TypeError."},
}};

constexpr std::array<MethodSpec, 4> kDocumentOwnMethods = {{
    {"GetFinalSection", documentGetFinalSection, "", "Section", "The body's final section."},
    {"GetStyle", documentGetStyle, "name", "Style | null",
     "The style of that name, matched exactly first and then ignoring case; null when there is "
     "none."},
    {"CreateNumbering", documentCreateNumbering, "[type]", "Numbering",
     "A new nine-level numbering definition: bullets for \"bullet\" (the default), decimal "
     "numbers for anything else."},
    {"SetUpdateFields", documentSetUpdateFields, "[on]", "",
     "Has the word processor update the document's fields when it opens the file (on when "
     "omitted)."},
}};

// Joined at compile time: the 6 content methods come first, then the 4 of the document's own, 10
// in all. One set of content functions can serve both classes because selfContent() accepts either
// a Document or a DocumentContent as `this`. A method added to kContentMethods therefore appears
// on both.
constexpr auto kDocumentMethods = joinedMethods(kContentMethods, kDocumentOwnMethods);

// ---------------------------------------------------------------- Section

void sectionSetTitlePage(Call& call) {
  call.self<model::Section>().setTitlePage(call.boolArgument(0, true));
}

// The header or footer goes out as Content, so scripts edit it with the same methods as a table
// cell. An empty one must be caught first, before it is wrapped.
void returnHeaderFooter(Call& call, const model::HeaderFooter& headerFooter) {
  if (!headerFooter) return call.returnNull();
  call.returnHandle(Content(headerFooter));
}

// With no arguments this looks for the "default" header and makes nothing, since create is false
// when omitted. GetHeader("first", true) adds the header if it is missing, so even a getter can
// change the document.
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

constexpr MethodSpec kSectionMethods[] = {
    {"SetTitlePage", sectionSetTitlePage, "[on]", "",
     "Gives the section's first page a header and footer of its own (on when omitted)."},
    {"GetHeader", sectionGetHeader, "[type], [create]", "DocumentContent | null",
     "The header of type \"default\" (when omitted), \"even\" or \"first\", made when missing "
     "if create is true; null for another type or a missing header without create."},
    {"GetFooter", sectionGetFooter, "[type], [create]", "DocumentContent | null",
     "The footer of type \"default\" (when omitted), \"even\" or \"first\", made when missing "
     "if create is true; null for another type or a missing footer without create."},
};

// ---------------------------------------------------------------- Style

void styleGetName(Call& call) { call.returnString(call.self<model::Style>().name()); }

// Returns a handle to the properties rather than a copy of their values in a script object, so
// reading and setting them is left to the ParaPr class.
void styleGetParaPr(Call& call) {
  call.returnHandle(call.self<model::Style>().paragraphProperties());
}

void styleGetTextPr(Call& call) { call.returnHandle(call.self<model::Style>().textProperties()); }

void styleGetType(Call& call) { call.returnString(call.self<model::Style>().type()); }

constexpr MethodSpec kStyleMethods[] = {
    {"GetName", styleGetName, "", "string", "The style's name as a user sees it (\"Heading 1\")."},
    {"GetParaPr", styleGetParaPr, "", "ParaPr", "The style's paragraph formatting."},
    {"GetTextPr", styleGetTextPr, "", "TextPr", "The style's text formatting."},
    {"GetType", styleGetType, "", "string",
     "What the style applies to: \"paragraph\", \"character\", \"table\" or \"numbering\"."},
};

// -------------------------------------------------- Numbering, image, range

void numberingGetLevel(Call& call) {
  model::Numbering& numbering = call.self<model::Numbering>();
  model::NumberingLevel level = numbering.level(call.intArgument(0, 0));
  // The lookup itself decides whether the level exists; an invalid result must not become a
  // handle, as later calls would take it for a real level.
  if (!level.isValid()) call.fail("the numbering has no such level", ErrorKind::RangeError);
  call.returnHandle(level);
}

constexpr MethodSpec kNumberingMethods[] = {
    {"GetLevel", numberingGetLevel, "[level]", "NumberingLevel",
     "The level 0 to 8 (0 when omitted; other values are clamped into that range), for "
     "Paragraph.SetNumbering."},
};

void levelGetLevelIndex(Call& call) {
  call.returnNumber(call.self<model::NumberingLevel>().level());
}

constexpr MethodSpec kNumberingLevelMethods[] = {
    {"GetLevelIndex", levelGetLevelIndex, "", "number", "The level's index, 0 to 8."},
};

void imageGetWidth(Call& call) {
  // Script numbers are doubles, which hold whole numbers exactly up to 2^53, about 9e15. A size
  // given by a script is capped at 1e13 in emuArgument(), so it loses nothing in this cast.
  call.returnNumber(static_cast<double>(call.self<model::Image>().widthEmu()));
}

void imageGetHeight(Call& call) {
  call.returnNumber(static_cast<double>(call.self<model::Image>().heightEmu()));
}

constexpr MethodSpec kImageMethods[] = {
    {"GetWidth", imageGetWidth, "", "number", "The picture's width in EMU (914400 per inch)."},
    {"GetHeight", imageGetHeight, "", "number", "The picture's height in EMU (914400 per inch)."},
};

void rangeAddBookmark(Call& call) {
  RangeRef& range = call.self<RangeRef>();
  std::string name = call.stringArgument(0);
  // parts is used without a null test: apiCreateRange() always fills it, and handleIsAlive()
  // counts a RangeRef without parts as dead. Code that makes a RangeRef elsewhere has to fill it
  // too.
  check(call, range.parts->range.addBookmark(name));
  call.returnBool(true);
}

void rangeGetText(Call& call) { call.returnString(call.self<RangeRef>().parts->range.text()); }

constexpr MethodSpec kRangeMethods[] = {
    {"AddBookmark", rangeAddBookmark, "name", "bool",
     "Puts a bookmark of that name over exactly the range and returns true; an empty name or "
     "one in use is a TypeError."},
    {"GetText", rangeGetText, "", "string", "The text the range covers."},
};

// The order of rows is free, because gatheredTables() files each class by its type number. A type
// must have exactly one row across all subjects, though: a second row, or none, stops the process
// when the API is first described. A new handle type therefore needs its row added together with
// the type.
constexpr ApiClass kDocumentClasses[] = {
    {apiTypeOf<DocumentRef>(), "Document", "document",
     "The open document: its body's content, its final section, styles, numbering and "
     "settings.",
     kDocumentMethods},
    {apiTypeOf<Content>(), "DocumentContent", "documentContent",
     "Block content other than the body: a header, a footer or a table cell's content.",
     kContentMethods},
    {apiTypeOf<model::Section>(), "Section", "section",
     "A section of the document, with its title page setting, headers and footers.",
     kSectionMethods},
    {apiTypeOf<model::Style>(), "Style", "style", "A named style of the document.",
     kStyleMethods},
    {apiTypeOf<model::Numbering>(), "Numbering", "numbering",
     "A numbering definition of nine levels for bulleted or numbered paragraphs.",
     kNumberingMethods},
    {apiTypeOf<model::NumberingLevel>(), "NumberingLevel", "numberingLevel",
     "One level of a numbering definition, as given to Paragraph.SetNumbering.",
     kNumberingLevelMethods},
    {apiTypeOf<model::Image>(), "Image", "image",
     "An inline picture, placed with Run.AddDrawing.", kImageMethods},
    {apiTypeOf<RangeRef>(), "Range", "range", "A span of one paragraph's text.", kRangeMethods},
};

// Api is a global object rather than a class, so its functions have no `this` handle to read and
// take the document from the session on each call.
constexpr ApiGlobal kDocumentGlobals[] = {
    {"Api",
     "Gives the open document and makes new paragraphs, runs, tables, pictures and ranges in "
     "it; every call is an Error when no document is open.",
     kApiMethods},
};

}  // namespace

// The spans refer to constants that last as long as the process, so callers may keep them.
std::span<const ApiClass> documentClasses() { return kDocumentClasses; }

std::span<const ApiGlobal> documentGlobals() { return kDocumentGlobals; }

}  // namespace inkvane
