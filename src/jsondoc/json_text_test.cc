/*
 * Pins the exact results of the JSON text helpers, mostly with tables of inputs and expected
 * outputs. The loops print the input when a row fails, since one test covers many rows. Expected
 * offsets count bytes from the start of the text, byte-order mark included, while columns count
 * characters.
 */
#include "jsondoc/json_text.h"

#include <gtest/gtest.h>

namespace loomrun {
namespace {

// In the raw literals a backslash reaches the function as written, so "a\nb" there is a
// two-character escape to decode, and "\\" comes back as one backslash. The rows that stop after
// the key check that a key without a colon and a value gives "" and that the scan stays inside the
// text.
TEST(FindJsonStringTest, Cases) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"template": "t.docx"})", "t.docx"},
      {R"({"template" :	"t.docx"})", "t.docx"},
      {"{\"template\"\n:\n\"t.docx\"}", "t.docx"},
      {R"({"a": {"template": "nested.docx"}, "template": "top.docx"})", "nested.docx"},
      {R"({"x": "template", "template": "t"})", "t"},  // a value names nothing
      {R"(["template", "template" , {"template": "t"}])", "t"},
      {R"({"x": "template"})", ""},
      {R"({"template": 42})", ""},
      {R"({"template": null})", ""},
      {R"({"template": true})", ""},
      {R"({"template": ""})", ""},
      {R"({"Template": "t"})", ""},
      {R"({"templates": "t"})", ""},
      {R"({"template")", ""},
      {R"("template")", ""},
      {R"("templat)", ""},
      {R"({"template": "C:\\data\\t.docx"})", "C:\\data\\t.docx"},
      {R"({"template": "a\"b"})", "a\"b"},
      {R"({"template": "a\nb\rc\td"})", "a\nb\rc\td"},
      {R"({"template": "a\/b"})", "a/b"},
      {R"({"template": "\u0041"})", "u0041"},
      {R"({"template": "unterminated)", "unterminated"},
      {"{\"template\": \"ends\\", "ends\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findJsonString(c.text, "template"), c.expected) << c.text;
  }
}

