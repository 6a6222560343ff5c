/*
 * Checks the line mapping through a table of small programs, each with the program lines to look
 * up and the names and numbers expected for them. Each case builds one SourceNames with the
 * program name "text", so that name in an expectation means no comment applied to the line.
 */
#include "source_names.h"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

struct NamedLine {
  long line;
  const char* file;
  long shown;
};

struct NamesCase {
  const char* what;
  const char* source;
  std::vector<NamedLine> lines;
};

TEST(SourceNamesTest, CommentsNameTheLinesTheyOpenOrClose) {
  const NamesCase cases[] = {
      {"no comment", "a();\nb();\n", {{1, "text", 1}, {2, "text", 2}, {9, "text", 9}}},
      {"a closing comment names the whole text",
       "a();\nb();\n\n//# sourceURL=/work/body.js\n",
       {{1, "/work/body.js", 1}, {2, "/work/body.js", 2}}},
      {"a closing comment without a final line feed", "a();\n//# sourceURL=x.js",
       {{1, "x.js", 1}}},
      {"an opening comment names what follows from line 1",
       "var __docJson = {\n\"a\": 1\n};\n//# sourceURL=fromjson.js\nfirst();\nsecond();\n",
       {{1, "text", 1}, {3, "text", 3}, {5, "fromjson.js", 1}, {6, "fromjson.js", 2}}},
      {"both: the closing one renames the last part only",
       "p();\n//# sourceURL=bridge.js\nq();\n//# sourceURL=tail.js\n",
       {{1, "text", 1}, {3, "tail.js", 1}}},
      {"CR LF line ends", "a();\r\n//# sourceURL=b.js\r\nc();\r\n", {{3, "b.js", 1}}},
      {"a comment that only starts so is no name",
       "a();\n  //# sourceURL=no.js\nb();\n//# sourceURL=\nc();\n",
       {{3, "text", 3}, {5, "text", 5}}},
  };
  for (const NamesCase& c : cases) {
    SourceNames names(c.source, "text");
    for (const NamedLine& expected : c.lines) {
      SourceNames::Position position = names.position(expected.line);
      // Neither check stops the loop, so the case and line in the message tell failures apart.
      EXPECT_EQ(position.file, expected.file) << c.what << ", line " << expected.line;
      EXPECT_EQ(position.line, expected.shown) << c.what << ", line " << expected.line;
    }
  }
}

}  // namespace
}  // namespace inkvane
