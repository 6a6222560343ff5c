// The exported C interface, bound at run time as the tool binds it.
#include "inkvane.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "library_test.h"
#include "utf8.h"
#include "work_directory_test.h"

namespace inkvane {
namespace {

// Runs three sessions in one process through the bound functions: a start without a config, a
// start whose config lists an absent script, and a working one. Each initialize is followed by its
// dispose before the next begins.
TEST_F(LibraryTest, FailedStartsNameThePathAndLaterCallsFail) {
  auto initialize = bind<void (*)(const char16_t*)>("Inkvane_Initialize");
  auto dispose = bind<void (*)()>("Inkvane_Dispose");
  auto create = bind<InkvanePageloom* (*)()>("Inkvane_Create");
  auto destroy = bind<void (*)(InkvanePageloom*)>("Inkvane_Destroy");
  auto createFile = bind<int (*)(InkvanePageloom*, const char16_t*)>("Inkvane_CreateFile");
  auto runText = bind<int (*)(InkvanePageloom*, const char*)>("Inkvane_RunTextA");
  auto saveFile = bind<int (*)(InkvanePageloom*, const char16_t*, const char16_t*,
                               const char16_t*)>("Inkvane_SaveFile");
  auto openFile =
      bind<int (*)(InkvanePageloom*, const char16_t*, const char16_t*)>("Inkvane_OpenFile");

  WorkDirectory work;
  // With the config gone the start has to fail, and the message on standard error must hold the
  // full path that was looked for.
  fs::remove(work.root() / "Inkvane.config");
  {
    StderrCapture capture;
    initialize(utf16FromUtf8(work.root().string()).c_str());
    std::string text = capture.text();
    EXPECT_NE(text.find((work.root() / "Inkvane.config").string()), std::string::npos) << text;
  }
  InkvanePageloom* pageloom = create();
  // An object is handed out even after a failed start; the calls on it are what fail. The rest
  // needs the pointer, so a null ends the test here.
  ASSERT_NE(pageloom, nullptr);
  {
    StderrCapture capture;
    // The two calls report differently: openFile gives an error code, while createFile and runText
    // give 1 for success and 0 for failure.
    EXPECT_EQ(openFile(pageloom, u"/x.docx", u""), INKVANE_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(createFile(pageloom, u"docx"), 0);
  }
  destroy(pageloom);
  dispose();

  // A config naming a script that is not there.
  writeText(work.root() / "Inkvane.config",
            "<Settings>\r\n<file>nimbet.js</file>\r\n<file>gone.js</file>\r\n</Settings>\r\n");
  {
    StderrCapture capture;
    initialize(utf16FromUtf8(work.root().string()).c_str());
    std::string text = capture.text();
    EXPECT_NE(text.find((work.root() / "gone.js").string()), std::string::npos) << text;
  }
  dispose();

  // A working start, an uncaught exception, and a save.
  WorkDirectory good;
  initialize(utf16FromUtf8(good.root().string()).c_str());
  pageloom = create();
  EXPECT_EQ(createFile(pageloom, u"docx"), 1);
  {
    StderrCapture capture;
    EXPECT_EQ(runText(pageloom, "var x = 1;\nundefinedFunction();"), 0);
    std::string text = capture.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("script text:2:"), std::string::npos) << text;
    EXPECT_NE(text.find("ReferenceError"), std::string::npos) << text;
  }
  EXPECT_EQ(runText(pageloom, "Api.GetDocument().RemoveAllElements(); var p = Api.CreateParagraph(); p.AddText('\xD0\xAF \xF0\x9F\x98\x80');"
                              "Api.GetDocument().Push(p);"),
            1);
  std::u16string out = utf16FromUtf8(good.path("lib.docx"));
  EXPECT_EQ(saveFile(pageloom, u"docx", out.c_str(), nullptr), INKVANE_OK);
  EXPECT_EQ(openFile(pageloom, out.c_str(), u""), INKVANE_OK);
  // The script throws when the text differs, so a result of 1 shows that the two-byte and the
  // four-byte UTF-8 characters survived saving and opening.
  EXPECT_EQ(runText(pageloom, "if (Api.GetDocument().GetElement(0).GetText() !="
                              " '\xD0\xAF \xF0\x9F\x98\x80') throw new Error('text changed');"),
            1);
  destroy(pageloom);
  dispose();
}

}  // namespace
}  // namespace inkvane
