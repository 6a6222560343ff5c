/*
 * Exercises the format table together with the text, HTML and data URI code behind it. The first
 * tests feed byte strings straight to the decoders and compare the results with tables of cases.
 * The round trip builds a document in memory, writes it as HTML, reads it back and checks each
 * block by its position. The file tests go through the registry's own functions with real files in
 * a scratch directory, covering conversions first and then the status, message and document state
 * after failures.
 */
#include "registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data_uri.h"
#include "html_reader.h"
#include "html_writer.h"
#include "scratch_directory_test.h"
#include "test_picture.h"
#include "text_reader.h"

namespace inkvane::formats {
namespace {

namespace fs = std::filesystem;

// Reduces the body to plain strings, so a whole document can be compared with a list of expected
// lines in one step.
std::vector<std::string> paragraphTexts(const model::Document& document) {
  std::vector<std::string> texts;
  for (const model::Paragraph& p : document.body().paragraphs()) texts.push_back(p.text());
  return texts;
}

TEST(TextReaderTest, LinesBecomeParagraphsInEveryEncoding) {
  using Lines = std::vector<std::string>;
  // A line end closes a line and does not open another: "\n" gives one empty paragraph, while
  // empty input gives none. The UTF-16 case needs its explicit length of 12 because it contains
  // zero bytes; its last pair, 34 04, is U+0434, expected as D0 B4 in UTF-8. The byte order mark
  // literal is split before "bom" because 'b' is a hex digit and would extend the escape. An
  // invalid byte turns into U+FFFD, which is EF BF BD.
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\rthree", {"one", "two", "three"}},
      {"\xEF\xBB\xBF" "bom\n\nafter blank", {"bom", "", "after blank"}},
      {std::string("\xFF\xFEh\0i\0\r\0\n\0\x34\x04", 12), {"hi", "\xD0\xB4"}},
      {"tab\there", {"tab\there"}},
      {"", {}},
      {"\n", {""}},
      {"bad\xFFutf8", {"bad\xEF\xBF\xBDutf8"}},
  };
  for (const Case& c : cases) {
    model::Document document;
    ASSERT_TRUE(readPlainText(c.bytes, document).isOk());
    EXPECT_EQ(c.lines, paragraphTexts(document)) << c.bytes;
  }
}

TEST(TextReaderTest, FormFeedStartsANewPageAndControlsAreDropped) {
  model::Document document;
  ASSERT_TRUE(readPlainText("first\fsecond\x01\n", document).isOk());
  std::vector<model::Paragraph> p = document.body().paragraphs();
  // The form feed does not split the paragraph. It becomes a page break carried by a run, so the
  // text on both sides joins up as "firstsecond".
  ASSERT_EQ(1u, p.size());
  EXPECT_EQ("firstsecond", p[0].text());
  bool pageBreak = false;
  for (const model::Run& run : p[0].runs()) pageBreak = pageBreak || run.hasPageBreak();
  EXPECT_TRUE(pageBreak);
}

// The order of the two steps shows in the escaped cases: "aGk%3D" must first become "aGk=" before
// Base64 can yield "hi", and "aG%6B=" works the same way, since %6B is 'k'.
TEST(DataUriTest, PayloadsArePercentDecodedThenBase64Decoded) {
  struct Case {
    std::string uri;
    bool decoded;
    std::string bytes;
    std::string mediaType;
  };
  const Case cases[] = {
      {"data:text/plain,a%20b%2Cc", true, "a b,c", "text/plain"},
      {"data:,100%", true, "100%", ""},                    // a lone '%' stands for itself
      {"data:,%4", true, "%4", ""},                         // so does one digit short of an escape
      {"data:,%zz%41", true, "%zzA", ""},
      {" DATA:Image/PNG;base64,aGk%3D", true, "hi", "image/png"},  // escaped padding
      {"data:;base64,aG%6B=", true, "hi", ""},
      {"data:;base64,a%", false, "", ""},                  // '%' is no Base64 character
      {"data:text/plain", false, "", ""},                  // no comma
      {"http://example.com/a,b", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string bytes, mediaType;
    EXPECT_EQ(c.decoded, decodeDataUri(c.uri, bytes, mediaType)) << c.uri;
    // After a failure only the return value is checked; what the output strings hold then is left
    // open.
    if (!c.decoded) continue;
    EXPECT_EQ(c.bytes, bytes) << c.uri;
    EXPECT_EQ(c.mediaType, mediaType) << c.uri;
  }
}

TEST(RoundTripTest, AWebPageReadsBackAsTheDocumentItCameFrom) {
  model::Document original;
  ASSERT_TRUE(model::Document::create(original).isOk());
  model::Content body = original.body();
  // Starts from an empty body so that the block positions checked below count from the first
  // paragraph added here.
  body.removeAll();
  // The paragraph is pushed before its text is added, and callers go on styling the returned one,
  // so the test relies on it still referring to the paragraph in the body. Empty text adds no run,
  // which leaves the picture's run as the first in its paragraph.
  auto add = [&](const std::string& text) {
    model::Paragraph p = original.createParagraph();
    body.push(p);
    if (!text.empty()) p.addText(text);
    return p;
  };
  add("Overview").setStyle(original.style("Heading 1"));
  model::Paragraph mixed = add("plain ");
  mixed.addText("bold").setBold(true);
  model::Numbering bullets = original.createNumbering("bullet");
  model::Numbering numbers = original.createNumbering("decimal");
  add("dot").setNumbering(bullets.level(0));
  add("inner dot").setNumbering(bullets.level(1));
  add("first").setNumbering(numbers.level(0));
  model::Table table = original.createTable(2, 2);
  body.push(table);
  // A new cell already has a paragraph to write into. The texts contain '&', '<' and '>', which
  // come back unchanged only if the writer escapes them.
  table.row(0).cell(0).content().paragraphs()[0].addText("a & b");
  table.row(1).cell(1).content().paragraphs()[0].addText("<d>");
  table.row(1).cell(1).setBackgroundColor(255, 255, 0);
  model::Paragraph next = add("next page");
  next.paragraphProperties().setPageBreakBefore(true);
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  model::Image image;
  ASSERT_TRUE(original.createImageFromData(png, 0, 0, image).isOk());
  model::Run pictured = original.createRun();
  add("").addElement(pictured);
  pictured.addDrawing(image);

  model::Document copy;
  ASSERT_TRUE(readHtml(writeHtml(original), "", copy).isOk());
  EXPECT_EQ(original.plainText(), copy.plainText());
  std::vector<model::Element> blocks = copy.body().elements();
  // One block for each of the seven paragraphs plus the table, which sits at index 5.
  ASSERT_EQ(8u, blocks.size());
  EXPECT_EQ("Heading 1", blocks[0].asParagraph().style().name());
  EXPECT_TRUE(blocks[1].asParagraph().runs().back().textProperties().bold().value_or(false));
  model::NumberingLevel dot = blocks[2].asParagraph().numbering();
  // The format is looked up through the copy's own numbering, so the test does not depend on list
  // ids surviving the trip.
  EXPECT_EQ("bullet", copy.listLevel(dot.numId(), dot.level()).format);
  EXPECT_EQ(1, blocks[3].asParagraph().numbering().level());
  model::NumberingLevel first = blocks[4].asParagraph().numbering();
  EXPECT_EQ("decimal", copy.listLevel(first.numId(), first.level()).format);
  model::Table copiedTable = blocks[5].asTable();
  ASSERT_TRUE(copiedTable);
  // The colour set as 255, 255, 0 is read back as hex digits.
  EXPECT_EQ("FFFF00", copiedTable.row(1).cell(1).backgroundColor());
  EXPECT_TRUE(blocks[6].asParagraph().paragraphProperties().pageBreakBefore());
  std::vector<model::Image> images = blocks[7].asParagraph().runs().at(0).images();
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ(png, images[0].data());
}

// Adds nothing to its base; it only gives the file tests a group name of their own.
class FormatsFileTest : public ScratchDirectoryTest {};

TEST_F(FormatsFileTest, EveryReadableTypeReachesEveryWritableOne) {
  write("in.html", "<h1>Title</h1><p>Body text</p><table><tr><td>cell</td></tr></table>");
  model::Document document;
  Status status = readDocumentFile(path("in.html"), "html", document);
  ASSERT_TRUE(status) << status.message;
  for (const char* type : {"docx", "docm", "dotx", "dotm", "txt", "htm"}) {
    status = writeDocumentFile(document, type, path(std::string("out.") + type));
    ASSERT_TRUE(status) << status.message;
  }
  EXPECT_EQ("Title\nBody text\ncell\n", read("out.txt"));
  EXPECT_NE(std::string::npos, read("out.htm").find("<td><p>cell</p>"));

  // One document serves all the reads that follow, which works because each read closes it before
  // loading the next file.
  model::Document reopened;
  for (const char* type : {"docx", "docm", "dotx", "dotm"}) {
    status = readDocumentFile(path(std::string("out.") + type), type, reopened);
    ASSERT_TRUE(status) << status.message;
    EXPECT_EQ("Title\nBody text\ncell\n", reopened.plainText());
  }
  write("in.txt", "plain\nlines\n");
  ASSERT_TRUE(readDocumentFile(path("in.txt"), "txt", reopened));
  EXPECT_EQ("plain\nlines\n", reopened.plainText());
  // The two lists differ only in odt, which has a reader but no writer.
  EXPECT_EQ("docx, docm, dotx, dotm, odt, html, htm, txt", readableTypes());
  EXPECT_EQ("docx, docm, dotx, dotm, html, htm, txt", writableTypes());
}

TEST_F(FormatsFileTest, FailuresCarryTheirStatusAndOneLineNamingTheFile) {
  // The length of 8 takes exactly the signature. Appending "binary" separately keeps its 'b' from
  // being read as part of the last hex escape.
  const std::string binaryDoc = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "binary";
  write("old.doc", binaryDoc);
  // The same binary file under a .docx name is named for what it is.
  write("disguised.docx", binaryDoc);
  fs::create_directory(path("folder.txt"));
  // The file has to exist: a missing one would be reported as such before its type is considered.
  write("x.rtf", "{\\rtf1}");
  write("broken.odt", "PK not really");
  struct Case {
    std::string path, type;
    StatusCode code;
    std::string part;
  } cases[] = {
      {path("old.doc"), "doc", StatusCode::Unsupported, "(.doc) is not supported"},
      {path("disguised.docx"), "docx", StatusCode::Unsupported, "(.doc) is not supported"},
      {path("missing.html"), "html", StatusCode::CannotRead, "missing.html"},
      {path("folder.txt"), "txt", StatusCode::CannotRead, "it is a folder"},
      {"/dev/zero", "txt", StatusCode::CannotRead, "not a regular file"},
      {path("x.rtf"), "rtf", StatusCode::Unsupported, "cannot be opened"},
      {path("broken.odt"), "odt", StatusCode::Damaged, "broken.odt: "},
  };
  for (const Case& c : cases) {
    model::Document document;
    // The document is opened first, so finding it closed after the call shows that the failed read
    // closed it.
    ASSERT_TRUE(model::Document::create(document).isOk());
    Status status = readDocumentFile(c.path, c.type, document);
    EXPECT_EQ(c.code, status.code) << c.path;
    EXPECT_NE(std::string::npos, status.message.find(c.part)) << status.message;
    // The path must appear whole in the message, whichever step failed.
    EXPECT_NE(std::string::npos, status.message.find(c.path)) << status.message;
    EXPECT_EQ(std::string::npos, status.message.find('\n'));
    EXPECT_FALSE(document.isOpen()) << c.path;
  }

  model::Document document;
  // With an open document, the next two failures come from the type and from the target directory,
  // not from NoDocument.
  ASSERT_TRUE(model::Document::create(document).isOk());
  EXPECT_EQ(StatusCode::Unsupported, writeDocumentFile(document, "odt", path("out.odt")).code);
  EXPECT_EQ(StatusCode::CannotWrite,
            writeDocumentFile(document, "html", path("no/such/dir/out.html")).code);
  // The type is rejected before anything is written, so no file may appear.
  EXPECT_FALSE(fs::exists(path("out.odt")));
  // A document that was never created counts as not open. The type is a writable one, so it cannot
  // be the cause of the failure.
  model::Document closed;
  EXPECT_EQ(StatusCode::NoDocument, writeDocumentFile(closed, "html", path("c.html")).code);
}

}  // namespace
}  // namespace inkvane::formats
