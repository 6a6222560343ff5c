/*
 * Exercises writeHtml by building documents, writing them as HTML and searching the page for exact
 * fragments of markup. The first group builds its documents through the model's own calls, on a
 * fixture that starts with an emptied body, and sometimes edits the XML nodes or a saved part for
 * cases those calls don't set up. The structure tests instead wrap hand-written WordprocessingML
 * in a small package, save it and open it again, so the markup passes through the reader before
 * the writer sees it. Most checks look at the text between the main tags, since title, styles,
 * header and footer lie outside it. Expected strings depend on exact attribute order and line
 * breaks, so a harmless change of layout in the writer can fail them.
 */
#include "html_writer.h"

#include <gtest/gtest.h>

#include "data_uri.h"
#include "test_picture.h"

namespace inkvane::formats {
namespace {

// Holds one new document per test together with its body, which the tests fill in reading order.
class HtmlWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here returns from SetUp, and gtest then skips the test body, so no test
    // works on a document that was not created.
    ASSERT_TRUE(model::Document::create(document_).isOk());
    body_ = document_.body();
    // Leaves no blocks from the new document in the body, so what a test finds in main comes from
    // what it added.
    body_.removeAll();
  }

  // Appends a paragraph and returns a handle to it. The handle still refers to the paragraph in
  // the body, so callers can set alignment, numbering or more runs afterwards and see them in the
  // page. An empty style or text is skipped, so add("") gives a paragraph with no run of its own.
  model::Paragraph add(const std::string& text, const std::string& style = "") {
    model::Paragraph p = document_.createParagraph();
    body_.push(p);
    if (!style.empty()) p.setStyle(document_.style(style));
    if (!text.empty()) p.addText(text);
    return p;
  }
  // The part of the page between <main> and </main>.
  std::string mainOf(const std::string& page) {
    // These are EXPECT checks because gtest's ASSERT macros return without a value and so cannot
    // be used in a function that returns a string.
    size_t start = page.find("<main>");
    size_t end = page.find("</main>");
    EXPECT_NE(std::string::npos, start);
    EXPECT_NE(std::string::npos, end);
    // 6 is the length of the opening main tag, taken off both the start and the length.
    return page.substr(start + 6, end - start - 6);
  }

  model::Document document_;
  model::Content body_;
};

TEST_F(HtmlWriterTest, HeadingsParagraphsAndRunFormatting) {
  // The text carries angle brackets, an ampersand and quotes to check escaping twice: once in the
  // heading and once in the page title, which is expected to be this same text.
  add("Chapter <one> & \"two\"", "Heading 1");
  add("Sub", "Heading 2");
  model::Paragraph p = add("");
  p.setJc("center");
  model::Run bold = p.addText("bold");
  bold.setBold(true);
  model::Run styled = p.addText(" red big under");
  styled.setColor(255, 0, 0);
  // The size is given in half points: 36 has to come out as 18pt below.
  styled.setFontSize(36);
  styled.setUnderline(true);
  model::Run italic = p.addText(" italic");
  italic.setItalic(true);
  // The run has no formatting, so its text stands without a formatting span; only the tab
  // character gets a span of its own.
  p.addText("\ttab");

  std::string page = writeHtml(document_);
  // Position 0, not merely present: nothing may come before the doctype.
  EXPECT_EQ(0u, page.find("<!DOCTYPE html>"));
  EXPECT_NE(std::string::npos, page.find("<meta charset=\"utf-8\">"));
  EXPECT_NE(std::string::npos, page.find("<title>Chapter &lt;one&gt; &amp; &quot;two&quot;</title>"));
  std::string main = mainOf(page);
  // The search starts at the closing bracket of the tag, and the one for h2 stops before it, so
  // attributes on a heading don't break these checks.
  EXPECT_NE(std::string::npos, main.find(">Chapter &lt;one&gt; &amp; &quot;two&quot;</h1>")) << main;
  EXPECT_NE(std::string::npos, main.find("<h2")) << main;
  EXPECT_NE(std::string::npos, main.find("<p style=\"text-align:center;\">")) << main;
  EXPECT_NE(std::string::npos, main.find("<span style=\"font-weight:bold;\">bold</span>")) << main;
  // One run gives one span with its declarations joined. They follow the writer's order,
  // underline, size, colour, and not the order of the calls above, which was colour, size,
  // underline.
  EXPECT_NE(std::string::npos,
            main.find("<span style=\"text-decoration:underline;font-size:18pt;color:#FF0000;\"> red big under</span>"))
      << main;
  EXPECT_NE(std::string::npos, main.find("<span style=\"font-style:italic;\"> italic</span>")) << main;
  EXPECT_NE(std::string::npos, main.find("<span class=\"tab\">\t</span>tab</p>")) << main;
  EXPECT_EQ(std::string::npos, main.find("<script")) << main;
}

