/*
 * Feeds small HTML strings to readHtml and checks the document model that comes back: block order,
 * run formatting, list numbering, table grids, pictures and refusals. Most tests go through
 * read(), which reports a failed status by itself; tests that expect a refusal call readHtml
 * directly and compare the status. The picture fixture adds a folder on disk, because relative
 * picture sources are looked up from the page's own path. Expected sizes are in the model's units:
 * half-points for fonts, and EMU for pictures, at 9525 to a CSS pixel and 914400 to an inch.
 */
#include "html_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data_uri.h"
#include "test_picture.h"

namespace inkvane::formats {
namespace {

namespace fs = std::filesystem;

// With the default empty source the page has no folder, so relative picture files cannot be found.
// The status check is an EXPECT: after a failure the test carries on with the document as the
// reader left it, and later assertions may fail too.
model::Document read(const std::string& html, const std::string& source = "") {
  model::Document document;
  Status result = readHtml(html, source, document);
  EXPECT_TRUE(result.isOk()) << result.message;
  return document;
}

// Comparing the returned vector with an expected one checks number, order and text of the
// paragraphs in one step.
std::vector<std::string> paragraphTexts(const model::Content& content) {
  std::vector<std::string> texts;
  for (const model::Paragraph& p : content.paragraphs()) texts.push_back(p.text());
  return texts;
}

TEST(HtmlReaderTest, BlocksHeadingsAndWhiteSpaceComeThroughInOrder) {
  model::Document document = read(
      "<!DOCTYPE html><html><head><title>Ignored title</title>"
      "<style>p { color: red }</style><script>document.write('no')</script></head><body>"
      "<h1>  Main\n  heading </h1>"
      "<p>First   <b>bold</b> and <i>italic</i>\n text.</p>"
      "loose text<div>in a div<p>nested</p>after</div>"
      "<h3>Third&nbsp;level &amp; more &lt;tags&gt; &eacute;&#x263A;</h3>"
      "<p>line<br>break</p><p>   </p><noscript>hidden</noscript>"
      "<p style=\"display:none\">invisible</p><p hidden>also</p>"
      "<pre>  keep\n    this</pre>"
      "</body></html>");
  // What is missing matters as much as what is listed: the title, style, script, noscript, hidden
  // and white-space-only parts of the page have no entry. The div gives three paragraphs, since
  // the p inside it splits the text around it. The no-break space (C2 A0) survives where ordinary
  // white space is collapsed, and the pre block keeps its spaces and line end.
  std::vector<std::string> expected = {
      "Main heading", "First bold and italic text.", "loose text", "in a div", "nested", "after",
      "Third\xC2\xA0level & more <tags> \xC3\xA9\xE2\x98\xBA", "line\nbreak", "  keep\n    this"};
  EXPECT_EQ(expected, paragraphTexts(document.body()));
  std::vector<model::Paragraph> paragraphs = document.body().paragraphs();
  // Guards the fixed indexes below; index 6 is the h3.
  ASSERT_EQ(expected.size(), paragraphs.size());
  EXPECT_EQ("Heading 1", paragraphs[0].style().name());
  EXPECT_EQ("Heading 3", paragraphs[6].style().name());

  std::vector<model::Run> runs = paragraphs[1].runs();
  ASSERT_GE(runs.size(), 3u);
  // A collapsed space goes with the text after it.
  EXPECT_EQ("First", runs[0].text());
  // An unset property and an explicit false both count as not bold.
  EXPECT_FALSE(runs[0].textProperties().bold().value_or(false));
  EXPECT_EQ(" bold", runs[1].text());
  EXPECT_TRUE(runs[1].textProperties().bold().value_or(false));
  // Run 2 is " and"; the space before the italic word moves into run 3, which is why the italic
  // run has that index.
  EXPECT_TRUE(runs[3].textProperties().italic().value_or(false));
}

TEST(HtmlReaderTest, InlineStylesAlignmentAndLinks) {
  model::Document document = read(
      "<p align=center>centred</p>"
      "<p style=\"text-align: justify\">"
      "<span style=\"color:#f00; font-size: 18pt; font-weight: 700\">red</span>"
      "<font color=\"blue\" face=\"Georgia, serif\">blue</font>"
      "<u>under</u><s>gone</s><sup>up</sup>"
      "<a href=\"https://example.org/a?b=1&amp;c=2\">link</a></p>");
  std::vector<model::Paragraph> paragraphs = document.body().paragraphs();
  ASSERT_EQ(2u, paragraphs.size());
  EXPECT_EQ("center", paragraphs[0].paragraphProperties().jc());
  // CSS "justify" is stored under the model's own name for it, "both".
  EXPECT_EQ("both", paragraphs[1].paragraphProperties().jc());
  std::vector<model::Run> runs = paragraphs[1].runs();
  // Neighbours differ in formatting or link target, so no two of the six are joined into one run.
  ASSERT_EQ(6u, runs.size());
  // The three-digit colour doubles each digit: f00 becomes FF0000.
  EXPECT_EQ("FF0000", runs[0].textProperties().color().value_or(""));
  // Font sizes are held in half-points, so 18pt is 36.
  EXPECT_EQ(36, runs[0].textProperties().fontSize().value_or(0));
  EXPECT_TRUE(runs[0].textProperties().bold().value_or(false));
  EXPECT_EQ("0000FF", runs[1].textProperties().color().value_or(""));
  // From a font list the first family is taken and the fallback "serif" dropped.
  EXPECT_EQ("Georgia", runs[1].textProperties().fontFamily());
  EXPECT_TRUE(runs[2].textProperties().underline().value_or(false));
  EXPECT_TRUE(runs[3].textProperties().strike().value_or(false));
  EXPECT_EQ("superscript", runs[4].textProperties().verticalAlign());
  // The character reference in the attribute is decoded before the target is stored.
  EXPECT_EQ("https://example.org/a?b=1&c=2", runs[5].hyperlinkTarget());
  EXPECT_EQ("link", runs[5].text());
}

TEST(HtmlReaderTest, ListsGetLevelsAndEachNumberedListItsOwnNumbering) {
  model::Document document = read(
      "<ul><li>a<ul><li>a1</li></ul></li><li><p>b</p><p>b more</p></li></ul>"
      "<ol><li>one</li><li>two</li></ol><p>between</p><ol><li>again one</li></ol>");
  std::vector<model::Paragraph> p = document.body().paragraphs();
  // In order: a, a1, b, b more, one, two, between, again one.
  ASSERT_EQ(8u, p.size());
  EXPECT_EQ("a", p[0].text());
  EXPECT_EQ("bullet", document.listLevel(p[0].numbering().numId(), 0).format);
  EXPECT_EQ(0, p[0].numbering().level());
  EXPECT_EQ("a1", p[1].text());
  // The nested list shares its parent's numbering and differs in level alone.
  EXPECT_EQ(p[0].numbering().numId(), p[1].numbering().numId());
  EXPECT_EQ(1, p[1].numbering().level());
  EXPECT_TRUE(p[2].numbering().isValid());
  EXPECT_FALSE(p[3].numbering().isValid()) << "a second paragraph of an item is not numbered";
  EXPECT_EQ("decimal", document.listLevel(p[4].numbering().numId(), 0).format);
  EXPECT_EQ(p[4].numbering().numId(), p[5].numbering().numId());
  EXPECT_FALSE(p[6].numbering().isValid());
  // With a shared numbering id, the list after "between" would run on at 3 instead of starting at
  // 1.
  EXPECT_NE(p[4].numbering().numId(), p[7].numbering().numId());
}

TEST(HtmlReaderTest, OrderedListsKeepTheirNumberFormatAndStart) {
  model::Document document = read(
      "<ol type=\"a\" start=\"3\"><li>c<ol type=\"i\"><li>c.i</li></ol></li></ol>"
      "<ol style=\"list-style-type: upper-roman\"><li>I</li></ol>");
  std::vector<model::Paragraph> p = document.body().paragraphs();
  ASSERT_EQ(3u, p.size());
  model::ListLevelInfo outer = document.listLevel(p[0].numbering().numId(), 0);
  EXPECT_EQ("lowerLetter", outer.format);
  // The start value is kept as a number, whatever the format: 3 in lower-case letters shows as
  // "c".
  EXPECT_EQ(3, outer.start);
  model::NumberingLevel inner = p[1].numbering();
  EXPECT_EQ(1, inner.level());
  // The inner list sits at level 1 of a numbering of its own, because its format differs from what
  // the outer numbering holds at that level.
  EXPECT_EQ("lowerRoman", document.listLevel(inner.numId(), 1).format);
  EXPECT_EQ("upperRoman", document.listLevel(p[2].numbering().numId(), 0).format);
  // The outer list's own second level is untouched.
  EXPECT_EQ("decimal", document.listLevel(p[0].numbering().numId(), 1).format);
}

TEST(HtmlReaderTest, TablesKeepCellsSpansAndShading) {
  model::Document document = read(
      "<p>before</p><table><caption>Cap</caption>"
      "<thead><tr><th>H1</th><th>H2</th><th>H3</th></tr></thead>"
      "<tr><td colspan=2 bgcolor=\"#00ff00\">wide</td><td rowspan=2>tall</td></tr>"
      "<tr><td>x</td><td style=\"background-color: rgb(0, 0, 255)\">y</td></tr>"
      "<tr><td>short</td></tr>"
      "</table><p>after</p>");
  std::vector<model::Element> blocks = document.body().elements();
  // The caption becomes a paragraph in front of the table, which makes four blocks.
  ASSERT_EQ(4u, blocks.size());
  EXPECT_EQ("before", blocks[0].asParagraph().text());
  EXPECT_EQ("Cap", blocks[1].asParagraph().text());
  model::Table table = blocks[2].asTable();
  ASSERT_TRUE(table);
  EXPECT_EQ("after", blocks[3].asParagraph().text());
  ASSERT_EQ(4, table.rowCount());
  EXPECT_EQ(3, table.columnCount());
  EXPECT_TRUE(table.row(0).isHeader());
  EXPECT_EQ("H2", table.row(0).cell(1).content().paragraphs()[0].text());

  model::TableRow second = table.row(1);
  // The colspan cell covers columns 0 and 1 and the rowspan cell column 2, so two cells fill the
  // three-column grid.
  ASSERT_EQ(2, second.cellCount());
  EXPECT_EQ(2, second.cell(0).gridSpan());
  EXPECT_EQ("00FF00", second.cell(0).backgroundColor());
  // A row span becomes a vertical merge: "restart" in the row where it begins, "continue" in the
  // rows below.
  EXPECT_EQ("restart", second.cell(1).verticalMerge());

  model::TableRow third = table.row(2);
  // The markup gives this row two cells; the third is the continuation added for the span from the
  // row above.
  ASSERT_EQ(3, third.cellCount());
  EXPECT_EQ("0000FF", third.cell(1).backgroundColor());
  EXPECT_EQ("continue", third.cell(2).verticalMerge());

  // A short row is padded to the grid.
  EXPECT_EQ(3, table.row(3).cellCount());
}

TEST(HtmlReaderTest, DecodesTheDeclaredCharacterSet) {
  // "Привет" in windows-1251.
  model::Document document =
      read("<html><head><meta charset=\"windows-1251\"></head><body><p>\xCF\xF0\xE8\xE2\xE5\xF2</p>");
  // The six single bytes come out as six two-byte UTF-8 sequences, which shows that the meta
  // declaration was used.
  EXPECT_EQ(std::vector<std::string>{"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
            paragraphTexts(document.body()));
}

// Puts the same picture at page/img/dot.png, inside the page's folder, and at secret.png, one
// level above it. Since the bytes are equal, a different outcome for the two can come from their
// location alone.
class HtmlPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "formats-html-XXXXXX").string();
    // mkdtemp overwrites the six X's in place with the name it made, so it needs a writable
    // buffer, and the pattern holds the real path afterwards.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    root_ = pattern;
    fs::create_directories(root_ / "page" / "img");
    ASSERT_TRUE(decodeBase64(kPngBase64, png_));
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // a test reads them.
    std::ofstream(root_ / "page" / "img" / "dot.png", std::ios::binary) << png_;
    std::ofstream(root_ / "secret.png", std::ios::binary) << png_;
  }
  // Runs after a failed assertion in the test body as well, so the folder is removed either way.
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::string png_;
};

