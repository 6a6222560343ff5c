/*
 * Holds the threaded serialiser to the bytes pugixml prints in one pass, and checks the ASCII test
 * and the depth count against small tables of cases. The serialiser tests parse or build a tree,
 * take the library's output as the expected text, and compare serialize with it both at a
 * threshold of 1 and at the default. The other tests need no tree output and give their expected
 * values directly or by a simpler rule.
 */
#include "xml.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace inkvane::model::xml {
namespace {

// pugixml may hand its output over in several chunks, so each call appends to what is there.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// What the library writes for the tree in one pass, after the declaration.
std::string printedWhole(pugi::xml_node root) {
  StringWriter writer;
  // serialize puts this declaration before the root, so it is written here by hand, its CR LF
  // included; format_no_declaration keeps print from adding another.
  writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  root.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.out;
}

TEST(SerializeTest, ThreadsWriteTheBytesOfOnePass) {
  const char* const cases[] = {
      // A body of blocks, as a document has.
      "<w:document xmlns:w=\"urn:w\" a=\"&amp;&lt;&quot;'\">"
      "<w:body><w:p><w:r><w:t xml:space=\"preserve\"> a &amp; b </w:t></w:r></w:p>"
      "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>"
      "<w:p><w:r><w:t>\xC3\xBC\xE2\x82\xAC</w:t></w:r></w:p><w:sectPr/></w:body></w:document>",
      // Children of every kind below the root and below an opened child.
      "<r>text &gt; here<!--note--><?pi data?><![CDATA[<raw>]]><e/>"
      "<o x=\"1\">t<!--c--><i y=\"&#9;&#10;\">u</i><![CDATA[v]]><j/></o>"
      "<single><only/></single><alone>w</alone>tail</r>",
      // Root children that are not opened: childless, one child, text only.
      "<r><a/><b><c/></b><d>text</d></r>",
      "<r/>",
      "<r>only text</r>",
  };
  for (const char* markup : cases) {
    // parse_default drops comments, processing instructions and text of white space only, so
    // without these flags the cases would lose the kinds of node they are there to try.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(markup, pugi::parse_default | pugi::parse_comments |
                                                 pugi::parse_pi | pugi::parse_ws_pcdata))
        << markup;
    const pugi::xml_node root = document.document_element();
    const std::string expected = printedWhole(root);
    // A threshold of 1 asks for threads even on trees this small; the default threshold has to
    // give the same bytes.
    EXPECT_EQ(serialize(root, 1), expected) << markup;
    EXPECT_EQ(serialize(root), expected) << markup;
  }
}

TEST(SerializeTest, ALargeBodyIsTheSameWithAndWithoutThreads) {
  pugi::xml_document document;
  pugi::xml_node body = document.append_child("w:document").append_child("w:body");
  for (int index = 0; index < 3000; ++index) {
    // Indexes 0, 7, 14 and so on become tables, and every third run gets an attribute, so the
    // blocks differ in size and a piece written out of place would show. The " <&>" in each text
    // needs escaping.
    pugi::xml_node paragraph = body.append_child(index % 7 == 0 ? "w:tbl" : "w:p");
    pugi::xml_node run = paragraph.append_child("w:r");
    run.append_child("w:t").text().set(("text " + std::to_string(index) + " <&>").c_str());
    if (index % 3 == 0) run.append_attribute("w:rsid").set_value(index);
  }
  const pugi::xml_node root = document.document_element();
  const std::string expected = printedWhole(root);
  EXPECT_EQ(serialize(root), expected);
  EXPECT_EQ(serialize(root, 1), expected);
}

TEST(CleanAsciiTest, EveryByteIsJudgedWhereverItFallsInAWord) {
  // The check steps eight bytes at a time: each byte is tried at every place
  // in two words and against the byte-by-byte rule.
  const unsigned char bytes[] = {0x00, 0x01, 0x08, '\t', '\n', 0x0B, '\r', 0x1F,
                                 0x20, 'a',  0x7E, 0x7F, 0x80, 0xC3, 0xFF};
  for (const unsigned char byte : bytes) {
    const bool allowed = byte < 0x80 && (byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r');
    // 19 bytes are two words of eight and a tail of three, so the byte is tried in both words and
    // in the tail.
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'x');
      text[at] = static_cast<char>(byte);
      EXPECT_EQ(isCleanAscii(text), allowed) << "byte " << int{byte} << " at " << at;
      // Here the byte is the last one: at 7 the view is exactly one word with no tail, at 8 it is
      // a word and a single byte.
      EXPECT_EQ(isCleanAscii(std::string_view(text).substr(0, at + 1)), allowed)
          << "byte " << int{byte} << " ending " << at + 1 << " bytes";
    }
  }
  EXPECT_TRUE(isCleanAscii(""));
}

TEST(XmlTest, DepthCountsEveryLevelAndStopsPastTheLimit) {
  std::string chain;
  for (int i = 0; i < 600; ++i) chain += "<c>";
  for (int i = 0; i < 600; ++i) chain += "</c>";
  const struct {
    std::string markup;
    int limit;
    int depth;
  } cases[] = {
      {"<a/>", 10, 1},
      {"<a>text</a>", 10, 2},
      {"<a><b/><c><d>text</d></c><e/></a>", 10, 4},
      {"<a><b><c/></b><d/></a>", 10, 3},
      {"<a><b><c/></b><d/></a>", 2, 3},
      {"<a><b/></a>", 0, 2},
      {chain, 1000, 600},
      {chain, 512, 513},
  };
  // Text counts as a level of its own, so "<a>text</a>" has depth 2. The chain of 600 elements is
  // counted in full under a limit of 1000, but under 512 the count ends at 513.
  for (const auto& c : cases) {
    pugi::xml_document tree;
    ASSERT_TRUE(tree.load_string(c.markup.c_str()));
    EXPECT_EQ(depthOf(tree.document_element(), c.limit), c.depth) << c.markup << " " << c.limit;
  }
  // An empty node has no level to count, so the depth is 0 and not 1.
  EXPECT_EQ(depthOf(pugi::xml_node(), 10), 0);
}

}  // namespace
}  // namespace inkvane::model::xml
