/*
 * Runs JSON texts through the parser, the schema check and the line formatter, and compares the
 * printed text in full, positions included. Five of the tests go through warningsOf, which chains
 * parseJsonTree, checkDocumentJson and warningLines; the last two call reviewDocumentJson, which
 * parses by itself and writes to a recording console. Texts that conform must give an empty
 * string, faulty ones their exact lines. One test reads the examples and the format reference from
 * the source tree and is skipped unless LOOMRUN_SOURCE_DIR is set.
 */
#include "jsondoc/schema_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace loomrun {
namespace {

// The warning lines of one document text, as the tool prints them.
std::string warningsOf(const std::string& text) {
  JsonTree tree;
  JsonCheck check = parseJsonTree(text, tree);
  // Without this, a text that does not parse could pass for one without warnings. The failure is
  // recorded but does not stop the function, so the check still runs on whatever tree is left.
  EXPECT_TRUE(check.wellFormed) << text;
  // The text passed here must be the one that was parsed: the warnings hold byte offsets, and line
  // and column are worked out from them and the text.
  return warningLines("doc.json", text, checkDocumentJson(tree));
}

// Covers what the schema leaves open as well as the usual forms: colours with and without `#`, a
// font size of 0, `null` as a cell, a `seq` run without an `id`, a footer without `content`, and
// the list level at its upper bound of 8.
TEST(SchemaCheckTest, ConformingDocumentsGiveNoWarning) {
  const std::string good[] = {
      "{}",
      R"({"$schema": "document.schema.json", "content": []})",
      R"({"content": [{"type": "paragraph", "text": "x", "bold": true, "fontSize": 10.5, "color": "336699",
                       "align": "justify", "listType": "bullet", "listLevel": 8, "bookmark": "b"},
                      {"type": "paragraph", "runs": [{"text": "a", "italic": true}, {"type": "seq", "id": "T"},
                        {"type": "mergeField", "name": "N"}, {"type": "pageNumber"},
                        {"type": "ref", "bookmark": "b", "refType": "paraNum", "link": false}]},
                      {"type": "table", "rows": [["a", null, {"text": "b", "background": "#FFFFFF"}],
                        [{"type": "mergeField", "name": "M"}, {"runs": [{"type": "seq"}, {"text": "c"}]}]]},
                      {"type": "image", "src": "a.png", "width": 2.5}, {"type": "pageBreak"}]})",
      R"({"styles": [{"name": "Normal", "bold": false, "fontSize": 0, "fontName": "Arial"}],
          "header": {"headerType": "even", "content": [], "firstPageDifferent": true},
          "footer": {"content": [{"type": "paragraph", "runs": [{"type": "pagesCount"}]}]},
          "firstPageHeader": {"content": []}, "firstPageFooter": {}})",
      // With a template, any other key holds a placeholder's elements.
      R"({"template": "t.docx", "Items": [{"type": "paragraph", "text": "x"}], "empty": []})",
  };
  // An empty string stands for no warning at all, since warningLines writes a line for each one it
  // shows.
  for (const std::string& text : good) EXPECT_EQ(warningsOf(text), "") << text;
}

// Reads in binary mode so that the checked bytes are those on disk. A file that cannot be opened
// gives an empty string, not an error; the callers notice that through a failed parse or a snippet
// count of 0.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shipped examples and every JSON snippet of the format reference: a
// whole document, one element (checked as the body's only element), or
// some top-level keys.
TEST(SchemaCheckTest, TheExamplesAndTheReferenceSnippetsConform) {
  // The test needs files of the source tree, and the working directory of a test run says nothing
  // about where that is.
  const char* source = std::getenv("LOOMRUN_SOURCE_DIR");
  if (source == nullptr) GTEST_SKIP() << "LOOMRUN_SOURCE_DIR is not set";
  std::filesystem::path root(source);
  int examples = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "examples")) {
    if (entry.path().extension() != ".json") continue;
    ++examples;
    EXPECT_EQ(warningsOf(fileText(entry.path())), "") << entry.path();
  }
  // Keeps the loop from passing without having checked a file.
  EXPECT_GT(examples, 0);
  std::string reference = fileText(root / "docs" / "document-json.md");
  int snippets = 0;
  for (std::size_t at = reference.find("```json\n"); at != std::string::npos;
       at = reference.find("```json\n", at + 1)) {
    // Skips the opening fence, 7 characters and the line feed, so the snippet runs from the first
    // byte of JSON up to the closing fence.
    std::size_t start = at + 8;
    std::string snippet = reference.substr(start, reference.find("```", start) - start);
    ++snippets;
    JsonTree tree;
    std::string text = snippet;
    // A snippet that shows only some top-level keys, such as `"header": {...}`, is no JSON value
    // by itself; braces around it make it a document.
    if (!parseJsonTree(text, tree).wellFormed) text = "{" + snippet + "}";
    // Parsed again because the braces may have changed the text, and the tree must belong to the
    // text as it now stands.
    if (parseJsonTree(text, tree).wellFormed && tree.root().kind == JsonEvents::Kind::Object) {
      bool isElement = false;
      // Only the root's own members are looked at: a whole document also has `type` keys, but
      // deeper down, and must not be wrapped. A snippet with `type` at the top is one element and
      // becomes the only entry of `content`.
      for (const JsonNode& member : tree.children(tree.root())) isElement = isElement || member.key() == "type";
      if (isElement) text = "{\"content\": [" + text + "]}";
    }
    // A snippet that parses neither as it stands nor in braces fails here, in the well-formedness
    // check of warningsOf.
    EXPECT_EQ(warningsOf(text), "") << snippet;
  }
  EXPECT_GT(snippets, 10);
}

