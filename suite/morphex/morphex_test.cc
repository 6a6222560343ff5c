/*
 * Runs the converter's command in-process on files in a scratch directory and checks exit status,
 * messages and the files left behind. Each test counts the directory's entries at the end, so a
 * leftover temporary or partial output fails it even under an unexpected name.
 */
#include "morphex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "scratch_directory_test.h"

namespace morphex {
namespace {

namespace fs = std::filesystem;

class MorphexTest : public inkvane::formats::ScratchDirectoryTest {
 protected:
  int run(std::vector<std::string> arguments) {
    // Clears earlier messages, so each check sees those of the latest run only.
    messages_.str("");
    return runMorphex(arguments, messages_);
  }

  std::ostringstream messages_;
};

TEST_F(MorphexTest, ConvertsAndReplacesTheOutputWhole) {
  write("in.txt", "alpha\nbeta\n");
  write("out.html", "old page");
  ASSERT_EQ(kSuccess, run({path("in.txt"), path("out.html")})) << messages_.str();
  std::string page = read("out.html");
  EXPECT_NE(std::string::npos, page.find("<p>alpha</p>"));
  ASSERT_EQ(kSuccess, run({path("out.html"), path("back.txt")})) << messages_.str();
  EXPECT_EQ("alpha\nbeta\n", read("back.txt"));
  EXPECT_EQ("", messages_.str());
  // in.txt, out.html and back.txt.
  EXPECT_EQ(3u, entries()) << "no temporary file is left";
}

TEST_F(MorphexTest, RefusalsAndFailuresLeaveNoOutputAndKeepAnOldOne) {
  write("in.txt", "text");
  write("keep.docx", "previous");
  write("old.doc", "binary");
  write("broken.odt", "not a zip");
  // in.rtf is never created: its type is refused before any reading, hence kUsage, while
  // missing.txt has a readable type and fails with kFailure on being read.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{}, kUsage, "usage: morphex <input> <output>"},
      {{path("in.txt")}, kUsage, "usage"},
      {{path("in.txt"), path("a.html"), path("b.html")}, kUsage, "usage"},
      {{path("in.txt"), ""}, kUsage, "usage"},
      {{path("in.txt"), path("out.pdf")}, kUsage, "cannot write .pdf files"},
      {{path("in.txt"), path("noextension")}, kUsage, "(no extension)"},
      {{path("in.txt"), path("out.odt")}, kUsage, "output formats: docx, docm, dotx, dotm, html, htm, txt"},
      {{path("in.rtf"), path("out.html")}, kUsage, "cannot read .rtf files"},
      {{path("missing.txt"), path("keep.docx")}, kFailure, "missing.txt"},
      {{path("old.doc"), path("keep.docx")}, kFailure, "(.doc) is not supported"},
      {{path("broken.odt"), path("keep.docx")}, kFailure, "broken.odt"},
      {{path("in.txt"), path("no/such/dir/out.html")}, kFailure, "out.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, run(c.arguments)) << c.message;
    std::string message = messages_.str();
    EXPECT_NE(std::string::npos, message.find(c.message)) << message;
    // The first newline must also be the last character, which rules out a second line.
    EXPECT_EQ(message.size() - 1, message.find('\n')) << "one line: " << message;
  }
  EXPECT_EQ("previous", read("keep.docx"));
  // Just the four files written above; no case added one.
  EXPECT_EQ(4u, entries());
}

}  // namespace
}  // namespace morphex