TEST_F(HtmlPictureTest, PicturesFromDataUrisAndThePagesOwnFolderOnly) {
  // The page file is not created: the markup is passed as bytes, and the path just tells the
  // reader which folder the page belongs to.
  std::string page = (root_ / "page" / "index.html").string();
  model::Document document = read(
      std::string("<p><img src=\"data:image/png;base64,") + kPngBase64 + "\" width=40></p>"
      "<p><img src=\"img/dot.png\" alt=\"local\"></p>"
      "<p><img src=\"../secret.png\" alt=\"outside\"></p>"
      "<p><img src=\"" + (root_ / "secret.png").string() + "\" alt=\"absolute\"></p>"
      "<p><img src=\"http://example.com/x.png\" alt=\"remote\"></p>"
      "<p><img src=\"./img/dot.png\" alt=\"again\"></p>",
      page);
  std::vector<model::Paragraph> p = document.body().paragraphs();
  ASSERT_EQ(6u, p.size());
  // at() throws if the paragraph has no runs, where an index would be undefined behaviour.
  std::vector<model::Image> first = p[0].runs().at(0).images();
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ(png_, first[0].data());
  // The width attribute counts CSS pixels: 40 * 9525 is 381000 EMU.
  EXPECT_EQ(40 * 9525, first[0].widthEmu());
  EXPECT_EQ(20 * 9525, first[0].heightEmu()) << "height follows the picture's proportions";
  ASSERT_FALSE(p[1].runs().empty());
  EXPECT_EQ(1u, p[1].runs()[0].images().size());
  // This file and the absolute one exist and can be read, so their alt text shows a refusal by
  // location, not a failed open.
  EXPECT_EQ("outside", p[2].text());
  EXPECT_EQ("absolute", p[3].text());
  EXPECT_EQ("remote", p[4].text());
  // The refusals leave the page's folder usable for the pictures after them.
  ASSERT_FALSE(p[5].runs().empty());
  EXPECT_EQ(1u, p[5].runs()[0].images().size());
}