// One fault each, and the one line it gives.
TEST(SchemaCheckTest, EachFaultGivesItsPositionedWarning) {
  struct Case {
    std::string text;
    std::string line;
  };
  // A warning about a key points at the key, one about a value at the value, and a missing key at
  // the object's opening brace. After `{"content": [{"type": "paragraph", ` the next key stands at
  // column 36, so `"colour"` is reported at 36, while the string given to `"bold"` is reported at
  // 44. A near miss of the missing key moves the position onto that key: `"typ"` at 15 instead of
  // the brace at 14.
  const Case cases[] = {
      {R"({"content": [{"type": "paragraph", "colour": "#FF0000"}]})",
       "warning: doc.json:1:36: content[0]: unknown key \"colour\" (did you mean \"color\"?)\n"},
      {R"({"content": [{"type": "paragraph", "Bold": true}]})",
       "warning: doc.json:1:36: content[0]: unknown key \"Bold\" (did you mean \"bold\"?)\n"},
      {R"({"content": [{"type": "paragraph", "runs": [{"font_size": 3}]}]})",
       "warning: doc.json:1:46: content[0].runs[0]: unknown key \"font_size\" (did you mean \"fontSize\"?)\n"},
      {R"({"content": [{"type": "paragraph", "alignment": "left"}]})",
       "warning: doc.json:1:36: content[0]: unknown key \"alignment\" (did you mean \"align\"?)\n"},
      {R"({"Header": {"content": []}})", "warning: doc.json:1:2: unknown key \"Header\" (did you mean \"header\"?)\n"},
      {R"({"stlyes": []})", "warning: doc.json:1:2: unknown key \"stlyes\" (did you mean \"styles\"?)\n"},
      {R"({"content": [{"type": "Paragraph"}]})",
       "warning: doc.json:1:23: content[0].type: unknown element type \"Paragraph\" (did you mean \"paragraph\"?)\n"},
      {R"({"content": [{"typ": "paragraph"}]})",
       "warning: doc.json:1:15: content[0]: missing required key \"type\" (found \"typ\")\n"},
      {R"({"content": [{"text": "no type"}]})", "warning: doc.json:1:14: content[0]: missing required key \"type\"\n"},
      {R"({"content": [{"type": "paragraph", "runs": [{"type": "bold"}]}]})",
       "warning: doc.json:1:54: content[0].runs[0].type: unknown run type \"bold\" (expected \"text\", \"seq\", "
       "\"mergeField\", \"pageNumber\", \"pagesCount\" or \"ref\")\n"},
      {R"({"content": [{"type": "paragraph", "bold": "false"}]})",
       "warning: doc.json:1:44: content[0].bold: expected a boolean, found a string\n"},
      {R"({"content": [{"type": "paragraph", "text": 42}]})",
       "warning: doc.json:1:44: content[0].text: expected a string, found a number\n"},
      {R"({"content": [{"type": "table", "rows": [[42]]}]})",
       "warning: doc.json:1:42: content[0].rows[0][0]: expected a string, an object or null, found a number\n"},
      {R"({"content": [{"type": "table"}]})", "warning: doc.json:1:14: content[0]: missing required key \"rows\"\n"},
      {R"({"content": [{"type": "image"}]})", "warning: doc.json:1:14: content[0]: missing required key \"src\"\n"},
      {R"([{"type": "paragraph"}])",
       "warning: doc.json:1:1: expected an object, found an array (loomrun document JSON)\n"},
      {R"({"content": [{"type": "table", "rows": [[{"runs": [{"type": "ref", "text": "x"}]}]]}]})",
       "warning: doc.json:1:61: content[0].rows[0][0].runs[0].type: run type \"ref\" has no meaning in a table "
       "cell (it gives its \"text\")\n"},
      {R"({"template": "t.docx", "signature": {"type": "paragraph"}})",
       "warning: doc.json:1:37: signature: expected an array, found an object (placeholder content: anything "
       "but an array fills nothing)\n"},
      {R"({"template": "t.docx", "Footer": {}})",
       "warning: doc.json:1:24: unknown key \"Footer\" (did you mean \"footer\"?)\n"},
      {R"({"content": [{"type": "paragraph", "align": "centre"}]})",
       "warning: doc.json:1:45: content[0].align: unknown alignment \"centre\" (did you mean \"center\"?)\n"},
      {R"({"content": [{"type": "paragraph", "color": "#FFF"}]})",
       "warning: doc.json:1:45: content[0].color: \"#FFF\" is not a valid colour\n"},
      {R"({"content": [{"type": "paragraph", "listLevel": 9}]})",
       "warning: doc.json:1:49: content[0].listLevel: expected at most 8, found 9\n"},
      {R"({"content": [{"type": "paragraph", "listLevel": 1.5}]})",
       "warning: doc.json:1:49: content[0].listLevel: expected an integer, found a number\n"},
      // A number beyond every integer's range, up to infinity, is none.
      {R"({"content": [{"type": "paragraph", "listLevel": 1e999}]})",
       "warning: doc.json:1:49: content[0].listLevel: expected an integer, found a number\n"},
      {R"({"content": [{"type": "paragraph", "runs": [{"type": "ref", "bookmark": "b", "bold": true}]}]})",
       "warning: doc.json:1:78: content[0].runs[0]: unknown key \"bold\"\n"},
      {R"({"header": {"headerType": "first"}})",
       "warning: doc.json:1:27: header.headerType: unknown header type \"first\" (expected \"default\" or \"even\")\n"},
      {R"({"template": 5})", "warning: doc.json:1:14: template: expected a string, found a number\n"},
      {R"({"styles": [{"name": "Normal", "underline": true}]})",
       "warning: doc.json:1:32: styles[0]: unknown key \"underline\"\n"},
      {R"({"content": [{"type": "paragraph", "runs": [{"text": "x", "my key": 1}]}]})",
       "warning: doc.json:1:59: content[0].runs[0]: unknown key \"my key\"\n"},
  };
  // The whole output is compared, so a second warning from the same text fails the case as well.
  for (const Case& c : cases) EXPECT_EQ(warningsOf(c.text), c.line) << c.text;
}

