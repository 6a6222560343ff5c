/*
 * Checks the ASCII helpers and, beside them, the markup escaping from markup.h, mostly on edge
 * cases: names without a type, text that is all white space, and bytes past 127.
 */
#include "ascii.h"

#include <gtest/gtest.h>

#include "markup.h"

namespace inkvane {
namespace {

TEST(AsciiTest, FileTypeIsTheLastNamesExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/a/b/Report.HTML", "html"}, {"a/b.c/notes", ""}, {"plain", ""}, {"/tmp/x.tar.GZ", "gz"},
      {".hidden", "hidden"},   {"name.", ""},       {"", ""},
      // A backslash is part of the name on this system.
      {"a.b\\c", "b\\c"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileTypeOf(c.path), c.type) << c.path;
}

TEST(AsciiTest, CaseAndWhiteSpaceLeaveOtherBytesAlone) {
  // The two middle bytes are one UTF-8 letter, a capital that must not be lowered.
  EXPECT_EQ(lowerAscii("A\xC3\x84z"), "a\xC3\x84z");
  EXPECT_EQ(trimWhiteSpace(" \t\v\f\r\nx y\n"), "x y");
  EXPECT_EQ(trimWhiteSpace(" \t"), "");
}

TEST(MarkupTest, EscapesTheFiveSpecialCharacters) {
  EXPECT_EQ(escapedMarkup("<a href=\"x\">Tom's & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; Jerry&#39;s&lt;/a&gt;");
  std::string out = "kept ";
  // Appending keeps what out already held.
  appendEscapedMarkup(out, "\x01\xC3\xA9");
  EXPECT_EQ(out, "kept \x01\xC3\xA9");
}

}  // namespace
}  // namespace inkvane