TEST(HtmlReaderTest, FontSizesBeyondTheLargestTakeTheLargest) {
  model::Document document = read(
      "<p><span style=\"font-size: 5000pt\">a</span><span style=\"font-size: 1e10pt\">b</span>"
      "<span style=\"font-size: 1e300pt\">c</span><span style=\"font-size: 1e300em\">d</span>"
      "<span style=\"font-size: 0.1pt\">e</span></p>");
  // Runs of the same formatting are joined.
  std::vector<model::Run> runs = document.body().paragraphs().at(0).runs();
  // The first four sizes end at one value and merge into "abcd"; "e" stays apart.
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ("abcd", runs[0].text());
  // The cap is 3276 half-points, or 1638pt. 1e300 fits no integer type, and converting such a
  // double to int is undefined, so the bound has to be applied while the value is still floating
  // point.
  EXPECT_EQ(3276, runs[0].textProperties().fontSize().value_or(0));
  EXPECT_EQ("e", runs[1].text());
  // 0.1pt is a fifth of a half-point; the result is held at 2 half-points, or 1pt, rather than
  // rounded to nothing.
  EXPECT_EQ(2, runs[1].textProperties().fontSize().value_or(0));
}

TEST(HtmlReaderTest, FontSizeAttributesAtTheEndsOfTheIntRange) {
  model::Document document = read(
      "<p><font size=\"+2147483647\">a</font><font size=\"99999999999\">b</font>"
      "<font size=\"-2147483648\">c</font><font size=\"+1\">d</font></p>");
  std::vector<model::Run> runs = document.body().paragraphs().at(0).runs();
  // A signed size is relative to HTML's base size of 3, so adding "+2147483647" in int arithmetic
  // would overflow, and "99999999999" does not fit a 32-bit int at all. Both give the largest size
  // and so share a run.
  ASSERT_EQ(3u, runs.size());
  EXPECT_EQ("ab", runs[0].text());
  EXPECT_EQ(72, runs[0].textProperties().fontSize().value_or(0));
  EXPECT_EQ("c", runs[1].text());
  // The far negative step ends at the smallest size, 16 half-points or 8pt.
  EXPECT_EQ(16, runs[1].textProperties().fontSize().value_or(0));
  EXPECT_EQ("d", runs[2].text());
  // One step above the base gives size 4, which is 28 half-points or 14pt.
  EXPECT_EQ(28, runs[2].textProperties().fontSize().value_or(0));
}