// The last separator of either kind ends the directory part, so "a/b\\c/doc.json" keeps "a/b\\c/".
// One leading backslash does not make a path absolute, which is why "\\t.docx" still gets the
// prefix. The UTF-16 input path comes out as UTF-8: U+00E9 becomes C3 A9.
TEST(ResolveTemplatePathTest, Cases) {
  struct Case {
    std::string templatePath;
    std::u16string inputPath;
    std::string expected;
  };
  const Case cases[] = {
      {"t.docx", u"C:\\data\\doc.json", "C:\\data\\t.docx"},
      {"sub/t.docx", u"C:\\data\\doc.json", "C:\\data\\sub/t.docx"},
      {"t.docx", u"doc.json", "t.docx"},
      {"t.docx", u"/home/u/jobs/doc.json", "/home/u/jobs/t.docx"},
      {"t.docx", u"a/b\\c/doc.json", "a/b\\c/t.docx"},
      {"t.docx", u"a\\b/c\\doc.json", "a\\b/c\\t.docx"},
      {"/t.docx", u"/data/doc.json", "/t.docx"},
      {"D:t.docx", u"/data/doc.json", "D:t.docx"},
      {"\\\\server\\share\\t.docx", u"/data/doc.json", "\\\\server\\share\\t.docx"},
      {"\\t.docx", u"/data/doc.json", "/data/\\t.docx"},
      {"t.docx", u"/data/\u00e9t\u00e9/doc.json", "/data/\xc3\xa9t\xc3\xa9/t.docx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveTemplatePath(c.templatePath, c.inputPath), c.expected) << c.templatePath;
  }
}

TEST(JsStringEscapeTest, EscapesWhatCouldEndTheLiteral) {
  EXPECT_EQ(jsStringEscape("plain/path.docx"), "plain/path.docx");
  EXPECT_EQ(jsStringEscape("a\"b\\c"), "a\\\"b\\\\c");
  // A backslash followed by a quote must become four characters, the backslash doubled and the
  // quote given its own; escaping only one of them would let the quote end the literal.
  EXPECT_EQ(jsStringEscape("C:\\x\\\"y\""), "C:\\\\x\\\\\\\"y\\\"");
  EXPECT_EQ(jsStringEscape("line\nfeed\rreturn"), "line\\nfeed\\rreturn");
  // The literals are split because "b" and "c" are hex digits and would otherwise be read as part
  // of the \x escape before them.
  EXPECT_EQ(jsStringEscape("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c"), "a\\u2028b\\u2029c");
  // Other characters, tabs and other UTF-8 sequences included, pass as bytes.
  EXPECT_EQ(jsStringEscape("\t\xE2\x80\x94\xC3\xA9"), "\t\xE2\x80\x94\xC3\xA9");
  // The first two bytes of U+2028 at the very end must pass unchanged, without a read past the
  // text.
  EXPECT_EQ(jsStringEscape("\xE2\x80"), "\xE2\x80");
}

TEST(CheckJsonTextTest, AcceptsStrictJsonOnly) {
  const std::string good[] = {
      "{}",
      " \t\r\n{\"a\": [1, 2.5e10, -0, true, false, null, \"x\"]}\n\n",
      "\xEF\xBB\xBF{\"bom\": 1}",
      "[1]",
      "\"just a string\"",
      "{\"big\": 1e999999}",
      // A big number standing alone is the whole text, not a prefix of it.
      "1e999999",
      " -12e400\n",
      // Lone surrogate escapes are JSON too, also with a big number.
      "[\"\\ud800\", \"\\uDBFFx\", \"\\udc00\", \"\\ud83d\\ude00\", 1e999]",
      "{\"s\": \"\xE2\x80\xA8\"}",
      std::string(100000, '[') + std::string(100000, ']'),
  };
  for (const std::string& text : good) {
    // Cut to 60 bytes, as the nesting row alone is 200000 bytes long.
    EXPECT_TRUE(checkJsonText(text).wellFormed) << text.substr(0, 60);
  }
  // The offset names the byte where the text stops being valid, not the start of the value around
  // it. In {"a": 1,} that is the brace at 8, after the comma at 7. A broken escape is reported at
  // its backslash, and a lone minus at the character after it.
  struct Bad {
    std::string text;
    std::size_t offset;
  };
  const Bad bad[] = {
      {"", 0},
      {"   ", 3},
      {"\xEF\xBB\xBF", 3},
      {"// comment\n{}", 0},
      {"{\"a\": 1,}", 8},
      {"[1, 2,]", 6},
      {"{} {}", 3},
      {"{};", 2},
      {"{\"a\": 1} // after", 9},
      {std::string("{}\0x", 4), 2},
      {"{'a': 1}", 1},
      {"{\"a\": 01}", 7},
      {"{\"a\": \"\xC3\"}", 7},
      {"{\"a\": \"tab\there\"}", 10},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", 3},
      {"[1e999, 01]", 9},
      {"1e999 x", 6},
      {"[\"1e999\", 1e999, -]", 18},
      {"[\"\\ud800\", \"\\ud80\"]", 12},
      {"[\"\\ud800\", \"\\x\"]", 12},
  };
  for (const Bad& b : bad) {
    JsonCheck check = checkJsonText(b.text);
    EXPECT_FALSE(check.wellFormed) << b.text;
    EXPECT_EQ(check.offset, b.offset) << b.text;
    // Only the presence of a reason is checked, so its wording can change freely.
    EXPECT_FALSE(check.reason.empty()) << b.text;
  }
}

// Offsets are bytes but columns are characters: in the row with a two-byte and a four-byte
// character, "x" stands at byte 6 and is the third character, so column 3.
TEST(TextPositionTest, LinesAndCharactersFromOne) {
  struct Case {
    std::string text;
    std::size_t offset;
    std::size_t line;
    std::size_t column;
  };
  const Case cases[] = {
      {"{}", 0, 1, 1},
      {"{}", 1, 1, 2},
      {"\xEF\xBB\xBF{}", 3, 1, 1},   // the byte-order mark is no character
      {"\xEF\xBB\xBF{}", 4, 1, 2},
      {"a\nbc", 4, 2, 3},
      {"a\r\nbc", 5, 2, 3},        // CR LF is one line end
      {"a\r\n", 1, 1, 2},          // the CR itself stands at the end of line 1
      {"\xC3\xA9\xF0\x9F\x98\x80x", 6, 1, 3},  // two- and four-byte characters are one each
      {"ab", 99, 1, 3},             // an offset past the end is the end
  };
  for (const Case& c : cases) {
    TextPosition position = textPosition(c.text, c.offset);
    EXPECT_EQ(position.line, c.line) << c.text << " @" << c.offset;
    EXPECT_EQ(position.column, c.column) << c.text << " @" << c.offset;
  }
  JsonCheck check = checkJsonText("\xEF\xBB\xBF{\r\n  \"a\": 1,\r\n  }");
  EXPECT_EQ(check.offset, 19u);
  EXPECT_EQ(check.position.line, 3u);
  EXPECT_EQ(check.position.column, 3u);
}

// The dash U+2014 shares its first two bytes with U+2028, so the third byte has to decide. A lone
// E2 is copied as it is, because the preamble does not check the text.
TEST(AppendPreambleTest, DefinesTheGlobalAndEscapesLineSeparators) {
  struct Case {
    std::string_view documentText;
    std::string_view preamble;
  } cases[] = {
      {"{\"a\": 1}", "var __docJson = {\"a\": 1};\n"},
      {"\xEF\xBB\xBF{}", "var __docJson = \xEF\xBB\xBF{};\n"},
      {"{\"t\": \"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\x94\"}",
       "var __docJson = {\"t\": \"a\\u2028b\\u2029c\xE2\x80\x94\"};\n"},
      {"\"\xE2\"", "var __docJson = \"\xE2\";\n"},
  };
  for (const Case& c : cases) {
    // Starts with content to show that the preamble is appended and does not replace the script.
    std::string script = "before;\n";
    appendPreamble(script, c.documentText);
    EXPECT_EQ(script, "before;\n" + std::string(c.preamble)) << c.documentText;
  }
  EXPECT_EQ(preambleSize("{\"a\": 1}"), std::string_view("var __docJson = {\"a\": 1};\n").size());
}

}  // namespace
}  // namespace loomrun
