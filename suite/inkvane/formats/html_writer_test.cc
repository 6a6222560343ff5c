#include "html_writer.h"

#include <gtest/gtest.h>

#include "data_uri.h"
#include "test_picture.h"

namespace inkvane::formats {
namespace {

class HtmlWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(model::Document::create(document_).isOk());
    body_ = document_.body();
    body_.removeAll();
  }

  model::Paragraph add(const std::string& text, const std::string& style = "") {
    model::Paragraph p = document_.createParagraph();
    body_.push(p);
    if (!style.empty()) p.setStyle(document_.style(style));
    if (!text.empty()) p.addText(text);
    return p;
  }
  // The part of the page between <main> and </main>.
  std::string mainOf(const std::string& page) {
    size_t start = page.find("<main>");
    size_t end = page.find("</main>");
    EXPECT_NE(std::string::npos, start);
    EXPECT_NE(std::string::npos, end);
    return page.substr(start + 6, end - start - 6);
  }

  model::Document document_;
  model::Content body_;
};

TEST_F(HtmlWriterTest, HeadingsParagraphsAndRunFormatting) {
  add("Chapter <one> & \"two\"", "Heading 1");
  add("Sub", "Heading 2");
  model::Paragraph p = add("");
  p.setJc("center");
  model::Run bold = p.addText("bold");
  bold.setBold(true);
  model::Run styled = p.addText(" red big under");
  styled.setColor(255, 0, 0);
  styled.setFontSize(36);
  styled.setUnderline(true);
  model::Run italic = p.addText(" italic");
  italic.setItalic(true);
  p.addText("\ttab");

  std::string page = writeHtml(document_);
  EXPECT_EQ(0u, page.find("<!DOCTYPE html>"));
  EXPECT_NE(std::string::npos, page.find("<meta charset=\"utf-8\">"));
  EXPECT_NE(std::string::npos, page.find("<title>Chapter &lt;one&gt; &amp; &quot;two&quot;</title>"));
  std::string main = mainOf(page);
  EXPECT_NE(std::string::npos, main.find(">Chapter &lt;one&gt; &amp; &quot;two&quot;</h1>")) << main;
  EXPECT_NE(std::string::npos, main.find("<h2")) << main;
  EXPECT_NE(std::string::npos, main.find("<p style=\"text-align:center;\">")) << main;
  EXPECT_NE(std::string::npos, main.find("<span style=\"font-weight:bold;\">bold</span>")) << main;
  EXPECT_NE(std::string::npos,
            main.find("<span style=\"text-decoration:underline;font-size:18pt;color:#FF0000;\"> red big under</span>"))
      << main;
  EXPECT_NE(std::string::npos, main.find("<span style=\"font-style:italic;\"> italic</span>")) << main;
  EXPECT_NE(std::string::npos, main.find("\ttab</p>")) << main;
  EXPECT_EQ(std::string::npos, main.find("<script")) << main;
}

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
  EXPECT_NE(std::string::npos, main.find("<ul><li>a<ul><li>a1</li></ul></li><li>b</li></ul>\n")) << main;
  EXPECT_NE(std::string::npos, main.find("<ol><li>one</li></ol>\n<p>plain</p>\n<ol start=\"2\"><li>two</li></ol>"))
      << main;
}

TEST_F(HtmlWriterTest, NumberingFromTheLargestStartRunsOnPastIt) {
  model::Numbering numbers = document_.createNumbering("decimal");
  add("one").setNumbering(numbers.level(0));
  add("plain");
  add("two").setNumbering(numbers.level(0));
  // The list's first level starts at the largest int, as a file may say.
  std::string saved;
  ASSERT_TRUE(document_.saveBytes(saved).isOk());
  model::Package package;
  ASSERT_TRUE(model::Package::readZip(saved, package).isOk());
  std::string numbering = package.part("word/numbering.xml");
  size_t start = numbering.find("<w:start w:val=\"1\"/>");
  ASSERT_NE(std::string::npos, start) << numbering;
  numbering.replace(start, 21, "<w:start w:val=\"2147483647\"/>");
  package.setPart("word/numbering.xml", numbering);
  ASSERT_TRUE(package.writeZip(saved).isOk());
  model::Document reopened;
  ASSERT_TRUE(model::Document::openBytes(saved, reopened).isOk());
  std::string main = mainOf(writeHtml(reopened));
  EXPECT_NE(std::string::npos, main.find("<ol start=\"2147483647\"><li>one</li></ol>")) << main;
  EXPECT_NE(std::string::npos, main.find("<ol start=\"2147483648\"><li>two</li></ol>")) << main;
}

