/*
 * Exercises the OpenDocument reader end to end, from XML fragments to the model, the HTML page and
 * the saved Word file. Helpers wrap a body and its styles in a real zip in a scratch file, and
 * readOdt turns the bytes into a document. The tests then inspect that document directly, through
 * writeHtml, or by saving it and opening the package again. Expected lengths are in EMU, at 914400
 * to the inch and 360000 to the centimetre. The later tests feed the reader huge repeat counts,
 * deep nesting and broken packages, and check the limits and the status codes.
 */
#include "odt_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "data_uri.h"
#include "html_writer.h"
#include "test_picture.h"

namespace inkvane::formats {
namespace {

namespace fs = std::filesystem;

// Goes straight after a root element's name in both content.xml and styles.xml, which is why each
// declaration begins with a space. A fragment that uses a prefix not listed here, such as math or
// dc, has to declare it itself, or the part is not namespace-correct XML.
const char kNamespaces[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"";

// Writes the entries as a zip in a scratch file and returns its bytes.
std::string zipOf(const std::map<std::string, std::string>& entries) {
  // The process id keeps test programs that run at the same time off each other's file. Calls
  // within one process share the path, so they must come one after another; each removes the file
  // before it returns.
  std::string path = (fs::temp_directory_path() / ("odt-test-" + std::to_string(getpid()) + ".zip")).string();
  int error = 0;
  // Truncating drops the entries of a file left by an interrupted run, which would otherwise mix
  // with the new ones.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(nullptr, archive);
  for (const auto& [name, data] : entries) {
    // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it. The bytes
    // are read at zip_close, so the entries must live until then, which the caller's map does.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  // Closing is what writes the file, so it has to come before the bytes are read back.
  EXPECT_EQ(0, zip_close(archive));
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  fs::remove(path);
  return s.str();
}

// Builds a text document from its variable parts: automaticStyles goes inside the automatic styles
// element of content.xml and body inside office:text. The result has no manifest. Anything beyond
// these parts is added with withParts.
std::string odtOf(const std::string& automaticStyles, const std::string& body,
                  const std::string& stylesXml = "", const std::string& picture = "") {
  std::map<std::string, std::string> entries;
  entries["mimetype"] = "application/vnd.oasis.opendocument.text";
  entries["content.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                           "<office:document-content" + kNamespaces + ">" +
                           "<office:automatic-styles>" + automaticStyles +
                           "</office:automatic-styles><office:body><office:text>" + body +
                           "</office:text></office:body></office:document-content>";
  // Empty means the part is left out altogether, so most tests also run the reader on a package
  // without styles.xml.
  if (!stylesXml.empty()) {
    entries["styles.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                            "<office:document-styles" + kNamespaces + ">" + stylesXml +
                            "</office:document-styles>";
  }
  // The name is fixed, so a body shows this picture by linking to Pictures/dot.png. A link to
  // another name finds nothing unless withParts adds it.
  if (!picture.empty()) entries["Pictures/dot.png"] = picture;
  return zipOf(entries);
}

// The package with the parts added (or replaced).
std::string withParts(const std::string& bytes, const std::map<std::string, std::string>& parts) {
  // Goes through the model's own package class, not zipOf, because the input is already a finished
  // zip: its parts are loaded, changed in memory and written out again.
  model::Package package;
  EXPECT_TRUE(model::Package::readZip(bytes, package).isOk());
  for (const auto& [name, data] : parts) package.setPart(name, data);
  std::string out;
  EXPECT_TRUE(package.writeZip(out).isOk());
  return out;
}

// For input that must be readable. The check is an EXPECT because a gtest ASSERT cannot be used in
// a function that returns a value; after a failed read the caller still gets the document, so its
// own checks may fail as well.
model::Document read(const std::string& bytes) {
  model::Document document;
  Status result = readOdt(bytes, document);
  EXPECT_TRUE(result.isOk()) << result.message;
  return document;
}

TEST(OdtReaderTest, HeadingsParagraphsFormattingAndFields) {
  // P1 and P2 test one paragraph property each, and T1 puts three text properties on one span. The
  // body refers to them by style name, so the values reach the model only if the reader resolves
  // the names.
  std::string styles =
      "<style:style style:name=\"P1\" style:family=\"paragraph\">"
      "<style:paragraph-properties fo:text-align=\"center\"/></style:style>"
      "<style:style style:name=\"P2\" style:family=\"paragraph\">"
      "<style:paragraph-properties fo:break-before=\"page\"/></style:style>"
      "<style:style style:name=\"T1\" style:family=\"text\">"
      "<style:text-properties fo:font-weight=\"bold\" fo:color=\"#ff0000\" fo:font-size=\"14pt\"/>"
      "</style:style>";
  // Mixes blocks that become paragraphs with ones that must not: the sequence declarations, the
  // note's body and the tracked deletion add nothing to the body's list. The section is a wrapper
  // whose paragraph counts as one of the body's.
  std::string body =
      "<text:sequence-decls><text:sequence-decl text:name=\"Table\"/></text:sequence-decls>"
      "<text:h text:outline-level=\"2\">Second level</text:h>"
      "<text:p text:style-name=\"P1\">Plain <text:span text:style-name=\"T1\">bold red</text:span>"
      "<text:s text:c=\"3\"/>spaced<text:tab/>tabbed<text:line-break/>broken</text:p>"
      "<text:p>Page <text:page-number text:select-page=\"current\">7</text:page-number> of "
      "<text:page-count>9</text:page-count>, dated <text:date>2024-05-01</text:date>"
      "<text:note><text:note-citation>1</text:note-citation>"
      "<text:note-body><text:p>footnote</text:p></text:note-body></text:note></text:p>"
      "<text:section><text:p text:style-name=\"P2\">In a section "
      "<text:a xlink:href=\"https://example.org/\">linked</text:a></text:p></text:section>"
      "<text:tracked-changes><text:changed-region><text:deletion><text:p>gone</text:p>"
      "</text:deletion></text:changed-region></text:tracked-changes>";
  model::Document document = read(odtOf(styles, body));
  std::vector<model::Paragraph> p = document.body().paragraphs();
  // The four are the heading, the centred paragraph, the one with fields and the one in the
  // section. Later checks index into the vector, so a wrong count has to stop the test here.
  ASSERT_EQ(4u, p.size());
  EXPECT_EQ("Second level", p[0].text());
  EXPECT_EQ("Heading 2", p[0].style().name());
  // The space element with a count of 3 gives three spaces, the tab element a tab character and
  // the line break a newline, all within one paragraph.
  EXPECT_EQ("Plain bold red   spaced\ttabbed\nbroken", p[1].text());
  EXPECT_EQ("center", p[1].paragraphProperties().jc());
  std::vector<model::Run> runs = p[1].runs();
  // Run 0 holds the plain text before the span and run 1 the span itself, so the formatting is
  // looked up at index 1.
  ASSERT_GE(runs.size(), 2u);
  EXPECT_TRUE(runs[1].textProperties().bold().value_or(false));
  // The model holds colours as six upper-case digits without the number sign, so #ff0000 arrives
  // as FF0000.
  EXPECT_EQ("FF0000", runs[1].textProperties().color().value_or(""));
  // Font sizes are held in half points: 14pt becomes 28.
  EXPECT_EQ(28, runs[1].textProperties().fontSize().value_or(0));
  // Fields give the text stored inside them, 7 and 9 here, and are not worked out again. The
  // footnote at the end of the paragraph leaves no trace in its text.
  EXPECT_EQ("Page 7 of 9, dated 2024-05-01", p[2].text());
  EXPECT_EQ("In a section linked", p[3].text());
  EXPECT_TRUE(p[3].paragraphProperties().pageBreakBefore());
  EXPECT_EQ("https://example.org/", p[3].runs().back().hyperlinkTarget());
}

TEST(OdtReaderTest, NestedListsTakeTheirKindFromTheListStyle) {
  // L1 numbers its first level and bullets its second, so a nested list shows whether the level is
  // taken into account. L3 starts its letters at 4, which makes its first item d.
  std::string styles =
      "<text:list-style style:name=\"L1\">"
      "<text:list-level-style-number text:level=\"1\" style:num-format=\"1\"/>"
      "<text:list-level-style-bullet text:level=\"2\" text:bullet-char=\"-\"/>"
      "</text:list-style>"
      "<text:list-style style:name=\"L3\">"
      "<text:list-level-style-number text:level=\"1\" style:num-format=\"a\" text:start-value=\"4\"/>"
      "</text:list-style>"
      "<text:list-style style:name=\"L2\">"
      "<text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"*\"/>"
      "</text:list-style>";
  // The inner list names no style and must take level 2 of L1 from the list around it. The second
  // item has two paragraphs and the third a table, to show what belongs to an item without having
  // a number of its own.
  std::string body =
      "<text:list text:style-name=\"L1\">"
      "<text:list-item><text:p>one</text:p>"
      "<text:list><text:list-item><text:p>one.a</text:p></text:list-item></text:list>"
      "</text:list-item>"
      "<text:list-item><text:p>two</text:p><text:p>two, more</text:p></text:list-item>"
      "<text:list-item><text:p>three</text:p><table:table><table:table-row><table:table-cell>"
      "<text:p>in item</text:p></table:table-cell></table:table-row></table:table></text:list-item>"
      "</text:list>"
      "<text:p>between</text:p>"
      "<text:list text:style-name=\"L2\"><text:list-item><text:p>dot</text:p></text:list-item>"
      "</text:list>"
      "<text:list text:style-name=\"L3\"><text:list-item><text:p>d</text:p></text:list-item>"
      "</text:list>";
  model::Document document = read(odtOf(styles, body));
  std::vector<model::Paragraph> p = document.body().paragraphs();
  // In order: one, one.a, two, the further paragraph of two, three, between, dot and d. The
  // paragraph inside the table is not among them, since the list covers the body's own paragraphs.
  ASSERT_EQ(8u, p.size());
  model::ListLevelInfo lettered = document.listLevel(p[7].numbering().numId(), 0);
  EXPECT_EQ("lowerLetter", lettered.format);
  EXPECT_EQ(4, lettered.start);
  // An item's table comes once, after the item's paragraph.
  std::vector<model::Element> blocks = document.body().elements();
  // The eight paragraphs and the table. Read twice, or moved to the end of the list, the table
  // would change this count or the positions checked next.
  ASSERT_EQ(9u, blocks.size());
  EXPECT_EQ("three", blocks[4].asParagraph().text());
  ASSERT_TRUE(blocks[5].asTable());
  EXPECT_EQ("in item", blocks[5].asTable().row(0).cell(0).content().paragraphs()[0].text());
  // Takes out the paragraph three, so the indexes from here on are those of a list without it: 4
  // is between and 5 is dot. The lettered item was looked up earlier, while it still stood at
  // index 7.
  p.erase(p.begin() + 4);
  EXPECT_EQ("decimal", document.listLevel(p[0].numbering().numId(), 0).format);
  EXPECT_EQ(0, p[0].numbering().level());
  EXPECT_EQ("one.a", p[1].text());
  EXPECT_EQ(1, p[1].numbering().level());
  // Asked for level 1, counted from 0, which is level 2 in the ODF style, where levels count from
  // 1.
  EXPECT_EQ("bullet", document.listLevel(p[1].numbering().numId(), 1).format);
  // The items one and two share a numbering id although a nested list stands between them, so the
  // outer list goes on counting instead of starting again.
  EXPECT_EQ(p[0].numbering().numId(), p[2].numbering().numId());
  // The second paragraph of an item carries no numbering. With one, it would show as an item of
  // its own and push the later numbers up.
  EXPECT_FALSE(p[3].numbering().isValid());
  EXPECT_FALSE(p[4].numbering().isValid());
  EXPECT_EQ("bullet", document.listLevel(p[5].numbering().numId(), 0).format);
}

TEST(OdtReaderTest, NotesAndAnnotationsAreStoriesAfterTheBody) {
  // Covers three kinds of side text at once: a footnote with two paragraphs, an endnote whose text
  // sits inside a list, and an annotation with an author. The shape has a title and a description,
  // neither of which may turn up as text.
  std::string body =
      "<text:p>Before<text:note text:note-class=\"footnote\"><text:note-citation>1"
      "</text:note-citation><text:note-body><text:p>Foot one</text:p><text:p>Foot two</text:p>"
      "</text:note-body></text:note> after <text:note text:note-class=\"endnote\">"
      "<text:note-citation>i</text:note-citation><text:note-body><text:list><text:list-item>"
      "<text:p>End note</text:p></text:list-item></text:list></text:note-body></text:note>"
      "</text:p>"
      "<text:p>Second<office:annotation><dc:creator xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "Ann</dc:creator><text:p>Remark</text:p></office:annotation> line"
      "<draw:rect><svg:title>Title</svg:title><svg:desc>Description</svg:desc>"
      "<text:p>Shape text</text:p></draw:rect></text:p>";
  model::Document document = read(odtOf("", body));
  std::vector<model::Paragraph> p = document.body().paragraphs();
  ASSERT_EQ(2u, p.size());
  // The footnote adds nothing to the paragraph, so Before and the text after the note meet with
  // the one space that followed it.
  EXPECT_EQ("Before after ", p[0].text());  // the space before the endnote's mark stays
  EXPECT_EQ("Second lineShape text", p[1].text());
  // Side text follows the whole body, in the order footnotes, endnotes, comments. The body lines
  // hold neither the citation marks 1 and i nor the author's name.
  EXPECT_EQ(document.plainText(),
            "Before after \nSecond lineShape text\nFoot one\nFoot two\nEnd note\nRemark\n");
  // The map goes from a note's id to its paragraphs, so both paragraphs of the one footnote are
  // found under the single key 1.
  std::map<std::string, std::vector<std::string>> footnotes = document.notes(true);
  ASSERT_EQ(footnotes.count("1"), 1u);
  EXPECT_EQ(footnotes["1"], (std::vector<std::string>{"Foot one", "Foot two"}));

  // Saved, the notes are a word processor's: separators, references, a comment by its author.
  std::string bytes;
  ASSERT_TRUE(document.saveBytes(bytes).isOk());
  model::Document reopened;
  ASSERT_TRUE(model::Document::openBytes(bytes, reopened).isOk());
  // Saving and opening again must lose no story and must not count the separators as text; a
  // difference in either would show in this comparison.
  EXPECT_EQ(reopened.plainText(), document.plainText());
  const std::string footnotesXml = reopened.package().part("word/footnotes.xml");
  EXPECT_NE(footnotesXml.find("w:type=\"separator\""), std::string::npos);
  EXPECT_NE(reopened.package().part("word/comments.xml").find("w:author=\"Ann\""),
            std::string::npos);
  const std::string main = reopened.package().part("word/document.xml");
  // Each kind of note has ids of its own: the first footnote and the first endnote are both 1,
  // while comments start at 0.
  EXPECT_NE(main.find("<w:footnoteReference w:id=\"1\"/>"), std::string::npos);
  EXPECT_NE(main.find("<w:endnoteReference w:id=\"1\"/>"), std::string::npos);
  EXPECT_NE(main.find("<w:commentReference w:id=\"0\"/>"), std::string::npos);
}

TEST(OdtReaderTest, TablesWithSpansColoursHeaderRowsAndPictures) {
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  std::string styles =
      "<style:style style:name=\"C1\" style:family=\"table-cell\">"
      "<style:table-cell-properties fo:background-color=\"#ffff00\"/></style:style>";
  // A grid of three columns. The second row has a cell two columns wide with a covered cell behind
  // it, then a cell two rows tall; the third row ends in the covered cell below the tall one. The
  // two covered cells look alike in the XML but must be read differently. The caption and its
  // picture sit in a frame inside a text box, itself in a frame.
  std::string body =
      "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"3\"/>"
      "<table:table-header-rows><table:table-row>"
      "<table:table-cell><text:p>A</text:p></table:table-cell>"
      "<table:table-cell><text:p>B</text:p></table:table-cell>"
      "<table:table-cell><text:p>C</text:p></table:table-cell>"
      "</table:table-row></table:table-header-rows>"
      "<table:table-row>"
      "<table:table-cell table:number-columns-spanned=\"2\" table:style-name=\"C1\">"
      "<text:p>wide</text:p></table:table-cell><table:covered-table-cell/>"
      "<table:table-cell table:number-rows-spanned=\"2\"><text:p>tall</text:p></table:table-cell>"
      "</table:table-row>"
      "<table:table-row><table:table-cell><text:p>x</text:p></table:table-cell>"
      "<table:table-cell><text:p>y</text:p></table:table-cell><table:covered-table-cell/>"
      "</table:table-row></table:table>"
      "<text:p><draw:frame svg:width=\"3cm\"><draw:text-box><text:p>"
      "<draw:frame svg:width=\"2cm\" svg:height=\"1cm\">"
      "<draw:image xlink:href=\"Pictures/dot.png\"/></draw:frame>Figure <text:sequence>1</text:sequence>"
      "</text:p></draw:text-box></draw:frame></text:p>";
  model::Document document = read(odtOf(styles, body, "", png));
  std::vector<model::Element> blocks = document.body().elements();
  ASSERT_EQ(2u, blocks.size());
  model::Table table = blocks[0].asTable();
  ASSERT_TRUE(table);
  ASSERT_EQ(3, table.rowCount());
  EXPECT_TRUE(table.row(0).isHeader());
  EXPECT_EQ("C", table.row(0).cell(2).content().paragraphs()[0].text());
  // The wide cell takes in the covered cell behind it, which gets no cell in the model. That is
  // why the tall cell, though in the third column, is cell 1 of its row.
  EXPECT_EQ(2, table.row(1).cell(0).gridSpan());
  EXPECT_EQ("FFFF00", table.row(1).cell(0).backgroundColor());
  EXPECT_EQ("restart", table.row(1).cell(1).verticalMerge());
  // Here the covered cell is kept, since a vertical merge needs a cell in each row it crosses:
  // restart in the row above and continue in this one.
  ASSERT_EQ(3, table.row(2).cellCount());
  EXPECT_EQ("y", table.row(2).cell(1).content().paragraphs()[0].text());
  EXPECT_EQ("continue", table.row(2).cell(2).verticalMerge());

  // The boxed picture and its caption are the text box's, which stands in the paragraph.
  EXPECT_EQ("", blocks[1].asParagraph().text());
  std::vector<model::Content> boxes = blocks[1].asParagraph().runs().at(0).textBoxes();
  ASSERT_EQ(1u, boxes.size());
  std::vector<model::Paragraph> boxed = boxes[0].paragraphs();
  ASSERT_EQ(1u, boxed.size());
  EXPECT_EQ("Figure 1", boxed[0].text()) << "the caption of a boxed picture";
  // The picture stands before the word Figure, so it is in the box paragraph's first run. Pictures
  // add no characters, which leaves the caption's text as plain Figure 1.
  std::vector<model::Image> images = boxed[0].runs().at(0).images();
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ(png, images[0].data());
  // 2 cm at 360000 to the centimetre.
  EXPECT_EQ(720000, images[0].widthEmu());
  // The two empty lines fall between the last filled cell and the caption, where the merged-on
  // cell and the paragraph that holds the box stand, neither with text of its own. The box's text
  // comes after its paragraph's.
  EXPECT_EQ("A\nB\nC\nwide\ntall\nx\ny\n\n\nFigure 1\n", document.plainText());
}

TEST(OdtReaderTest, PictureFramesClaimingHugeSizesAreBounded) {
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  std::string body =
      "<text:p><draw:frame svg:width=\"1e300in\" svg:height=\"2cm\">"
      "<draw:image xlink:href=\"Pictures/dot.png\"/></draw:frame></text:p>";
  model::Document document = read(odtOf("", body, "", png));
  std::vector<model::Image> images = document.body().paragraphs().at(0).runs().at(0).images();
  ASSERT_EQ(1u, images.size());
  // The width is cut to 75000 points, at 12700 EMU to the point, which is 952500000. An uncut
  // 1e300 inches would not fit in a 64-bit integer. The height is in bounds and stays at 2 cm, so
  // each side is limited by itself.
  EXPECT_EQ(std::int64_t{75000} * 12700, images[0].widthEmu());
  EXPECT_EQ(720000, images[0].heightEmu());
}

TEST(OdtReaderTest, AFrameShowsTheFirstOfItsPicturesThatCanBeKeptWithItsDescription) {
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  // The first link leads to no part, the second to an SVG, which is not kept, and the third to the
  // PNG. The reader has to go on past both failures instead of settling for the first picture
  // named.
  std::string body =
      "<text:p><draw:frame svg:width=\"2cm\" svg:height=\"1cm\">"
      "<draw:image xlink:href=\"Pictures/missing.png\"/>"
      "<draw:image xlink:href=\"Pictures/drawn.svg\"/>"
      "<draw:image xlink:href=\"Pictures/dot.png\"/><svg:title>Dot</svg:title>"
      "<svg:desc>A red dot</svg:desc></draw:frame></text:p>";
  model::Document document = read(withParts(
      odtOf("", body, "", png),
      {{"Pictures/drawn.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}}));
  std::vector<model::Image> images = document.body().paragraphs().at(0).runs().at(0).images();
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ(png, images[0].data());
  // The frame has both a title and a description, and the description wins.
  EXPECT_EQ("A red dot", images[0].description());
}

TEST(OdtReaderTest, AFrameWhosePictureIsNotKeptShowsAPlaceholderWithItsDescription) {
  // An SVG (not kept), a record that starts like an EMF but has no EMF
  // header, a StarView metafile, a missing picture, and objects that are no
  // formula (a chart with a replacement of its own kind, an OLE object with
  // none).
  const std::string emf = std::string("\x01\0\0\0\x6C\0\0\0", 8) + std::string(40, '\0');
  // Every frame has the same size, so the placeholder read back further down can be checked
  // against 2 cm by 1 cm.
  auto frame = [](const std::string& inside) {
    return "<draw:frame svg:width=\"2cm\" svg:height=\"1cm\">" + inside + "</draw:frame>";
  };
  // The labels follow from what each frame offers: its description if it has one, else its title,
  // else the word picture, as for the third frame. The second paragraph does the same with
  // embedded objects.
  std::string body =
      "<text:p>Before " + frame("<draw:image xlink:href=\"Pictures/a.svg\"/><svg:desc>drawing</svg:desc>") +
      frame("<draw:image xlink:href=\"Pictures/b.emf\"/><svg:title>enhanced</svg:title>") +
      frame("<draw:image xlink:href=\"Pictures/c.svm\"/>") +
      frame("<draw:image xlink:href=\"Pictures/gone.png\"/><svg:desc>gone</svg:desc>") +
      " after</text:p><text:p>" +
      frame("<draw:object xlink:href=\"./Object 2\"/><draw:image xlink:href=\"./ObjectReplacements/"
            "Object 2\"/><svg:title>Sales chart</svg:title>") +
      frame("<draw:object-ole xlink:href=\"./Object 3\"/><svg:desc>sheet</svg:desc>") + "</text:p>";
  // Pictures/gone.png and the parts of Object 3 are deliberately not added. Object 2 does have a
  // content part, but its body is a chart, so it must not be taken for a formula.
  model::Document document = read(withParts(
      odtOf("", body),
      {{"Pictures/a.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
       {"Pictures/b.emf", emf},
       {"Pictures/c.svm", "VCLMTF and more"},
       {"Object 2/content.xml",
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
        "<office:body><office:chart/></office:body></office:document-content>"},
       {"ObjectReplacements/Object 2", "VCLMTF chart"}}));
  const std::string html = writeHtml(document);
  auto placeholder = [](const std::string& label) {
    return "<span class=\"picture-placeholder\" role=\"img\" aria-label=\"" + label + "\">[" +
           label + "]</span>";
  };
  EXPECT_NE(std::string::npos,
            html.find("Before " + placeholder("drawing") + placeholder("enhanced") +
                      placeholder("picture") + placeholder("gone") + " after"))
      << html;
  EXPECT_NE(std::string::npos, html.find("<p>" + placeholder("Sales chart") + placeholder("sheet")))
      << html;
  EXPECT_EQ(std::string::npos, html.find("<img")) << html;

  // As a Word document each is a picture frame of its size with its
  // description and no picture part.
  std::vector<model::Image> images = document.body().paragraphs().at(0).runs().at(1).images();
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ("drawing", images[0].description());
  EXPECT_EQ(720000, images[0].widthEmu());
  EXPECT_EQ(360000, images[0].heightEmu());
  // Empty data marks a picture that was not kept, while its size and description remain. No media
  // part may come of it when the document is saved.
  EXPECT_EQ("", images[0].data());
  std::string saved;
  ASSERT_TRUE(document.saveBytes(saved).isOk());
  model::Package docx;
  ASSERT_TRUE(model::Package::readZip(saved, docx).isOk());
  // A reverse search limited to position 0 tests whether the name begins with the prefix, and 0 is
  // the answer for a match.
  for (const std::string& name : docx.partNames()) EXPECT_NE(0u, name.rfind("word/media/", 0)) << name;
}

TEST(OdtReaderTest, WhiteSpaceCollapsesAndASpaceBeforeAnInlineElementStays) {
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  const std::string picture =
      "<draw:frame svg:width=\"2cm\" svg:height=\"1cm\"><draw:image xlink:href=\"Pictures/dot.png\"/>"
      "</draw:frame>";
  const std::string missing =
      "<draw:frame svg:width=\"2cm\" svg:height=\"1cm\"><draw:image xlink:href=\"Pictures/gone.png\"/>"
      "<svg:desc>Company logo</svg:desc></draw:frame>";
  const std::string box =
      "<draw:frame svg:width=\"3cm\"><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame>";
  const std::string note =
      "<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
      "<text:note-body><text:p>noted</text:p></text:note-body></text:note>";
  // The remark's own text ends in a space, so reading it must not disturb the space still pending
  // in the paragraph around it.
  const std::string remark =
      "<office:annotation><text:p>remark </text:p></office:annotation>";
  const std::string styles =
      "<style:style style:name=\"B\" style:family=\"text\">"
      "<style:text-properties fo:font-weight=\"bold\"/></style:style>";
  struct Case {
    std::string paragraph;  // inside <text:p>
    std::string text;       // the paragraph's text
    std::string html;       // found in the page ("" for none to look for)
  };
  // Runs of white space shrink to one space, and those at the paragraph's ends go. A picture
  // stands between its neighbours like a character, so the third case keeps a space on each side
  // and the text has two in a row; a text box does not, so the spaces around it join into one. In
  // the case with a, b, c, d and e, the space before an explicit space, tab or line break is
  // dropped, as is the one after the break, but the one after the explicit spaces stays: two plus
  // one makes three before c.
  const Case cases[] = {
      {"Logo: " + picture, "Logo: ", "<p>Logo: <img"},
      {"Logo:" + picture, "Logo:", "<p>Logo:<img"},
      {"  Logo: \n\t " + picture + "  after \t ", "Logo:  after", "\"> after</p>"},
      {"  " + picture + "after", "after", "<p><img"},
      {"Logo: " + missing, "Logo: ", "<p>Logo: <span class=\"picture-placeholder\""},
      {"<text:span text:style-name=\"B\">Logo: </text:span>" + picture, "Logo: ",
       "<p><span style=\"font-weight:bold;\">Logo: </span><img"},
      {"<text:a xlink:href=\"https://example.org/\">Logo: </text:a>" + picture, "Logo: ",
       "Logo: </span></a><img"},
      {"See <text:a xlink:href=\"https://example.org/\">site</text:a> now", "See site now", ""},
      {"A <text:span text:style-name=\"B\">bold</text:span> word", "A bold word", ""},
      {"Box: " + box + " after", "Box: after", "<p>Box: after</p>"},
      // A story read between the space and the picture leaves the space its
      // own format.
      {"<text:span text:style-name=\"B\">Logo: </text:span>" + remark + picture, "Logo: ",
       "<span style=\"font-weight:bold;\"> </span><img"},
      {"Word " + note + "more", "Word more", "Word <a"},
      {"Word" + note + " more", "Word more", "Word<a"},
      {"Page <text:page-number>7</text:page-number> of <text:page-count>9</text:page-count>",
       "Page 7 of 9", ""},
      {"a <text:s/>b<text:s text:c=\"2\"/> c <text:tab/>d <text:line-break/> e", "a b   c\td\ne", ""},
      {"  lead   and trail  ", "lead and trail", ""},
  };
  for (const Case& c : cases) {
    // The picture is supplied in every case, whether or not the paragraph links to it.
    model::Document document = read(odtOf(styles, "<text:p>" + c.paragraph + "</text:p>", "", png));
    std::vector<model::Paragraph> p = document.body().paragraphs();
    ASSERT_FALSE(p.empty()) << c.paragraph;
    // The paragraph's text alone cannot show on which side of a picture a space ended up, because
    // the picture leaves no mark in it. The search in the page below settles that.
    EXPECT_EQ(c.text, p[0].text()) << c.paragraph;
    const std::string html = writeHtml(document);
    if (!c.html.empty()) {
      EXPECT_NE(std::string::npos, html.find(c.html)) << c.paragraph << "\n" << html;
    }
  }
}

TEST(OdtReaderTest, AWmfOrEmfPictureIsKeptAndSizedByItsFrameElseByItsHeader) {
  // The three arguments are width, height and units to the inch, so 1440 by 720 at 1440 is 914400
  // by 457200 EMU.
  const std::string wmf = testWmf(1440, 720, 1440);  // an inch by half an inch
  // Given in hundredths of a millimetre: 5080 is 50.8 mm, exactly two inches or 1828800 EMU, and
  // 2540 is one inch.
  const std::string emf = testEmf(5080, 2540);       // 5 cm by 2.5 cm
  const std::string sizeless = testWmf(0, 0, 0);
  auto frame = [](const std::string& size, const std::string& href, const std::string& title) {
    return "<draw:frame" + size + "><draw:image xlink:href=\"" + href + "\"/><svg:title>" + title +
           "</svg:title></draw:frame>";
  };
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  // Each frame leaves out a different part of its size: nothing, both sides, or the height alone.
  // The same metafiles are used more than once on purpose, to see that saving stores each a single
  // time.
  std::string body =
      "<text:p>" + frame(" svg:width=\"2cm\" svg:height=\"1cm\"", "Pictures/a.wmf", "framed") +
      frame("", "Pictures/a.wmf", "own size") + frame("", "Pictures/b.emf", "enhanced") +
      frame(" svg:width=\"2cm\"", "Pictures/b.emf", "one side") +
      frame("", "Pictures/c.wmf", "no bounds") +
      // A form a page can show is preferred to a metafile, whatever the order.
      "<draw:frame><draw:image xlink:href=\"Pictures/a.wmf\"/><draw:image "
      "xlink:href=\"Pictures/dot.png\"/><svg:title>dot</svg:title></draw:frame></text:p>";
  model::Document document = read(withParts(
      odtOf("", body, "", png),
      {{"Pictures/a.wmf", wmf}, {"Pictures/b.emf", emf}, {"Pictures/c.wmf", sizeless}}));

  // The bytes are held by reference, so the strings they name have to outlive this table; they are
  // locals declared before it. Where a frame gives only a width of 2 cm, the height comes from the
  // picture's own shape: the EMF is twice as wide as high, so 720000 gives 360000. Without any
  // size to go by, the picture becomes one inch square. The PNG's size equals 2 by 1 pixels at 96
  // to the inch.
  const struct {
    const char* title;
    const std::string& bytes;
    const char* contentType;
    std::int64_t width;
    std::int64_t height;
  } kept[] = {
      {"framed", wmf, "image/x-wmf", 720000, 360000},
      {"own size", wmf, "image/x-wmf", 914400, 457200},
      {"enhanced", emf, "image/x-emf", 1828800, 914400},
      {"one side", emf, "image/x-emf", 720000, 360000},
      {"no bounds", sizeless, "image/x-wmf", 914400, 914400},
      {"dot", png, "image/png", 19050, 9525},
  };
  std::vector<model::Run> runs = document.body().paragraphs().at(0).runs();
  // Each frame makes one run of its own, so run and table row can share an index. The loop relies
  // on the two counts being equal.
  ASSERT_EQ(std::size(kept), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::vector<model::Image> images = runs[i].images();
    ASSERT_EQ(1u, images.size()) << kept[i].title;
    EXPECT_EQ(kept[i].title, images[0].description());
    EXPECT_EQ(kept[i].bytes, images[0].data()) << kept[i].title;
    EXPECT_EQ(kept[i].contentType, images[0].contentType()) << kept[i].title;
    EXPECT_EQ(kept[i].width, images[0].widthEmu()) << kept[i].title;
    EXPECT_EQ(kept[i].height, images[0].heightEmu()) << kept[i].title;
  }

  // A page cannot show a metafile: its placeholder has the description.
  const std::string html = writeHtml(document);
  for (const char* title : {"framed", "own size", "enhanced", "one side", "no bounds"}) {
    const std::string label = title;
    EXPECT_NE(std::string::npos,
              html.find("<span class=\"picture-placeholder\" role=\"img\" aria-label=\"" + label +
                        "\">[" + label + "]</span>"))
        << title << "\n" << html;
  }
  EXPECT_NE(std::string::npos, html.find("<img src=\"data:image/png;base64,")) << html;

  // The saved Word document holds each metafile once, under its own type.
  std::string saved;
  ASSERT_TRUE(document.saveBytes(saved).isOk());
  model::Package docx;
  ASSERT_TRUE(model::Package::readZip(saved, docx).isOk());
  std::map<std::string, std::string> media;
  for (const std::string& name : docx.partNames()) {
    if (name.rfind("word/media/", 0) == 0) media[name] = docx.part(name);
  }
  // Comparing the whole map also rules out extra parts. Six frames come to four files: the WMF and
  // the EMF are each shown twice but stored once, numbered in the order of first use.
  EXPECT_EQ((std::map<std::string, std::string>{{"word/media/image1.wmf", wmf},
                                                 {"word/media/image2.emf", emf},
                                                 {"word/media/image3.wmf", sizeless},
                                                 {"word/media/image4.png", png}}),
            media);
  EXPECT_EQ("image/x-wmf", docx.contentType("word/media/image1.wmf"));
  EXPECT_EQ("image/x-emf", docx.contentType("word/media/image2.emf"));
  // Refers to the string inside the package, so docx has to stay alive and unchanged while it is
  // used.
  const std::string& main = docx.part("word/document.xml");
  // The size of two inches by one that the EMF's header gives, since its frame had none.
  EXPECT_NE(std::string::npos, main.find("<wp:extent cx=\"1828800\" cy=\"914400\"/>")) << main;
  const std::string& relationships = docx.part("word/_rels/document.xml.rels");
  EXPECT_NE(std::string::npos, relationships.find("Target=\"media/image2.emf\"")) << relationships;
}

TEST(OdtReaderTest, AFractionOfMathMlReadsAsNumeratorOverDenominator) {
  std::string deep = "<math:mfrac><math:mi>a</math:mi><math:mi>b</math:mi></math:mfrac>";
  // Each pass wraps one more row around the fraction, which ends up a hundred rows deep.
  for (int level = 0; level < 100; ++level) deep = "<math:mrow>" + deep + "</math:mrow>";
  const struct {
    std::string math;
    const char* shown;
  } cases[] = {
      {"<math:mfrac><math:mi>a</math:mi><math:mi>b</math:mi></math:mfrac>", "a/b"},
      {"<math:mfrac><math:mrow><math:mi>a</math:mi><math:mo>+</math:mo><math:mi>b</math:mi>"
       "</math:mrow><math:mn>2</math:mn></math:mfrac><math:mo>=</math:mo><math:mi>c</math:mi>",
       "(a+b)/2=c"},
      {"<math:mfrac><math:mrow><math:mi>x</math:mi></math:mrow><math:mfrac><math:mn>1</math:mn>"
       "<math:mn>2</math:mn></math:mfrac></math:mfrac>",
       "x/(1/2)"},
      // Nested past what the walk goes into: the tokens, in order.
      {deep, "ab"},
  };
  for (const auto& test : cases) {
    // The formula stands inside the object element itself, with no link to a part, and its frame
    // has no size. The math prefix is declared here because the shared declarations lack it.
    model::Document document = read(odtOf(
        "", "<text:p><draw:frame><draw:object><math:math xmlns:math=\"http://www.w3.org/1998/Math/"
            "MathML\">" + test.math + "</math:math></draw:object></draw:frame></text:p>"));
    const std::string html = writeHtml(document);
    EXPECT_NE(std::string::npos,
              html.find(std::string("<span class=\"formula\">") + test.shown + "</span>"))
        << test.shown << "\n" << html;
  }
}

TEST(OdtReaderTest, ScriptsAndRootsOfMathMlAreRaisedLoweredAndRootedAndSavedAsWordMath) {
  auto token = [](const char* kind, const std::string& text) {
    return std::string("<math:") + kind + ">" + text + "</math:" + kind + ">";
  };
  auto element = [](const char* kind, const std::string& inside) {
    return std::string("<math:") + kind + ">" + inside + "</math:" + kind + ">";
  };
  // A base of more than one token, to show that the exponent of a+b applies to the bracketed
  // whole.
  const std::string sum = element("mrow", token("mi", "a") + token("mo", "+") + token("mi", "b"));
  const std::string root = "\xE2\x88\x9A";
  const struct {
    std::string math;
    std::string shown;
    const char* saved;  // in the Word document's formula
  } cases[] = {
      {token("mi", "E") + token("mo", "=") + token("mi", "m") +
           element("msup", token("mi", "c") + token("mn", "2")),
       "E=mc<sup>2</sup>", "<m:sSup><m:e><m:r><m:t xml:space=\"preserve\">c</m:t></m:r></m:e><m:sup>"},
      {element("msub", token("mi", "x") + element("mrow", token("mi", "i") + token("mo", "-") +
                                                            token("mn", "1"))),
       "x<sub>i-1</sub>", "<m:sSub>"},
      {element("msubsup", token("mi", "x") + token("mn", "1") + token("mn", "2")),
       "x<sub>1</sub><sup>2</sup>", "<m:sSubSup>"},
      {element("msup", sum + token("mi", "n")), "(a+b)<sup>n</sup>", "<m:sSup>"},
      {element("msqrt", token("mi", "x")), root + "x", "<m:degHide m:val=\"1\"/>"},
      {element("msqrt", token("mi", "x") + token("mo", "+") + token("mn", "1")),
       root + "(x+1)", "<m:rad>"},
      {element("mroot", token("mn", "8") + token("mn", "3")), "<sup>3</sup>" + root + "8",
       "<m:deg><m:r><m:t xml:space=\"preserve\">3</m:t></m:r></m:deg>"},
      {element("mfrac", element("msup", token("mi", "x") + token("mn", "2")) + token("mn", "2")),
       "x<sup>2</sup>/2", "<m:f><m:num><m:sSup>"},
      // A script element without its two arguments is a row.
      {element("msup", token("mi", "y")), "y",
       "<m:r><m:t xml:space=\"preserve\">y</m:t></m:r></m:oMath>"},
  };
  for (const auto& test : cases) {
    model::Document document = read(odtOf(
        "", "<text:p>Text <draw:frame><draw:object><math:math xmlns:math=\"http://www.w3.org/1998/"
            "Math/MathML\">" + test.math + "</math:math></draw:object></draw:frame></text:p>"));
    const std::string html = writeHtml(document);
    EXPECT_NE(std::string::npos, html.find("<span class=\"formula\">" + test.shown + "</span>"))
        << test.shown << "\n" << html;
    // The formula shows in the page but adds nothing to the paragraph's text, which is just the
    // word and the space before the frame.
    EXPECT_EQ("Text ", document.body().paragraphs().at(0).text()) << test.shown;
    std::string saved;
    ASSERT_TRUE(document.saveBytes(saved).isOk());
    model::Package docx;
    ASSERT_TRUE(model::Package::readZip(saved, docx).isOk());
    const std::string& main = docx.part("word/document.xml");
    EXPECT_NE(std::string::npos, main.find(test.saved)) << test.shown << "\n" << main;
  }
}

TEST(OdtReaderTest, FormulasShowTheirTextInThePageButNotInTheDocumentsText) {
  // One formula in a part of its own with its StarMath annotation and a
  // replacement picture, one inline with MathML alone.
  std::string body =
      "<text:p>Energy <draw:frame draw:name=\"Object1\" svg:width=\"2cm\" svg:height=\"1cm\">"
      "<draw:object xlink:href=\"./Object 1\"/>"
      "<draw:image xlink:href=\"./ObjectReplacements/Object 1\"/></draw:frame> is mass."
      "</text:p><text:p>Sum <draw:frame><draw:object>"
      "<math:math xmlns:math=\"http://www.w3.org/1998/Math/MathML\"><math:mrow>"
      "<math:mi>a</math:mi> <math:mo>&lt;</math:mo> <math:mi>b</math:mi></math:mrow>"
      "</math:math></draw:object></draw:frame></text:p>";
  // A replacement picture a browser could show: the page still shows the text.
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  // The object's link names a folder, and the formula is read from the content.xml inside it. This
  // part uses MathML as its default namespace without a prefix, so elements have to be matched by
  // namespace and not by how they are written.
  model::Document document = read(withParts(
      odtOf("", body),
      {{"Object 1/content.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\">"
        "<semantics><mrow><mi>E</mi><mo>=</mo><mi>m</mi><msup><mi>c</mi><mn>2</mn>"
        "</msup></mrow><annotation encoding=\"StarMath 5.0\"> E = m c^2 </annotation>"
        "</semantics></math>"},
       {"ObjectReplacements/Object 1", png}}));

  // Two spaces remain after Energy, one from each side of the formula, because the formula gives
  // no text but still separates them.
  EXPECT_EQ("Energy  is mass.\nSum \n", document.plainText());
  std::string html = writeHtml(document);
  // The StarMath annotation is shown, trimmed of the spaces at its ends, in preference to the
  // MathML beside it, which would have given a raised 2.
  EXPECT_NE(std::string::npos,
            html.find("Energy <span class=\"formula\">E = m c^2</span> is mass."))
      << html;
  // With MathML alone the tokens are joined without spaces, and the less-than sign is escaped for
  // HTML.
  EXPECT_NE(std::string::npos, html.find("Sum <span class=\"formula\">a&lt;b</span>")) << html;
  EXPECT_EQ(std::string::npos, html.find("<img")) << "the replacement picture is not shown too";

  // Saved as a Word document, the formula stays one.
  std::string saved;
  ASSERT_TRUE(document.saveBytes(saved).isOk());
  model::Package docx;
  ASSERT_TRUE(model::Package::readZip(saved, docx).isOk());
  std::string xml = docx.part("word/document.xml");
  EXPECT_NE(std::string::npos,
            xml.find("xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""));
  // The saved formula holds the annotation's text in one run, the same text as in the page.
  EXPECT_NE(std::string::npos, xml.find("<m:oMath><m:r><m:t xml:space=\"preserve\">E = m c^2</m:t>"));
}

TEST(OdtReaderTest, HeaderAndFooterOfTheMasterPage) {
  // The body refers to the style by its name, Heading_20_1, while the document must show its
  // display name, Heading 1. The body uses an ordinary paragraph element, so the heading can come
  // only from the style.
  std::string stylesXml =
      "<office:styles><style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" "
      "style:family=\"paragraph\" style:default-outline-level=\"1\"/></office:styles>"
      "<office:master-styles><style:master-page style:name=\"Standard\">"
      "<style:header><text:p>Top line</text:p></style:header>"
      "<style:footer><text:p>Page <text:page-number>1</text:page-number></text:p></style:footer>"
      "</style:master-page></office:master-styles>";
  model::Document document =
      read(odtOf("", "<text:p text:style-name=\"Heading_20_1\">Styled heading</text:p>", stylesXml));
  std::vector<model::Paragraph> p = document.body().paragraphs();
  ASSERT_EQ(1u, p.size());
  EXPECT_EQ("Heading 1", p[0].style().name());
  // The master page's header and footer end up on the document's final section, as the default
  // kind.
  model::Section section = document.finalSection();
  model::HeaderFooter header = section.header("default", false);
  ASSERT_TRUE(header);
  EXPECT_EQ("Top line", header.paragraphs().at(0).text());
  model::HeaderFooter footer = section.footer("default", false);
  ASSERT_TRUE(footer);
  // The page number is the text stored in the field, here 1.
  EXPECT_EQ("Page 1", footer.paragraphs().at(0).text());
}

TEST(OdtReaderTest, RepeatedRowsAndCellsAreBounded) {
  // A few hundred bytes that claim 10^16 cells. Filling them in literally would use up memory, so
  // the repeats are cut and the read still succeeds.
  std::string body =
      "<table:table><table:table-row table:number-rows-repeated=\"100000000\">"
      "<table:table-cell table:number-columns-repeated=\"100000000\"><text:p>x</text:p>"
      "</table:table-cell></table:table-row></table:table>";
  model::Document document = read(odtOf("", body));
  model::Table table = document.body().elements().at(0).asTable();
  ASSERT_TRUE(table);
  long cells = 0;
  for (const model::TableRow& row : table.rows()) cells += row.cellCount();
  // More than one row must survive, so the repeat is shortened and not ignored. With 64 cells in a
  // row, the bound of 20000 allows at most 312 rows.
  EXPECT_GE(table.rowCount(), 2);
  EXPECT_LE(cells, 20000);
  EXPECT_EQ(64, table.row(0).cellCount());
}

// One row of 64 cells spanning 63 columns each over a row repeated.
std::string wideOverRepeated(int repeat) {
  // The first row is 64 × 63 = 4032 columns wide. Each repeated row brings a single cell and has
  // to be filled up to that width, which is where a small file grows large.
  return "<table:table><table:table-row>"
         "<table:table-cell table:number-columns-repeated=\"64\" table:number-columns-spanned=\"63\">"
         "<text:p>w</text:p></table:table-cell></table:table-row>"
         "<table:table-row table:number-rows-repeated=\"" + std::to_string(repeat) + "\">"
         "<table:table-cell><text:p>r</text:p></table:table-cell></table:table-row>"
         "</table:table>";
}

TEST(OdtReaderTest, RepeatedRowsUnderSpansWiderOrTallerThanTheBudgetAreRefused) {
  const std::string tooManyCells = "its tables would have more than 1000000 cells";
  struct Case {
    const char* what;
    std::string body;
    std::string stylesXml;
    std::string message;
  };
  // A thousand rows of 4032 columns make over four million cells, past the limit of one million.
  // The second table meets the other limit: its row spans reach over the rows below, and the cells
  // needed to fill them pass 5000. The footer case shows that tables outside the body count too.
  const Case cases[] = {
      {"4,032 columns over 1,000 padded rows", wideOverRepeated(1000), "", tooManyCells},
      {"64 cells spanning all rows, the row repeated 1,000 times",
       "<table:table><table:table-row table:number-rows-repeated=\"1000\">"
       "<table:table-cell table:number-columns-repeated=\"64\""
       " table:number-rows-spanned=\"2147483647\"><text:p>s</text:p></table:table-cell>"
       "</table:table-row></table:table>",
       "",
       "its tables would need more than 5000 cells beyond the ones it holds, to fill row "
       "spans and short rows"},
      {"the wide table in the page footer", "<text:p>body</text:p>",
       "<office:master-styles><style:master-page style:name=\"Standard\"><style:footer>" +
           wideOverRepeated(1000) + "</style:footer></style:master-page></office:master-styles>",
       tooManyCells},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new document for each case, so the check that it is not open speaks for this read and not
    // an earlier one.
    model::Document document;
    Status result = readOdt(odtOf("", c.body, c.stylesXml), document);
    EXPECT_EQ(StatusCode::Damaged, result.code);
    // The exact message is compared because both limits give the same status code; the text tells
    // which one was met.
    EXPECT_EQ(c.message, result.message);
    EXPECT_FALSE(document.isOpen());
  }

  // A wide row over one short row is read whole, the short row padded.
  model::Document document = read(odtOf("", wideOverRepeated(1)));
  model::Table table = document.body().elements().at(0).asTable();
  ASSERT_EQ(2, table.rowCount());
  EXPECT_EQ(4032, table.columnCount());
  EXPECT_EQ(64, table.row(0).cellCount());
  // One cell of its own and 4031 fillers, which is still under the 5000 allowed. The row above
  // keeps its 64 cells, since a column span is a property of a cell and needs no fillers.
  EXPECT_EQ(4032, table.row(1).cellCount());
}

TEST(OdtReaderTest, HostileNestingKeepsItsTextAndEnds) {
  std::string spans, sections;
  // Recursion that went one call deeper for each element could exhaust the stack at 20000 levels.
  // The text lies at the very bottom, so merely stopping early would lose it.
  for (int i = 0; i < 20000; ++i) spans += "<text:span>";
  spans += "deep";
  for (int i = 0; i < 20000; ++i) spans += "</text:span>";
  for (int i = 0; i < 20000; ++i) sections += "<text:section>";
  sections += "<text:p>kept</text:p>";
  for (int i = 0; i < 20000; ++i) sections += "</text:section>";
  model::Document document = read(odtOf("", "<text:p>" + spans + "</text:p>" + sections));
  std::vector<model::Paragraph> p = document.body().paragraphs();
  // Paragraph content and block structure are nested separately, and each must give back its one
  // paragraph with the innermost text.
  ASSERT_EQ(2u, p.size());
  EXPECT_EQ("deep", p[0].text());
  EXPECT_EQ("kept", p[1].text());
}

TEST(OdtReaderTest, RefusesWhatIsNoTextDocument) {
  // Shared by all the calls below, none of which may open it.
  model::Document document;
  EXPECT_EQ(StatusCode::Damaged, readOdt("not a zip at all", document).code);
  // A valid zip without content.xml. The entries are given to zipOf directly, because odtOf always
  // writes that part and the text document's media type.
  EXPECT_EQ(StatusCode::Damaged, readOdt(zipOf({{"other.xml", "<a/>"}}), document).code);
  // The part exists but its root tag is cut off, so it cannot be parsed.
  EXPECT_EQ(StatusCode::Damaged,
            readOdt(zipOf({{"content.xml", "<office:document-content"}}), document).code);
  // The package and its XML are well formed, but the mimetype names a spreadsheet. That gets a
  // status of its own, so a caller can tell a file of another kind from a broken one.
  EXPECT_EQ(StatusCode::Unsupported,
            readOdt(zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                           {"content.xml", "<a/>"}}),
                    document)
                .code);
  EXPECT_FALSE(document.isOpen());
}

}  // namespace
}  // namespace inkvane::formats