TEST(HtmlReaderTest, PictureHeadersClaimingHugeSizesStayBounded) {
  // PNG stores its sizes with the highest byte first; each cast keeps the low eight bits of the
  // shifted value.
  auto bigEndian = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
  };
  // A PNG header claiming 1 x 2000000000 pixels, shown 1000 pixels wide:
  // the height that follows the proportions is bounded as a given one is.
  std::string tall = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + bigEndian(1) +
                     bigEndian(2000000000u) + std::string("\x08\x02\0\0\0", 5) + std::string(40, '\0');
  // The strings above are built with explicit lengths because they contain NUL bytes, at which a
  // plain literal would be cut short. Without ";base64" a data URI is percent-encoded, so each
  // byte is written as %XX.
  std::string uri = "data:image/png,";
  // Taking bytes as unsigned char matters: a negative char would be widened to int and printed as
  // eight hex digits, too long for the buffer of "%", two digits and a NUL.
  for (unsigned char c : tall) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    uri += escaped;
  }
  model::Document document = read("<p><img width=\"1000\" src=\"" + uri + "\"></p>");
  std::vector<model::Paragraph> p = document.body().paragraphs();
  ASSERT_EQ(1u, p.size());
  ASSERT_FALSE(p[0].runs().empty());
  std::vector<model::Image> images = p[0].runs()[0].images();
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ(1000 * 9525, images[0].widthEmu());
  // In proportion, 1000 pixels of width would call for 2,000,000,000,000 pixels of height; the
  // result stops at 100,000.
  EXPECT_EQ(std::int64_t{100000} * 9525, images[0].heightEmu());

  // A top-down BMP's height is negative; the lowest value has no size.
  std::string bmp = "BM" + std::string(16, '\0') + std::string("\x01\0\0\0\0\0\0\x80", 8) +
                    std::string(30, '\0');
  // BMP sizes have the lowest byte first, with the width at offset 18 and the height at offset 22.
  // The bytes given are a width of 1 and a height of -2147483648, with bmp[25] as the height's
  // highest byte.
  int width = 0, height = 0;
  // The height's sign is normally dropped, but -2147483648 has no positive int counterpart.
  EXPECT_FALSE(pictureSize(bmp, width, height));
  bmp[25] = '\xff';  // -1: one pixel, top-down
  bmp[22] = bmp[23] = bmp[24] = '\xff';
  ASSERT_TRUE(pictureSize(bmp, width, height));
  EXPECT_EQ(1, width);
  EXPECT_EQ(1, height);

  // On the page, the lowest height leaves the picture its default height.
  bmp[22] = bmp[23] = bmp[24] = '\0';
  bmp[25] = '\x80';
  uri = "data:image/bmp,";
  for (unsigned char c : bmp) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    uri += escaped;
  }
  model::Document lowest = read("<p><img src=\"" + uri + "\"></p>");
  p = lowest.body().paragraphs();
  ASSERT_EQ(1u, p.size());
  ASSERT_FALSE(p[0].runs().empty());
  images = p[0].runs()[0].images();
  ASSERT_EQ(1u, images.size());
  // The header's width of one pixel is still used; the height falls back to one inch.
  EXPECT_EQ(9525, images[0].widthEmu());
  EXPECT_EQ(914400, images[0].heightEmu());
}