// Two numberings follow each other, the first with a nested level, the second broken by a plain
// paragraph.
TEST_F(HtmlWriterTest, ListsNestAndNumberingRunsOnAcrossInterruptions) {
  model::Numbering bullets = document_.createNumbering("bullet");
  model::Numbering numbers = document_.createNumbering("decimal");
  add("a").setNumbering(bullets.level(0));
  add("a1").setNumbering(bullets.level(1));
  add("b").setNumbering(bullets.level(0));
  add("one").setNumbering(numbers.level(0));
  add("plain");
  add("two").setNumbering(numbers.level(0));
  std::string main = mainOf(writeHtml(document_));
  // The nested list lies inside the list item of "a", before that item closes. Closing the item
  // first would put a list directly inside a list, which is not valid HTML.
  EXPECT_NE(std::string::npos, main.find("<ul><li>a<ul><li>a1</li></ul></li><li>b</li></ul>\n")) << main;
  // The plain paragraph closes the ordered list, so the count has to be kept outside the open
  // list: "two" opens a new one that starts at 2.
  EXPECT_NE(std::string::npos, main.find("<ol><li>one</li></ol>\n<p>plain</p>\n<ol start=\"2\"><li>two</li></ol>"))
      << main;
}

// The second item's number is 2147483647 + 1 = 2147483648, one more than a 32-bit int holds. The
// writer therefore has to count in a wider type, or the number would overflow.
TEST_F(HtmlWriterTest, NumberingFromTheLargestStartRunsOnPastIt) {
  model::Numbering numbers = document_.createNumbering("decimal");
  add("one").setNumbering(numbers.level(0));
  add("plain");
  add("two").setNumbering(numbers.level(0));
  // The list's first level starts at the largest int, as a file may say.
  std::string saved;
  // The start value is changed in the saved numbering part, so the document goes through bytes,
  // package, edited part and bytes again before it is reopened.
  ASSERT_TRUE(document_.saveBytes(saved).isOk());
  model::Package package;
  ASSERT_TRUE(model::Package::readZip(saved, package).isOk());
  std::string numbering = package.part("word/numbering.xml");
  size_t start = numbering.find("<w:start w:val=\"1\"/>");
  // Stops the test when the saved part spells the start element differently, since the edit below
  // needs a valid position.
  ASSERT_NE(std::string::npos, start) << numbering;
  numbering.replace(start, 21, "<w:start w:val=\"2147483647\"/>");
  package.setPart("word/numbering.xml", numbering);
  ASSERT_TRUE(package.writeZip(saved).isOk());
  model::Document reopened;
  ASSERT_TRUE(model::Document::openBytes(saved, reopened).isOk());
  std::string main = mainOf(writeHtml(reopened));
  EXPECT_NE(std::string::npos, main.find("<ol start=\"2147483647\"><li>one</li></ol>")) << main;
  // The plain paragraph between the items forces a second list, which makes the number after the
  // largest int visible as a start attribute.
  EXPECT_NE(std::string::npos, main.find("<ol start=\"2147483648\"><li>two</li></ol>")) << main;
}

