/*
 * Binds paragraphs, runs and the two formatting types of a style to the script API. The formatting
 * setters are templates over the type of the script object: a helper takes the properties from
 * that object, or the object itself when it is the properties, and the setter changes them. The
 * tables of setters are templates as well, so ParaPr and Paragraph share one list, and TextPr and
 * Run another. Paragraph and Run join methods of their own to theirs, and textClasses hands out
 * the finished classes.
 */
#include "api_bindings.h"

#include <array>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace inkvane {
namespace {

using model::Paragraph;
using model::Run;

// ----------------------------------------------------- ParaPr and TextPr

// Paragraph formatting, shared by ParaPr and Paragraph.
template <class T>
model::ParagraphProperties paragraphPropertiesOf(Call& call) {
  // The branch must be if constexpr: the one not taken is discarded for each T, so
  // ParagraphProperties needs no paragraphProperties() and Paragraph no conversion to
  // ParagraphProperties.
  if constexpr (std::is_same_v<T, model::ParagraphProperties>) {
    return call.self<T>();
  } else {
    return call.self<T>().paragraphProperties();
  }
}

// This setter and those after it work on the temporary that paragraphPropertiesOf returns by
// value. A change outlives the call only as long as ParagraphProperties refers to the formatting
// in the model; were it a plain copy, each setter would change nothing the script can see.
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
  // The unit is 240ths of a line, not twips as in the two setters above: 360 gives one and a half
  // lines, 480 double spacing.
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
  // The sign is passed on, since it carries meaning here: 360 indents the first line by 18 points,
  // -360 makes it hang by as much.
  paragraphPropertiesOf<T>(call).setIndFirstLine(call.intArgument(0));
}
template <class T>
void setKeepNext(Call& call) {
  // The default is true, so SetKeepNext() switches the setting on, and a script has to pass false
  // to switch it off.
  paragraphPropertiesOf<T>(call).setKeepNext(call.boolArgument(0, true));
}
template <class T>
void setPageBreakBefore(Call& call) {
  paragraphPropertiesOf<T>(call).setPageBreakBefore(call.boolArgument(0, true));
}

// A variable template: each T gets an array of its own, whose handlers are the setters
// instantiated for that T. The size is written out, so it has to change together with the entries;
// a tenth entry does not compile while it says 9.
template <class T>
constexpr std::array<MethodSpec, 9> kParagraphPropertyMethods = {{
    {"SetJc", setJc<T>, "alignment", "",
     "Sets the alignment: \"left\", \"center\", \"right\", \"both\" (justified, also as "
     "\"justify\"), \"start\", \"end\", \"distribute\" and the like; an empty value removes it "
     "and one the format does not know changes nothing."},
    {"SetSpacingBefore", setSpacingBefore<T>, "twips", "",
     "Sets the space before the paragraph in twentieths of a point (0 when omitted or "
     "negative)."},
    {"SetSpacingAfter", setSpacingAfter<T>, "twips", "",
     "Sets the space after the paragraph in twentieths of a point (0 when omitted or "
     "negative)."},
    {"SetSpacingLine", setSpacingLine<T>, "value", "",
     "Sets the line spacing in 240ths of a line, 240 being single spacing (0 when omitted)."},
    {"SetIndLeft", setIndLeft<T>, "twips", "",
     "Sets the left indentation in twentieths of a point (0 when omitted)."},
    {"SetIndRight", setIndRight<T>, "twips", "",
     "Sets the right indentation in twentieths of a point (0 when omitted)."},
    {"SetIndFirstLine", setIndFirstLine<T>, "twips", "",
     "Sets the first line's indentation in twentieths of a point, a negative value making it "
     "hanging (0 when omitted)."},
    {"SetKeepNext", setKeepNext<T>, "[on]", "",
     "Keeps the paragraph on one page with the next (on when omitted)."},
    {"SetPageBreakBefore", setPageBreakBefore<T>, "[on]", "",
     "Starts the paragraph on a new page (on when omitted)."},
}};

// Text formatting, shared by TextPr and Run.
template <class T>
model::TextProperties textPropertiesOf(Call& call) {
  // Works as paragraphPropertiesOf does, with the same reliance on the returned object referring
  // to the model's formatting and not to a copy.
  if constexpr (std::is_same_v<T, model::TextProperties>) {
    return call.self<T>();
  } else {
    return call.self<T>().textProperties();
  }
}