TEST(HtmlReaderTest, MetafilePicturesAreKeptSizedByThePageElseByTheirHeader) {
  const std::string emf = testEmf(2540, 1270);       // an inch by half an inch
  const std::string wmf = testWmf(1440, 720, 1440);  // the same
  model::Document document = read(
      "<p><img src=\"data:image/x-emf;base64," + encodeBase64(emf) + "\" alt=\"enhanced\">"
      "<img width=\"48\" src=\"data:image/x-wmf;base64," + encodeBase64(wmf) + "\">"
      "<img src=\"data:image/x-wmf;base64,AAAA\" alt=\"no metafile\"></p>");
  model::Paragraph paragraph = document.body().paragraphs().at(0);
  std::vector<model::Image> images;
  // Pictures are gathered over the whole paragraph, so the test does not depend on how they are
  // spread over runs.
  for (const model::Run& run : paragraph.runs()) {
    for (const model::Image& image : run.images()) images.push_back(image);
  }
  // The third source decodes to three zero bytes, which are no metafile, so it adds no picture.
  ASSERT_EQ(2u, images.size());
  const struct {
    const std::string& bytes;
    const char* contentType;
    std::int64_t width;
    std::int64_t height;
  } kept[] = {{emf, "image/x-emf", 914400, 457200}, {wmf, "image/x-wmf", 48 * 9525, 24 * 9525}};
  // The first picture has no size on the page and takes its header's inch by half an inch. The
  // second is given a width of 48 pixels, and its header's two-to-one shape makes the height 24.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(kept[i].bytes, images[i].data()) << i;
    EXPECT_EQ(kept[i].contentType, images[i].contentType()) << i;
    EXPECT_EQ(kept[i].width, images[i].widthEmu()) << i;
    EXPECT_EQ(kept[i].height, images[i].heightEmu()) << i;
  }
  // Bytes that are no picture leave their alternative text.
  EXPECT_EQ("no metafile", paragraph.text());
}

