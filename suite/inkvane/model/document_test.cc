/*
 * Drives the document model through its public handles and checks the outcome by asking the
 * handles again, by parsing a part of a saved package, or by opening the saved bytes as a second
 * document. Small helpers wrap body XML in a minimal package or start from the model's own
 * template, and each test works on documents it makes itself. Another group of helpers walks the
 * XML afresh and compares it with the counts and indexes the model keeps between edits. A save is
 * not a plain read here: it fills in content the format requires, so handle checks placed after a
 * save see the completed document.
 */
#include "document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <iterator>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "package.h"

namespace inkvane::model {
namespace {

// Saves the document and parses one part of the result.
pugi::xml_document savedPart(const Document& document, const std::string& part) {
  // EXPECT is used here because the ASSERT macros return without a value and so compile only in
  // void functions. After a failed step the function goes on and gives back an empty tree; pugixml
  // answers lookups on empty nodes with empty nodes and "" values, so the caller's comparisons
  // fail without a crash.
  std::string bytes;
  EXPECT_TRUE(document.saveBytes(bytes).isOk());
  Package package;
  EXPECT_TRUE(Package::readZip(bytes, package).isOk());
  pugi::xml_document xml;
  EXPECT_TRUE(xml.load_string(package.part(part).c_str())) << part;
  // The tree owns its nodes and is returned by value, so a caller has to keep it in a named
  // variable for as long as it uses nodes from it.
  return xml;
}

// A minimal package around a body fixture.
Package fixtureParts(const std::string& bodyXml) {
  // The package has just a content type default, the root relationship and the main part: no
  // styles, numbering or settings. Tests use that to see what the model adds or does without. The
  // body string is pasted in unescaped, so it must be well-formed XML. Only the w prefix is
  // declared, which is enough because pugixml does not resolve namespaces and takes names such as
  // r:id as they stand.
  Package package;
  package.setPart("[Content_Types].xml",
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  package.setPart("_rels/.rels",
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  package.setPart("word/document.xml",
                  "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                  "<w:body>" + bodyXml + "</w:body></w:document>");
  return package;
}

// Goes through the real zip writer, so a fixture reaches the model by the same route as a
// document's bytes: archive, relationships, then main part.
std::string fixturePackage(const std::string& bodyXml) {
  std::string bytes;
  EXPECT_TRUE(fixtureParts(bodyXml).writeZip(bytes).isOk());
  return bytes;
}

// A failed open is reported with the status message, and the Document is still returned; later
// checks then fail on its empty handles, which the first handle test pins down as harmless to
// call.
Document openFixture(const std::string& bodyXml) {
  Document document;
  Status result = Document::openBytes(fixturePackage(bodyXml), document);
  EXPECT_TRUE(result.isOk()) << result.message;
  return document;
}

// Starts from the model's template, which differs from a fixture: it brings styles, one empty
// paragraph and a final section. Tests that count blocks therefore call removeAll on the body
// first.
Document newDocument() {
  Document document;
  EXPECT_TRUE(Document::create(document).isOk());
  return document;
}

// Builds a paragraph with text, places it and returns it.
Paragraph pushParagraph(Document& document, const std::string& text) {
  // createParagraph and createRun give elements that are not placed yet; the push is what puts the
  // paragraph into the body. The handle returned stays valid for the placed element, so callers
  // can go on editing it.
  Paragraph paragraph = document.createParagraph();
  model::Run run = document.createRun();
  run.addText(text);
  paragraph.addElement(run);
  EXPECT_TRUE(document.body().push(paragraph).isOk());
  return paragraph;
}

// Calls on a default-made handle must do nothing and report it by their return value: setters are
// ignored, getters give "" or 0, and makers give another empty handle. That is what lets the chain
// row(0).cell(0).content().push(...) run to its end and fail there with a status, instead of
// needing a check after each step.
TEST(HandleTest, EmptyHandlesAreSafe) {
  Paragraph paragraph;
  EXPECT_FALSE(paragraph.isAlive());
  EXPECT_EQ(paragraph.documentId(), 0u);
  paragraph.setJc("center");
  EXPECT_EQ(paragraph.text(), "");
  EXPECT_FALSE(paragraph.addText("x").isAlive());
  EXPECT_FALSE(paragraph.addBookmarkCrossRef("text", "b", true, false).isOk());
  Table table;
  EXPECT_EQ(table.rowCount(), 0);
  EXPECT_FALSE(table.row(0).cell(0).content().push(paragraph).isOk());
  // A Document that was neither created nor opened has no state, so its body is an empty handle
  // and saving is refused as InvalidArgument.
  Document closed;
  EXPECT_FALSE(closed.body().isAlive());
  std::string bytes;
  EXPECT_EQ(closed.saveBytes(bytes).code, StatusCode::InvalidArgument);
}

// A handle reaches the document's state through a pointer it must lock, so it does not keep a
// closed document open. The id is copied into the handle when it is made, which is why documentId
// still answers after close while isAlive turns false and text gives "".
TEST(HandleTest, HandlesDieWithTheirDocumentButKeepItsId) {
  Document document = newDocument();
  Paragraph paragraph = pushParagraph(document, "kept");
  const std::uint64_t id = document.id();
  EXPECT_EQ(paragraph.documentId(), id);
  document.close();
  EXPECT_FALSE(paragraph.isAlive());
  EXPECT_EQ(paragraph.documentId(), id);
  EXPECT_EQ(paragraph.text(), "");
  paragraph.addText("ignored");  // must not crash
}

// All elements of a document live in one pugixml tree, and pugixml moves nodes only within a tree.
// An element of another document must therefore be turned down with InvalidArgument, for blocks
// pushed into a body and for runs added to a paragraph alike.
TEST(HandleTest, ElementsOfAnotherDocumentAreRefused) {
  Document first = newDocument();
  Document second = newDocument();
  EXPECT_NE(first.id(), second.id());
  Paragraph stranger = second.createParagraph();
  EXPECT_EQ(first.body().push(stranger).code, StatusCode::InvalidArgument);
  EXPECT_EQ(first.createParagraph().addElement(second.createRun()).code, StatusCode::InvalidArgument);
}

TEST(TemplateTest, NewDocumentHasTheExpectedStylesByName) {
  Document document = newDocument();
  for (const char* name : {"Normal", "Heading 1", "Heading 5", "Heading 9", "Title", "Subtitle",
                           "Caption", "List Paragraph", "Table Grid", "Hyperlink", "Header",
                           "Footer"}) {
    // ASSERT ends the test at the first absent style, and the name streamed behind it tells which
    // one of the list it was.
    Style style = document.style(name);
    ASSERT_TRUE(style.isAlive()) << name;
    EXPECT_EQ(style.name(), name);
  }
  // Lookup by name does not depend on letter case, and the id it leads to is a different string
  // from the name: "heading 2" finds the style with id Heading2. An unknown name gives an empty
  // handle, not a default style.
  EXPECT_EQ(document.style("heading 2").styleId(), "Heading2");
  EXPECT_FALSE(document.style("No Such Style").isAlive());
  EXPECT_EQ(document.body().elementCount(), 1);  // one empty paragraph
}

TEST(ContentTest, PushInsertAndRemoveKeepTheSectionLast) {
  Document document = newDocument();
  Content body = document.body();
  // removeAll takes away the blocks but has to leave the body's w:sectPr, which is not counted as
  // an element: the count is 0 here, and the section is still found as the last child further
  // down.
  body.removeAll();
  EXPECT_EQ(body.elementCount(), 0);
  Paragraph a = pushParagraph(document, "a");
  Paragraph c = pushParagraph(document, "c");
  Paragraph b = document.createParagraph();
  b.addText("b");
  // Indexes count blocks as they stand before the insertion. With a, c in place, inserting at 1
  // gives a, b, c; inserting at 0 then gives 0, a, b, c, so b ends at index 2 and the count is 4.
  EXPECT_TRUE(body.insert(1, b).isOk());
  Paragraph zero = document.createParagraph();
  zero.addText("0");
  EXPECT_TRUE(body.insert(0, zero).isOk());
  ASSERT_EQ(body.elementCount(), 4);
  EXPECT_EQ(body.element(0).asParagraph().text(), "0");
  EXPECT_EQ(body.element(2).asParagraph().text(), "b");
  EXPECT_FALSE(body.element(4).isAlive());
  EXPECT_FALSE(body.element(-1).isAlive());
  // The body's w:sectPr must remain its last child, so push has to place a block before it instead
  // of appending to the body node.
  EXPECT_EQ(std::string(body.node().last_child().name()), "w:sectPr");

  // Removing does not free the node; it is moved aside in the same tree. The handle therefore
  // stays alive, reports itself detached and can be pushed again below.
  b.remove();
  EXPECT_TRUE(b.isAlive());
  EXPECT_TRUE(b.isDetached());
  EXPECT_EQ(body.elementCount(), 3);
  EXPECT_EQ(document.plainText(), "0\na\nc\n");
  // A removed paragraph can come back.
  EXPECT_TRUE(body.push(b).isOk());
  EXPECT_EQ(document.plainText(), "0\na\nc\nb\n");
  // A run is no block element.
  EXPECT_EQ(body.push(document.createRun()).code, StatusCode::InvalidArgument);
}

// Each edit is followed by lookups on both sides of the place it touched, so that a position
// remembered from before the edit would show as a wrong text.
TEST(ContentTest, PositionsStayRightWhileWalkingAndEditing) {
  Document document = newDocument();
  Content body = document.body();
  body.removeAll();
  for (int i = 0; i < 6; ++i) pushParagraph(document, std::to_string(i));
  EXPECT_EQ(body.element(4).asParagraph().text(), "4");
  body.element(2).asParagraph().remove();
  // After paragraph 2 is taken out the body reads 0, 1, 3, 4, 5, so index 4 moves on to "5" while
  // index 1, before the gap, is unchanged. Inserting at 1 then gives 0, new, 1, 3, 4, 5.
  EXPECT_EQ(body.element(4).asParagraph().text(), "5");
  EXPECT_EQ(body.element(1).asParagraph().text(), "1");
  Paragraph inserted = document.createParagraph();
  inserted.addText("new");
  body.insert(1, inserted);
  EXPECT_EQ(body.element(2).asParagraph().text(), "1");
  EXPECT_EQ(body.element(1).asParagraph().text(), "new");
  // Moving a paragraph out of a cell changes the cell's positions too.
  Table table = document.createTable(1, 1);
  Content cell = table.row(0).cell(0).content();
  Paragraph second = document.createParagraph();
  second.addText("second");
  cell.push(second);
  EXPECT_EQ(cell.element(1).asParagraph().text(), "second");
  // Pushing an element that already has a place moves it. The cell loses its original empty
  // paragraph, so "second" slides from index 1 to 0 and index 1 becomes empty; positions kept for
  // the old parent must be dropped as well as those for the new one.
  body.push(cell.element(0));
  EXPECT_EQ(cell.element(0).asParagraph().text(), "second");
  EXPECT_FALSE(cell.element(1).isAlive());
  // createTable takes columns first, then rows: this one has 2 columns and 3 rows, so
  // row(2).cell(1) is its last cell and the row added next has index 3.
  Table rows = document.createTable(2, 3);
  EXPECT_TRUE(rows.row(2).cell(1).isAlive());
  rows.addRow(2);
  EXPECT_EQ(rows.row(3).cellCount(), 2);
  EXPECT_FALSE(rows.row(4).isAlive());
}

// Asking for elements by index without asking for a count lets the model step on from the child it
// found last instead of walking from the start. These lookups leave that remembered child before,
// at or after the place of the next edit, and compare afterwards.
TEST(ContentTest, ElementsAskedForInTurnWithoutACountFollowEveryEdit) {
  Document document = newDocument();
  Content body = document.body();
  body.removeAll();
  for (int i = 0; i < 40; ++i) pushParagraph(document, std::to_string(i));
  auto textAt = [&](int index) { return body.element(index).asParagraph().text(); };
  // Takes the list from elements() as the reference, reads each index in turn, then one past the
  // end, then jumps back to 1, far ahead to 30, and on to 31. It needs at least 32 elements; the
  // body holds 40, 39, 40 and 41 of them at the four calls.
  auto expectInTurn = [&](const std::string& where) {
    const std::vector<Element> listed = body.elements();
    const int size = static_cast<int>(listed.size());
    for (int i = 0; i < size; ++i) EXPECT_EQ(body.element(i), listed[i]) << where << " " << i;
    EXPECT_FALSE(body.element(size)) << where;
    // Back to the start, far ahead, and on in turn from there.
    EXPECT_EQ(body.element(1), listed[1]) << where;
    EXPECT_EQ(body.element(30), listed[30]) << where;
    EXPECT_EQ(body.element(31), listed[31]) << where;
  };
  expectInTurn("as built");
  // Each edit comes while the element found last stands after it.
  Paragraph tenth = body.element(10).asParagraph();
  EXPECT_EQ(textAt(20), "20");
  tenth.remove();
  // With "10" gone, indexes from 10 on show the number one higher, so index 21 gives "22". The
  // lookup of index 20 just before the removal left the remembered child behind the gap, which
  // makes it out of step by one unless it is forgotten.
  EXPECT_EQ(textAt(21), "22");
  expectInTurn("removed");
  Paragraph fresh = document.createParagraph();
  fresh.addText("new");
  EXPECT_EQ(textAt(20), "21");
  ASSERT_TRUE(body.insert(5, fresh).isOk());
  // Before the insertion index 20 showed "21". The new paragraph at 5 pushes everything behind it
  // up by one, so the same "21" is now at index 21.
  EXPECT_EQ(textAt(21), "21");
  EXPECT_EQ(textAt(5), "new");
  expectInTurn("inserted");
  EXPECT_EQ(textAt(39), "39");
  pushParagraph(document, "last");
  EXPECT_EQ(textAt(40), "last");
  expectInTurn("pushed");
  EXPECT_EQ(textAt(3), "3");
  // The child found last is index 3 when the body is emptied. Asking for 4 next would be a single
  // step on from it, so this checks that the step is not taken from a paragraph that has left the
  // body.
  body.removeAll();
  EXPECT_FALSE(body.element(4));
  EXPECT_FALSE(body.element(0));
}

// Moving a node below itself would cut it off from the tree in a loop, so the push must be refused
// even though the table is not placed anywhere yet.
TEST(ContentTest, ATableCannotGoIntoItsOwnCell) {
  Document document = newDocument();
  Table table = document.createTable(1, 1);
  EXPECT_EQ(table.row(0).cell(0).content().push(table).code, StatusCode::InvalidArgument);
}

// The format fixes the order of the children of w:pPr and w:rPr. The setters must therefore insert
// each element at its proper place whatever the order of the calls.
TEST(ParagraphTest, FormattingIsWrittenInSchemaOrder) {
  Document document = newDocument();
  document.body().removeAll();
  Paragraph paragraph = document.createParagraph();
  // Set out of schema order on purpose.
  paragraph.setJc("justify");
  // Spacing after and before are two attributes of one w:spacing element, and the left and right
  // indents share one w:ind. The later setter has to find and extend the element, not add a second
  // one, which the exact child list below would reveal.
  paragraph.setSpacingAfter(60);
  paragraph.setIndLeft(720);
  paragraph.setSpacingBefore(240);
  paragraph.setStyle(document.style("Heading 1"));
  paragraph.setIndRight(360);
  // Inside a TEST body the plain name Run would find the member function testing::Test::Run before
  // the class, hence the qualified name.
  model::Run run = document.createRun();
  run.addText("Styled");
  run.setColor(255, 0, 16);
  run.setUnderline(true);
  run.setFontSize(28);
  run.setItalic(true);
  run.setBold(true);
  paragraph.addElement(run);
  // Until this push the paragraph hangs outside the main part and would not be in the saved XML.
  document.body().push(paragraph);

  pugi::xml_document xml = savedPart(document, "word/document.xml");
  pugi::xml_node p = xml.child("w:document").child("w:body").child("w:p");
  pugi::xml_node pPr = p.child("w:pPr");
  std::vector<std::string> order;
  for (pugi::xml_node child : pPr.children()) order.push_back(child.name());
  EXPECT_EQ(order, (std::vector<std::string>{"w:pStyle", "w:spacing", "w:ind", "w:jc"}));
  EXPECT_STREQ(pPr.child("w:pStyle").attribute("w:val").value(), "Heading1");
  // The caller's word "justify" is written as the format's own value "both".
  EXPECT_STREQ(pPr.child("w:jc").attribute("w:val").value(), "both");
  EXPECT_STREQ(pPr.child("w:spacing").attribute("w:before").value(), "240");
  EXPECT_STREQ(pPr.child("w:spacing").attribute("w:after").value(), "60");
  EXPECT_STREQ(pPr.child("w:ind").attribute("w:left").value(), "720");
  EXPECT_STREQ(pPr.child("w:ind").attribute("w:right").value(), "360");
  pugi::xml_node rPr = p.child("w:r").child("w:rPr");
  order.clear();
  for (pugi::xml_node child : rPr.children()) order.push_back(child.name());
  // One setFontSize call writes w:sz and w:szCs, the size for complex scripts, so five setters
  // give six elements. The value is stored as passed, in the half points the format counts in: 28
  // stands for 14 points.
  EXPECT_EQ(order, (std::vector<std::string>{"w:b", "w:i", "w:color", "w:sz", "w:szCs", "w:u"}));
  // Each colour part becomes two hex digits, the leading zero included: 255, 0, 16 give FF, 00,
  // 10.
  EXPECT_STREQ(rPr.child("w:color").attribute("w:val").value(), "FF0010");
  EXPECT_STREQ(rPr.child("w:sz").attribute("w:val").value(), "28");
  EXPECT_STREQ(rPr.child("w:u").attribute("w:val").value(), "single");
  EXPECT_STREQ(p.child("w:r").child("w:t").child_value(), "Styled");
  EXPECT_STREQ(p.child("w:r").child("w:t").attribute("xml:space").value(), "preserve");
}

// An empty string means "not set". Two runs tell the two sides of it apart: one that was never
// formatted, and one whose values are set and then taken away again.
TEST(ParagraphTest, EmptyRunValuesRemoveTheirElementAndCreateNothing) {
  Document document = newDocument();
  model::Run bare = document.createRun();
  // Clearing a value on a run without properties must not create the w:rPr container merely to
  // find nothing in it; the saved run is checked for that below.
  bare.textProperties().setHighlight("");
  bare.textProperties().setVerticalAlign("");
  bare.textProperties().setRunStyleId("");
  bare.textProperties().setFontFamily("");

  model::Run run = document.createRun();
  TextProperties properties = run.textProperties();
  properties.setHighlight("yellow");
  properties.setVerticalAlign("superscript");
  properties.setRunStyleId("Hyperlink");
  properties.setFontFamily("Liberation Serif");
  EXPECT_EQ(properties.highlight(), "yellow");
  EXPECT_EQ(properties.verticalAlign(), "superscript");
  EXPECT_EQ(properties.runStyleId(), "Hyperlink");
  EXPECT_EQ(properties.fontFamily(), "Liberation Serif");
  properties.setHighlight("");
  properties.setVerticalAlign("");
  properties.setRunStyleId("");
  properties.setFontFamily("");
  EXPECT_EQ(properties.highlight(), "");
  EXPECT_EQ(properties.verticalAlign(), "");
  EXPECT_EQ(properties.runStyleId(), "");
  EXPECT_EQ(properties.fontFamily(), "");

  document.body().removeAll();
  Paragraph paragraph = document.createParagraph();
  paragraph.addElement(bare);
  paragraph.addElement(run);
  document.body().push(paragraph);
  pugi::xml_document xml = savedPart(document, "word/document.xml");
  pugi::xml_node p = xml.child("w:document").child("w:body").child("w:p");
  pugi::xml_node first = p.child("w:r");
  ASSERT_TRUE(first);
  EXPECT_FALSE(first.child("w:rPr"));
  pugi::xml_node second = first.next_sibling("w:r");
  ASSERT_TRUE(second);
  // For the run that did have values the container itself may stay, but nothing may be left inside
  // it. The check also holds when w:rPr is gone, as an empty node has no first child.
  EXPECT_FALSE(second.child("w:rPr").first_child());
}

// setJc accepts known values only and tells by its result whether it did. A refused value leaves
// "center" in place, while "" is accepted and clears the alignment.
TEST(ParagraphTest, UnknownAlignmentIsRefusedAndLeavesTheOldOne) {
  Document document = newDocument();
  Paragraph paragraph = document.createParagraph();
  EXPECT_TRUE(paragraph.setJc("center"));
  EXPECT_FALSE(paragraph.setJc("middle"));
  // This value tries to close the attribute and start another. It is refused as unknown like
  // "middle", so the text does not reach the XML at all.
  EXPECT_FALSE(paragraph.setJc("both\" w:x=\""));
  EXPECT_EQ(paragraph.paragraphProperties().jc(), "center");
  EXPECT_TRUE(paragraph.setJc(""));
  EXPECT_EQ(paragraph.paragraphProperties().jc(), "");
  // A negative spacing must not be stored as such; the property reads back as 0.
  paragraph.setSpacingBefore(-50);
  EXPECT_EQ(paragraph.paragraphProperties().spacingBefore(), 0);
}

// Follows bytes that XML or UTF-8 does not allow from addText and addHyperlink through to a
// reopened document. The string literals are split because a hex escape in C++ takes in as many
// hex digits as follow: "\x07b" in one piece would be one character, not a bell and a b.
TEST(ParagraphTest, TextThatXmlCannotHoldIsCleaned) {
  Document document = newDocument();
  Paragraph paragraph = document.body().element(0).asParagraph();
  // A bell, a NUL-free control, a lone surrogate, a stray continuation byte
  // and a truncated sequence (one replacement, as browsers count it).
  paragraph.addText(std::string("a\x07" "b\x1F" "c\xED\xA0\x80" "d\x80" "e\xE2\x82"));
  // Control characters vanish and broken UTF-8 turns into U+FFFD. ED may not be followed by A0, so
  // ED, A0 and 80 count as three errors; the lone 80 is one; E2 82 is the valid beginning of a
  // longer sequence and counts as one. That makes three marks after c, one after d and one after
  // e.
  EXPECT_EQ(paragraph.text(), "abc\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "d\xEF\xBF\xBD" "e\xEF\xBF\xBD");
  paragraph.addHyperlink(std::string("http://x/\x01y"), "link");
  std::string bytes;
  ASSERT_TRUE(document.saveBytes(bytes).isOk());
  Document reopened;
  ASSERT_TRUE(Document::openBytes(bytes, reopened).isOk());
  // The link was added last, so its run is the last one. Its target lost the control character
  // before it was stored, and the file therefore parses again and gives the shortened URL.
  EXPECT_EQ(reopened.body().element(0).asParagraph().runs().back().hyperlinkTarget(), "http://x/y");
  // A control character, a carriage return or a byte past ASCII anywhere in
  // a longer text, on either side of the words plain text is checked in.
  for (std::size_t at : {0u, 7u, 8u, 15u, 16u, 21u}) {
    // The plain text has 21 letters. Offsets 7, 8, 15 and 16 lie on both sides of the multiples of
    // eight, 0 is the very start and 21 is the end, where insert appends.
    const std::string plain(21, 'x');
    for (const std::string odd : {"\x01", "\x1F", "\r", "\xC3\xA9", "\x7F"}) {
      std::string input = plain;
      input.insert(at, odd);
      // The two-byte letter and DEL are legal in XML and stay. The carriage return is dropped with
      // the control characters; XML parsers turn a raw one into a line feed, so it would not have
      // survived a reload as it was.
      const bool kept = odd == "\xC3\xA9" || odd == "\x7F";
      // addText returns the run it made, so the comparison sees that run's text alone although the
      // paragraph keeps growing through the loops.
      EXPECT_EQ(paragraph.addText(input).text(), kept ? input : plain) << at << " " << odd;
    }
  }
  EXPECT_EQ(paragraph.addText("\x01\x02").text(), "");
}

// Text and breaks are different elements in a run but read back as characters: a tab becomes "\t"
// and a line break "\n". The spaces around "three" must survive as well.
TEST(ParagraphTest, TextBreaksTabsAndSetText) {
  Document document = newDocument();
  Paragraph paragraph = document.createParagraph();
  model::Run run = paragraph.addText("one\ttwo");
  paragraph.addLineBreak();
  paragraph.addTabStop();
  paragraph.addText(" three ");
  EXPECT_EQ(paragraph.text(), "one\ttwo\n\t three ");
  run.setText("uno");
  // setText replaces the content of its own run, tab included, and leaves the break, the tab and
  // the text added after it alone.
  EXPECT_EQ(paragraph.text(), "uno\n\t three ");
  EXPECT_EQ(run.text(), "uno");
}

// A complex field is spread over several runs: begin mark, instruction, separator, result, end
// mark. Of these only the result counts as text, and content inside w:del does not count at all.
TEST(ParagraphTest, TextSkipsFieldCodesAndDeletedText) {
  Document document = openFixture(
      "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
      "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
      "<w:hyperlink r:id=\"x\"><w:r><w:t>link</w:t></w:r></w:hyperlink>"
      "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>");
  Paragraph paragraph = document.body().element(0).asParagraph();
  EXPECT_EQ(paragraph.text(), "a7link ");
  int codeRuns = 0;
  for (const model::Run& run : paragraph.runs()) codeRuns += run.isFieldCode() ? 1 : 0;
  // The four are begin, instruction, separator and end. The whole list has eight runs: these four,
  // "a", the result "7", the linked one and the final space; the deleted run is not listed.
  EXPECT_EQ(codeRuns, 4);
  EXPECT_EQ(paragraph.runs().size(), 8u);
}

// A new link to a URL has no relationship id until a save, so the target has to be found both
// while it is pending and after reopening, when it comes from the part's relationships. The & in
// the URL also has to be escaped on writing and come back as one character.
TEST(ParagraphTest, HyperlinksKeepTheirTargetThroughASave) {
  Document document = newDocument();
  Paragraph paragraph = document.body().element(0).asParagraph();
  Hyperlink link = paragraph.addHyperlink("http://example.com/?a=1&b=2", "example");
  // A target starting with # is a place in the same document. The handle gives it as an anchor
  // without the sign, whereas hyperlinkTarget on the run puts the sign back.
  Hyperlink anchor = paragraph.addHyperlink("#top", "top");
  EXPECT_EQ(link.url(), "http://example.com/?a=1&b=2");
  EXPECT_EQ(anchor.anchor(), "top");
  ASSERT_EQ(paragraph.runs().size(), 2u);
  EXPECT_EQ(paragraph.runs()[0].hyperlinkTarget(), "http://example.com/?a=1&b=2");
  EXPECT_EQ(paragraph.runs()[1].hyperlinkTarget(), "#top");
  EXPECT_EQ(paragraph.runs()[0].textProperties().runStyleId(), "Hyperlink");
  EXPECT_EQ(paragraph.text(), "exampletop");
  std::string bytes;
  ASSERT_TRUE(document.saveBytes(bytes).isOk());
  Document reopened;
  ASSERT_TRUE(Document::openBytes(bytes, reopened).isOk());
  std::vector<model::Run> runs = reopened.body().element(0).asParagraph().runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].hyperlinkTarget(), "http://example.com/?a=1&b=2");
  EXPECT_EQ(runs[1].hyperlinkTarget(), "#top");
}

// Covers tables without columns or rows next to an ordinary one. Arguments are columns first, so
// createTable(0, 2) has two rows of no cells, and createTable(3, 2) has cells up to row 1, cell 2.
TEST(TableTest, AnySizeIncludingZeroWithGridStyleAndShading) {
  Document document = newDocument();
  document.body().removeAll();
  Table empty = document.createTable(0, 0);
  ASSERT_TRUE(empty.isAlive());
  EXPECT_EQ(empty.rowCount(), 0);
  EXPECT_EQ(empty.columnCount(), 0);
  Table noColumns = document.createTable(0, 2);
  EXPECT_EQ(noColumns.rowCount(), 2);
  EXPECT_EQ(noColumns.row(0).cellCount(), 0);
  Table table = document.createTable(3, 2);
  EXPECT_EQ(table.rowCount(), 2);
  EXPECT_EQ(table.columnCount(), 3);
  EXPECT_FALSE(table.row(2).isAlive());
  EXPECT_FALSE(table.row(0).cell(3).isAlive());
  TableCell cell = table.row(1).cell(2);
  cell.setBackgroundColor(0x12, 0xAB, 0xFF);
  Content content = cell.content();
  EXPECT_EQ(content.elementCount(), 1);
  // A new cell already holds one empty paragraph. Without emptying it first, the pushed text would
  // come second and the cell would show a blank line above it.
  content.removeAll();
  Paragraph paragraph = document.createParagraph();
  paragraph.addText("cell text");
  content.push(paragraph);
  Content other = table.row(0).cell(0).content();
  other.removeAll();  // left empty: the save gives it its paragraph back
  for (const Table& t : {empty, noColumns, table}) document.body().push(t);
  // A size beyond what the model accepts gives an empty handle, not a table cut down to fit.
  EXPECT_FALSE(document.createTable(2000000, 1).isAlive());

  pugi::xml_document xml = savedPart(document, "word/document.xml");
  pugi::xml_node body = xml.child("w:document").child("w:body");
  std::vector<pugi::xml_node> tables;
  for (pugi::xml_node t : body.children("w:tbl")) tables.push_back(t);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_FALSE(tables[0].child("w:tr"));
  EXPECT_FALSE(tables[1].child("w:tr").child("w:tc"));
  pugi::xml_node saved = tables[2];
  EXPECT_STREQ(saved.child("w:tblPr").child("w:tblStyle").attribute("w:val").value(), "TableGrid");
  // The second w:tr is row 1 and its last child is cell 2, the one shaded and filled through the
  // handles above. The colour 0x12, 0xAB, 0xFF is saved as 12ABFF.
  pugi::xml_node lastCell = saved.child("w:tr").next_sibling("w:tr").last_child();
  EXPECT_STREQ(lastCell.child("w:tcPr").child("w:shd").attribute("w:fill").value(), "12ABFF");
  EXPECT_STREQ(lastCell.child("w:p").child("w:r").child("w:t").child_value(), "cell text");
  EXPECT_TRUE(saved.child("w:tr").child("w:tc").child("w:p"));
  // Row by row; the emptied cell got its paragraph back on save.
  EXPECT_EQ(document.plainText(), "\n\n\n\n\ncell text\n");
}

// New cells and texts are copies of one made once: each keeps its own
// width, properties and text, and the saved part shows them as made.
TEST(TableTest, CellsAndTextsMadeAlikeKeepWhatEachIsGiven) {
  // Unlike values are given to neighbours on purpose: one cell is shaded, another gets the texts,
  // and one of two texts is bold. Had the copies shared any part with the stock element or with
  // each other, a value would turn up in a second place.
  Document document = newDocument();
  document.body().removeAll();
  Table table = document.createTable(1, 1);
  TableRow row = table.row(0);
  row.appendCell(111);
  row.appendCell(222).setBackgroundColor(1, 2, 3);
  Paragraph paragraph = row.cell(1).content().element(0).asParagraph();
  paragraph.addText("one").setBold(true);
  paragraph.addText("two");
  document.body().push(table);
  pugi::xml_document xml = savedPart(document, "word/document.xml");
  std::vector<std::string> widths, fills, texts;
  for (pugi::xml_node cell : xml.child("w:document").child("w:body").child("w:tbl").child("w:tr").children("w:tc")) {
    widths.push_back(cell.child("w:tcPr").child("w:tcW").attribute("w:w").value());
    EXPECT_STREQ(cell.child("w:tcPr").child("w:tcW").attribute("w:type").value(), "dxa");
    fills.push_back(cell.child("w:tcPr").child("w:shd").attribute("w:fill").value());
    for (pugi::xml_node run : cell.child("w:p").children("w:r")) {
      EXPECT_STREQ(run.child("w:t").attribute("xml:space").value(), "preserve");
      // The presence of w:rPr is the sign of formatting here, so "two" coming out without the
      // prefix shows that bolding the first run did not reach the second.
      texts.push_back(std::string(run.child("w:rPr") ? "bold " : "") + run.child("w:t").child_value());
    }
  }
  // The first cell is the one createTable made: a single column takes the whole text width. The
  // other two have the widths passed to appendCell.
  EXPECT_EQ(widths, (std::vector<std::string>{std::to_string(table.textWidth()), "111", "222"}));
  EXPECT_EQ(fills, (std::vector<std::string>{"", "", "010203"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"bold one", "two"}));
}

// Deep nesting is refused when content is pushed, as a file that nests too deep would be rejected
// by the parser on reopening. The test finds the limit by trying instead of naming its value, and
// asks only that it lies above 50 and below 1000.
TEST(TableTest, NestingStopsWhereASavedDocumentCouldNotBeReadBack) {
  Document document = newDocument();
  Table outer = document.createTable(1, 1);
  document.body().push(outer);
  Table current = outer;
  int depth = 0;
  // Each round puts a one-cell table into the cell of the previous one. On the first refusal the
  // loop ends with current still naming the innermost table that was accepted, so its cell sits at
  // the limit.
  for (; depth < 1000; ++depth) {
    Table inner = document.createTable(1, 1);
    Status pushed = current.row(0).cell(0).content().push(inner);
    if (!pushed) {
      EXPECT_EQ(pushed.code, StatusCode::InvalidArgument);
      break;
    }
    current = inner;
  }
  EXPECT_GT(depth, 50);
  EXPECT_LT(depth, 1000);
  current.row(0).cell(0).content().element(0).asParagraph().addText("deep");
  // A detached table cannot smuggle the depth in either.
  Table detached = document.createTable(1, 1);
  // Nesting 100 tables away from the document is allowed, since that alone stays below the limit.
  // Pushing the lot into the deepest cell must fail, so the check has to add the depth of what is
  // moved to the depth of the place it goes to.
  Table chain = detached;
  for (int i = 0; i < 100; ++i) {
    Table inner = document.createTable(1, 1);
    ASSERT_TRUE(chain.row(0).cell(0).content().push(inner).isOk());
    chain = inner;
  }
  EXPECT_FALSE(current.row(0).cell(0).content().push(detached).isOk());

  std::string bytes;
  ASSERT_TRUE(document.saveBytes(bytes).isOk());
  Document reopened;
  ASSERT_TRUE(Document::openBytes(bytes, reopened).isOk());
  // The text was written into the innermost table, so finding it after a reopen shows that the
  // greatest accepted depth can be read back to its end.
  EXPECT_NE(reopened.plainText().find("deep\n"), std::string::npos);
}

TEST(TableTest, WidthAndStyle) {
  Document document = newDocument();
  Table table = document.createTable(2, 1);
  table.setWidth("percent", 50);
  // Percent widths are stored in fiftieths of a percent: 50 x 50 = 2500. Twips are stored as
  // given, with the type dxa, and the second call replaces the first width's type.
  EXPECT_STREQ(table.node().child("w:tblPr").child("w:tblW").attribute("w:w").value(), "2500");
  EXPECT_STREQ(table.node().child("w:tblPr").child("w:tblW").attribute("w:type").value(), "pct");
  table.setWidth("twips", 4000);
  EXPECT_STREQ(table.node().child("w:tblPr").child("w:tblW").attribute("w:type").value(), "dxa");
  table.setStyle(document.style("Normal Table"));
  EXPECT_EQ(table.styleId(), "TableNormal");
  // An empty Style takes the style reference away; the id then reads as "".
  table.setStyle(Style());
  EXPECT_EQ(table.styleId(), "");
}

// Column widths share out the first body-level section's text width; a
// stray w:sectPr before the last one in a read body is still the one used.
TEST(TableTest, ColumnWidthsFollowTheFirstBodySection) {
  // The first section leaves 10000 - 1000 - 1000 = 8000 twips, which is 4000 for each of two
  // columns. The wide one leaves 20000 - 2000 = 18000, which is 9000 each.
  const std::string narrow =
      "<w:sectPr><w:pgSz w:w=\"10000\"/><w:pgMar w:left=\"1000\" w:right=\"1000\"/></w:sectPr>";
  const std::string wide =
      "<w:sectPr><w:pgSz w:w=\"20000\"/><w:pgMar w:left=\"1000\" w:right=\"1000\"/></w:sectPr>";
  // The third case has the narrow section first and the wide one last, and the narrow one counts.
  // In the fourth the section is followed by a paragraph and is still found. The last has no
  // section at all: the default of 9026 twips shared by two columns gives 4513.
  const struct {
    std::string body;
    int columnWidth;
  } cases[] = {
      {"<w:p/>" + narrow, 4000},
      {"<w:p/>" + narrow + "<!-- trailing -->", 4000},
      {narrow + "<w:p/>" + wide, 4000},
      {"<w:p/>" + wide + "<w:p/>", 9000},
      {"<w:p/>", 4513},
  };
  for (const auto& fixture : cases) {
    SCOPED_TRACE(fixture.body);
    Document document = openFixture(fixture.body);
    // The second round runs after a table was pushed and finalSection was called, which may have
    // added a section at the end. The widths must not change: a section that stood earlier is
    // still the first one, and a newly added one gives the same width as the default.
    for (int round = 0; round < 2; ++round) {
      Table table = document.createTable(2, 1);
      ASSERT_TRUE(document.body().push(table).isOk());
      table.addRow(2);
      // The width is kept twice, in the grid column and in each cell, and both must agree for the
      // rows createTable made and for the row added afterwards.
      for (pugi::xml_node column : table.node().child("w:tblGrid").children("w:gridCol")) {
        EXPECT_EQ(column.attribute("w:w").as_int(), fixture.columnWidth);
      }
      for (pugi::xml_node row : table.node().children("w:tr")) {
        for (pugi::xml_node cell : row.children("w:tc")) {
          EXPECT_EQ(cell.child("w:tcPr").child("w:tcW").attribute("w:w").as_int(),
                    fixture.columnWidth);
        }
      }
      document.finalSection();  // appends a final section where none is last
    }
  }
}

// Two calls must give independent lists, each with its own instance id and its own definition, so
// that numbering one does not carry on the other.
TEST(NumberingTest, EachCallMakesOneDefinitionOfNineLevels) {
  Document document = newDocument();
  Numbering bullets = document.createNumbering("bullet");
  Numbering numbers = document.createNumbering("numbered");
  EXPECT_NE(bullets.numId(), numbers.numId());
  // Levels run from 0 to 8, and a level outside that range is moved to the nearer end: 12 gives 8
  // and -3 gives 0.
  EXPECT_EQ(numbers.level(12).level(), 8);
  EXPECT_EQ(numbers.level(-3).level(), 0);
  EXPECT_EQ(document.listLevel(bullets.numId(), 0).format, "bullet");
  EXPECT_EQ(document.listLevel(numbers.numId(), 4).format, "decimal");
  // Levels count from 0 but the placeholder in the level text counts from 1, so level 4 shows its
  // number through %5.
  EXPECT_EQ(document.listLevel(numbers.numId(), 4).text, "%5.");
  Paragraph item = pushParagraph(document, "item");
  ASSERT_TRUE(item.setNumbering(numbers.level(2)).isOk());
  EXPECT_EQ(item.numbering().numId(), numbers.numId());
  EXPECT_EQ(item.numbering().level(), 2);

  pugi::xml_document xml = savedPart(document, "word/numbering.xml");
  pugi::xml_node root = xml.child("w:numbering");
  int abstracts = 0;
  for (pugi::xml_node abstract : root.children("w:abstractNum")) {
    ++abstracts;
    int levels = 0;
    for (pugi::xml_node level : abstract.children("w:lvl")) {
      (void)level;
      ++levels;
    }
    EXPECT_EQ(levels, 9);
  }
  // Two calls, two definitions: this also shows that the template brings no definition of its own.
  EXPECT_EQ(abstracts, 2);
  // Definitions come before the instances that use them.
  EXPECT_STREQ(root.first_child().name(), "w:abstractNum");
  EXPECT_STREQ(root.last_child().name(), "w:num");
}

// The fixture has neither part, so createNumbering and the page number have to create them, relate
// them to the main part and register their content types. Reading everything back from the saved
// bytes checks all three.
TEST(NumberingTest, ADocumentWithoutNumberingOrSettingsGetsThem) {
  Document document = openFixture("<w:p><w:r><w:t>item</w:t></w:r></w:p>");
  Numbering numbers = document.createNumbering("numbered");
  ASSERT_TRUE(numbers.isAlive());
  Paragraph item = document.body().element(0).asParagraph();
  ASSERT_TRUE(item.setNumbering(numbers.level(0)).isOk());
  item.addPageNumber();  // needs w:updateFields in new settings
  std::string bytes;
  ASSERT_TRUE(document.saveBytes(bytes).isOk());
  Document reopened;
  ASSERT_TRUE(Document::openBytes(bytes, reopened).isOk());
  // The id is read again from the reopened paragraph, and the level is then looked up through it,
  // so a broken link between paragraph, instance and definition would show here.
  const int numId = reopened.body().element(0).asParagraph().numbering().numId();
  EXPECT_EQ(reopened.listLevel(numId, 0).format, "decimal");
  EXPECT_TRUE(reopened.updateFields());
  EXPECT_EQ(reopened.package().contentType("word/numbering.xml"),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
  // No styles part: style lookups find nothing and do not fail.
  EXPECT_FALSE(reopened.style("Heading 1").isAlive());
  // Without a table grid style to refer to, a new table carries its borders directly in w:tblPr.
  EXPECT_TRUE(reopened.createTable(2, 2).node().child("w:tblPr").child("w:tblBorders"));
}

// Checks that fields show a sensible result at once and also carry the instruction by which a word
// processor can work them out again.
TEST(FieldTest, PageFieldsMergeFieldsAndUpdateFields) {
  Document document = newDocument();
  document.body().removeAll();
  Paragraph paragraph = pushParagraph(document, "Page ");
  model::Run page = paragraph.addPageNumber();
  ASSERT_TRUE(page.isAlive());
  page.setBold(true);
  paragraph.addText(" of ");
  paragraph.addPagesCount();
  // The explicit page break in this paragraph is what makes the document two pages long for the
  // page count. It adds no text, so the paragraph reads as an empty line.
  Paragraph breaking = document.createParagraph();
  model::Run breakRun = document.createRun();
  breakRun.addPageBreak();
  breaking.addElement(breakRun);
  document.body().push(breaking);
  Paragraph merge = pushParagraph(document, "Client Name");
  model::Run field = merge.runs().front();
  ASSERT_TRUE(field.wrapInMailMergeField().isOk());
  // The merge field shows its name between the guillemets U+00AB and U+00BB. The literal is split
  // after \xAB because the C of Client is a hex digit and would be taken into the escape.
  EXPECT_EQ(merge.text(), "\xC2\xAB" "Client Name\xC2\xBB");
  EXPECT_FALSE(document.createRun().wrapInMailMergeField().isOk());  // not in a paragraph

  // The page number is 1 as its paragraph stands before the break, and the count is 2 because of
  // it. The count was added while there was just one page, so the shown result must be brought up
  // to date after that.
  EXPECT_EQ(document.plainText(), "Page 1 of 2\n\n\xC2\xAB" "Client Name\xC2\xBB\n");
  pugi::xml_document xml = savedPart(document, "word/document.xml");
  std::string instructions;
  for (pugi::xpath_node hit : xml.select_nodes("//w:instrText")) instructions += hit.node().child_value();
  EXPECT_NE(instructions.find(" PAGE "), std::string::npos);
  EXPECT_NE(instructions.find(" NUMPAGES "), std::string::npos);
  EXPECT_NE(instructions.find("MERGEFIELD \"Client Name\""), std::string::npos);
  EXPECT_STREQ(xml.select_node("//w:br").node().attribute("w:type").value(), "page");
  pugi::xml_document settings = savedPart(document, "word/settings.xml");
  // The flag tells the program that opens the file to work out its fields again.
  EXPECT_STREQ(settings.child("w:settings").child("w:updateFields").attribute("w:val").value(), "true");
}

// Follows a bookmark from its range to the three kinds of reference to it: the marked text, the
// page it is on and the number of its paragraph.
TEST(BookmarkTest, RangesSplitRunsAndCrossReferencesShowTheirTarget) {
  Document document = newDocument();
  document.body().removeAll();
  Numbering numbers = document.createNumbering("numbered");
  Paragraph first = pushParagraph(document, "First item");
  first.setNumbering(numbers.level(0));
  Paragraph second = pushParagraph(document, "Second item");
  second.setNumbering(numbers.level(0));
  // The range is half open: from 0 to 1 is the single letter S. Marking it later splits the run in
  // two, "S" and "econd item", with the text as a whole unchanged.
  Range range = document.createRange(second, 0, 1);
  ASSERT_TRUE(range.isValid());
  EXPECT_EQ(range.text(), "S");
  ASSERT_TRUE(range.addBookmark("target").isOk());
  // Names must be unique in a document because references find their target by name, so a second
  // use is refused.
  EXPECT_EQ(range.addBookmark("target").code, StatusCode::InvalidArgument);
  EXPECT_EQ(second.text(), "Second item");
  EXPECT_EQ(second.bookmarkNames(), std::vector<std::string>{"target"});
  ASSERT_EQ(second.runs().size(), 2u);

  Paragraph breaking = document.createParagraph();
  // The break comes after the target, so the target stays on page 1 while the references to it are
  // on page 2.
  breaking.addText("").addPageBreak();
  document.body().push(breaking);
  Paragraph refs = pushParagraph(document, "See ");
  ASSERT_TRUE(refs.addBookmarkCrossRef("text", "target", true, false).isOk());
  ASSERT_TRUE(refs.addBookmarkCrossRef("pageNum", "target", false, false).isOk());
  ASSERT_TRUE(refs.addBookmarkCrossRef("paraNum", "target", true, false).isOk());
  EXPECT_EQ(refs.addBookmarkCrossRef("text", "missing", true, false).code, StatusCode::NotFound);
  EXPECT_EQ(refs.addBookmarkCrossRef("other", "target", true, false).code, StatusCode::InvalidArgument);
  // The paragraph was never placed in the document, and a cross-reference is refused there even
  // though its target exists.
  EXPECT_EQ(document.createParagraph().addBookmarkCrossRef("text", "target", true, false).code,
            StatusCode::InvalidArgument);
  // The pieces after "See " are the marked text S, the page number 1 and the list number "2." of
  // the second item. The page is that of the target, not of the paragraph that refers to it.
  EXPECT_EQ(refs.text(), "See S12.");

  pugi::xml_document xml = savedPart(document, "word/document.xml");
  std::vector<std::string> instructions;
  for (pugi::xpath_node hit : xml.select_nodes("//w:instrText")) instructions.push_back(hit.node().child_value());
  // The third argument adds the \h switch, which makes the reference a link; it was false for the
  // page number alone. The paragraph number uses the same REF field as the text, told apart by \r.
  EXPECT_EQ(instructions, (std::vector<std::string>{" REF target \\h ", " PAGEREF target ",
                                                    " REF target \\r \\h "}));
  pugi::xpath_node start = xml.select_node("//w:bookmarkStart");
  EXPECT_STREQ(start.node().attribute("w:name").value(), "target");
  // The bookmark marks have to stand next to the run they enclose: start, the run "S", end.
  EXPECT_STREQ(start.node().next_sibling().child("w:t").child_value(), "S");
  EXPECT_STREQ(start.node().next_sibling().next_sibling().name(), "w:bookmarkEnd");
}

// Positions in a range are neither bytes nor code points, which plain English text would not
// reveal. The text has two Cyrillic letters, an emoji and a z.
TEST(BookmarkTest, RangeOverAnEmptyParagraphAndInTheMiddleOfMultibyteText) {
  Document document = newDocument();
  Paragraph empty = document.body().element(0).asParagraph();
  // The paragraph has no characters, so the end of the range lies past its text; the bookmark is
  // accepted all the same.
  ASSERT_TRUE(document.createRange(empty, 0, 1).addBookmark("empty").isOk());
  Paragraph text = pushParagraph(document, "\xD0\x96\xD0\xB8\xF0\x9F\x98\x80" "z");  // Жи😀z
  // Positions count UTF-16 units. The two letters take 0 and 1, the emoji takes 2 and 3, and z is
  // at 4, so 2 to 4 is exactly the emoji. Counted in code points the range would take in the z
  // too, and counted in bytes it would be the second letter.
  ASSERT_TRUE(document.createRange(text, 2, 4).addBookmark("smile").isOk());
  EXPECT_EQ(text.text(), "\xD0\x96\xD0\xB8\xF0\x9F\x98\x80" "z");
  Paragraph ref = pushParagraph(document, "");
  ASSERT_TRUE(ref.addBookmarkCrossRef("text", "smile", false, false).isOk());
  EXPECT_EQ(ref.text(), "\xF0\x9F\x98\x80");
}

TEST(SectionTest, HeadersAndFootersOfEachType) {
  Document document = newDocument();
  Section section = document.finalSection();
  // With false the call only looks and gives an empty handle when the section has no such header.
  // An unknown type such as "odd" gives one even when creation is asked for.
  EXPECT_FALSE(section.header("default", false).isAlive());
  EXPECT_FALSE(section.header("odd", true).isAlive());
  HeaderFooter header = section.header("default", true);
  ASSERT_TRUE(header.isAlive());
  EXPECT_TRUE(header.isHeader());
  EXPECT_EQ(section.header("default", true), header);  // found again, not made twice
  HeaderFooter even = section.header("even", true);
  HeaderFooter first = section.footer("first", true);
  ASSERT_TRUE(even.isAlive() && first.isAlive());
  EXPECT_FALSE(first.isHeader());
  // The first-page footer is shown only where the section has this flag, which is saved as
  // w:titlePg.
  section.setTitlePage(true);
  EXPECT_TRUE(section.titlePage());
  header.removeAll();
  Paragraph paragraph = document.createParagraph();
  paragraph.addText("Page ");
  paragraph.addPageNumber();
  header.push(paragraph);
  first.removeAll();  // an empty first-page footer is kept with one paragraph

  pugi::xml_document xml = savedPart(document, "word/document.xml");
  pugi::xml_node sectPr = xml.child("w:document").child("w:body").child("w:sectPr");
  // Each child is noted as name and type joined by a colon. Elements without a type end in a bare
  // colon, as "w:titlePg:" does. The references must come before the section's other properties,
  // here in the order they were made, and w:titlePg just before w:docGrid.
  std::vector<std::string> children;
  for (pugi::xml_node child : sectPr.children()) {
    children.push_back(std::string(child.name()) + ":" + child.attribute("w:type").value());
  }
  EXPECT_EQ(children.front(), "w:headerReference:default");
  EXPECT_EQ(children[1], "w:headerReference:even");
  EXPECT_EQ(children[2], "w:footerReference:first");
  EXPECT_EQ(children[children.size() - 2], "w:titlePg:");
  EXPECT_EQ(children.back(), "w:docGrid:");
  // Each savedPart call saves the document again. The name a handle gives must therefore stay the
  // same from one save to the next for these lookups to find the part.
  pugi::xml_document headerXml = savedPart(document, header.partName());
  EXPECT_STREQ(headerXml.child("w:hdr").child("w:p").child("w:r").child("w:t").child_value(), "Page ");
  pugi::xml_document footerXml = savedPart(document, first.partName());
  EXPECT_TRUE(footerXml.child("w:ftr").child("w:p"));
  pugi::xml_document settings = savedPart(document, "word/settings.xml");
  // Different headers for even pages are switched on for the whole document, not for a section, so
  // making the even header has to write this setting.
  EXPECT_TRUE(settings.child("w:settings").child("w:evenAndOddHeaders"));
  pugi::xml_document types = savedPart(document, "[Content_Types].xml");
  std::string overrides;
  for (pugi::xml_node node : types.child("Types").children("Override")) {
    overrides += std::string(node.attribute("PartName").value()) + " ";
  }
  // Content type entries name parts with a leading slash, while the model's part names have none.
  EXPECT_NE(overrides.find(std::string("/").append(header.partName())), std::string::npos);
}

TEST(StyleTest, StylesAreFoundByIdAndOnlyExistingOnesAreReferenced) {
  Document document = newDocument();
  EXPECT_EQ(document.styleById("Heading1").name(), "Heading 1");
  EXPECT_EQ(document.styleById("Heading1").basedOn().name(), "Normal");
  EXPECT_FALSE(document.styleById("Normal").basedOn().isAlive());
  EXPECT_FALSE(document.styleById("NoSuchStyle").isAlive());
  // An empty id must not match a style by accident; it gives an empty handle like an unknown one.
  EXPECT_FALSE(document.styleById("").isAlive());
  Paragraph styled = pushParagraph(document, "Heading");
  styled.setStyle(document.style("Heading 1"));
  EXPECT_EQ(styled.style().styleId(), "Heading1");
  Hyperlink link = styled.addHyperlink("#top", "top");
  EXPECT_EQ(link.runs()[0].textProperties().runStyleId(), "Hyperlink");

  // A document without styles gets no references to missing ones.
  Document bare = openFixture("<w:p/>");
  EXPECT_FALSE(bare.styleById("Normal").isAlive());
  Paragraph paragraph = bare.body().paragraphs()[0];
  EXPECT_FALSE(paragraph.style().isAlive());
  // In a document with a Hyperlink style the run of a link refers to it, as checked above. Here
  // that style does not exist, so the reference is left out instead of pointing nowhere.
  EXPECT_EQ(paragraph.addHyperlink("#top", "top").runs()[0].textProperties().runStyleId(), "");
  Table table = bare.createTable(1, 1);
  ASSERT_TRUE(bare.body().push(table).isOk());
  // A header's first paragraph would normally name the Header style; the saved part is searched
  // below to make sure it does not do so here.
  HeaderFooter header = bare.finalSection().header("default", true);
  ASSERT_TRUE(header.isAlive());
  pugi::xml_document body = savedPart(bare, "word/document.xml");
  EXPECT_FALSE(body.select_node("//w:tblStyle"));
  // Where the style reference is left out, the borders are written into the table itself, so the
  // grid is still visible.
  EXPECT_TRUE(body.select_node("//w:tblBorders"));
  pugi::xml_document headerXml = savedPart(bare, header.partName());
  EXPECT_FALSE(headerXml.select_node("//w:pStyle"));
}

// Zero and false are real values on a style, not "unset": a style inherits from the one it is
// based on, and just an explicit value can override that.
TEST(StyleTest, StylePropertiesAreSetOnTheStyle) {
  Document document = newDocument();
  Style style = document.style("Heading 2");
  style.paragraphProperties().setJc("center");
  style.paragraphProperties().setSpacingBefore(0);
  style.paragraphProperties().setIndLeft(100);
  style.textProperties().setBold(false);
  style.textProperties().setFontSize(0);
  style.textProperties().setFontFamily("Liberation Mono");
  style.textProperties().setColor(1, 2, 3);
  EXPECT_EQ(style.paragraphProperties().jc(), "center");
  EXPECT_EQ(style.paragraphProperties().spacingBefore(), 0);
  EXPECT_EQ(style.textProperties().bold(), false);
  EXPECT_EQ(style.textProperties().fontSize(), 0);
  EXPECT_EQ(style.textProperties().fontFamily(), "Liberation Mono");
  EXPECT_EQ(style.textProperties().color(), "010203");
  pugi::xml_document xml = savedPart(document, "word/styles.xml");
  pugi::xml_node saved = xml.select_node("//w:style[@w:styleId='Heading2']").node();
  std::vector<std::string> order;
  for (pugi::xml_node child : saved.children()) order.push_back(child.name());
  // pPr and rPr stay after the name and flags, in schema order.
  auto position = [&](const std::string& name) {
    // A name that does not occur gives order.size(), which is larger than the position of any
    // child found.
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  EXPECT_LT(position("w:qFormat"), position("w:pPr"));
  EXPECT_LT(position("w:pPr"), position("w:rPr"));
  // Not bold is saved as w:b with the value 0. Taking the element out would instead let the
  // setting of the base style through.
  EXPECT_STREQ(saved.child("w:rPr").child("w:b").attribute("w:val").value(), "0");
}

// Saving replaces the file's content, not the file: an existing document
// keeps its permission bits, and a symbolic link keeps pointing at the
// document it names, which gets the new content.
TEST(SaveTest, SavingKeepsPermissionBitsAndWritesThroughSymbolicLinks) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running side by side apart, and the removal
  // clears what an earlier process with the same id may have left behind.
  const fs::path root = fs::temp_directory_path() / ("inkvane-save-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  Document document = newDocument();
  pushParagraph(document, "saved words");
  // Pairs a way of saving with a way of telling that the file holds the document, so that the
  // package and the plain text export go through the same checks.
  struct Case {
    const char* name;
    std::function<Status(const std::string&)> save;
    std::function<bool(const std::string&)> holdsTheDocument;
  };
  const Case cases[] = {
      {"real.docx", [&](const std::string& path) { return document.save(path); },
       [](const std::string& path) {
         Document reopened;
         return Document::open(path, reopened).isOk() &&
                reopened.plainText().find("saved words") != std::string::npos;
       }},
      {"real.txt", [&](const std::string& path) { return document.savePlainText(path); },
       [](const std::string& path) {
         std::ifstream in(path, std::ios::binary);
         return std::string(std::istreambuf_iterator<char>(in), {}).find("saved words") !=
                std::string::npos;
       }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const std::string real = (root / item.name).string();
    const std::string link = (root / (std::string("link-") + item.name)).string();
    {
      std::ofstream old(real, std::ios::binary);
      old << "old content";
    }
    // 0640 is unlike the 0644 or 0600 that a newly created file commonly gets, so a save that puts
    // a new file in place without copying the bits would be noticed.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, link);
    // The first round saves to the file itself, the second through the link. In both the content
    // is read from the real file, so a save that wrote elsewhere and left the old content would
    // fail.
    for (const std::string& path : {real, link}) {
      Status saved = item.save(path);
      ASSERT_TRUE(saved.isOk()) << saved.message;
      // Renaming a finished file over the link would replace the link itself and leave the
      // document it names untouched; the link has to be followed first.
      EXPECT_TRUE(fs::is_symlink(link)) << path;
      EXPECT_TRUE(item.holdsTheDocument(real)) << path;
      struct stat info;
      ASSERT_EQ(::stat(real.c_str(), &info), 0);
      // The mask takes in the set-id and sticky bits as well as the nine permission bits, but not
      // the file type that st_mode also holds.
      EXPECT_EQ(info.st_mode & 07777, 0640u) << path;
    }
  }
  // Nothing but the documents and their links is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 4);
  fs::remove_all(root);
}

TEST(HyperlinkFieldTest, TheTargetOfAFieldInstruction) {
  struct Case {
    const char* instruction;
    const char* target;
  } cases[] = {
      {" HYPERLINK \"https://example.com/a.html\" ", "https://example.com/a.html"},
      {"HYPERLINK \"https://example.com/a.html\" \\l \"synopsis\"", "https://example.com/a.html#synopsis"},
      {" HYPERLINK \\l \"_Toc123\" \\h ", "#_Toc123"},
      {" hyperlink \\o \"a tip\" https://example.com/b \\t \"_blank\"", "https://example.com/b"},
      {" HYPERLINK \"https://example.com/q?\\\"x\\\"\" ", "https://example.com/q?\"x\""},
      {" PAGEREF _Toc1 \\h ", ""},
      {"", ""},
      {" HYPERLINK ", ""},
  };
  for (const Case& test : cases) {
    // The table pins down how an instruction is read. The keyword's letter case does not matter;
    // \l adds an anchor after #, or gives the anchor alone when there is no address. The argument
    // of a switch such as \o or \t is not mistaken for the target, which may stand unquoted after
    // it. A backslash before a quote keeps the quote in the address. Other fields and an
    // instruction without a target give "".
    EXPECT_EQ(Hyperlink::fieldTarget(test.instruction), test.target) << test.instruction;
  }
}

// One fixture holds a sample of each thing a writer of other formats asks for: list ids, section
// breaks, the pieces of a run, content controls, row offsets, the title and the notes. Deleted
// content is placed in several spots to check that none of it comes through.
TEST(ReadAccessorsTest, WhatTheWritersReadComesThroughHandles) {
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  Package package = fixtureParts(
      "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"0\"/></w:numPr>"
      "<w:sectPr/></w:pPr>"
      "<w:r><w:rPr><w:shd w:fill=\"FFEE00\"/></w:rPr><w:t>a</w:t><w:tab/>"
      "<w:br w:type=\"page\"/><w:softHyphen/><w:footnoteReference w:id=\"2\"/></w:r>"
      "<w:del><w:r><w:t>cut</w:t></w:r></w:del></w:p>"
      "<w:sdt><w:sdtContent><w:p><w:r><w:t>in</w:t></w:r><w:del><w:r><w:t>x</w:t></w:r>"
      "</w:del></w:p></w:sdtContent></w:sdt>"
      "<w:tbl><w:tblGrid/><w:tr><w:trPr><w:gridBefore w:val=\"2\"/></w:trPr><w:tc><w:p/></w:tc>"
      "</w:tr></w:tbl><w:sectPr/>");
  package.addRelationship("", "http://schemas.openxmlformats.org/package/2006/relationships/"
                              "metadata/core-properties", "docProps/core.xml");
  package.addRelationship("word/document.xml", "http://schemas.openxmlformats.org/"
                          "officeDocument/2006/relationships/footnotes", "footnotes.xml");
  package.setPart("docProps/core.xml",
                  "<cp:coreProperties xmlns:cp=\"urn:cp\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                  "<dc:title>The title</dc:title></cp:coreProperties>");
  package.setPart("word/footnotes.xml",
                  "<w:footnotes xmlns:w=\"" + w + "\"><w:footnote w:id=\"2\"><w:p><w:r><w:t>one</w:t>"
                  "<w:br/><w:t>two</w:t></w:r><w:del><w:r><w:t>gone</w:t></w:r></w:del></w:p>"
                  "<w:p><w:r><w:t>second</w:t></w:r></w:p></w:footnote></w:footnotes>");
  std::string bytes;
  ASSERT_TRUE(package.writeZip(bytes).isOk());
  Document document;
  ASSERT_TRUE(Document::openBytes(bytes, document).isOk());

  Paragraph paragraph = document.body().element(0).asParagraph();
  // The stored id 0 must be told apart from no numbering at all, since the format uses it to
  // switch off numbering that a style would bring.
  EXPECT_EQ(paragraph.paragraphProperties().numberingId(), 0);
  EXPECT_EQ(paragraph.paragraphProperties().numberingLevel(), 1);
  // The w:sectPr in this paragraph names no type, and the default then is a break to the next
  // page.
  EXPECT_EQ(paragraph.sectionBreakType(), "nextPage");
  std::vector<model::Run> runs = paragraph.runs();  // the deleted one is none
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].textProperties().shadingFill(), "FFEE00");
  using Kind = RunPiece::Kind;
  std::vector<RunPiece> pieces = runs[0].pieces();
  // Five children of the run after its properties, five pieces, in document order. The page break
  // is a kind of its own although it is written as w:br like a line break.
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[0].kind, Kind::Text);
  EXPECT_EQ(pieces[0].text, "a");
  EXPECT_EQ(pieces[1].kind, Kind::Tab);
  EXPECT_EQ(pieces[2].kind, Kind::PageBreak);
  EXPECT_EQ(pieces[3].kind, Kind::SoftHyphen);
  EXPECT_EQ(pieces[4].kind, Kind::FootnoteReference);
  // The reference carries the note's id as text. It is the same string that serves as the key of
  // the map from notes below, which is how a writer gets from the mark to the note.
  EXPECT_EQ(pieces[4].text, "2");

  EXPECT_EQ(document.body().element(1).paragraphTexts(), std::vector<std::string>{"in"});
  Table table = document.body().element(2).asTable();
  EXPECT_EQ(table.row(0).gridBefore(), 2);
  EXPECT_EQ(document.title(), "The title");
  std::map<std::string, std::vector<std::string>> notes = document.notes(true);
  ASSERT_EQ(notes.count("2"), 1u);
  // One entry for each paragraph of the note: the line break inside the first becomes "\n" within
  // the entry, and the deleted run adds nothing. The argument true asks for footnotes; false asks
  // for endnotes, of which there are none.
  EXPECT_EQ(notes["2"], (std::vector<std::string>{"one\ntwo", "second"}));
  EXPECT_TRUE(document.notes(false).empty());
  EXPECT_TRUE(newDocument().title().empty());
}

// A text box of the given kind holding `inner` (block content).
std::string drawingTextBox(const std::string& inner) {
  // The nesting matters more than the names outside: the model looks for w:txbxContent at whatever
  // depth it sits.
  return "<w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" +
         inner + "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic>"
                 "</wp:anchor></w:drawing>";
}
// The older VML form of a text box. It serves below both as the fallback copy of a drawing and as
// a box in its own right.
std::string vmlTextBox(const std::string& inner) {
  return "<w:pict><v:shape><v:textbox><w:txbxContent>" + inner +
         "</w:txbxContent></v:textbox></v:shape></w:pict>";
}
// The text goes into the XML unescaped, so it must not hold & or <.
std::string paragraphOf(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// Builds a package with each kind of story and compares the whole plain text, so that an omission,
// a repetition or a wrong order shows in one string.
TEST(PlainTextTest, EveryStoryFollowsTheBodyInItsOrder) {
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::string names = "xmlns:w=\"" + w + "\" xmlns:r=\"http://schemas.openxmlformats.org/"
                            "officeDocument/2006/relationships\" xmlns:mc=\"urn:mc\" "
                            "xmlns:v=\"urn:v\" xmlns:wps=\"urn:wps\" xmlns:wp=\"urn:wp\" "
                            "xmlns:a=\"urn:a\"";
  // The same box in two forms, as word processors write it for older readers. The choice must be
  // read and the fallback ignored, or "Outer box" would appear twice. The inner box sits in a
  // paragraph of the outer one to fix the order of nested boxes.
  const std::string alternate =
      "<mc:AlternateContent><mc:Choice Requires=\"wps\">" +
      drawingTextBox(paragraphOf("Outer box") +
                     "<w:p><w:r>" + drawingTextBox(paragraphOf("Inner box")) + "</w:r></w:p>") +
      "</mc:Choice><mc:Fallback>" + vmlTextBox(paragraphOf("Outer box")) +
      "</mc:Fallback></mc:AlternateContent>";
  Package package = fixtureParts(
      "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"h1\"/>"
      "</w:sectPr></w:pPr><w:r><w:t>Body one</w:t></w:r><w:r>" + alternate + "</w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">Body </w:t></w:r>"
      "<w:ins><w:r><w:t>added</w:t></w:r></w:ins>"
      "<w:del><w:r><w:delText>gone</w:delText></w:r><w:r>" + drawingTextBox(paragraphOf("cut")) +
      "</w:r></w:del><w:moveFrom><w:r><w:t>moved</w:t></w:r></w:moveFrom>"
      "<w:fldSimple w:instr=\" DATE \"><w:r><w:t>res</w:t></w:r></w:fldSimple></w:p>"
      "<w:p><w:r><w:t>Body three</w:t></w:r><w:r>" + vmlTextBox(paragraphOf("Vml box")) +
      "</w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"h1\"/>"
      "<w:headerReference w:type=\"first\" r:id=\"h2\"/><w:footerReference w:type=\"default\" "
      "r:id=\"f1\"/></w:sectPr>");
  const std::string relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  struct PartFixture {
    const char* id;  // as the sections name it
    const char* type;
    const char* name;
    std::string xml;
  };
  const std::vector<PartFixture> parts = {
      {"h1", "header", "header1.xml", "<w:hdr " + names + ">" + paragraphOf("Header text") + "</w:hdr>"},
      {"h2", "header", "header2.xml", "<w:hdr " + names + ">" + paragraphOf("First header") + "</w:hdr>"},
      {"f1", "footer", "footer1.xml", "<w:ftr " + names + ">" + paragraphOf("Footer text") + "</w:ftr>"},
      {"h3", "header", "header3.xml", "<w:hdr " + names + ">" + paragraphOf("Unused") + "</w:hdr>"},
      {"n1", "footnotes", "footnotes.xml",
       "<w:footnotes " + names + "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r>"
       "<w:separator/></w:r></w:p></w:footnote><w:footnote w:id=\"1\"><w:p><w:r><w:t>Foot note"
       "</w:t></w:r><w:r>" + drawingTextBox(paragraphOf("Note box")) + "</w:r></w:p>"
       "</w:footnote></w:footnotes>"},
      {"e1", "endnotes", "endnotes.xml",
       "<w:endnotes " + names + "><w:endnote w:id=\"1\">" + paragraphOf("End note") +
       "</w:endnote></w:endnotes>"},
      {"c1", "comments", "comments.xml",
       "<w:comments " + names + "><w:comment w:id=\"0\">" + paragraphOf("Comment one") +
       paragraphOf("second line") + "</w:comment></w:comments>"},
  };
  std::string document = package.part("word/document.xml");
  // Swaps the fixture's single namespace declaration for the full set, which repeats the w one.
  // The length is that of the address plus ten characters: nine for xmlns:w=" and one for the
  // closing quote.
  document.replace(document.find("xmlns:w=\"" + w + "\""), w.size() + 10, names);
  for (const PartFixture& part : parts) {
    // The package hands out its own relationship ids, so the placeholder ids in the body can be
    // replaced only after each part has been related. The third header is related too but no
    // section refers to it.
    const std::string id =
        package.addRelationship("word/document.xml", relationships + part.type, part.name);
    package.setPart(std::string("word/") + part.name, part.xml);
    const std::string named = std::string("r:id=\"") + part.id + "\"";
    // A placeholder may occur several times, as h1 does in two sections, or not at all, as for the
    // notes. The search starts from the beginning each time, so it ends only if the id handed out
    // differs from the placeholder it replaces.
    for (std::size_t at = document.find(named); at != std::string::npos; at = document.find(named)) {
      document.replace(at, named.size(), "r:id=\"" + id + "\"");
    }
  }
  package.setPart("word/document.xml", document);
  std::string bytes;
  ASSERT_TRUE(package.writeZip(bytes).isOk());
  Document opened;
  Status result = Document::openBytes(bytes, opened);
  ASSERT_TRUE(result.isOk()) << result.message;
  // The second line joins "Body ", the inserted "added" and the field result "res"; deleted and
  // moved-away text is left out. The header used by two sections appears once, the one used by
  // none does not appear, and the separator note gives no line. Boxes follow after the comments,
  // an outer one before the one inside it, and the box in deleted content is absent.
  EXPECT_EQ(opened.plainText(),
            "Body one\nBody addedres\nBody three\n"
            "Header text\nFirst header\nFooter text\n"
            "Foot note\nEnd note\nComment one\nsecond line\n"
            "Outer box\n\nInner box\nVml box\nNote box\n");  // the line that holds the inner box
}

TEST(PlainTextTest, AHeaderShowsAsEdited) {
  Document document = newDocument();
  pushParagraph(document, "only");
  Section section = document.finalSection();
  HeaderFooter header = section.header("default", true);
  // A header made on request starts with content of its own, which has to go first so that the
  // edited text is all it shows.
  header.removeAll();
  Paragraph paragraph = document.createParagraph();
  paragraph.addText("edited header");
  ASSERT_TRUE(header.push(paragraph).isOk());
  const std::string text = document.plainText();
  // Compares the tail only, since the template's own empty paragraph comes before "only". Both the
  // pushed paragraph and the header edited after it must be found in their order, the header
  // behind the body.
  EXPECT_EQ(text.substr(text.size() - std::string("only\nedited header\n").size()),
            "only\nedited header\n");
}

// Starts from a table of nothing and adds grid, row and cell by hand, as an importer would that
// learns spans and widths as it goes.
TEST(TableTest, CellByCellBuildingWritesSpansHeadersAndGrid) {
  Document document = newDocument();
  Table table = document.createTable(0, 0);
  ASSERT_TRUE(table.appendGridColumn(table.textWidth() / 2));
  TableRow row = table.appendEmptyRow();
  row.setHeader(true);
  TableCell cell = row.appendCell(1000);
  cell.setGridSpan(2);
  cell.setVerticalMerge("restart");
  EXPECT_TRUE(row.isHeader());
  EXPECT_EQ(cell.gridSpan(), 2);
  EXPECT_EQ(cell.verticalMerge(), "restart");
  // The column count comes from the grid, which has one entry, although the cell spans two. The
  // cell count is the number of cells, not of the columns they cover. Nothing adjusts one to the
  // other when built this way, so the caller keeps the grid in step.
  EXPECT_EQ(table.columnCount(), 1);
  EXPECT_EQ(row.cellCount(), 1);
  EXPECT_EQ(cell.content().elementCount(), 1);
  cell.setGridSpan(1);
  EXPECT_EQ(cell.gridSpan(), 1);
  row.setHeader(false);
  EXPECT_FALSE(row.isHeader());
  EXPECT_FALSE(Table().appendGridColumn(10));
}

// A table whose cells and rows stand inside content controls and custom XML
// elements, around both a row's cells and a table's rows, nested too.
const char kWrappedTable[] =
    "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"900\"/><w:gridCol w:w=\"900\"/>"
    "<w:gridCol w:w=\"900\"/><w:gridCol w:w=\"900\"/></w:tblGrid>"
    "<w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>"
    "<w:sdt><w:sdtPr><w:alias w:val=\"cell\"/></w:sdtPr><w:sdtContent>"
    "<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:sdtContent></w:sdt>"
    "<w:customXml w:element=\"c\"><w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:customXml>"
    "<w:tc><w:p><w:r><w:t>d</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:sdt><w:sdtPr><w:alias w:val=\"rows\"/></w:sdtPr><w:sdtContent>"
    "<w:tr><w:tc><w:p><w:r><w:t>e</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:customXml w:element=\"r\"><w:tr><w:tc><w:p><w:r><w:t>f</w:t></w:r></w:p></w:tc></w:tr>"
    "</w:customXml></w:sdtContent></w:sdt>"
    "<w:customXml w:element=\"g\"><w:tr><w:sdt><w:sdtContent><w:customXml w:element=\"h\">"
    "<w:tc><w:p><w:r><w:t>g</w:t></w:r></w:p></w:tc></w:customXml></w:sdtContent></w:sdt>"
    "</w:tr></w:customXml></w:tbl><w:sectPr/>";

// Reads a table through counts and indexes and keeps the first paragraph of each cell. A cell with
// no paragraph at all gives "?", so it can be told from one whose paragraph is empty, which gives
// "".
std::vector<std::vector<std::string>> cellTexts(const Table& table) {
  std::vector<std::vector<std::string>> out;
  for (int r = 0; r < table.rowCount(); ++r) {
    out.emplace_back();
    for (int c = 0; c < table.row(r).cellCount(); ++c) {
      std::vector<std::string> texts = table.row(r).cell(c).paragraphTexts();
      out.back().push_back(texts.empty() ? "?" : texts[0]);
    }
  }
  return out;
}

// The element names of a node's children, in order.
std::vector<std::string> childNames(pugi::xml_node node) {
  std::vector<std::string> out;
  for (pugi::xml_node child : node.children()) out.push_back(child.name());
  return out;
}

TEST(TableTest, CellsAndRowsInsideControlsAreCountedIndexedAndListedInOrder) {
  Document document = openFixture(kWrappedTable);
  Table table = document.body().element(0).asTable();
  using Texts = std::vector<std::vector<std::string>>;
  // The first row has b in a content control and c in a custom XML element between two plain
  // cells. Then e is in a row inside a control, f in a row two wrappers deep, and g has both its
  // row and its cell wrapped. The order is that of the XML, as if the wrappers were not there.
  EXPECT_EQ(cellTexts(table), (Texts{{"a", "b", "c", "d"}, {"e"}, {"f"}, {"g"}}));
  ASSERT_EQ(table.rows().size(), 4u);
  for (int r = 0; r < 4; ++r) {
    // The list and the index must lead to the same element, not just to one with equal text, so
    // the handles themselves are compared.
    EXPECT_EQ(table.rows()[r], table.row(r)) << r;
    std::vector<TableCell> cells = table.row(r).cells();
    ASSERT_EQ(static_cast<int>(cells.size()), table.row(r).cellCount()) << r;
    for (int c = 0; c < table.row(r).cellCount(); ++c) EXPECT_EQ(cells[c], table.row(r).cell(c));
  }
  // Out of range, and backwards after forwards (the walk starts again).
  TableRow first = table.row(0);
  EXPECT_FALSE(first.cell(4));
  EXPECT_FALSE(first.cell(-1));
  EXPECT_FALSE(table.row(4));
  EXPECT_EQ(first.cell(3).paragraphTexts(), std::vector<std::string>{"d"});
  EXPECT_EQ(first.cell(1).paragraphTexts(), std::vector<std::string>{"b"});
  EXPECT_EQ(table.row(2).cell(0).paragraphTexts(), std::vector<std::string>{"f"});
  EXPECT_EQ(table.row(1).cell(0).paragraphTexts(), std::vector<std::string>{"e"});
  // The handle is that of the cell within the control, not of the control around it.
  EXPECT_EQ(first.cell(1).kind(), ElementKind::Cell);
  EXPECT_EQ(table.row(3).kind(), ElementKind::Row);
}

// Edits made through a wrapper must stay inside it, while a new cell or row is put at the end of
// the row or table itself, outside the wrappers.
TEST(TableTest, CellsInsideControlsAreEditedInPlaceAndAddedCellsAndRowsGoLast) {
  Document document = openFixture(kWrappedTable);
  Table table = document.body().element(0).asTable();
  // Edits through the control: shading, new content, content emptied.
  TableCell wrapped = table.row(0).cell(1);
  wrapped.setBackgroundColor(255, 0, 0);
  Paragraph added = document.createParagraph();
  added.addText("b2");
  ASSERT_TRUE(wrapped.content().push(added).isOk());
  table.row(0).cell(2).content().removeAll();
  // A row inside a control takes cells, and the grid grows past its four
  // columns as for any row.
  TableRow inControl = table.row(1);
  // The row had the one cell "e"; four more make five, one beyond the four grid columns, so the
  // grid gains a fifth. Adding a cell to the first row next makes five there too and needs no
  // further column.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(inControl.addCell());
  EXPECT_EQ(inControl.cellCount(), 5);
  EXPECT_EQ(table.columnCount(), 5);
  ASSERT_TRUE(table.row(3).addCell());
  TableCell last = table.row(0).addCell();
  EXPECT_EQ(table.row(0).cellCount(), 5);
  EXPECT_EQ(table.row(0).cell(4), last);
  TableRow newRow = table.addRow(2);
  EXPECT_EQ(table.rowCount(), 5);
  EXPECT_EQ(table.row(4), newRow);

  pugi::xml_document saved = savedPart(document, "word/document.xml");
  pugi::xml_node tbl = saved.child("w:document").child("w:body").child("w:tbl");
  // The new row is a direct child of the table behind the custom XML element, although the last
  // row before it stood inside that element.
  EXPECT_EQ(childNames(tbl), (std::vector<std::string>{"w:tblPr", "w:tblGrid", "w:tr", "w:sdt",
                                                       "w:customXml", "w:tr"}));
  pugi::xml_node row = tbl.child("w:tr");
  EXPECT_EQ(childNames(row),
            (std::vector<std::string>{"w:tc", "w:sdt", "w:customXml", "w:tc", "w:tc"}));
  pugi::xml_node cell = row.child("w:sdt").child("w:sdtContent").child("w:tc");
  EXPECT_STREQ(cell.child("w:tcPr").child("w:shd").attribute("w:fill").value(), "FF0000");
  // The shading created a w:tcPr, which has to stand before the paragraphs; the pushed paragraph
  // follows the one that was there.
  EXPECT_EQ(childNames(cell), (std::vector<std::string>{"w:tcPr", "w:p", "w:p"}));
  EXPECT_STREQ(cell.last_child().child("w:r").child("w:t").text().get(), "b2");
  // The emptied cell is saved with the one paragraph a cell needs.
  EXPECT_EQ(childNames(row.child("w:customXml").child("w:tc")), std::vector<std::string>{"w:p"});
  pugi::xml_node controlRow = tbl.child("w:sdt").child("w:sdtContent").child("w:tr");
  EXPECT_EQ(childNames(controlRow), (std::vector<std::string>(5, "w:tc")));
  pugi::xml_node deepRow = tbl.child("w:customXml").child("w:tr");
  // The row's one cell stood inside a control. The added cell comes after the control as a child
  // of the row, not within it.
  EXPECT_EQ(childNames(deepRow), (std::vector<std::string>{"w:sdt", "w:tc"}));
  EXPECT_EQ(childNames(tbl.last_child()), (std::vector<std::string>{"w:tc", "w:tc"}));

  Document reopened;
  std::string bytes;
  ASSERT_TRUE(document.saveBytes(bytes).isOk());
  ASSERT_TRUE(Document::openBytes(bytes, reopened).isOk());
  using Texts = std::vector<std::vector<std::string>>;
  // The third cell reads "" and not "?" because the save gave it back an empty paragraph. The
  // second still reads "b", as the helper reports first paragraphs only and "b2" is the second
  // one.
  EXPECT_EQ(cellTexts(reopened.body().element(0).asTable()),
            (Texts{{"a", "b", "", "d", ""}, {"e", "", "", "", ""}, {"f"}, {"g", ""}, {"", ""}}));
}

// Shown rows, cells or blocks by a fresh walk of the XML: rows and cells
// through any chain of content controls and custom XML elements, blocks as
// the direct children.
void walkShown(pugi::xml_node parent, std::string_view name, std::vector<pugi::xml_node>& out) {
  // A match is recorded but not entered, so rows and cells of a table nested in a cell are not
  // mixed in. Wrappers are entered to any depth, and other elements, such as properties, are
  // passed over.
  for (pugi::xml_node child : parent.children()) {
    const std::string_view childName = child.name();
    if (childName == name) {
      out.push_back(child);
    } else if (childName == "w:sdt" || childName == "w:sdtContent" || childName == "w:customXml") {
      walkShown(child, name, out);
    }
  }
}

// Unlike rows and cells, blocks are not looked up through wrappers: a content control or custom
// XML element counts as one block and its inside is a container of its own. The w:sectPr is not a
// block and is left out.
std::vector<pugi::xml_node> walkedBlocks(pugi::xml_node container) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node child : container.children()) {
    const std::string_view name = child.name();
    if (name == "w:p" || name == "w:tbl" || name == "w:sdt" || name == "w:customXml") {
      out.push_back(child);
    }
  }
  return out;
}

// Runs of a paragraph by a fresh walk: at any depth, but not inside runs or
// deleted, moved-away, fallback, text box or property content.
void walkRuns(pugi::xml_node node, std::vector<pugi::xml_node>& out) {
  // The set holds views of string literals, which last as long as the program, so keeping it
  // static is sound. A run is recorded and not entered, so the runs of a text box drawn in it
  // belong to the box and not to this paragraph.
  static const std::set<std::string_view> skipped = {
      "w:del", "mc:Fallback", "w:txbxContent", "w:pPr", "w:rPr", "w:moveFrom",
      "w:footnoteReference", "w:endnoteReference"};
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) == "w:r") {
      out.push_back(child);
    } else if (!skipped.count(child.name())) {
      walkRuns(child, out);
    }
  }
}

// Indexes each of the walked children in turn before any count, then counts
// and indexes them forwards, backwards and out of range, so that what the
// model keeps is used by the next check.
template <typename Parent, typename Count, typename At>
void expectAsWalked(const Parent& parent, const std::vector<pugi::xml_node>& walked, Count count,
                    At at, const std::string& where) {
  const int size = static_cast<int>(walked.size());
  // Node equality in pugixml compares which node it is, not what it holds, so two empty cells of
  // the same look cannot pass for each other.
  for (int i = 0; i < size; ++i) EXPECT_EQ(at(parent, i).node(), walked[i]) << where << " " << i;
  EXPECT_FALSE(at(parent, size).isAlive()) << where;
  // A wrong count ends this helper but not the test that called it, so the checks of other
  // containers still run.
  ASSERT_EQ(count(parent), size) << where;
  for (int i = 0; i < size; ++i) EXPECT_EQ(at(parent, i).node(), walked[i]) << where << " " << i;
  for (int i = size - 1; i >= 0; --i) EXPECT_EQ(at(parent, i).node(), walked[i]) << where << " " << i;
  EXPECT_FALSE(at(parent, size).isAlive()) << where;
  EXPECT_FALSE(at(parent, -1).isAlive()) << where;
  EXPECT_EQ(count(parent), size) << where;
}

// Tables hold cells, cells hold content and content holds tables, so the two checks call each
// other and one has to be declared ahead.
void expectContentAsWalked(const Content& content, const std::string& where);

// Checks the rows first, then the cells of each row, then the content of each cell down to nested
// tables and runs. The names passed on grow with the path, so that a failure tells which container
// went wrong.
void expectTableAsWalked(const Table& table, const std::string& where) {
  std::vector<pugi::xml_node> rows;
  walkShown(table.node(), "w:tr", rows);
  expectAsWalked(table, rows, [](const Table& t) { return t.rowCount(); },
                 [](const Table& t, int i) { return t.row(i); }, where + " rows");
  for (int r = 0; r < table.rowCount(); ++r) {
    const TableRow row = table.row(r);
    std::vector<pugi::xml_node> cells;
    walkShown(row.node(), "w:tc", cells);
    const std::string rowName = where + " row " + std::to_string(r);
    expectAsWalked(row, cells, [](const TableRow& t) { return t.cellCount(); },
                   [](const TableRow& t, int i) { return t.cell(i); }, rowName);
    for (int c = 0; c < row.cellCount(); ++c) {
      expectContentAsWalked(row.cell(c).content(), rowName + " cell " + std::to_string(c));
    }
  }
}

// At most one of the three branches fits an element other than a plain block: the conversions give
// an empty handle, which counts as false, when the kind does not match. A wrapper is followed
// through blockContent.
void expectContentAsWalked(const Content& content, const std::string& where) {
  const std::vector<pugi::xml_node> blocks = walkedBlocks(content.node());
  expectAsWalked(content, blocks, [](const Content& t) { return t.elementCount(); },
                 [](const Content& t, int i) { return t.element(i); }, where);
  for (int i = 0; i < content.elementCount(); ++i) {
    const Element element = content.element(i);
    const std::string name = where + "/" + std::to_string(i);
    if (Table table = element.asTable()) expectTableAsWalked(table, name);
    if (Content inner = element.blockContent()) expectContentAsWalked(inner, name);
    if (Paragraph paragraph = element.asParagraph()) {
      std::vector<pugi::xml_node> runs;
      walkRuns(paragraph.node(), runs);
      expectAsWalked(paragraph, runs, [](const Paragraph& t) { return t.runCount(); },
                     [](const Paragraph& t, int i) { return t.run(i); }, name + " runs");
    }
  }
}

// The lists the model keeps are right only if each kind of edit drops or extends the ones it
// affects. This test makes one edit after another on the same document and compares with a fresh
// walk after each, so that lists filled by one check are still there when the next edit comes.
TEST(TableTest, CountsAndPositionsAreThoseOfAFreshWalkAfterEveryEdit) {
  const std::string wrapped(kWrappedTable);
  const std::string body =
      "<w:p><w:r><w:t>a</w:t></w:r><w:hyperlink w:anchor=\"x\"><w:r><w:t>b</w:t></w:r>"
      "</w:hyperlink><w:sdt><w:sdtContent><w:r><w:t>c</w:t></w:r></w:sdtContent></w:sdt>"
      "<w:del><w:r><w:delText>d</w:delText></w:r></w:del><w:ins><w:r><w:t>e</w:t></w:r></w:ins>"
      "</w:p>" + wrapped.substr(0, wrapped.size() - std::string("<w:sectPr/>").size()) +
      "<w:sdt><w:sdtContent><w:p/><w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr>"
      "</w:tbl><w:p/></w:tc><w:tc/></w:tr><w:tr/></w:tbl></w:sdtContent></w:sdt>"
      "<w:customXml w:element=\"x\"><w:p/></w:customXml><w:sdt><w:sdtContent><w:p/></w:sdtContent>"
      "</w:sdt><w:tbl/><w:sectPr/>";
  Document document = openFixture(body);
  Content content = document.body();
  // The body starts as: 0 paragraph, 1 wrapped table, 2 control with a paragraph and the outer
  // table, 3 custom XML, 4 control, 5 empty table. These handles are taken before the first edit
  // and go on naming the same elements when the indexes move.
  Table wrappedTable = content.element(1).asTable();
  Table outer = content.element(2).blockContent().element(1).asTable();
  Table nested = outer.row(0).cell(0).content().element(0).asTable();
  Table empty = content.element(5).asTable();
  Paragraph rich = content.element(0).asParagraph();
  // Filled in by one edit and used by later ones, so they must outlive the functions that refer to
  // them.
  Hyperlink link;
  Content box;
  Paragraph removed;
  Table removedTable;
  // The order is part of the test, as later steps use indexes that earlier ones have shifted.
  // After the paragraph inserted first, for instance, the control with the outer table is block 3,
  // and block 5 is the control later moved into a paragraph. The range from 3 to 4 in the rich
  // paragraph falls on the y of "xyz", behind b, e and x, so the bookmark cuts that run on both
  // sides.
  const std::vector<std::pair<std::string, std::function<void()>>> edits = {
      {"as read", [] {}},
      {"row added", [&] { wrappedTable.addRow(3); }},
      {"cell added to a row in a control", [&] { wrappedTable.row(1).addCell(); }},
      {"row and cell built into an empty table",
       [&] { empty.appendEmptyRow().appendCell(500); }},
      {"cell added to a row of a nested table", [&] { nested.row(0).addCell(); }},
      {"paragraph pushed into a cell in a control",
       [&] { wrappedTable.row(0).cell(1).content().push(document.createParagraph()); }},
      {"paragraph inserted first in the body",
       [&] { content.insert(0, document.createParagraph()); }},
      {"paragraph in a cell removed", [&] {
         removed = outer.row(0).cell(0).content().element(1).asParagraph();
         removed.remove();
       }},
      {"removed paragraph put back in another cell",
       [&] { outer.row(0).cell(1).content().insert(0, removed); }},
      {"nested table moved to the body", [&] { content.insert(2, nested); }},
      {"nested table moved back", [&] { outer.row(1).addCell().content().push(nested); }},
      {"cell content emptied", [&] { wrappedTable.row(0).cell(0).content().removeAll(); }},
      {"block control moved into a paragraph",
       [&] { content.element(0).asParagraph().addElement(content.element(5)); }},
      {"saved", [&] {
         std::string bytes;
         ASSERT_TRUE(document.saveBytes(bytes).isOk());
       }},
      {"text added to a paragraph", [&] { rich.addText("xyz"); }},
      {"link added", [&] { link = rich.addHyperlink("https://example.com/", "l"); }},
      {"run moved into a link", [&] { ASSERT_TRUE(link.addElement(rich.run(0)).isOk()); }},
      {"run moved into a paragraph in a wrapped cell", [&] {
         Paragraph target = wrappedTable.row(0).cell(3).content().element(0).asParagraph();
         ASSERT_TRUE(target.addElement(rich.run(1)).isOk());
       }},
      {"page number and formula added", [&] {
         rich.addPageNumber();
         rich.addFormula(Formula{Formula::Kind::Text, "x"});
       }},
      {"merge field made of a run in a link",
       [&] { ASSERT_TRUE(link.runs()[0].wrapInMailMergeField().isOk()); }},
      {"bookmark splitting runs",
       [&] { ASSERT_TRUE(document.createRange(rich, 3, 4).addBookmark("mark").isOk()); }},
      {"note added", [&] { ASSERT_TRUE(document.addNote(rich, true)); }},
      {"text box added", [&] { box = document.addTextBox(rich, 0, 0); }},
      {"paragraph pushed into the text box",
       [&] { ASSERT_TRUE(box.push(document.createParagraph()).isOk()); }},
      {"control content emptied", [&] {
         removedTable = content.element(3).blockContent().element(1).asTable();
         content.element(3).blockContent().removeAll();
       }},
  };
  // The four tables are checked by themselves as well as through the body, because the last edit
  // takes the outer one out of the document and the walk from the body then no longer reaches it.
  for (const auto& [name, edit] : edits) {
    edit();
    expectContentAsWalked(content, name);
    for (const Table& table : {wrappedTable, outer, nested, empty}) expectTableAsWalked(table, name);
  }
  // Rows appended after a walk that stopped short are found after it.
  Table built = document.createTable(2, 3);
  ASSERT_TRUE(built.row(0).cell(1));
  TableRow appended = built.addRow(1);
  // Asking for the first row's second cell looked at one row of three. The table has rows 0 to 2,
  // so the new one must be found at 3, and not be taken for the next row after the last one seen.
  EXPECT_EQ(built.row(3), appended);
  EXPECT_EQ(built.row(2).cellCount(), 2);
  expectTableAsWalked(built, "built");
  // A removed table keeps its rows and cells; a closed document has none.
  expectTableAsWalked(removedTable, "removed");
  // This is the outer table, whose two rows left the body with the control's content; removal does
  // not take its own content apart.
  EXPECT_EQ(removedTable.rowCount(), 2);
  // After closing, the handles made at the start report no children, although lists for the same
  // elements had been filled many times before.
  document.close();
  EXPECT_EQ(wrappedTable.rowCount(), 0);
  EXPECT_FALSE(wrappedTable.row(0));
  EXPECT_EQ(content.elementCount(), 0);
  EXPECT_FALSE(content.element(0));
}

}  // namespace
}  // namespace inkvane::model