TEST_F(HtmlWriterTest, TablesWithShadingAndMergedCells) {
  model::Table table = document_.createTable(2, 2);
  body_.push(table);
  // Cells of a created table already hold a paragraph, which the test fills instead of adding one.
  table.row(0).cell(0).content().paragraphs()[0].addText("x < y");
  // Checks the conversion to hexadecimal with padding: 0, 128, 255 becomes 00, 80, FF.
  table.row(0).cell(1).setBackgroundColor(0, 128, 255);
  table.row(1).cell(1).content().paragraphs()[0].addText("cell");
  // The first column's two cells merged vertically.
  table.row(0).cell(0).node().child("w:tcPr").append_child("w:vMerge").append_attribute("w:val") = "restart";
  pugi::xml_node below = table.row(1).cell(0).node();
  // The cell's properties element has to be its first child, so a missing one is put in front of
  // the content.
  pugi::xml_node tcPr = below.child("w:tcPr") ? below.child("w:tcPr") : below.prepend_child("w:tcPr");
  // A vMerge without a value continues the merge that "restart" began in the cell above.
  tcPr.append_child("w:vMerge");
  std::string main = mainOf(writeHtml(document_));
  EXPECT_NE(std::string::npos, main.find("<table>")) << main;
  EXPECT_NE(std::string::npos, main.find("<td rowspan=\"2\"><p>x &lt; y</p>")) << main;
  EXPECT_NE(std::string::npos, main.find("style=\"background-color:#0080FF\"")) << main;
  // The second row starts with its second cell: the continued cell is covered by the rowspan above
  // and must not be written, or the row would be one cell too wide.
  EXPECT_NE(std::string::npos, main.find("<tr><td><p>cell</p>")) << main;
}

// Guards the matching of merged cells by grid column. The first row's second cell lies at
// 2147483647 + 2147483647 = 4294967294, which wraps to -2 in 32 bits, just where the second row
// begins. If columns were held in an int, the two cells would seem to share a column.
TEST_F(HtmlWriterTest, HugeSkippedColumnsAndSpansDoNotJoinCellsOfOtherColumns) {
  model::Table table = document_.createTable(2, 2);
  body_.push(table);
  auto setValue = [](pugi::xml_node parent, const char* name, const char* value) {
    parent.append_child(name).append_attribute("w:val") = value;
  };
  // Returns the node's properties element, adding it in front when missing, because it has to come
  // before the other children.
  auto propertiesOf = [](pugi::xml_node node, const char* name) {
    return node.child(name) ? node.child(name) : node.prepend_child(name);
  };
  // Row 1 skips the most columns an int holds and its first cell spans as
  // many, so its second cell lies far right; row 2 starts two columns
  // before the grid, where that position lands when it wraps around.
  setValue(propertiesOf(table.row(0).node(), "w:trPr"), "w:gridBefore", "2147483647");
  setValue(propertiesOf(table.row(0).cell(0).node(), "w:tcPr"), "w:gridSpan", "2147483647");
  setValue(propertiesOf(table.row(0).cell(1).node(), "w:tcPr"), "w:vMerge", "restart");
  table.row(0).cell(1).content().paragraphs()[0].addText("top");
  setValue(propertiesOf(table.row(1).node(), "w:trPr"), "w:gridBefore", "-2");
  propertiesOf(table.row(1).cell(0).node(), "w:tcPr").append_child("w:vMerge");
  std::string main = mainOf(writeHtml(document_));
  // The cell carries no rowspan attribute, although it starts a merge, because no cell below
  // continues it in the same column.
  EXPECT_NE(std::string::npos, main.find("<td><p>top</p>")) << main;
  EXPECT_EQ(std::string::npos, main.find("rowspan")) << main;
}