template <class T>
void setBold(Call& call) {
  // As with the paragraph switches, calling without an argument means on. This does not toggle: a
  // second SetBold() leaves the text bold.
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
  // Half-points let a whole number express half sizes: 21 is 10.5 pt.
  textPropertiesOf<T>(call).setFontSize(call.intArgument(0));
}
template <class T>
void setFontFamily(Call& call) {
  textPropertiesOf<T>(call).setFontFamily(call.stringArgument(0));
}
template <class T>
void setColor(Call& call) {
  // The properties are fetched once and take all three channels in one call, so the colour is
  // replaced as a whole. SetColor(255) gives pure red, the omitted green and blue counting as 0,
  // and does not keep their earlier values.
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

// Laid out like kParagraphPropertyMethods: one array for each T, with a written size that must
// follow the number of entries.
template <class T>
constexpr std::array<MethodSpec, 9> kTextPropertyMethods = {{
    {"SetBold", setBold<T>, "[on]", "", "Sets bold on or off (on when omitted)."},
    {"SetItalic", setItalic<T>, "[on]", "", "Sets italic on or off (on when omitted)."},
    {"SetUnderline", setUnderline<T>, "[on]", "",
     "Sets a single underline on or off (on when omitted)."},
    {"SetStrikeout", setStrikeout<T>, "[on]", "",
     "Sets strikethrough on or off (on when omitted)."},
    {"SetFontSize", setFontSize<T>, "size", "",
     "Sets the font size in half-points, 24 being 12 pt (0 when omitted or not positive)."},
    {"SetFontFamily", setFontFamily<T>, "name", "",
     "Sets the font for every script; an empty or omitted name removes it."},
    {"SetColor", setColor<T>, "red, green, blue", "",
     "Sets the text colour from channels 0 to 255 (clamped; 0 when omitted)."},
    {"SetHighlight", setHighlight<T>, "color", "",
     "Sets the highlight by colour name (\"yellow\", \"green\", ...); an empty or omitted name "
     "removes it."},
    {"SetVertAlign", setVertAlign<T>, "alignment", "",
     "Sets \"superscript\", \"subscript\" or \"baseline\"; an empty or omitted value removes "
     "it."},
}};

// -------------------------------------------------------------- Paragraph

void paragraphSetStyle(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  paragraph.setStyle(styleArgument(call, 0));
}

void paragraphSetNumbering(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  // A null pointer here means that no level was given. It is turned into a default-constructed
  // NumberingLevel, the model's way of saying no numbering, so one call to setNumbering serves
  // both setting and removing.
  model::NumberingLevel* level = call.handleArgument<model::NumberingLevel>(0);
  check(call, paragraph.setNumbering(level != nullptr ? *level : model::NumberingLevel()));
}

void paragraphAddElement(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  HandleValue* value = call.anyHandleArgument(0);
  // get_if gives null when the value holds another kind of handle, so a wrong handle and no handle
  // at all end in the same TypeError.
  Run* run = value != nullptr ? std::get_if<Run>(value) : nullptr;
  // The next line dereferences run, so fail must leave the handler and not return here.
  if (run == nullptr) call.fail("argument 1 is not a Run", ErrorKind::TypeError);
  // The result true is set without a further test, so it is check that has to stop a refused
  // element from being reported as added.
  check(call, paragraph.addElement(*run));
  call.returnBool(true);
}

void paragraphAddText(Call& call) {
  // Makes a new run on each call and returns it, so a script can format just the text it has
  // added. Run's own AddText extends an existing run and returns nothing.
  call.returnHandle(call.self<Paragraph>().addText(call.stringArgument(0)));
}

void paragraphAddLineBreak(Call& call) { call.returnHandle(call.self<Paragraph>().addLineBreak()); }

void paragraphAddTabStop(Call& call) { call.returnHandle(call.self<Paragraph>().addTabStop()); }

void paragraphAddPageNumber(Call& call) {
  Run run = call.self<Paragraph>().addPageNumber();
  // A run that tests false is turned into null, so that the script never holds a handle with no
  // run behind it.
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
  // The type comes first although it may be omitted, and the bookmark is read from the second
  // position whether or not a type was given.
  std::string refType = call.hasArgument(0) ? call.stringArgument(0) : "text";
  std::string bookmark = call.stringArgument(1);
  // The two switches have opposite defaults: the reference is a link unless the script passes
  // false, and "above" or "below" is added only when it passes true.
  Status result = paragraph.addBookmarkCrossRef(refType, bookmark, call.boolArgument(2, true),
                                                call.boolArgument(3, false));
  // This has to come before check, which would treat NotFound like the other failures and deny the
  // script its false result.
  if (result.code == StatusCode::NotFound) return call.returnBool(false);
  check(call, result);
  call.returnBool(true);
}

void paragraphAddHyperlink(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  model::Hyperlink link = paragraph.addHyperlink(call.stringArgument(0), call.stringArgument(1));
  // The script gets no handle to the link, only whether one was made: the Hyperlink is reduced to
  // its truth value.
  call.returnBool(static_cast<bool>(link));
}

void paragraphGetText(Call& call) { call.returnString(call.self<Paragraph>().text()); }

void paragraphDelete(Call& call) {
  Paragraph& paragraph = call.self<Paragraph>();
  // Must be read before remove(), which detaches the paragraph: asked afterwards, isDetached()
  // would be true in either case and the result always false. A second Delete on the same handle
  // therefore returns false.
  bool placed = !paragraph.isDetached();
  paragraph.remove();
  call.returnBool(placed);
}

void paragraphGetElementsCount(Call& call) { call.returnNumber(call.self<Paragraph>().runCount()); }

void paragraphGetElement(Call& call) {
  // The index runs over the same runs that runCount() counts, from 0 to the count less one. An
  // omitted index becomes -1 and so ends in null.
  Run run = call.self<Paragraph>().run(call.intArgument(0, -1));
  if (!run) return call.returnNull();
  call.returnHandle(run);
}

// to_array takes the size from the list, so an entry can be added here without a count to keep in
// step, unlike in the two shared tables.
constexpr auto kParagraphOwnMethods = std::to_array<MethodSpec>({
    {"SetStyle", paragraphSetStyle, "[style]", "",
     "Sets the paragraph style, given as a Style or by name; omitted, null or a name the "
     "document lacks removes it."},
    {"SetNumbering", paragraphSetNumbering, "[level]", "",
     "Numbers the paragraph at a NumberingLevel; omitted or null removes its numbering."},
    {"AddElement", paragraphAddElement, "run", "bool",
     "Appends a Run (moving it when it is placed already) and returns true; anything else is a "
     "TypeError."},
    {"AddText", paragraphAddText, "text", "Run",
     "Appends a new run with the text, \"\\n\" as a line break and \"\\t\" as a tab, and returns "
     "it."},
    {"AddLineBreak", paragraphAddLineBreak, "", "Run",
     "Appends a new run holding a line break and returns it."},
    {"AddTabStop", paragraphAddTabStop, "", "Run",
     "Appends a new run holding a tab and returns it."},
    {"AddPageNumber", paragraphAddPageNumber, "", "Run",
     "Appends a field showing the page number and returns the run that shows it, so that "
     "formatting the run formats the number."},
    {"AddPagesCount", paragraphAddPagesCount, "", "Run",
     "Appends a field showing the number of pages and returns the run that shows it, so that "
     "formatting the run formats the number."},
    {"AddBookmarkCrossRef", paragraphAddBookmarkCrossRef,
     "[type], bookmark, [link], [aboveBelow]", "bool",
     "Appends a reference to the bookmark's \"text\" (when omitted), \"pageNum\" or \"paraNum\", "
     "a link to it unless link is false, followed by \"above\" or \"below\" when aboveBelow is "
     "true; false when the bookmark does not exist, and another type or a paragraph not in the "
     "document is a TypeError."},
    {"AddHyperlink", paragraphAddHyperlink, "url, text", "bool",
     "Appends a link to url (\"#name\" for a bookmark) showing text, styled \"Hyperlink\" when "
     "the document has that style, and returns true."},
    {"GetText", paragraphGetText, "", "string",
     "The paragraph's visible text, with the results of its fields and without their codes."},
    {"Delete", paragraphDelete, "", "bool",
     "Removes the paragraph from where it is placed, keeping the handle for placing it again; "
     "false when it was not placed."},
    {"GetElementsCount", paragraphGetElementsCount, "", "number",
     "The number of runs, those inside links and fields included."},
    {"GetElement", paragraphGetElement, "index", "Run | null",
     "The run at index among those GetElementsCount counts; null when index is omitted or out "
     "of range."},
});

// Joined at compile time, with the Paragraph versions of the shared setters. The two lists have no
// method name in common, and a new entry should keep it that way.
constexpr auto kParagraphMethods =
    joinedMethods(kParagraphPropertyMethods<Paragraph>, kParagraphOwnMethods);

// -------------------------------------------------------------------- Run

void runAddText(Call& call) { call.self<Run>().addText(call.stringArgument(0)); }
// The handlers from AddText to AddPageBreak change the run itself and return nothing to the
// script. SetText replaces what AddText would extend.
void runSetText(Call& call) { call.self<Run>().setText(call.stringArgument(0)); }
void runGetText(Call& call) { call.returnString(call.self<Run>().text()); }
void runAddLineBreak(Call& call) { call.self<Run>().addLineBreak(); }
// The script name says tab stop, but what is added is a tab in the text; no tab position is set.
void runAddTabStop(Call& call) { call.self<Run>().addTab(); }
void runAddPageBreak(Call& call) { call.self<Run>().addPageBreak(); }

void runAddDrawing(Call& call) {
  Run& run = call.self<Run>();
  model::Image* image = call.handleArgument<model::Image>(0);
  // handleArgument gives null when there is no Image to use, and the pointer is dereferenced right
  // after, so this too needs fail not to return.
  if (image == nullptr) call.fail("argument 1 is not an Image", ErrorKind::TypeError);
  check(call, run.addDrawing(*image));
  call.returnBool(true);
}

void runWrapInMailMergeField(Call& call) {
  // Reports failure only through check; there is no false result, so a script that gets a value
  // back gets true.
  check(call, call.self<Run>().wrapInMailMergeField());
  call.returnBool(true);
}

// In the last entry \xC2\xAB and \xC2\xBB are the UTF-8 bytes of the two angle quotation marks. A
// hex escape runs on through every hex digit after it: the n of "name" ends it, but a word
// starting with a to f would be swallowed and need a split literal.
constexpr auto kRunOwnMethods = std::to_array<MethodSpec>({
    {"AddText", runAddText, "text", "",
     "Appends the text, \"\\n\" as a line break and \"\\t\" as a tab."},
    {"SetText", runSetText, "text", "",
     "Replaces the run's text, breaks and tabs with the text, keeping its formatting and "
     "pictures."},
    {"GetText", runGetText, "", "string",
     "The run's visible text, tabs as \"\\t\" and breaks as \"\\n\"."},
    {"AddLineBreak", runAddLineBreak, "", "", "Appends a line break."},
    {"AddTabStop", runAddTabStop, "", "", "Appends a tab."},
    {"AddPageBreak", runAddPageBreak, "", "", "Appends a page break."},
    {"AddDrawing", runAddDrawing, "image", "bool",
     "Appends the Image (a copy of it when it is placed already) and returns true; anything "
     "else is a TypeError."},
    {"WrapInMailMergeField", runWrapInMailMergeField, "", "bool",
     "Turns the run into a mail merge field named by its text, shown as \"\xC2\xABname\xC2\xBB\", "
     "and returns true; a TypeError when the run is in no paragraph or has no text."},
});

constexpr auto kRunMethods = joinedMethods(kTextPropertyMethods<Run>, kRunOwnMethods);

// ParaPr and TextPr get the shared lists alone, while Paragraph and Run get the joined ones. A
// setter added to a shared list thus appears on both of its classes.
constexpr ApiClass kTextClasses[] = {
    {apiTypeOf<model::ParagraphProperties>(), "ParaPr", "paraPr",
     "A style's paragraph formatting.", kParagraphPropertyMethods<model::ParagraphProperties>},
    {apiTypeOf<model::TextProperties>(), "TextPr", "textPr", "A style's text formatting.",
     kTextPropertyMethods<model::TextProperties>},
    {apiTypeOf<Paragraph>(), "Paragraph", "paragraph",
     "A paragraph: its formatting, style and numbering, and the runs it holds.",
     kParagraphMethods},
    {apiTypeOf<Run>(), "Run", "run",
     "A run of text with one formatting, which may also hold breaks, tabs and pictures.",
     kRunMethods},
};

}  // namespace

std::span<const ApiClass> textClasses() { return kTextClasses; }

}  // namespace inkvane