TEST_F(HtmlWriterTest, TablesWithShadingAndMergedCells) {
  model::Table table = document_.createTable(2, 2);
  body_.push(table);
  table.row(0).cell(0).content().paragraphs()[0].addText("x < y");
  table.row(0).cell(1).setBackgroundColor(0, 128, 255);
  table.row(1).cell(1).content().paragraphs()[0].addText("cell");
  // The first column's two cells merged vertically.
  table.row(0).cell(0).node().child("w:tcPr").append_child("w:vMerge").append_attribute("w:val") = "restart";
  pugi::xml_node below = table.row(1).cell(0).node();
  pugi::xml_node tcPr = below.child("w:tcPr") ? below.child("w:tcPr") : below.prepend_child("w:tcPr");
  tcPr.append_child("w:vMerge");
  std::string main = mainOf(writeHtml(document_));
  EXPECT_NE(std::string::npos, main.find("<table>")) << main;
  EXPECT_NE(std::string::npos, main.find("<td rowspan=\"2\"><p>x &lt; y</p>")) << main;
  EXPECT_NE(std::string::npos, main.find("style=\"background-color:#0080FF\"")) << main;
  EXPECT_NE(std::string::npos, main.find("<tr><td><p>cell</p>")) << main;
}

TEST_F(HtmlWriterTest, HugeSkippedColumnsAndSpansDoNotJoinCellsOfOtherColumns) {
  model::Table table = document_.createTable(2, 2);
  body_.push(table);
  auto setValue = [](pugi::xml_node parent, const char* name, const char* value) {
    parent.append_child(name).append_attribute("w:val") = value;
  };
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
  EXPECT_NE(std::string::npos, main.find("<td><p>top</p>")) << main;
  EXPECT_EQ(std::string::npos, main.find("rowspan")) << main;
}

TEST_F(HtmlWriterTest, PicturesPageBreaksLinksHeadersAndFooters) {
  std::string png;
  ASSERT_TRUE(decodeBase64(kPngBase64, png));
  model::Image image;
  ASSERT_TRUE(document_.createImageFromData(png, 20 * 9525, 10 * 9525, image).isOk());
  model::Paragraph pictured = add("");
  model::Run run = document_.createRun();
  pictured.addElement(run);
  run.addDrawing(image);

  model::Paragraph broken = add("before");
  broken.addText("").addPageBreak();
  broken.addText("after");

  model::Paragraph links = add("");
  links.addHyperlink("https://example.org/?a=1&b=2", "safe");
  links.addHyperlink("javascript:alert(1)", "unsafe");

  model::HeaderFooter header = document_.finalSection().header("default", true);
  header.paragraphs()[0].addText("Head text");
  model::HeaderFooter footer = document_.finalSection().footer("default", true);
  footer.paragraphs()[0].addText("Foot text");

  std::string page = writeHtml(document_);
  std::string main = mainOf(page);
  EXPECT_NE(std::string::npos,
            main.find(std::string("<img src=\"data:image/png;base64,") + kPngBase64 +
                      "\" width=\"20\" height=\"10\""))
      << main;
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
  EXPECT_LT(head, page.find("<main>"));
  EXPECT_GT(foot, page.find("</main>"));
}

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

TEST_F(HtmlWriterTest, DeeplyNestedTablesKeepTheirText) {
  model::Table outer = document_.createTable(1, 1);
  body_.push(outer);
  model::Table current = outer;
  for (int i = 0; i < 100; ++i) {
    model::Table inner = document_.createTable(1, 1);
    current.row(0).cell(0).content().push(inner);
    current = inner;
  }
  current.row(0).cell(0).content().paragraphs()[0].addText("innermost");
  std::string main = mainOf(writeHtml(document_));
  EXPECT_NE(std::string::npos, main.find("<p>innermost</p>"));
}

TEST(HtmlWriterClosedTest, AClosedDocumentGivesAnEmptyPage) {
  model::Document closed;
  std::string page = writeHtml(closed);
  EXPECT_NE(std::string::npos, page.find("<body>\n</body>"));
}

}  // namespace
}  // namespace inkvane::formats
