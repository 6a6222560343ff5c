/*
 * Checks which exit status a converter run gives, with one fake host whose files and process
 * result change between the runs.
 */
#include <gtest/gtest.h>

#include "modes/modes.h"
#include "platform/paths.h"
#include "testing/fake_host.h"
#include "workdir/prepare.h"

namespace loomrun {
namespace {

TEST(ConvertModeTest, ExitStatuses) {
  FakeHost fake;
  fake.files.addFile(u"/exe" + std::u16string(1, kPathSeparator) + converterFileName(), "program");
  RunOptions options;
  options.preparedDirectory = u"/exe";
  options.workDirectory = u"/elsewhere";
  options.inputPath = u"in.docx";
  options.outputPath = u"/o.pdf";
  // A success without the output is none.
  EXPECT_EQ(runConvertMode(options, fake.host), 2);
  fake.files.addFile(u"/o.pdf", "pdf");
  EXPECT_EQ(runConvertMode(options, fake.host), 0);
  // The converter is started in the prepared directory, not in the work directory.
  EXPECT_EQ(fake.runner.requests.back().currentDirectory, u"/exe");
  // The only change since the successful run: a nonzero exit code is enough for status 2.
  fake.runner.result.exitCode = 1;
  EXPECT_EQ(runConvertMode(options, fake.host), 2);
}

}  // namespace
}  // namespace loomrun
