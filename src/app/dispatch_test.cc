#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/file_names.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "testing/fake_host.h"

namespace loomrun {
namespace {

const std::string kSuite = toUtf8(testPath("/suite"));

// The start-up steps against fakes, PATH included.
class RunInvocationTest : public ::testing::Test, protected FakeHost {
 protected:
  RunInvocationTest() {
    files.addDirectory(exeDirectory());
    system.environment[u"PATH"] = u"before";
  }
  std::u16string exeDirectory() { return loomrun::exeDirectory(system); }
  std::u16string path() const { return system.environment.at(u"PATH"); }
  int run(std::initializer_list<std::string> list) {
    std::vector<std::u16string> arguments{u"loomrun"};
    for (const std::string& argument : list) arguments.push_back(fromUtf8(argument));
    return runInvocation(arguments, host);
  }
  bool prepared() { return files.isFile(exeDirectory() + kPathSeparator + u"Inkvane.config"); }
};

TEST_F(RunInvocationTest, OnlyTheOutputPathIsMadeAbsolute) {
  files.addFile(testPath("rel/s.js"), "body");
  EXPECT_EQ(run({toUtf8(testPath("rel/s.js")), "-i", toUtf8(testPath("in/d.docx")), "-o",
                 toUtf8(testPath("out/o.docx")), "-w", "w", "-editor_path",
                 kSuite + toUtf8(std::u16string(1, kPathSeparator))}),
            0);
  std::u16string output;
  ASSERT_TRUE(fullPathName(testPath("out/o.docx"), output));
  EXPECT_EQ(engine.calls,
            (std::vector<std::string>{"Initialize(w)", "construct", "SetProperty(--work-directory,w)",
                                      "OpenFile(" + toUtf8(testPath("in/d.docx")) + ",)", "RunTextA",
                                      "SaveFile(docx," + toUtf8(output) + ",null)", "CloseFile",
                                      "Dispose", "destroy"}));
  // The installation path lost its trailing separator before anything used it.
  EXPECT_EQ(console.error.rfind("[setup] source not found: " + toUtf8(testPath("/suite/converter/")), 0), 0u)
      << console.error;
  EXPECT_EQ(path(),
            testPath("/suite/converter") + kPathListSeparator + testPath("/suite") +
                kPathListSeparator + u"before");
  // -w names another directory: the executable's directory is still the one prepared.
  EXPECT_TRUE(prepared());
  EXPECT_FALSE(files.exists(testPath("w")));
}

TEST_F(RunInvocationTest, WorkDirectoryDefaultsToTheExecutablesDirectory) {
  EXPECT_EQ(run({"s.pageloom", "-w", "", "-editor_path", kSuite}), 0);
  ASSERT_FALSE(engine.calls.empty());
  EXPECT_EQ(engine.calls[0], "Initialize(" + toUtf8(exeDirectory()) + ")");
  EXPECT_EQ(engine.calls[3], "Run(s.pageloom)");
}

TEST_F(RunInvocationTest, NoArgumentAndUnknownOptionsTouchNothing) {
  for (auto arguments : {std::initializer_list<std::string>{},
                         {"-editor_path", kSuite, "s.js", "-o", "x", "-x"},
                         {"-editor_path", kSuite, "-o"}}) {
    console.error.clear();
    EXPECT_EQ(run(arguments), 1);
    EXPECT_TRUE(files.operations.empty());
    EXPECT_EQ(path(), u"before");
    EXPECT_TRUE(engine.calls.empty());
  }
  EXPECT_EQ(console.error, "unknown option: -o\n");
}

// The modes that start the engine have its library loading from before the
// work directory is prepared until Initialize; the others never load it,
// and a mode that ends before Initialize still waits for the loading.
TEST_F(RunInvocationTest, TheEngineLoadsAheadOnlyForTheModesThatStartIt) {
  files.addFile(testPath("d.json"), "{\"content\": []}");
  files.addFile(testPath("bad.json"), "{");
  files.addFile(testPath("s.js"), "body");
  struct Case {
    std::initializer_list<std::string> arguments;
    std::vector<std::string> loading;
  };
  const std::vector<std::string> ahead{"BeginLoading", "Initialize", "EndLoading"};
  const std::vector<std::string> endedEarly{"BeginLoading", "EndLoading"};
  const Case cases[] = {
      {{"-i", toUtf8(testPath("d.json")), "-o", "o.docx"}, ahead},
      {{"s.pageloom"}, ahead},
      {{toUtf8(testPath("s.js")), "-o", "o.docx"}, ahead},
      {{"-i", toUtf8(testPath("bad.json")), "-o", "o.docx"}, endedEarly},
      {{"-grammar_ignore_get"}, {}},
      {{"-conv", "-i", "a", "-o", "b"}, {}},
      {{"-grammar_check", "-i", "a.txt"}, {}},
  };
  for (const Case& c : cases) {
    engine.loading.clear();
    std::vector<std::u16string> arguments{u"loomrun", u"-editor_path", fromUtf8(kSuite)};
    for (const std::string& argument : c.arguments) arguments.push_back(fromUtf8(argument));
    runInvocation(arguments, host);
    EXPECT_EQ(engine.loading, c.loading) << *c.arguments.begin();
  }
}

// Standard output that fails (a full disk, a closed stream) fails the run
// with one line naming what was lost; a run already failing keeps its
// status.
TEST_F(RunInvocationTest, AResultThatCannotBeWrittenFailsTheRun) {
  files.addFile(testPath("s.js"), "body");
  struct Case {
    std::initializer_list<std::string> arguments;
    int status;
    std::string line;
    bool engineWorks = true;
  };
  const Case cases[] = {
      {{"-grammar_ignore_add", "word"}, 1, "cannot write the result to standard output: No room\n"},
      {{"-grammar_ignore_get"}, 1, "cannot write the ignore list to standard output: No room\n"},
      {{"-grammar_ignore_del", "word"}, 1, "cannot write the result to standard output: No room\n"},
      // Nothing to print, nothing lost.
      {{"-grammar_ignore_get"}, 0, ""},
      {{toUtf8(testPath("s.js")), "-o", "o.docx"}, 1,
       "cannot write the result to standard output: No room\n"},
      {{toUtf8(testPath("s.js")), "-o", "o.docx"}, 2,
       "cannot write the result to standard output: No room\n", false},
  };

  for (const Case& c : cases) {
    console = RecordingConsole();
    console.outputFailure = u"No room";
    console.outputFailsAfter = 4;
    engine.runTextResult = c.engineWorks;
    std::vector<std::u16string> arguments{u"loomrun", u"-editor_path", fromUtf8(kSuite)};
    for (const std::string& argument : c.arguments) arguments.push_back(fromUtf8(argument));
    EXPECT_EQ(runInvocation(arguments, host), c.status) << *c.arguments.begin();
    EXPECT_EQ(console.finished, 1);
    const std::size_t end = console.error.size();
    EXPECT_EQ(console.error.substr(end - std::min(end, c.line.size())), c.line) << console.error;
    if (c.line.empty()) {
      EXPECT_EQ(console.error.find("cannot write"), std::string::npos);
    }
    EXPECT_LE(console.output.size(), 4u);
  }
}

TEST_F(RunInvocationTest, RequirementMessagesComeAfterPreparation) {
  const std::optional<std::u16string> processPath = getEnvironmentVariable(u"PATH");
  EXPECT_EQ(run({"-conv", "-i", "a", "-editor_path", kSuite}), 1);
  // The search path changed is the system's: the test process keeps its own.
  EXPECT_EQ(getEnvironmentVariable(u"PATH"), processPath);
  EXPECT_TRUE(prepared());
  const std::string message = "-conv requires -i <input> and -o <output>\n";
  ASSERT_GE(console.error.size(), message.size());
  EXPECT_EQ(console.error.substr(console.error.size() - message.size()), message);
  EXPECT_TRUE(runner.requests.empty());
  EXPECT_NE(path(), u"before");

  // Converting runs the copy beside the executable with the paths as given
  // (the output made absolute) in that directory.
  files.addFile(exeDirectory() + kPathSeparator + u"morphex" + std::u16string(kExecutableSuffix), "");
  runner.onRun = [&](const FakeProcessRunner::Request& request) { files.addFile(request.arguments[1], "x"); };
  EXPECT_EQ(run({"-conv", "-i", "a b", "-o", "c", "-w", "elsewhere", "-editor_path", kSuite}), 0);
  ASSERT_EQ(runner.requests.size(), 1u);
  std::u16string output;
  ASSERT_TRUE(fullPathName(u"c", output));
  EXPECT_EQ(runner.requests[0].arguments, (std::vector<std::u16string>{u"a b", output}));
  EXPECT_EQ(runner.requests[0].currentDirectory, exeDirectory());
  EXPECT_TRUE(engine.calls.empty());
}

#ifndef _WIN32
// An executable's directory this user may not write to (a system-wide
// install) hands every file kept there to the user's state directory: the
// preparation, the ignore list, the converter's directory and the default
// work directory. A -w directory still serves as work directory.
TEST_F(RunInvocationTest, UnwritableExecutablesDirectoryMovesToTheStateDirectory) {
  system.unwritable.insert(exeDirectory());
  system.environment[u"XDG_STATE_HOME"] = u"/state";
  const std::u16string state = u"/state/loomrun";
  const std::string exePrefix = toUtf8(exeDirectory()) + "/";

  EXPECT_EQ(run({"-grammar_ignore_add", "wordy", "-editor_path", kSuite}), 0);
  EXPECT_EQ(files.content(state + u"/grammar_ignore.txt"), "wordy\n");
  EXPECT_TRUE(files.isFile(state + u"/Inkvane.config"));

  EXPECT_EQ(run({"s.pageloom", "-editor_path", kSuite}), 0);
  ASSERT_FALSE(engine.calls.empty());
  EXPECT_EQ(engine.calls[0], "Initialize(/state/loomrun)");
  engine.calls.clear();
  EXPECT_EQ(run({"s.pageloom", "-w", "/elsewhere", "-editor_path", kSuite}), 0);
  ASSERT_FALSE(engine.calls.empty());
  EXPECT_EQ(engine.calls[0], "Initialize(/elsewhere)");

  files.addFile(state + u"/morphex", "");
  files.addFile(u"/out/c.pdf", "what the converter wrote");
  EXPECT_EQ(run({"-conv", "-i", "a", "-o", "/out/c.pdf", "-editor_path", kSuite}), 0);
  ASSERT_EQ(runner.requests.size(), 1u);
  EXPECT_EQ(runner.requests[0].currentDirectory, state);

  for (const std::string& operation : files.operations) {
    EXPECT_EQ(operation.find(exePrefix), std::string::npos) << operation;
  }
  EXPECT_FALSE(prepared());
}
#endif

}  // namespace
}  // namespace loomrun
