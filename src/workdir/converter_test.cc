/*
 * Checks runConverter against a fake host, whose files, process runner and console are all in
 * memory. Each test puts a converter in /exe, sets what the fake process returns, and compares the
 * result with the console text. The recorded requests show whether a process was asked for at all.
 */
#include "workdir/converter.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/text.h"
#include "testing/fake_host.h"
#include "workdir/prepare.h"

namespace loomrun {
namespace {

class ConverterTest : public ::testing::Test, protected FakeHost {
 protected:
  ConverterTest() {
    converterPath = u"/exe" + std::u16string(1, kPathSeparator) + converterFileName();
    files.addFile(converterPath, "program");
  }
  std::u16string converterPath;
};

TEST_F(ConverterTest, RunsTheCopyWithTwoArgumentsInItsDirectory) {
  // This callback plays the converter's part by adding the output during the run; with exit code 0
  // and no such file the result would be false.
  runner.onRun = [&](const FakeProcessRunner::Request&) { files.addFile(u"/out dir/o.pdf", "pdf"); };
  EXPECT_TRUE(runConverter(u"/exe", u"in put.docx", u"/out dir/o.pdf", host));
  ASSERT_EQ(runner.requests.size(), 1u);
  EXPECT_EQ(runner.requests[0].program, converterPath);
  EXPECT_EQ(runner.requests[0].arguments, (std::vector<std::u16string>{u"in put.docx", u"/out dir/o.pdf"}));
  EXPECT_EQ(runner.requests[0].currentDirectory, u"/exe");
  EXPECT_EQ(console.error, "");
  EXPECT_EQ(console.output, "");
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(ConverterTest, Failures) {
  runner.result.exitCode = 3;
  EXPECT_FALSE(runConverter(u"/exe", u"a", u"b", host));
  EXPECT_EQ(console.error, "");

  // Not started, start error 13, exit code 1: the start error must be the one reported.
  runner.result = ProcessResult{false, 13, 1};
  EXPECT_FALSE(runConverter(u"/exe", u"a", u"b", host));
  EXPECT_EQ(console.error, "[convert] CreateProcess failed (error 13)\n");

  console.error.clear();
  EXPECT_FALSE(runConverter(u"/nowhere", u"a", u"b", host));
  std::u16string missing = u"/nowhere" + std::u16string(1, kPathSeparator) + converterFileName();
  EXPECT_EQ(console.error, "[convert] " + toUtf8(converterFileName()) + " not found: " + toUtf8(missing) + "\n");
  // Exit code 3 and the failed start each reached the runner; the missing converter in /nowhere
  // was caught before it.
  EXPECT_EQ(runner.requests.size(), 2u);
}

// A converter that exits with 0 and writes nothing has not converted.
TEST_F(ConverterTest, SuccessWithoutTheOutputIsAFailure) {
  console.error.clear();
  EXPECT_FALSE(runConverter(u"/exe", u"a.docx", u"/out/b.html", host));
  EXPECT_EQ(console.error, "[convert] " + toUtf8(converterFileName()) +
                               " reported success but wrote no output: /out/b.html\n");
  // A failing converter is not asked about its output.
  console.error.clear();
  runner.result.exitCode = 1;
  EXPECT_FALSE(runConverter(u"/exe", u"a.docx", u"/out/b.html", host));
  EXPECT_EQ(console.error, "");
  // A relative output is looked for where the converter wrote it.
  runner.result.exitCode = 0;
  // The relative path rel.html is resolved against /exe, so the file must lie at /exe/rel.html to
  // count.
  files.addFile(u"/exe" + std::u16string(1, kPathSeparator) + u"rel.html", "x");
  EXPECT_TRUE(runConverter(u"/exe", u"a.docx", u"rel.html", host));
}

}  // namespace
}  // namespace loomrun
