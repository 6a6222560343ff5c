/*
 * Checks both script modes against fakes by comparing the engine's calls in order, the console
 * text and the exit status. The engine's save hook puts a file into the fake file system, which
 * lets the HTML tests follow the temporary file from save to conversion to deletion. The fakes
 * keep adding to their records, so a test that runs a mode more than once either clears them or
 * expects the sum.
 */
#include "modes/modes.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/text.h"
#include "testing/mode_test.h"
#include "workdir/prepare.h"

namespace loomrun {
namespace {

class ScriptModesTest : public ModeTest {
 protected:
  ScriptModesTest() {
    files.addFile(converterPath(), "converter");
    // What a save writes, so that the conversion and the deletion can be seen.
    engine.onSave = [this](const std::string&, const std::string& path) {
      files.addFile(fromUtf8(path), "saved");
    };
  }

  static std::u16string converterPath() { return u"/exe" + std::u16string(1, kPathSeparator) + converterFileName(); }

  // The name expected for the scratch file, such as morphex_4711.docx for docx; the prefix has to
  // match the one the mode hands to ScratchFile. The directory is joined without a separator, so
  // system.temporary must end in one.
  std::string temporaryPath(const std::string& type) const {
    return toUtf8(system.temporary) + "morphex_4711." + type;
  }

};

TEST_F(ScriptModesTest, PageloomScriptHandsThePathToRun) {
  options.scriptPath = u"jobs/build.pageloom";
  // This mode must not use the input path: no OpenFile may show up among the calls.
  options.inputPath = u"ignored.docx";
  EXPECT_EQ(runPageloomScriptMode(options, host), 0);
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)",
                                 "Run(jobs/build.pageloom)", "Dispose", "destroy"}));
  EXPECT_EQ(console.output, "Run(jobs/build.pageloom) -> 1\n");
  EXPECT_EQ(console.error, "");

  // Cleared so that the output and the last call checked below belong to the second run.
  engine.calls.clear();
  console.output.clear();
  engine.runResult = false;
  EXPECT_EQ(runPageloomScriptMode(options, host), 2);
  EXPECT_EQ(console.output, "Run(jobs/build.pageloom) -> 0\n");
  // The session is taken down after a failed run too.
  EXPECT_EQ(engine.calls.back(), "destroy");
}

TEST_F(ScriptModesTest, EngineThatCannotStartStopsEitherMode) {
  engine.initializeResult = false;
  // No script is added here. The status 2 instead of 1 shows that the engine's start is checked
  // before the script is read.
  options.scriptPath = u"s.js";
  EXPECT_EQ(runPageloomScriptMode(options, host), 2);
  options.outputPath = u"/out/r.docx";
  EXPECT_EQ(runScriptBodyMode(options, host), 2);
  // One Initialize from each of the two runs, and no construct after a failed one.
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "Initialize(/work)"}));
}

TEST_F(ScriptModesTest, JsBodyOnNewDocumentReadsScriptAsText) {
  files.addFile(u"s.js", "var a = 1;\r\nvar b = 2;\r\n");
  options.scriptPath = u"s.js";
  options.outputPath = u"/out/r.docx";
  EXPECT_EQ(runScriptBodyMode(options, host), 0);
  EXPECT_EQ(engine.calls,
            (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)", "CreateFile(docx)",
                   "RunTextA", "SaveFile(docx,/out/r.docx,null)", "CloseFile", "Dispose", "destroy"}));
  ASSERT_EQ(engine.scriptTexts.size(), 1u);
  // CR LF has become LF. The blank line comes from the script's own last line end followed by the
  // one that opens the closing comment.
  EXPECT_EQ(engine.scriptTexts[0], "var a = 1;\nvar b = 2;\n\n//# sourceURL=s.js\n");
  EXPECT_EQ(console.output, "RunTextA(s.js) -> 1\nSaveFile(/out/r.docx) -> 0\n");
  // A docx is saved by the engine directly, so no converter is started.
  EXPECT_TRUE(runner.requests.empty());
}