TEST_F(HtmlWriterTest, PicturesPageBreaksLinksHeadersAndFooters) {
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  model::Image image;
  // The size is passed in units of 9525 to a pixel, so 20 * 9525 by 10 * 9525 must be written as
  // width 20 and height 10.
  ASSERT_TRUE(document_.createImageFromData(png, 20 * 9525, 10 * 9525, image).isOk());
  model::Paragraph pictured = add("");
  model::Run run = document_.createRun();
  pictured.addElement(run);
  run.addDrawing(image);

  model::Paragraph broken = add("before");
  // The break sits in a run in the middle of the paragraph, with text on both sides, to see that
  // the paragraph is divided there.
  broken.addText("").addPageBreak();
  broken.addText("after");

  model::Paragraph links = add("");
  links.addHyperlink("https://example.org/?a=1&b=2", "safe");
  // A link whose scheme the writer does not accept: its text has to stay, while its address may
  // not appear anywhere in main.
  links.addHyperlink("javascript:alert(1)", "unsafe");

  model::HeaderFooter header = document_.finalSection().header("default", true);
  // The text goes straight into the first paragraph, so a header obtained this way must already
  // hold one.
  header.paragraphs()[0].addText("Head text");
  model::HeaderFooter footer = document_.finalSection().footer("default", true);
  footer.paragraphs()[0].addText("Foot text");

  std::string page = writeHtml(document_);
  std::string main = mainOf(page);
  EXPECT_NE(std::string::npos,
            main.find(std::string("<img src=\"data:image/png;base64,") + kPngBase64 +
                      "\" width=\"20\" height=\"10\""))
      << main;
  // One paragraph becomes two with the break between them. A div cannot stand inside an HTML p
  // element, so the first has to be closed before it.
  EXPECT_NE(std::string::npos,
            main.find("<p>before</p>\n<div class=\"page-break\" "
                      "style=\"break-before:page;page-break-before:always\"></div>\n<p>after</p>"))
      << main;
  EXPECT_NE(std::string::npos, page.find(".page-break{break-before:page;"));
  EXPECT_NE(std::string::npos, main.find("<a href=\"https://example.org/?a=1&amp;b=2\">")) << main;
  EXPECT_EQ(std::string::npos, main.find("javascript")) << main;
  EXPECT_NE(std::string::npos, main.find("unsafe")) << main;
  size_t head = page.find("Head text");
  size_t foot = page.find("Foot text");
  ASSERT_NE(std::string::npos, head);
  ASSERT_NE(std::string::npos, foot);
  // The header belongs before the main element and the footer after it, which is why both are
  // looked up in the whole page.
  EXPECT_LT(head, page.find("<main>"));
  EXPECT_GT(foot, page.find("</main>"));
}

// Writes the same document twice. With just a first-page header, that one is shown; once a default
// header exists, it takes its place and the first page's text disappears.
TEST_F(HtmlWriterTest, ShowsTheDefaultHeaderOverTheFirstPagesOne) {
  add("body");
  model::Section section = document_.finalSection();
  section.setTitlePage(true);
  section.header("first", true).paragraphs()[0].addText("First page head");
  std::string page = writeHtml(document_);
  EXPECT_NE(std::string::npos, page.find("First page head")) << "the only header there is";
  section.header("default", true).paragraphs()[0].addText("Running head");
  page = writeHtml(document_);
  EXPECT_NE(std::string::npos, page.find("Running head"));
  EXPECT_EQ(std::string::npos, page.find("First page head"));
}

// Nests 100 tables inside an outer one and puts text in the deepest cell, so a limit on nesting
// depth may not cost any text.
TEST_F(HtmlWriterTest, DeeplyNestedTablesKeepTheirText) {
  model::Table outer = document_.createTable(1, 1);
  body_.push(outer);
  model::Table current = outer;
  for (int i = 0; i < 100; ++i) {
    model::Table inner = document_.createTable(1, 1);
    current.row(0).cell(0).content().push(inner);
    // Moves the handle down to the table just pushed, so the next one goes into its cell.
    current = inner;
  }
  current.row(0).cell(0).content().paragraphs()[0].addText("innermost");
  std::string main = mainOf(writeHtml(document_));
  EXPECT_NE(std::string::npos, main.find("<p>innermost</p>"));
}