TEST(HtmlReaderTest, PicturesAreDescribedByTheirAltElseTheirTitle) {
  const std::string png = std::string("data:image/png;base64,") + kPngBase64;
  const std::string wmf = "data:image/x-wmf;base64," + encodeBase64(testWmf(1440, 720, 1440));
  const struct {
    std::string attributes;
    std::string source;
    const char* description;
  } cases[] = {
      {"alt=\"Company logo\"", wmf, "Company logo"},
      {"alt=\"Company logo\" title=\"Logo\"", png, "Company logo"},
      {"title=\" Logo \"", png, "Logo"},
      {"alt=\"  \" title=\"Logo\"", png, "Logo"},
      {"alt=\"&lt;a &amp; b&gt; &quot;c&quot;\"", png, "<a & b> \"c\""},
      {"alt=\"bell&#7; and&#x1F; units\"", png, "bell and units"},
      {"", png, ""},
  };
  // The cases cover the order of choice and the clean-up: alt wins over title, a blank alt counts
  // as missing, outer spaces are trimmed, character references are decoded, control characters are
  // dropped, and with neither attribute the description is empty.
  for (const auto& c : cases) {
    model::Document document = read("<p><img " + c.attributes + " src=\"" + c.source + "\"></p>");
    std::vector<model::Run> runs = document.body().paragraphs().at(0).runs();
    ASSERT_EQ(1u, runs.size()) << c.attributes;
    std::vector<model::Image> images = runs[0].images();
    ASSERT_EQ(1u, images.size()) << c.attributes;
    EXPECT_EQ(c.description, images[0].description()) << c.attributes;
    EXPECT_EQ("", runs[0].text()) << "the description is not text too: " << c.attributes;
    // What a page written back labels the picture with.
    std::vector<model::RunPiece> pieces = runs[0].pieces();
    ASSERT_EQ(1u, pieces.size()) << c.attributes;
    ASSERT_EQ(1u, pieces[0].pictures.size()) << c.attributes;
    EXPECT_EQ(c.description, pieces[0].pictures[0].alternativeText()) << c.attributes;
  }
}