// The save reports 0 here, so the exit status 2 comes from the failed run alone.
TEST_F(ScriptModesTest, JsBodyOpensTheInputAndSavesAfterAFailedRun) {
  files.addFile(u"s.js", "");
  options.scriptPath = u"s.js";
  options.inputPath = u"in/letter.odt";
  // The type is passed in lower case as pdf, while the path keeps its spelling.
  options.outputPath = u"/out/letter.PDF";
  engine.runTextResult = false;
  engine.openResult = 3;  // not examined: the run goes on
  EXPECT_EQ(runScriptBodyMode(options, host), 2);
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)",
                                 "OpenFile(in/letter.odt,)", "RunTextA", "SaveFile(pdf,/out/letter.PDF,null)",
                                 "CloseFile", "Dispose", "destroy"}));
  // An empty script file is no error; the engine gets just the closing comment.
  EXPECT_EQ(engine.scriptTexts, (Calls{"\n//# sourceURL=s.js\n"}));
  EXPECT_EQ(console.output, "RunTextA(s.js) -> 0\nSaveFile(/out/letter.PDF) -> 0\n");
}

TEST_F(ScriptModesTest, JsBodySaveCodeAndOutputWithoutExtension) {
  files.addFile(u"s.js", "x");
  options.scriptPath = u"s.js";
  options.outputPath = u"/out/noext";
  // The save code 5 is printed but not passed on: the exit status is 2.
  engine.saveResult = 5;
  EXPECT_EQ(runScriptBodyMode(options, host), 2);
  // The first three calls start the session, so index 3 is the open or create, 4 the run and 5 the
  // save.
  EXPECT_EQ(engine.calls[3], "CreateFile()");
  EXPECT_EQ(engine.calls[5], "SaveFile(,/out/noext,null)");
  EXPECT_EQ(console.output, "RunTextA(s.js) -> 1\nSaveFile(/out/noext) -> 5\n");
}

// The script is read after the session starts but before a document is opened or created, so the
// calls hold the start and the end of a session and nothing between.
TEST_F(ScriptModesTest, JsBodyMissingScriptTouchesNoDocument) {
  options.scriptPath = u"missing.js";
  options.outputPath = u"/out/r.docx";
  EXPECT_EQ(runScriptBodyMode(options, host), 1);
  EXPECT_EQ(console.error, "cannot open script: missing.js\n");
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)",
                                 "Dispose", "destroy"}));
  EXPECT_FALSE(files.isFile(u"/out/r.docx"));
}