// On the third line the opening quote of the text value is column 35, the two characters are 36
// and 37, and `"colour"` starts at 41. Counted in bytes it would be 45, in UTF-16 units 42.
TEST(SchemaCheckTest, PositionsCountCharactersAndLinesAndPathsQuoteOddKeys) {
  // Two-byte and four-byte characters before the key count as one column
  // each; a byte-order mark counts for nothing.
  EXPECT_EQ(warningsOf("\xEF\xBB\xBF{\n  \"content\": [\n    {\"type\": \"paragraph\", \"text\": \"\xC3\xA9\xF0\x9F\x98\x80\", "
                       "\"colour\": \"#000000\"}]}"),
            "warning: doc.json:3:41: content[0]: unknown key \"colour\" (did you mean \"color\"?)\n");
  // With a template, `a b` names a placeholder. The space keeps it from being written bare in a
  // path, so it appears in brackets and quotes, followed by the index of the element.
  EXPECT_EQ(warningsOf(R"({"template": "t", "a b": [{"type": "paragraph", "text": 1}]})"),
            "warning: doc.json:1:57: [\"a b\"][0].text: expected a string, found a number\n");
}

TEST(SchemaCheckTest, WarningsComeInTextOrderAndStopAtFiftyWithACount) {
  std::string text = R"({"content": [)";
  // Each element is 32 characters long and gets a comma before it except for the first, so the
  // faulty values lie 33 columns apart: the first at 44, the fiftieth at 44 + 49 * 33 = 1661.
  for (int i = 0; i < 53; ++i) text += std::string(i ? "," : "") + R"({"type": "paragraph", "bold": 1})";
  text += "]}";
  std::string lines = warningsOf(text);
  std::vector<std::string> split;
  // Cuts the output at its line feeds; a last line without one would be dropped and show up in the
  // count below.
  for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
    split.push_back(lines.substr(start, end - start));
  }
  // Fifty warnings and the line that counts the rest, 53 - 50 = 3. The assertion is fatal because
  // the lines after it index into the vector.
  ASSERT_EQ(split.size(), 51u);
  EXPECT_EQ(split[0], "warning: doc.json:1:44: content[0].bold: expected a boolean, found a number");
  EXPECT_EQ(split[49], "warning: doc.json:1:1661: content[49].bold: expected a boolean, found a number");
  EXPECT_EQ(split[50], "warning: doc.json: 3 more warnings not shown");
}