TEST(HtmlReaderTest, WhiteSpaceAroundAPictureIsKeptLikeAroundText) {
  const std::string png = std::string("data:image/png;base64,") + kPngBase64;
  // White space collapses across element borders: in the fourth case the spaces before, inside and
  // after the b element become one. It is dropped at the start of the paragraph and after a line
  // break, but a single space on either side of a picture stays.
  const struct {
    std::string body;
    const char* shown;  // the paragraph's text, a picture as "[P]"
  } cases[] = {
      {"Logo: <img src=\"" + png + "\"> more", "Logo: [P] more"},
      {"Logo:<img src=\"" + png + "\">more", "Logo:[P]more"},
      {"  <img src=\"" + png + "\">  x", "[P] x"},
      {"a <b> </b> <img src=\"" + png + "\"><i> b</i>", "a [P] b"},
      {"a<br> <img src=\"" + png + "\">", "a\n[P]"},
  };
  for (const auto& c : cases) {
    model::Document document = read("<p>" + c.body + "</p>");
    std::string shown;
    // Flattens the pieces in order, so the position of the picture relative to the spaces can be
    // compared as one string.
    for (const model::Run& run : document.body().paragraphs().at(0).runs()) {
      for (const model::RunPiece& piece : run.pieces()) {
        if (piece.kind == model::RunPiece::Kind::Picture) shown += "[P]";
        if (piece.kind == model::RunPiece::Kind::LineBreak) shown += "\n";
        if (piece.kind == model::RunPiece::Kind::Text) shown += piece.text;
      }
    }
    EXPECT_EQ(c.shown, shown) << c.body;
  }
}