TEST_F(ScriptModesTest, HtmlOutputGoesThroughANativeTemporaryFile) {
  struct Case {
    std::u16string input;
    std::u16string output;
    // The native type expected for the temporary file, which follows from the input and not from
    // the output.
    std::string type;
  };
  // An input of doc, odt, no extension or no path at all ends up as docx; the output's extension
  // counts as HTML in either case of letters.
  const Case cases[] = {
      {u"", u"/out/page.html", "docx"},        {u"", u"/out/PAGE.HTML", "docx"},
      {u"book.xls", u"/out/book.htm", "xlsx"}, {u"book.XLSX", u"/out/b.html", "xlsx"},
      {u"deck.ppt", u"/out/d.html", "pptx"},   {u"deck.pptx", u"/out/d.html", "pptx"},
      {u"deck.odp", u"/out/d.html", "odp"},    {u"sheet.ods", u"/out/s.html", "ods"},
      {u"old.doc", u"/out/o.html", "docx"},    {u"text.odt", u"/out/t.html", "docx"},
      {u"noext", u"/out/n.htm", "docx"},
  };
  files.addFile(u"s.js", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.input) + " -> " + toUtf8(c.output));
    engine.calls.clear();
    console.output.clear();
    runner.requests.clear();
    options.scriptPath = u"s.js";
    options.inputPath = c.input;
    options.outputPath = c.output;
    std::string temporary = temporaryPath(c.type);
    // The file is gone by the time the mode returns, so only the converter's hook can see whether
    // it was there.
    bool temporaryExistedAtConversion = false;
    // Set anew in each round, because it captures that round's locals by reference.
    runner.onRun = [&](const FakeProcessRunner::Request&) {
      temporaryExistedAtConversion = files.isFile(fromUtf8(temporary));
      // The output has to appear here: a converter that exits with 0 and writes nothing counts as
      // failed.
      files.addFile(c.output, "<html></html>");
    };

    EXPECT_EQ(runScriptBodyMode(options, host), 0);
    EXPECT_EQ(engine.calls[3], c.input.empty() ? "CreateFile(" + c.type + ")" : "OpenFile(" + toUtf8(c.input) + ",)");
    EXPECT_EQ(engine.calls[5], "SaveFile(" + c.type + "," + temporary + ",null)");
    EXPECT_EQ(engine.calls[6], "CloseFile");
    EXPECT_EQ(console.output, "RunTextA(s.js) -> 1\nSaveFile(" + temporary + ") -> 0\n");
    ASSERT_EQ(runner.requests.size(), 1u);
    EXPECT_EQ(runner.requests[0].program, converterPath());
    EXPECT_EQ(runner.requests[0].arguments, (std::vector<std::u16string>{fromUtf8(temporary), c.output}));
    EXPECT_EQ(runner.requests[0].currentDirectory, u"/exe");
    // Together these two pin the lifetime: the file is present while the converter runs and
    // deleted once the mode is done.
    EXPECT_TRUE(temporaryExistedAtConversion);
    EXPECT_FALSE(files.isFile(fromUtf8(temporary)));
  }
}

// The steps share one set of fakes, so each sets only what differs from the step before, and
// runner.requests grows across them.
TEST_F(ScriptModesTest, HtmlFailuresStillDeleteTheTemporaryFile) {
  files.addFile(u"s.js", "x");
  options.scriptPath = u"s.js";
  options.outputPath = u"/out/page.html";
  std::u16string temporary = fromUtf8(temporaryPath("docx"));

  // A failed save: no conversion at all.
  engine.saveResult = 4;
  EXPECT_EQ(runScriptBodyMode(options, host), 2);
  EXPECT_TRUE(runner.requests.empty());
  EXPECT_FALSE(files.isFile(temporary));
  // The deletion is the last file operation, after the save has failed.
  EXPECT_EQ(files.operations.back(), "delete " + toUtf8(temporary));

  // A failed conversion: reported after the converter's own output.
  engine.saveResult = 0;
  runner.result.exitCode = 1;
  console.error.clear();
  EXPECT_EQ(runScriptBodyMode(options, host), 2);
  // The failed save before this made no request, so this is the first.
  EXPECT_EQ(runner.requests.size(), 1u);
  EXPECT_EQ(console.error, "morphex conversion failed\n");
  EXPECT_FALSE(files.isFile(temporary));

  // A converter that exits with 0 but writes nothing: the same failure.
  runner.result.exitCode = 0;
  console.error.clear();
  EXPECT_EQ(runScriptBodyMode(options, host), 2);
  EXPECT_EQ(console.error, "[convert] " + toUtf8(converterFileName()) +
                               " reported success but wrote no output: /out/page.html\n"
                               "morphex conversion failed\n");
  EXPECT_FALSE(files.isFile(temporary));

  // A failed run is still saved and converted, and still exits with 2.
  runner.onRun = [&](const FakeProcessRunner::Request&) { files.addFile(u"/out/page.html", "x"); };
  engine.runTextResult = false;
  console.error.clear();
  EXPECT_EQ(runScriptBodyMode(options, host), 2);
  // One request each from the failed conversion, the one without output and this one.
  EXPECT_EQ(runner.requests.size(), 3u);
  EXPECT_EQ(console.error, "");
  EXPECT_FALSE(files.isFile(temporary));
}

}  // namespace
}  // namespace loomrun
