// The engine and the converter open and save through the one format table:
// the same bad input gives the same status and the same message from both.
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ascii.h"
#include "morphex.h"
#include "pageloom.h"
#include "registry.h"
#include "work_directory_test.h"

namespace inkvane {
namespace {

class OpenAndSaveTest : public ::testing::Test {
 protected:
  // setupFor reads work_, which is ready here because members are built in the order they are
  // declared, not in the order of this list.
  OpenAndSaveTest() : engine_(setupFor(work_)) {}

  // What the converter says of `input`: its status and the line it prints.
  Status convert(const std::string& input, const std::string& output, std::string& line) {
    std::ostringstream err;
    // The conversion is made twice: this run gives the printed line and the exit status, and
    // convertFile below gives the Status, which the command line does not hand back. The two must
    // agree through exitStatusOf.
    int exitStatus = morphex::runMorphex({input, output}, err);
    line = err.str();
    Status status = morphex::convertFile(input, output);
    // A type it cannot convert at all is a usage error it words itself.
    if (exitStatus != morphex::kUsage) {
      EXPECT_EQ(exitStatus, morphex::exitStatusOf(status)) << line;
    }
    return status;
  }

  // Must stay declared before engine_, which is built from it and has to be destroyed before the
  // directory goes.
  WorkDirectory work_;
  Pageloom engine_;
};

TEST_F(OpenAndSaveTest, TheSameBadInputGivesTheSameStatusAndMessage) {
  ASSERT_TRUE(engine_.createFile("docx").isOk());
  ASSERT_TRUE(engine_.saveFile("docx", work_.path("good.docx")).isOk());
  const std::string good = readText(work_.path("good.docx"));
  // The text after the eight bytes is a separate literal because "b" is a hex digit and would be
  // read as part of the last escape.
  const std::string binaryDoc = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "binary";

  // The same bytes go under .docx and .doc; both names have to end in the message about the old
  // format.
  writeText(work_.path("renamed.docx"), binaryDoc);
  writeText(work_.path("old.doc"), binaryDoc);
  // A zip archive keeps its directory at the end, so the first half of a good file has none and is
  // not taken for an archive at all.
  writeText(work_.path("damaged.docx"), good.substr(0, good.size() / 2));
  writeText(work_.path("text.docm"), "this is not a zip archive");
  writeText(work_.path("damaged.odt"), "PK not really");
  writeText(work_.path("notes.rtf"), "{\\rtf1}");
  // Larger than any document is let be, without taking the space.
  writeText(work_.path("oversized.docx"), "");
  // One byte over the limit, 1073741825 in all, is the smallest size that must be refused.
  ASSERT_EQ(::truncate(work_.path("oversized.docx").c_str(),
                       static_cast<off_t>(formats::kMaxDocumentBytes + 1)), 0);
  fs::create_directory(work_.path("folder.docx"));
  // Nothing ever writes to this pipe, so a blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(work_.path("pipe.txt").c_str(), 0600), 0);
  writeText(work_.path("unreadable.docx"), good);
  ::chmod(work_.path("unreadable.docx").c_str(), 0);
  // Mode 0 does not stop root from reading, so the case is only run when the file really cannot be
  // read.
  const bool unreadable = ::access(work_.path("unreadable.docx").c_str(), R_OK) != 0;

  struct Case {
    std::string name;
    StatusCode code;
    std::string message;  // after the path
  } cases[] = {
      {"missing.docx", StatusCode::CannotRead, ": No such file or directory"},
      {"oversized.docx", StatusCode::CannotRead, ": the file is too big (over 1073741824 bytes)"},
      {"folder.docx", StatusCode::CannotRead, ": it is a folder"},
      {"pipe.txt", StatusCode::CannotRead, ": not a regular file"},
      {"renamed.docx", StatusCode::Unsupported,
       ": the old binary word-processing format (.doc) is not supported; save it as .docx"},
      {"old.doc", StatusCode::Unsupported,
       ": the old binary word-processing format (.doc) is not supported; save it as .docx"},
      {"damaged.docx", StatusCode::Damaged, ": not a readable zip archive: Not a zip archive"},
      {"text.docm", StatusCode::Damaged, ": not a readable zip archive: Not a zip archive"},
      {"damaged.odt", StatusCode::Damaged, ""},
      {"notes.rtf", StatusCode::Unsupported,
       ": documents of type .rtf cannot be opened (readable: docx, docm, dotx, dotm, odt, html, "
       "htm, txt)"},
      {"unreadable.docx", StatusCode::CannotRead, ": Permission denied"},
  };
  for (const Case& c : cases) {
    if (c.name == "unreadable.docx" && !unreadable) continue;  // as root
    SCOPED_TRACE(c.name);
    const std::string path = work_.path(c.name);
    Status opened = engine_.openFile(path, "");
    std::string line;
    Status converted = convert(path, work_.path("out.html"), line);
    EXPECT_EQ(opened.code, c.code);
    EXPECT_EQ(converted.code, c.code);
    EXPECT_EQ(opened.message, converted.message);
    // A read failure is compared as a whole, with "cannot read " before the path. The other
    // messages start with the path and are compared only up to the end of the expected text, so
    // more may follow; for damaged.odt, whose text is empty, only the path is checked.
    if (c.code == StatusCode::CannotRead) {
      EXPECT_EQ(opened.message, "cannot read " + path + c.message);
    } else {
      EXPECT_EQ(opened.message.rfind(path + c.message, 0), 0u) << opened.message;
    }
    // The converter prints the same message.
    if (c.name != "notes.rtf") {
      // runMorphex adds its own name in front and a line feed behind.
      EXPECT_EQ(line, "morphex: " + converted.message + "\n");
    }
    // A failure leaves no output behind and no document open: openFile closes the old one before
    // it reads.
    EXPECT_FALSE(fs::exists(work_.path("out.html")));
    EXPECT_FALSE(engine_.document().isOpen());
  }
}

TEST_F(OpenAndSaveTest, TheSameOutputThatCannotBeWrittenGivesTheSameStatusAndMessage) {
  writeText(work_.path("in.txt"), "text\n");
  fs::create_directory(work_.path("folder.docx"));
  // The save fails for a different reason each time: a folder that does not exist, a folder where
  // the file should go, and a type that can be read but not written.
  for (const std::string& output : {work_.path("no/such/folder/out.docx"), work_.path("folder.docx"),
                                    work_.path("out.odt")}) {
    SCOPED_TRACE(output);
    // Opened again each round, so every save starts from the same text whatever the failed one
    // before it did.
    ASSERT_TRUE(engine_.openFile(work_.path("in.txt"), "").isOk());
    Status saved = engine_.saveFile(fileTypeOf(output), output);
    std::string line;
    Status converted = convert(work_.path("in.txt"), output, line);
    EXPECT_FALSE(saved.isOk());
    EXPECT_EQ(saved.code, converted.code);
    // The two messages are compared with each other and not with a fixed text, so rewording one in
    // the format table does not break the test.
    EXPECT_EQ(saved.message, converted.message);
  }
}

}  // namespace
}  // namespace inkvane