std::string repeated(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Every row must cover the same grid columns once the table is built.
void expectRowsCoverTheGrid(const model::Table& table, int columns) {
  // A continuation of a vertical merge is a cell with its own span, so adding up gridSpan accounts
  // for row spans too. EXPECT lets the loop report further bad rows after the first.
  for (int r = 0; r < table.rowCount(); ++r) {
    int covered = 0;
    for (const model::TableCell& cell : table.row(r).cells()) covered += cell.gridSpan();
    EXPECT_EQ(columns, covered) << "row " << r;
  }
}

// Both refusals carry the same status code, so the tests compare the full message to tell which
// limit was met.
const char kTooManyCells[] = "its tables would have more than 1000000 cells";
const char kTooManyAddedCells[] =
    "its tables would need more than 5000 cells beyond the ones it holds, to fill row spans "
    "and short rows";

TEST(HtmlReaderTest, RowSpansFillTheColumnsTheyCoverAndGrowTablesBoundedly) {
  // A short row under a cell spanning rows keeps the gap before it as
  // plain cells and a continuation in its column.
  model::Document gap = read(
      "<table><tr><td>1</td><td>2</td><td>3</td><td rowspan=2>r</td></tr>"
      "<tr><td>a</td></tr><tr><td>b</td></tr></table>");
  // The span's column, 3, fixes the row's layout: "a" in column 0, plain filler in 1 and 2, the
  // continuation in 3. The span ends there, so column 3 of the last row is plain padding.
  model::Table small = gap.body().elements().at(0).asTable();
  ASSERT_EQ(3, small.rowCount());
  model::TableRow second = small.row(1);
  ASSERT_EQ(4, second.cellCount());
  EXPECT_EQ("", second.cell(1).verticalMerge());
  EXPECT_EQ("", second.cell(2).verticalMerge());
  EXPECT_EQ("continue", second.cell(3).verticalMerge());
  EXPECT_EQ(4, small.row(2).cellCount());
  EXPECT_EQ("", small.row(2).cell(3).verticalMerge());

  // Each row's span pushes the next row's cell one column on: 50 rows
  // make a 50 by 50 grid, read whole.
  model::Document stairs = read("<table>" + repeated("<tr><td rowspan=1000>x</td></tr>", 50) +
                                "</table>");
  model::Table table = stairs.body().elements().at(0).asTable();
  // The row span of 1000 is cut to the rows that exist. The grid has 2,500 places for 50 cells, so
  // 2,450 are added, below the limit of 5,000.
  ASSERT_EQ(50, table.rowCount());
  EXPECT_EQ(50, table.columnCount());
  expectRowsCoverTheGrid(table, 50);
  EXPECT_EQ("restart", table.row(49).cell(49).verticalMerge());

  // 300 such rows would add some 90,000 cells to the 300 the page holds.
  model::Document refused;
  Status result = readHtml(
      "<table>" + repeated("<tr><td rowspan=1000>x</td></tr>", 300) + "</table>", "", refused);
  EXPECT_EQ(StatusCode::Damaged, result.code);
  EXPECT_EQ(kTooManyAddedCells, result.message);
  // A refusal leaves no half-built document behind.
  EXPECT_FALSE(refused.isOpen());
}

TEST(HtmlReaderTest, WideRowsOverManyShortRowsAreRefused) {
  // 64 cells of 63 columns over 2,000 one-cell rows: a grid of eight
  // million places.
  std::string wide = "<table><tr>" + repeated("<td colspan=63>w</td>", 64) + "</tr>";
  model::Document document;
  // 64 * 63 is 4,032 columns; times 2,001 rows that is 8,068,032 places.
  Status result =
      readHtml(wide + repeated("<tr><td>r</td></tr>", 2000) + "</table>", "", document);
  EXPECT_EQ(StatusCode::Damaged, result.code);
  EXPECT_EQ(kTooManyCells, result.message);

  // The same over one short row is an ordinary, if wide, table.
  std::string oneShortRow = wide + "<tr><td>r</td></tr></table>";
  model::Document fits = read(oneShortRow);
  model::Table table = fits.body().elements().at(0).asTable();
  ASSERT_EQ(2, table.rowCount());
  EXPECT_EQ(4032, table.columnCount());
  expectRowsCoverTheGrid(table, 4032);
  // One cell from the page and 4,031 of padding, which fits under 5,000.
  EXPECT_EQ(4032, table.row(1).cellCount());

  // Both bounds hold for all the page's tables together: two such tables
  // need 8,062 padding cells. The wide row over 246 short rows alone
  // needs too many padding cells; after the first table, its grid of
  // 995,904 places is past the million before any padding.
  model::Document two;
  result = readHtml(oneShortRow + oneShortRow, "", two);
  EXPECT_EQ(kTooManyAddedCells, result.message);
  // Padding needed here is 246 * 4,031, or 991,626 cells.
  std::string tall = wide + repeated("<tr><td>r</td></tr>", 246) + "</table>";
  result = readHtml(tall, "", two);
  EXPECT_EQ(kTooManyAddedCells, result.message);
  // The first table's 8,064 places and this one's 995,904 make 1,003,968.
  result = readHtml(oneShortRow + tall, "", two);
  EXPECT_EQ(kTooManyCells, result.message);
}

TEST(HtmlReaderTest, SurvivesHostileNesting) {
  std::string deep;
  // None of the 10,000 elements is closed, so the reader must cope with the full depth and still
  // deliver the text at the bottom.
  for (int i = 0; i < 5000; ++i) deep += "<div><span>";
  deep += "bottom";
  model::Document document = read(deep);
  std::vector<std::string> texts = paragraphTexts(document.body());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("bottom", texts.back());

  // Empty input is not an error: it gives an open document without blocks.
  model::Document empty = read("");
  EXPECT_TRUE(empty.isOpen());
  EXPECT_EQ(0, empty.body().elementCount());
}

}  // namespace
}  // namespace inkvane::formats