// A document read from a package around a body fixture, with a footnotes
// part and the links' relationships (rId5: https://example.com/a.html).
model::Document documentOf(const std::string& bodyXml, const std::string& footnotesXml = "") {
  // Declared on the root elements so that fixtures can use these prefixes freely. The prefix m is
  // not among them, so the formula tests declare it on their own element.
  const std::string namespaces =
      " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
      " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
      " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
      " xmlns:v=\"urn:schemas-microsoft-com:vml\"";
  // Builds the least the tests need to open a document: content types, the package's relationship
  // to the main part, and that part itself.
  model::Package package;
  package.setPart("[Content_Types].xml",
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  package.addRelationship("", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                              "officeDocument", "word/document.xml");
  package.setPart("word/document.xml",
                  "<w:document" + namespaces + "><w:body>" + bodyXml + "</w:body></w:document>");
  // The link is the first relationship added to the main part, and the fixtures refer to it as
  // rId1. Adding another one before it would shift that id.
  const std::string linkType =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
  package.addRelationship("word/document.xml", linkType, "https://example.com/a.html", true);
  // The footnotes part has relationships of its own, so rId1 inside a note means note.html, while
  // rId1 in the body means a.html. A writer that resolved a note's link against the main part
  // would show the wrong address.
  if (!footnotesXml.empty()) {
    package.addRelationship("word/document.xml", "http://schemas.openxmlformats.org/"
                            "officeDocument/2006/relationships/footnotes", "footnotes.xml");
    package.setPart("word/footnotes.xml", "<w:footnotes" + namespaces + ">" + footnotesXml +
                                              "</w:footnotes>");
    package.addRelationship("word/footnotes.xml", linkType, "https://example.com/note.html", true);
  }
  std::string bytes;
  // A failure is recorded but does not stop the helper, which has to return a document.
  EXPECT_TRUE(package.writeZip(bytes).isOk());
  model::Document document;
  EXPECT_TRUE(model::Document::openBytes(bytes, document).isOk());
  return document;
}

// The counterpart of the fixture's helper for tests without a fixture. When a tag is missing it
// returns the whole page, so the failure message shows what was written.
std::string mainOfPage(const std::string& page) {
  size_t start = page.find("<main>");
  size_t end = page.find("</main>");
  return start == std::string::npos || end == std::string::npos ? page
                                                                 : page.substr(start + 6, end - start - 6);
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Moves on by one character after each match, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Runs small body fixtures through the reader and writer. Content controls have to vanish while
// the blocks, rows, cells or runs in them take their normal place. Of a text box stored as both
// choice and fallback, one copy may show, after the paragraph that holds it. In a complex field,
// the code before the separator gives the link's address and the runs after it the link's text.
TEST(HtmlWriterStructureTest, ControlsTextBoxesFieldsAndLinksShowWhatTheDocumentShows) {
  const std::string boldCell =
      "<w:tc><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bold cell</w:t></w:r></w:p></w:tc>";
  // Strings in shown may appear anywhere and in any order; where order or adjacency matters, a
  // case puts the neighbours into one string. Strings in notShown are what a likely mistake would
  // leave, such as "Heading13" when the tab is lost.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> shown;      // each in the page's main part
    std::vector<std::string> notShown;
  } cases[] = {
      {"a table in a block control is a table with its bold and links",
       "<w:sdt><w:sdtPr><w:alias w:val=\"box\"/></w:sdtPr><w:sdtContent>"
       "<w:tbl><w:tr>" + boldCell + "<w:tc><w:p><w:hyperlink r:id=\"rId1\"><w:r><w:t>link</w:t>"
       "</w:r></w:hyperlink></w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>after</w:t></w:r></w:p>"
       "</w:sdtContent></w:sdt>",
       {"<table>", "<span style=\"font-weight:bold;\">bold cell</span>",
        "<a href=\"https://example.com/a.html\">link</a></p>", "<p>after</p>"},
       {"box"}},
      {"a cell in a control is a cell of its row",
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>one</w:t></w:r></w:p></w:tc><w:sdt><w:sdtContent>"
       "<w:tc><w:p><w:r><w:t>two</w:t></w:r></w:p></w:tc></w:sdtContent></w:sdt>"
       "<w:tc><w:p><w:r><w:t>three</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       {"<tr><td><p>one</p>\n</td><td><p>two</p>\n</td><td><p>three</p>\n</td></tr>"},
       {}},
      {"a row in a control is a row",
       "<w:tbl><w:sdt><w:sdtContent><w:tr><w:tc><w:p><w:r><w:t>r1</w:t></w:r></w:p></w:tc></w:tr>"
       "</w:sdtContent></w:sdt><w:tr><w:tc><w:p><w:r><w:t>r2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       {"<p>r1</p>", "<p>r2</p>"},
       {}},
      {"an inline control is runs of its paragraph",
       "<w:p><w:r><w:t xml:space=\"preserve\">Dear </w:t></w:r><w:sdt><w:sdtContent><w:r><w:rPr>"
       "<w:i/></w:rPr><w:t>Name</w:t></w:r></w:sdtContent></w:sdt></w:p>",
       {"<p>Dear <span style=\"font-style:italic;\">Name</span></p>"},
       {}},
      {"lists run on through a control",
       "<w:p><w:r><w:t>plain</w:t></w:r></w:p><w:customXml><w:p><w:r><w:t>inside</w:t></w:r></w:p>"
       "</w:customXml>",
       {"<p>plain</p>\n<p>inside</p>"},
       {}},
      {"a text box shows its choice once, after its paragraph",
       "<w:p><w:r><w:t>anchor</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
       "<w:drawing><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>This is the Author</w:t>"
       "</w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></w:drawing></mc:Choice><mc:Fallback>"
       "<w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>This is the Author</w:t></w:r>"
       "</w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent>"
       "</w:r></w:p>",
       {"<p>anchor</p>\n<div class=\"text-box\"><p>This is the Author</p>\n</div>"},
       {"AuthorThis", "This is the Author</p>\n<p>This is the Author"}},
      {"a VML text box shows",
       "<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>vml box</w:t></w:r>"
       "</w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>",
       {"<div class=\"text-box\"><p>vml box</p>"},
       {}},
      {"a tab of a contents line stays a gap",
       "<w:p><w:r><w:t>Heading 1</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>3</w:t></w:r></w:p>",
       {"Heading 1<span class=\"tab\">\t</span>3"},
       {"Heading13"}},
      {"a link keeps its anchor as the fragment",
       "<w:p><w:hyperlink r:id=\"rId1\" w:anchor=\"synopsis\"><w:r><w:t>see</w:t></w:r>"
       "</w:hyperlink></w:p>",
       {"<a href=\"https://example.com/a.html#synopsis\">see</a>"},
       {}},
      {"a complex HYPERLINK field is a link, its code unseen",
       "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
       " HYPERLINK \"https://example.com/f.html\" \\l \"part\" </w:instrText></w:r><w:r>"
       "<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>field link</w:t></w:r><w:r>"
       "<w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t xml:space=\"preserve\"> after</w:t>"
       "</w:r></w:p>",
       {"<a href=\"https://example.com/f.html#part\">field link</a> after</p>"},
       {"HYPERLINK"}},
      {"a simple field to a bookmark is an internal link to its id",
       "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"target\"/><w:r><w:t>here</w:t></w:r>"
       "<w:bookmarkEnd w:id=\"0\"/></w:p><w:p><w:fldSimple w:instr=\" HYPERLINK \\l &quot;target&quot; \">"
       "<w:r><w:t>back</w:t></w:r></w:fldSimple></w:p>",
       {"<p id=\"target\">here</p>", "<a href=\"#target\">back</a>"},
       {}},
      {"an anchor link goes to the bookmark",
       "<w:p><w:hyperlink w:anchor=\"_Toc1\"><w:r><w:t>Intro</w:t></w:r></w:hyperlink></w:p>"
       "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"_Toc1\"/><w:r><w:t>Intro</w:t></w:r></w:p>",
       {"<a href=\"#_Toc1\">Intro</a>", "<p id=\"_Toc1\">"},
       {}},
  };
  // Each case gets a document of its own, so bookmarks, lists and links of one cannot affect
  // another.
  for (const Case& test : cases) {
    model::Document document = documentOf(test.body);
    std::string main = mainOfPage(writeHtml(document));
    for (const std::string& shown : test.shown) {
      EXPECT_NE(std::string::npos, main.find(shown)) << test.name << ": " << shown << "\n" << main;
    }
    for (const std::string& hidden : test.notShown) {
      EXPECT_EQ(std::string::npos, main.find(hidden)) << test.name << ": " << hidden << "\n" << main;
    }
  }
}

TEST(HtmlWriterStructureTest, AFractionInAFormulaReadsAsNumeratorOverDenominator) {
  auto run = [](const std::string& text) { return "<m:r><m:t>" + text + "</m:t></m:r>"; };
  // Adds property elements around the two sides on purpose. They hold no text and must not count
  // as terms: with argPr counted, the denominator b would look like two elements and be put in
  // brackets.
  auto fraction = [](const std::string& numerator, const std::string& denominator) {
    return "<m:f><m:fPr><m:ctrlPr/></m:fPr><m:num>" + numerator + "</m:num><m:den>" + denominator +
           "<m:argPr/></m:den></m:f>";
  };
  // Brackets appear when a side has several elements, an operator, a space or a fraction of its
  // own. A single number such as 10.5, a single letter, including the two-byte UTF-8 alpha, and a
  // base with its exponent stay bare.
  const struct {
    std::string math;
    const char* shown;
  } cases[] = {
      {fraction(run("a"), run("b")), "a/b"},
      {run("x=") + fraction(run("10.5"), run("\xCE\xB1")) + run("+1"), "x=10.5/\xCE\xB1+1"},
      // A side of more than one element, or of an operator, is grouped.
      {fraction(run("a") + run("b"), run("c")), "(ab)/c"},
      {fraction(run("a+b"), run("2 c")), "(a+b)/(2 c)"},
      {fraction(fraction(run("1"), run("x")), run("y")), "(1/x)/y"},
      {fraction("<m:sSup><m:e>" + run("c") + "</m:e><m:sup>" + run("2") + "</m:sup></m:sSup>",
                run("d")),
       "c<sup>2</sup>/d"},
  };
  const std::string namespaces =
      " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  for (const auto& test : cases) {
    model::Document document =
        documentOf("<w:p><m:oMath" + namespaces + ">" + test.math + "</m:oMath></w:p>");
    const std::string main = mainOfPage(writeHtml(document));
    // The closing tag is part of the search, so the whole formula has to match and not just its
    // beginning.
    EXPECT_NE(std::string::npos,
              main.find(std::string("<span class=\"formula\">") + test.shown + "</span>"))
        << test.shown << "\n" << main;
  }
}