// The same faulty text is reviewed twice: without `strict` it prints its warning and stays usable,
// with `strict` the warning is followed by the refusal. Malformed text gives one line and no
// schema warnings, whatever `strict` says.
TEST(SchemaCheckTest, ReviewPrintsSyntaxErrorsAndRefusesWarningsOnlyWhenStrict) {
  struct Case {
    std::string text;
    bool strict;
    DocumentReview review;
    std::string error;
  };
  // The offset of a syntax error counts bytes and includes the byte-order mark: 3 for the mark, 2
  // for the first line, 10 for the second and 7 before the stray comma make 22. The column counts
  // from the start of its own line, hence 8. In the last text the two bytes of the accented letter
  // both count towards offset 20.
  const Case cases[] = {
      {R"({"content": []})", true, DocumentReview::Usable, ""},
      {R"({"content": [{"type": "table"}]})", false, DocumentReview::Usable,
       "warning: d.json:1:14: content[0]: missing required key \"rows\"\n"},
      {R"({"content": [{"type": "table"}]})", true, DocumentReview::Refused,
       "warning: d.json:1:14: content[0]: missing required key \"rows\"\n"
       "LOOMRUN_STRICT_JSON=1: 1 warning about d.json, no document made\n"},
      {"\xEF\xBB\xBF{\n  \"a\": 1,\n  \"b\": ,\n}", false, DocumentReview::Malformed,
       "no valid JSON in d.json: Invalid value. (line 3, column 8, offset 22)\n"},
      {"{\"a\": 1,\n\"\xC3\xA9\": 2,\n  }", true, DocumentReview::Malformed,
       "no valid JSON in d.json: Missing a name for object member. (line 3, column 3, offset 20)\n"},
  };
  for (const Case& c : cases) {
    // A new console for each case, because it gathers everything written to it.
    RecordingConsole console;
    EXPECT_EQ(reviewDocumentJson(c.text, u"d.json", c.strict, console), c.review) << c.text;
    EXPECT_EQ(console.error, c.error) << c.text;
    // Errors and warnings alike belong on the error stream; standard output stays empty.
    EXPECT_EQ(console.output, "");
  }
}

TEST(SchemaCheckTest, ReviewFindsTheKeysAScanForTheQuotedWordBeforeAColonFinds) {
  constexpr std::size_t kNone = std::string_view::npos;
  struct Case {
    std::string text;
    std::size_t source;
    std::size_t templateKey;
  };
  // Offsets are counted from 0 and point at the quote that opens the word. In the second text the
  // value `"template"` at 18 is passed over and the key at 30 is found, although a space precedes
  // its colon. Keys count at every depth, as `"src"` at 27 inside two objects shows. In `"a\"src"`
  // the key opens at 1, but the result is 4, the escaped quote.
  const Case cases[] = {
      {R"({"content": []})", kNone, kNone},
      // The word as a value, or inside a longer key, is no key.
      {R"({"src": "a", "x": "template", "template" : "t"})", 1, 30},
      {R"(["src", "template", {"a": {"src": 1}}])", 27, kNone},
      {R"({"xsrc": 1, "templates": "t", "Template": "t"})", kNone, kNone},
      // A key is taken as written: an escape of a letter hides the word, an
      // escaped quote before it shows it.
      {R"({"\u0073rc": "/a.png", "tem\u0070late": "t"})", kNone, kNone},
      {R"({"a\"src": "/a.png", "b\"template": 1})", 4, 24},
      {"{\"content\": [{\"type\": \"image\", \"src\"\n :\t\"/a.png\"}]}", 31, kNone},
  };
  for (const Case& c : cases) {
    RecordingConsole console;
    WrittenKeys keys;
    // Not strict, because some of these texts draw warnings, the one with an array as its root for
    // instance, and the keys are filled only for a usable document.
    EXPECT_EQ(reviewDocumentJson(c.text, u"d.json", false, console, &keys), DocumentReview::Usable) << c.text;
    EXPECT_EQ(keys.firstSource, c.source) << c.text;
    EXPECT_EQ(keys.firstTemplate, c.templateKey) << c.text;
  }
}

}  // namespace
}  // namespace loomrun
