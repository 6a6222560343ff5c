// Scripts driving the engine the way the tool's bridge and pageloom scripts
// do, against a scratch work directory holding an Inkvane.config.
#include "pageloom.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "utf8.h"
#include "work_directory_test.h"

namespace inkvane {
namespace {

class PageloomTest : public ::testing::Test {
 protected:
  // setupFor takes the work directory, so work_ has to stay declared ahead of engine_.
  PageloomTest() : engine_(setupFor(work_)) {}

  // Runs script text; returns "" on success, else the error line.
  std::string run(const std::string& text) {
    std::string error;
    if (engine_.runText(text, "script text", error)) return "";
    // An empty string means success to the callers, so a failure that brought no message must be
    // turned into some text.
    return error.empty() ? "(failed without a message)" : error;
  }
  // Evaluates an expression and returns its string value.
  std::string value(const std::string& expression) {
    // runText reports only success or an error line, so the value travels out as an error: the
    // first script stores it as a string in a global, the second throws it between angle brackets.
    // For "1 + 1" the global holds "2", the error contains "<2>", and "2" is returned. Being a
    // global, it lasts from one run to the next.
    std::string error = run("globalThis.__result = String(" + expression + ");");
    if (!error.empty()) return "error: " + error;
    error = run("if (globalThis.__result !== undefined) throw new Error('<' + __result + '>');");
    size_t open = error.find('<');
    // Searched from the end, so a ">" inside the value does not cut it short. If the second script
    // brings no "<" at all, its whole error line is returned and the comparison in the test shows
    // it.
    size_t close = error.rfind('>');
    return open == std::string::npos ? error : error.substr(open + 1, close - open - 1);
  }

