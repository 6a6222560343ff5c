/*
 * Checks the splitting through a table of small programs, each with the names and exact texts of
 * the parts expected in order. The same comment forms are tried as openers, closers and
 * lookalikes, with the program name "text" for whatever no comment names. Line ends are part of
 * the expected texts.
 */
#include "source_parts.h"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

struct PartsCase {
  const char* what;
  const char* source;
  // Comment lines appear in these texts only where the comment does not count, as when it is
  // indented, follows code or lacks a name. An empty list expects no parts at all.
  std::vector<std::pair<std::string, std::string>> parts;  // name, text
};

TEST(SourcePartsTest, CommentsNameThePartsTheyOpenOrClose) {
  const PartsCase cases[] = {
      {"no comment", "a();\nb();\n", {{"text", "a();\nb();\n"}}},
      {"empty text", "", {}},
      {"a closing comment names the whole text",
       "a();\nb();\n\n//# sourceURL=/work/body.js\n", {{"/work/body.js", "a();\nb();\n\n"}}},
      {"a closing comment without a final line feed", "a();\n//# sourceURL=x.js",
       {{"x.js", "a();\n"}}},
      {"an opening comment starts a part",
       "var __docJson = {\n\"a\": 1\n};\n//# sourceURL=fromjson.js\nfirst();\nsecond();\n",
       {{"text", "var __docJson = {\n\"a\": 1\n};\n"}, {"fromjson.js", "first();\nsecond();\n"}}},
      {"an opening and a closing one",
       "p();\n//# sourceURL=bridge.js\nq();\n//# sourceURL=tail.js\n",
       {{"text", "p();\n"}, {"tail.js", "q();\n"}}},
      {"nothing before the first comment", "//# sourceURL=only.js\nx();",
       {{"only.js", "x();"}}},
      {"CR LF line ends", "a();\r\n//# sourceURL=b.js\r\nc();\r\n",
       {{"text", "a();\r\n"}, {"b.js", "c();\r\n"}}},
      {"comments that only look so",
       "a();\n  //# sourceURL=no.js\nb(); //# sourceURL=no.js\n//# sourceURL=\nc();\n",
       {{"text", "a();\n  //# sourceURL=no.js\nb(); //# sourceURL=no.js\n//# sourceURL=\nc();\n"}}},
  };
  for (const PartsCase& c : cases) {
    // The parts are views into the case's string literal, which lives for the whole program, so
    // they stay valid through the comparisons.
    std::vector<SourcePart> parts = sourceParts(c.source, "text");
    // Must stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(parts.size(), c.parts.size()) << c.what;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].name, c.parts[i].first) << c.what;
      EXPECT_EQ(parts[i].text, c.parts[i].second) << c.what;
    }
  }
}

}  // namespace
}  // namespace inkvane