TEST(HtmlWriterStructureTest, ScriptsAndRadicalsInAFormulaAreRaisedLoweredAndRooted) {
  // The text is inserted as XML without escaping, so a case that needs a less-than sign has to
  // pass it as an entity.
  auto run = [](const std::string& text) { return "<m:r><m:t>" + text + "</m:t></m:r>"; };
  // Builds a script element of the named kind. An empty sub or sup leaves that element out, so one
  // helper serves superscript, subscript and both together.
  auto script = [](const char* kind, const std::string& base, const std::string& sub,
                   const std::string& sup) {
    std::string out = std::string("<m:") + kind + "><m:" + kind + "Pr><m:ctrlPr/></m:" + kind +
                      "Pr><m:e>" + base + "</m:e>";
    if (!sub.empty()) out += "<m:sub>" + sub + "</m:sub>";
    if (!sup.empty()) out += "<m:sup>" + sup + "</m:sup>";
    return out + "</m:" + kind + ">";
  };
  // An empty degree gives a square root: the degree is marked as hidden but its empty element
  // stays, and nothing may be written for it.
  auto radical = [](const std::string& degree, const std::string& radicand) {
    return std::string("<m:rad><m:radPr>") + (degree.empty() ? "<m:degHide m:val=\"1\"/>" : "") +
           "</m:radPr><m:deg>" + degree + "</m:deg><m:e>" + radicand + "</m:e></m:rad>";
  };
  // A delimiter element that names no bracket characters, which has to come out in round brackets.
  const std::string sum = "<m:d><m:e>" + std::string("<m:r><m:t>a+b</m:t></m:r>") + "</m:e></m:d>";
  // The root sign is written as three UTF-8 bytes. Where a digit follows, the literal is split,
  // because a hex escape takes in every hex digit after it and would swallow the 8 or the 2.
  const struct {
    std::string math;
    const char* shown;
  } cases[] = {
      {run("E=m") + script("sSup", run("c"), "", run("2")), "E=mc<sup>2</sup>"},
      {script("sSub", run("x"), run("i+1"), ""), "x<sub>i+1</sub>"},
      {script("sSubSup", run("x"), run("1"), run("2")) + run("+y"), "x<sub>1</sub><sup>2</sup>+y"},
      // A base of more than one term is grouped; a script is set apart by
      // being raised.
      {script("sSup", sum, "", run("n")), "(a+b)<sup>n</sup>"},
      {script("sSup", run("e"), "", run("-") + script("sSup", run("x"), "", run("2"))),
       "e<sup>-x<sup>2</sup></sup>"},
      {script("sSup", run("e"), "", script("sSub", run("x"), run("k"), "")) + run("=1"),
       "e<sup>x<sub>k</sub></sup>=1"},
      {radical("", run("x")), "\xE2\x88\x9Ax"},
      {radical("", run("x+1")) + run("&lt;2"), "\xE2\x88\x9A(x+1)&lt;2"},
      {radical(run("3"), run("8")) + run("=2"), "<sup>3</sup>\xE2\x88\x9A" "8=2"},
      {"<m:f><m:num>" + run("1") + "</m:num><m:den>" + radical("", run("2")) + "</m:den></m:f>",
       "1/\xE2\x88\x9A" "2"},
      // Scripts with nothing in them add nothing.
      {script("sSup", run("y"), "", "<m:r><m:t></m:t></m:r>"), "y</span>"},
  };
  const std::string namespaces =
      " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  for (const auto& test : cases) {
    model::Document document = documentOf("<w:p><w:r><w:t>Text</w:t></w:r><m:oMath" + namespaces +
                                          ">" + test.math + "</m:oMath></w:p>");
    const std::string main = mainOfPage(writeHtml(document));
    // The closing tag is left out here, so a case checks how the formula begins. The last one adds
    // the tag itself, to show that nothing follows the y.
    EXPECT_NE(std::string::npos,
              main.find(std::string("<span class=\"formula\">") + test.shown))
        << test.shown << "\n" << main;
    EXPECT_EQ(std::string::npos, main.find("<sup></sup>")) << main;
    // The document's text leaves the formula out.
    EXPECT_EQ("Text", document.body().paragraphs().at(0).text()) << test.shown;
  }
}