  WorkDirectory work_;
  Pageloom engine_;
};

TEST_F(PageloomTest, BuildsADocumentTheWayTheBridgeDoes) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  // CreateTable takes the columns before the rows: (3, 2) has two rows of three cells, so row 1,
  // cell 2 is the last cell. Each object made here joins the document only when it is pushed,
  // which fixes the order the checks below rely on.
  ASSERT_EQ(run(R"(
    var oDoc = Api.GetDocument();
    oDoc.RemoveAllElements();
    var oSection = oDoc.GetFinalSection();
    oSection.SetTitlePage(true);
    var oHeader = oSection.GetHeader("default", true);
    oHeader.RemoveAllElements();
    var hp = Api.CreateParagraph();
    var hr = Api.CreateRun(); hr.AddText("Header text"); hp.AddElement(hr);
    oHeader.Push(hp);
    var p = Api.CreateParagraph();
    p.SetStyle(oDoc.GetStyle("Heading 1"));
    p.SetJc("both");
    p.SetSpacingBefore(240); p.SetSpacingAfter(120);
    var r = Api.CreateRun();
    r.AddText("Bold red"); r.SetBold(true); r.SetItalic(true); r.SetUnderline(true);
    r.SetFontSize(28); r.SetColor(255, 0, 0, false);
    p.AddElement(r);
    oDoc.Push(p);
    var t = Api.CreateTable(3, 2);
    t.GetRow(1).GetCell(2).SetBackgroundColor(0, 128, 255, false);
    var content = t.GetRow(1).GetCell(2).GetContent();
    content.RemoveAllElements();
    var cp = Api.CreateParagraph(); cp.AddText("cell"); content.Push(cp);
    oDoc.Push(t);
    var numbering = oDoc.CreateNumbering("bullet");
    var lp = Api.CreateParagraph(); lp.SetNumbering(numbering.GetLevel(0)); lp.AddText("item");
    oDoc.Push(lp);
    var fp = Api.CreateParagraph(); oDoc.Push(fp);
    fp.AddText("Page "); fp.AddPageNumber(); fp.AddText(" of "); fp.AddPagesCount();
    var mp = Api.CreateParagraph(); oDoc.Push(mp);
    var mr = Api.CreateRun(); mr.AddText("Name"); mp.AddElement(mr); mr.WrapInMailMergeField();
    Api.CreateRange(p, 0, 1).AddBookmark("top");
    var xp = Api.CreateParagraph(); oDoc.Push(xp);
    xp.AddText("See: ");
    if (!xp.AddBookmarkCrossRef("text", "top", true, false)) throw new Error("no cross-reference");
  )"), "");
  // The heading, the table, the list item, the page-number paragraph, the mail-merge paragraph and
  // the cross-reference, at indexes 0 to 5. The template's own content was removed at the start.
  EXPECT_EQ(value("Api.GetDocument().GetElementsCount()"), "6");
  EXPECT_EQ(value("Api.GetDocument().GetElement(0).GetText()"), "Bold red");
  EXPECT_EQ(value("Api.GetDocument().GetElement(1).GetClassType()"), "table");
  EXPECT_EQ(value("Api.GetDocument().GetElement(4).GetText()"), "\xC2\xABName\xC2\xBB");
  // The bookmark covers the first character, and the reference shows it.
  EXPECT_EQ(value("Api.GetDocument().GetElement(5).GetText()"), "See: B");
  // An index past the end and an unknown style name give null and not an exception, so scripts can
  // test for them.
  EXPECT_EQ(value("Api.GetDocument().GetElement(99)"), "null");
  EXPECT_EQ(value("Api.GetDocument().GetStyle('No such style')"), "null");
  EXPECT_EQ(value("Api.GetDocument().GetStyle('Heading 1').GetName()"), "Heading 1");

  std::string out = work_.path("out.docx");
  ASSERT_TRUE(engine_.saveFile("docx", out).isOk());
  // Read back through the model and not the engine, so the checks see what reached the file and
  // need no script.
  model::Document reread;
  ASSERT_TRUE(model::Document::open(out, reread).isOk());
  ASSERT_EQ(reread.body().elementCount(), 6);
  model::Paragraph heading = reread.body().element(0).asParagraph();
  EXPECT_EQ(heading.style().name(), "Heading 1");
  EXPECT_EQ(heading.paragraphProperties().jc(), "both");
  EXPECT_EQ(heading.paragraphProperties().spacingBefore(), 240);
  // The bookmark on the first character split the run; both halves keep
  // its formatting.
  ASSERT_EQ(heading.runs().size(), 2u);
  // The range from 0 to 1 covers "B" alone, so run 1 holds "old red". It is checked apart from run
  // 0 because the split had to copy the formatting.
  EXPECT_EQ(heading.runs()[1].textProperties().bold(), true);
  model::TextProperties text = heading.runs()[0].textProperties();
  EXPECT_EQ(text.bold(), true);
  EXPECT_EQ(text.italic(), true);
  EXPECT_EQ(text.underline(), true);
  EXPECT_EQ(text.fontSize(), 28);
  // Colours are stored as six upper-case hex digits with no "#": 255, 0, 0 becomes FF0000, and the
  // cell's 0, 128, 255 becomes 0080FF.
  EXPECT_EQ(text.color(), "FF0000");
  model::Table table = reread.body().element(1).asTable();
  EXPECT_EQ(table.rowCount(), 2);
  EXPECT_EQ(table.row(1).cell(2).backgroundColor(), "0080FF");
  EXPECT_TRUE(reread.finalSection().titlePage());
  EXPECT_EQ(reread.finalSection().header("default", false).paragraphs().at(0).text(),
            "Header text");
  EXPECT_TRUE(reread.updateFields());

  std::string textOut = work_.path("out.txt");
  // The document is still open after the first save, so a second one in another format needs no
  // reopening.
  ASSERT_TRUE(engine_.saveFileType(kPlainTextSaveType, textOut).isOk());
  std::string plain = readText(textOut);
  EXPECT_NE(plain.find("Bold red\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("cell\n"), std::string::npos) << plain;
}

TEST_F(PageloomTest, PlaceholdersAreReplacedTheWayTheTemplateModeDoes) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  ASSERT_EQ(run(R"(
    var d = Api.GetDocument();
    d.RemoveAllElements();
    ["Intro", "{{a}}", "Middle", "  {{B}} ", "End"].forEach(function (text) {
      var p = Api.CreateParagraph(); p.AddText(text); d.Push(p);
    });
  )"), "");
  std::string file = work_.path("template.docx");
  ASSERT_TRUE(engine_.saveFile("docx", file).isOk());
  // The template is saved and opened again, so the script below works on paragraphs parsed from a
  // file and not on those just built.
  ASSERT_TRUE(engine_.openFile(file, "").isOk());
  // The walk goes from the last element to the first, so inserting and deleting at i leaves the
  // indexes still to come as they were. For "{{a}}" at 1, A1 goes in at 1 and A2 at 2, which
  // pushes the placeholder to 1 + 2 = 3, where it is deleted. "  {{B}} " matches as well, since
  // the text is trimmed and the name lower-cased.
  ASSERT_EQ(run(R"(
    var d = Api.GetDocument();
    var lists = { a: ["A1", "A2"], b: ["B1"] };
    for (var i = d.GetElementsCount() - 1; i >= 0; i--) {
      var el = d.GetElement(i);
      if (!el || el.GetClassType() !== "paragraph") continue;
      var m = /^\{\{(\w+)\}\}$/.exec(el.GetText().trim());
      if (!m || !lists[m[1].toLowerCase()]) continue;
      var items = lists[m[1].toLowerCase()];
      for (var k = 0; k < items.length; k++) {
        var p = Api.CreateParagraph(); p.AddText(items[k]);
        d.AddElement(i + k, p);
      }
      d.GetElement(i + items.length).Delete();
    }
    var tail = Api.CreateParagraph(); tail.AddText("T1");
    var table = Api.CreateTable(1, 1);
    d.InsertContent([tail, table]);
  )"), "");
  std::string texts = value(
      "(function(){ var d = Api.GetDocument(), out = [];"
      " for (var i = 0; i < d.GetElementsCount(); i++) {"
      "   var e = d.GetElement(i); out.push(e.GetClassType() == 'table' ? '#' : e.GetText()); }"
      " return out.join('|'); })()");
  // Five paragraphs less two placeholders, plus three items, plus the tail and the table make
  // eight elements.
  EXPECT_EQ(texts, "Intro|A1|A2|Middle|B1|End|T1|#");
  // A bad entry leaves the body as it was.
  std::string error = run("Api.GetDocument().InsertContent([Api.CreateParagraph(), 5]);");
  // The first entry of the array is a good paragraph, so a count still at 8 shows that nothing is
  // inserted before all entries are checked. The message counts the entries from 0.
  EXPECT_NE(error.find("element 1 is not a Paragraph or Table"), std::string::npos) << error;
  EXPECT_EQ(value("Api.GetDocument().GetElementsCount()"), "8");
}

// A small package written by hand, the way another word processor stores
// things: lower-case built-in style names, a content control, a hyperlink.
TEST_F(PageloomTest, ScriptsSeeAHandWrittenPackage) {
  // Both prefixes have to be declared in the document part: w for the elements and r for the r:id
  // that ties the hyperlink to its relationship. The styles part takes the same string although it
  // has no r names.
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  model::Package package;
  package.setPart("[Content_Types].xml",
                  "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                  "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                  "</Types>");
  package.setPart("_rels/.rels",
                  "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                  "</Relationships>");
  package.setPart("word/_rels/document.xml.rels",
                  "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                  "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>"
                  "</Relationships>");
  package.setPart("word/styles.xml",
                  "<?xml version=\"1.0\"?><w:styles " + w + ">"
                  "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
                  "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
                  "</w:styles>");
  package.setPart("word/document.xml",
                  "<?xml version=\"1.0\"?><w:document " + w + "><w:body>"
                  "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>"
                  "<w:sdt><w:sdtContent><w:p><w:r><w:t>inside a control</w:t></w:r></w:p></w:sdtContent></w:sdt>"
                  "<w:p><w:r><w:t xml:space=\"preserve\">Visit </w:t></w:r>"
                  "<w:hyperlink r:id=\"rId2\"><w:r><w:t>the site</w:t></w:r></w:hyperlink></w:p>"
                  "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                  "<w:sectPr/></w:body></w:document>");
  // The archive is made in memory and written as a file, so that it comes in through openFile like
  // any other document.
  std::string bytes;
  ASSERT_TRUE(package.writeZip(bytes).isOk());
  writeText(work_.root() / "hand.docx", bytes);
  ASSERT_TRUE(engine_.openFile(work_.path("hand.docx"), "").isOk());

  // The heading, the content control, the paragraph with the link and the table; w:sectPr is a
  // child of the body too but is not counted.
  EXPECT_EQ(value("Api.GetDocument().GetElementsCount()"), "4");
  // The file stores "heading 1" in lower case, yet scripts find the style and read its name as
  // "Heading 1".
  EXPECT_EQ(value("Api.GetDocument().GetStyle('Heading 1').GetName()"), "Heading 1");
  // The control is not one of the known classes but still takes up index 1, so the elements after
  // it keep their places.
  EXPECT_EQ(value("[0,1,2,3].map(function(i){ return Api.GetDocument().GetElement(i)"
                  ".GetClassType(); }).join()"),
            "paragraph,element,paragraph,table");
  // The content control offers no text to the placeholder scan; paragraphs do.
  EXPECT_EQ(value("typeof Api.GetDocument().GetElement(1).GetText"), "undefined");
  // The words inside the hyperlink belong to the paragraph's text even though their run is not its
  // direct child.
  EXPECT_EQ(value("Api.GetDocument().GetElement(2).GetText()"), "Visit the site");
  EXPECT_EQ(value("Api.GetDocument().GetElement(3).GetRow(0).GetCell(0).GetContent()"
                  ".GetElement(0).GetText()"),
            "cell");
  // Placing the control's neighbour before it keeps the control as it was.
  ASSERT_EQ(run("var d = Api.GetDocument(); var p = Api.CreateParagraph(); p.AddText('new');"
                "d.AddElement(1, p);"),
            "");
  std::string out = work_.path("hand-out.docx");
  ASSERT_TRUE(engine_.saveFile("docx", out).isOk());
  model::Document reread;
  ASSERT_TRUE(model::Document::open(out, reread).isOk());
  // The new paragraph took index 1 and moved the control to 2, so there are five elements.
  EXPECT_EQ(reread.body().elementCount(), 5);
  EXPECT_EQ(reread.body().element(1).asParagraph().text(), "new");
  // The saved XML is searched as text because the control is only an unnamed element to scripts
  // and has no text to ask for.
  std::string xml = reread.package().part("word/document.xml");
  EXPECT_NE(xml.find("inside a control"), std::string::npos);
  EXPECT_NE(xml.find("w:sdtContent"), std::string::npos);
}

TEST_F(PageloomTest, HandlesAreTypeCheckedAndDieWithTheirDocument) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  // Borrowing a method through call gets past the language's own lookup, so the binding itself has
  // to see that a Run is no Paragraph.
  std::string error = run("var p = Api.CreateParagraph(); p.AddText.call(Api.CreateRun(), 'x');");
  EXPECT_NE(error.find("TypeError"), std::string::npos) << error;
  EXPECT_NE(error.find("Paragraph.AddText"), std::string::npos) << error;
  // Errors raised by a binding carry the script's name and line, just as thrown ones do.
  EXPECT_NE(error.find("script text:1:"), std::string::npos) << error;

  // The receiver is right this time and the argument is wrong; the message counts arguments from
  // 1.
  error = run("Api.CreateParagraph().AddElement(Api.CreateParagraph());");
  EXPECT_NE(error.find("Paragraph.AddElement: argument 1 is not a Run"), std::string::npos)
      << error;
  error = run("Api.CreateRun().SetBold.call({}, true);");
  EXPECT_NE(error.find("Run.SetBold: this is not a Run"), std::string::npos) << error;
  // An object that only inherits from a handle reaches the same value.
  EXPECT_EQ(value("Object.create(Api.CreateRun()).GetClassType()"), "run");
  // The class's prototype holds the methods but is no handle itself.
  error = run("Object.getPrototypeOf(Api.CreateRun()).GetClassType();");
  EXPECT_NE(error.find("TypeError: Run.GetClassType: this is not an API object"), std::string::npos)
      << error;

  // Declared with var, both names are globals of the realm, and closeFile does not touch the
  // realm, so they are still there after the document is gone.
  ASSERT_EQ(run("var kept = Api.CreateParagraph(); var doc = Api.GetDocument();"), "");
  engine_.closeFile();
  // A new document is open when the old handles are used, so the errors below are about the
  // handles' own document and not about having none.
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  error = run("kept.AddText('late');");
  EXPECT_NE(error.find("Paragraph.AddText: this belongs to a document that is closed"),
            std::string::npos)
      << error;
  error = run("doc.GetElementsCount();");
  EXPECT_NE(error.find("closed"), std::string::npos) << error;
  // As an argument the old handle is refused too, even though the receiver belongs to the open
  // document.
  error = run("Api.GetDocument().Push(kept);");
  EXPECT_NE(error.find("argument belongs to a document that is closed"), std::string::npos)
      << error;
}

TEST_F(PageloomTest, ScriptErrorsRaisedInsideBindingsUnwindCleanly) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  // A toString that throws runs while a binding is converting its argument.
  EXPECT_EQ(value("(function(){ try { Api.CreateRun().AddText({toString: function(){"
                  " throw new Error('boom'); }}); return 'no'; } catch (e) { return e.message; }})()"),
            "boom");
  // The engine stays usable, and model failures arrive as catchable errors.
  EXPECT_EQ(value("(function(){ try { Api.CreateImage('/no/such/picture.png', 10, 10);"
                  " return 'no'; } catch (e) { return e.name; }})()"),
            "Error");
  // A count below zero is refused as a RangeError, the kind of error the language itself raises
  // for a bad array length.
  EXPECT_EQ(value("(function(){ try { Api.CreateTable(-1, 2); return 'no'; }"
                  " catch (e) { return e.name; }})()"),
            "RangeError");
  // Deep recursion is a script error, not a crash.
  std::string error = run("function f(n) { return f(n + 1) + 1; } f(0);");
  EXPECT_NE(error.find("RangeError"), std::string::npos) << error;
  // Running out of stack is an ordinary exception and does not count as a stop, so the realm goes
  // on working.
  EXPECT_EQ(value("1 + 1"), "2");
}

// A class none of whose objects exists yet keeps its methods through
// collections.
TEST_F(PageloomTest, MethodsOutliveCollectionsBeforeTheFirstObject) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  // Every turn leaves an array and an object behind as garbage, so collections run before the
  // first numbering object exists. The arrays of length 2 add up to 2 * 2000000, and the level
  // index adds 0.
  EXPECT_EQ(value("(() => { let kept = 0; for (let i = 0; i < 2000000; i++) kept += [i, {i}].length;"
                  " return Api.GetDocument().CreateNumbering('bullet').GetLevel(0).GetLevelIndex()"
                  " + kept; })()"),
            "4000000");
}

TEST_F(PageloomTest, ManyShortLivedHandlesAreCollected) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  // Only every thousandth paragraph is pushed, at i = 0, 1000, up to 19000, which makes 20. The
  // other 19980 and their runs are in no document and can be collected while the loop is still
  // running.
  EXPECT_EQ(run("var d = Api.GetDocument(); d.RemoveAllElements();"
                "for (var i = 0; i < 20000; i++) { var p = Api.CreateParagraph();"
                "  var r = Api.CreateRun(); r.AddText('x' + i); p.AddElement(r);"
                "  if (i % 1000 == 0) d.Push(p); }"),
            "");
  EXPECT_EQ(value("Api.GetDocument().GetElementsCount()"), "20");
}

// Lengths count UTF-16 units: in the first text the astral character takes two, so with "a", the
// two separators and "b" the length is 6. Each lone surrogate is replaced on its own, which gives
// two replacement characters in the second text.
TEST_F(PageloomTest, StringsCrossTheBoundaryExactly) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  // Astral characters and the line and paragraph separators go in and come
  // back unchanged; a lone surrogate cannot be written, so it becomes U+FFFD.
  EXPECT_EQ(value("(() => { const p = Api.CreateParagraph();"
                  " p.AddText('a\\uD83D\\uDE00\\u2028\\u2029b'); Api.GetDocument().Push(p);"
                  " const q = Api.CreateParagraph(); q.AddText('x\\uD800y\\uDC00');"
                  " Api.GetDocument().Push(q);"
                  " return [p.GetText() === 'a\\uD83D\\uDE00\\u2028\\u2029b',"
                  " q.GetText() === 'x\\uFFFDy\\uFFFD', p.GetText().length]; })()"),
            "true,true,6");
  // Taken from the model directly, so the bytes are checked without a second crossing into the
  // script engine that might hide a matching error.
  std::string text = engine_.document().plainText();
  EXPECT_TRUE(isWellFormedUtf8(text));
  // The literal is broken before "b" because that letter is a hex digit and would be read into the
  // escape.
  EXPECT_NE(text.find("a\xF0\x9F\x98\x80\xE2\x80\xA8\xE2\x80\xA9" "b"), std::string::npos);
  EXPECT_NE(text.find("x\xEF\xBF\xBDy\xEF\xBF\xBD"), std::string::npos);
}

// Number arguments read as Number(x) would, rounded and clamped into an
// index: ints and doubles, -0, text, booleans, arrays, objects with valueOf,
// NaN, the infinities and what lies past the int range.
TEST_F(PageloomTest, NumberArgumentsReadAsTheLanguageConvertsThem) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  // One letter for each input, "-" where no element is found. 1.4 rounds to 1 and gives "b"; 2.5
  // rounds to 3, past the last index, and gives "-"; -0 gives "a"; [2] goes through the text "2"
  // and gives "c". NaN, null and undefined find nothing, and neither do the values beyond the int
  // range, which are clamped and do not wrap round to a valid index.
  EXPECT_EQ(value("(() => { const p = Api.CreateParagraph();"
                  " for (const t of ['a', 'b', 'c']) p.AddText(t);"
                  " return [1, 1.4, 2.5, -0, '2', ' 1 ', NaN, Infinity, -Infinity, -1e300, true, false,"
                  " null, undefined, [2], {valueOf() { return 1; }}, 2147483648.5, -2147483649,"
                  " 0x7fffffff, '0x1'].map(i => { const r = p.GetElement(i);"
                  " return r ? r.GetText() : '-'; }).join(''); })()"),
            "bb-acb----ba--cb---b");
}

// Uses its own engine instead of the fixture, because the count has to be read after the engine is
// destroyed. The work directory stays outside the block and outlives it.
TEST(PageloomHandleTest, HandleValuesGoWithTheEngine) {
  WorkDirectory work;
  {
    Pageloom engine(setupFor(work));
    ASSERT_TRUE(engine.createFile("docx").isOk());
    std::string error;
    ASSERT_TRUE(engine.runText("globalThis.kept = [];"
                               "for (let i = 0; i < 5000; i++) kept.push(Api.CreateParagraph());",
                               "handles.js", error))
        << error;
    // The global array holds all 5000 paragraphs, so none can be collected before this. The count
    // may be higher, as other handles can be alive too.
    EXPECT_GE(liveHandleValueCount(), 5000u);
  }
  // The last realm took the engine's objects with it.
  EXPECT_EQ(liveHandleValueCount(), 0u);
}

TEST_F(PageloomTest, ErrorsNameTheScriptLine) {
  std::string error = run("var a = 1;\nvar b = 2;\nthrow new TypeError('third line');");
  // Lines and columns count from 1: in the third line column 20 is the opening bracket after
  // "throw new TypeError".
  EXPECT_EQ(error, "script text:3:20: TypeError: third line");
  error = run("var a = ;");
  EXPECT_NE(error.find("SyntaxError"), std::string::npos) << error;
  EXPECT_NE(error.find("script text:1"), std::string::npos) << error;
  error = run("throw 'plain';");
  // A thrown string is no Error object and has no stack, so the message comes without a place in
  // the script.
  EXPECT_EQ(error, "uncaught: plain");
  // Api without a document: a clear error rather than a crash.
  error = run("Api.GetDocument();");
  // No document was created in this test, and running the scripts above did not need one.
  EXPECT_NE(error.find("Api.GetDocument: no document is open"), std::string::npos) << error;
}

// The script closes and replaces the engine's document while it is running. It asks for
// Api.GetDocument() again after OpenFile, since the objects it got before belong to the closed
// document. The number 69 is kPlainTextSaveType and reaches the plain-text writer.
TEST_F(PageloomTest, BuilderScriptsOpenSaveAndClose) {
  std::string out = work_.path("built.docx");
  std::string script = work_.path("make.pageloom");
  writeText(script,
            "builder.CreateFile('docx');\n"
            "Api.GetDocument().RemoveAllElements();\n"
            "var p = Api.CreateParagraph(); p.AddText('from a script');\n"
            "Api.GetDocument().Push(p);\n"
            "builder.SaveFile('docx', '" + out + "');\n"
            "builder.CloseFile();\n"
            "builder.OpenFile('" + out + "', '');\n"
            "if (Api.GetDocument().GetElement(0).GetText() != 'from a script') throw new Error('lost');\n"
            "builder.SaveFile(69, '" + work_.path("built.txt") + "');\n");
  std::string error;
  ASSERT_TRUE(engine_.runFile(script, error)) << error;
  // The text went into a .docx, was read back and was then saved as text, so one line here covers
  // the whole way round.
  EXPECT_EQ(readText(work_.root() / "built.txt"), "from a script\n");

  // A save that fails ends the script, so the run does not look like a success.
  writeText(script, "builder.CreateFile('docx');\nbuilder.SaveFile('docx', '/no/such/dir/x.docx');\n");
  EXPECT_FALSE(engine_.runFile(script, error));
  EXPECT_NE(error.find(":2:"), std::string::npos) << error;
  EXPECT_NE(error.find("builder.SaveFile"), std::string::npos) << error;
  // Creating is limited to the types that can be written, and "pdf" is not one of them.
  writeText(script, "builder.CreateFile('pdf');\n");
  EXPECT_FALSE(engine_.runFile(script, error));
  EXPECT_NE(error.find("'pdf'"), std::string::npos) << error;
  EXPECT_FALSE(engine_.runFile(work_.path("missing.pageloom"), error));
  EXPECT_NE(error.find("missing.pageloom"), std::string::npos) << error;
  // A folder exists but cannot be read as a script, so it fails like the missing file before it.
  EXPECT_FALSE(engine_.runFile(work_.root().string(), error));
}

TEST_F(PageloomTest, DispatchesByTypeAndRefusesBadFiles) {
  // The type is a good one, so what is refused here is saving with no document open.
  EXPECT_EQ(engine_.saveFile("docx", work_.path("x.docx")).code, StatusCode::NoDocument);
  EXPECT_EQ(engine_.createFile("xyz").code, StatusCode::Unsupported);
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  Status unsupported = engine_.saveFile("xyz", work_.path("x.xyz"));
  EXPECT_EQ(unsupported.code, StatusCode::Unsupported);
  EXPECT_NE(unsupported.message.find("'xyz'"), std::string::npos) << unsupported.message;
  // Of the numeric types only 69 is known; any other is refused whatever the path looks like.
  EXPECT_EQ(engine_.saveFileType(12, work_.path("x.bin")).code, StatusCode::Unsupported);
  EXPECT_EQ(engine_.saveFile("docx", work_.path("no/such/dir/x.docx")).code,
            StatusCode::CannotWrite);
  // The type is lower-cased before it is looked up, so "DOCX" saves as "docx". The failed saves
  // before this left the document open.
  ASSERT_TRUE(engine_.saveFile("DOCX", work_.path("good.docx")).isOk());
  // These bytes are cut in half for the truncated case, which makes that file the start of a
  // package that is known to open.
  std::string good = readText(work_.root() / "good.docx");

  struct Case {
    std::string name;
    std::string bytes;
    StatusCode code;
  } cases[] = {
      {"empty.docx", "", StatusCode::Damaged},
      {"text.docx", "this is not a zip archive", StatusCode::Damaged},
      {"truncated.docx", good.substr(0, good.size() / 2), StatusCode::Damaged},
  };
  for (const Case& c : cases) {
    writeText(work_.root() / c.name, c.bytes);
    Status outcome = engine_.openFile(work_.path(c.name), "");
    EXPECT_EQ(outcome.code, c.code) << c.name << ": " << outcome.message;
    EXPECT_FALSE(outcome.message.empty()) << c.name;
    // A document is still open before the first round, so this also shows that a failed open does
    // not bring the old one back.
    EXPECT_FALSE(engine_.document().isOpen()) << c.name;
  }
  EXPECT_EQ(engine_.openFile(work_.path("absent.docx"), "").code, StatusCode::CannotRead);
  EXPECT_EQ(engine_.openFile(work_.root().string(), "").code, StatusCode::CannotRead);
  // The same engine opens a good file after all the failures, so none of them left it unusable.
  EXPECT_TRUE(engine_.openFile(work_.path("good.docx"), "").isOk());
}

TEST(PageloomNativeScriptTest, OpeningNeedsThePatchedNativeScript) {
  WorkDirectory unpatchedWork(false);
  Pageloom unpatched(setupFor(unpatchedWork));
  // Creating and saving do not call the native script, so they work without the patch; only
  // openFile goes through NativeOpenFileData.
  ASSERT_TRUE(unpatched.createFile("docx").isOk());
  std::string file = unpatchedWork.path("a.docx");
  ASSERT_TRUE(unpatched.saveFile("docx", file).isOk());
  Status refused = unpatched.openFile(file, "");
  // The script raised an error but was not stopped by a limit, so callNativeOpen reports it as
  // CannotRead and not as ScriptStopped.
  EXPECT_EQ(refused.code, StatusCode::CannotRead);
  EXPECT_NE(refused.message.find("NativeOpenFileData"), std::string::npos) << refused.message;
  EXPECT_NE(refused.message.find("TypeError"), std::string::npos) << refused.message;

  WorkDirectory patchedWork(true);
  Pageloom patched(setupFor(patchedWork));
  // The very file refused above opens here, so the refusal came from the native script and not
  // from the document.
  EXPECT_TRUE(patched.openFile(file, "").isOk());
}

}  // namespace
}  // namespace inkvane
