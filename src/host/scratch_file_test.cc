#include "host/scratch_file.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "testing/fake_host.h"

namespace loomrun {
namespace {

class ScratchFileTest : public ::testing::Test, protected FakeHost {};

TEST_F(ScratchFileTest, NameCarriesTheProcessIdAndIsClearedBeforeAndAfter) {
  const std::u16string path = system.temporary + u"spell_4711.txt";
  files.addFile(path, "left by an earlier process");
  {
    ScratchFile scratch(host, u"spell_", u".txt");
    EXPECT_EQ(scratch.path(), path);
    EXPECT_FALSE(files.isFile(path));
    unsigned long error = 0;
    files.writeFile(path, "text", error);
  }
  EXPECT_FALSE(files.isFile(path));
  EXPECT_EQ(files.operations.front(), "delete " + toUtf8(path));
  EXPECT_EQ(files.operations.back(), "delete " + toUtf8(path));
}

TEST_F(ScratchFileTest, RemovedOnceHoweverOftenAsked) {
  {
    ScratchFile scratch(host, u"morphex_", u".docx");
    scratch.remove();
    scratch.remove();
  }
  EXPECT_EQ(files.operations.size(), 2u);  // before, and the one removal
}

TEST_F(ScratchFileTest, WithoutATemporaryDirectoryTheNameStandsAlone) {
  system.temporary.clear();
  ScratchFile scratch(host, u"pageloom_tpl_", u".pageloom");
  EXPECT_EQ(scratch.path(), u"pageloom_tpl_4711.pageloom");
}

}  // namespace
}  // namespace loomrun