// The body refers to note 1 twice and to note 2 once, and note 2 refers to itself. The separator
// entry is not a note and must not be listed.
TEST(HtmlWriterStructureTest, NotesKeepTheirSpacesLinksFormattingAndTablesAndLinkBothWays) {
  model::Document document = documentOf(
      "<w:p><w:r><w:t>Text</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r>"
      "<w:r><w:footnoteReference w:id=\"1\"/></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>",
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"1\"><w:p><w:r><w:t>suggestions of</w:t></w:r><w:r><w:t xml:space=\"preserve\">"
      " </w:t></w:r><w:r><w:t>David</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>Wheeler</w:t></w:r><w:r><w:t xml:space=\"preserve\"> (</w:t>"
      "</w:r><w:hyperlink r:id=\"rId1\"><w:r><w:t>site</w:t></w:r></w:hyperlink><w:r><w:t>)</w:t>"
      "</w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"2\"><w:tbl><w:tr><w:tc><w:p><w:r><w:t>note cell</w:t></w:r></w:p></w:tc>"
      "</w:tr></w:tbl><w:p><w:r><w:t>refers</w:t></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r>"
      "</w:p></w:footnote>");
  std::string main = mainOfPage(writeHtml(document));
  // Both references to note 1 show the same number, but just the first carries an id, since an id
  // has to be unique in the page and the way back from the note needs one target.
  EXPECT_NE(std::string::npos,
            main.find("Text<a class=\"note-ref\" href=\"#note-1\" id=\"note-ref-1\">1</a>"
                      "<a class=\"note-ref\" href=\"#note-1\">1</a>"
                      "<a class=\"note-ref\" href=\"#note-2\" id=\"note-ref-2\">2</a>"))
      << main;
  // Runs holding nothing but a space must survive between the words. The link back stands inside
  // the note's paragraph, after its text, so it does not take a line of its own.
  EXPECT_NE(std::string::npos,
            main.find("<li id=\"note-1\"><p>suggestions of David <span style=\"font-weight:bold;\">"
                      "Wheeler</span> (<a href=\"https://example.com/note.html\">site</a>) "
                      "<a class=\"note-back\" href=\"#note-ref-1\">"))
      << main;
  EXPECT_NE(std::string::npos, main.find("<li id=\"note-2\"><table>")) << main;
  EXPECT_NE(std::string::npos, main.find("<p>note cell</p>")) << main;
  // A note referring to itself is listed once.
  EXPECT_EQ(1u, occurrences(main, "<li id=\"note-2\">")) << main;
  // Neither the separator nor the note's reference to itself may use up a number.
  EXPECT_EQ(std::string::npos, main.find("note-3")) << main;
}

TEST(HtmlWriterClosedTest, AClosedDocumentGivesAnEmptyPage) {
  // Never created or opened, so the writer has no body to read.
  model::Document closed;
  std::string page = writeHtml(closed);
  // Nothing but a line break stands between the body tags, so header, main and footer are left out
  // as well.
  EXPECT_NE(std::string::npos, page.find("<body>\n</body>"));
}

}  // namespace
}  // namespace inkvane::formats
