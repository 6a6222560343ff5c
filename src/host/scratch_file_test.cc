/*
 * Checks the life of a scratch file against a fake host, then the real system's private folder on
 * POSIX. The fake file system records its operations in order, so the tests can compare not just
 * the final state but which deletions and creations took place. The last test works on the real
 * temporary directory and removes what it makes there.
 */
#include "host/scratch_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "testing/fake_host.h"

namespace loomrun {
namespace {

class ScratchFileTest : public ::testing::Test, protected FakeHost {};

TEST_F(ScratchFileTest, MadeEmptyAndExclusivelyUnderItsNameAndDeletedAtTheEnd) {
  const std::u16string path = system.temporary + u"spell_4711.txt";
  // The leftover has content, so the later check for empty content shows that it was replaced and
  // not reused.
  files.addFile(path, "left by an earlier process with the same id");
  {
    ScratchFile scratch(host, u"spell_", u".txt");
    EXPECT_EQ(scratch.path(), path);
    EXPECT_TRUE(scratch.made());
    EXPECT_EQ(files.content(path), "");
    unsigned long error = 0;
    // Writing inside the scope shows that the file is deleted at the end even when it is no longer
    // empty.
    files.writeFile(path, "text", error);
  }
  EXPECT_FALSE(files.isFile(path));
  // The first delete clears the leftover before the exclusive create; the last one comes from the
  // destructor.
  std::vector<std::string> expected = {"delete " + toUtf8(path), "create " + toUtf8(path),
                                       "write " + toUtf8(path), "delete " + toUtf8(path)};
  EXPECT_EQ(files.operations, expected);
}

TEST_F(ScratchFileTest, RemovedOnceHoweverOftenAsked) {
  {
    ScratchFile scratch(host, u"morphex_", u".docx");
    scratch.remove();
    scratch.remove();
  }
  EXPECT_EQ(files.operations.size(), 3u);  // clearing, making, the one removal
}

// The first case has no scratch directory, so the message carries no code; in the second the
// creation itself fails with code 5.
TEST_F(ScratchFileTest, ANameThatCannotBeMadeIsNeitherUsedNorDeleted) {
  struct Case {
    bool scratchAvailable;
    bool creationFails;
    const char* message;
  } cases[] = {
      {false, false, "cannot create the temporary file /tmp/pageloom_tpl_4711.pageloom\n"},
      {true, true, "cannot create the temporary file /tmp/pageloom_tpl_4711.pageloom (error 5)\n"},
  };
  for (const Case& c : cases) {
    files.operations.clear();
    files.failures.clear();
    system.scratchAvailable = c.scratchAvailable;
    const std::u16string path = system.temporary + u"pageloom_tpl_4711.pageloom";
    if (c.creationFails) files.failures.emplace("create", path);
    {
      ScratchFile scratch(host, u"pageloom_tpl_", u".pageloom");
      EXPECT_FALSE(scratch.made());
      EXPECT_EQ(scratch.path(), path);
      EXPECT_EQ(toUtf8(scratch.failureMessage()), toUtf8(testPath(c.message)));
      // Drops what the constructor recorded, so the check after the scope sees only what the
      // destructor did.
      files.operations.clear();
    }
    EXPECT_TRUE(files.operations.empty());
  }
}

#ifndef _WIN32
// The real System: one folder of the run in the temporary directory that
// only this user may enter, gone with everything in it when removed.
TEST(RealScratchDirectoryTest, IsAPrivateFolderOfTheRunRemovedWhole) {
  System& system = realSystem();
  std::u16string scratch = system.scratchDirectory();
  ASSERT_FALSE(scratch.empty());
  EXPECT_EQ(system.scratchDirectory(), scratch);  // one folder for the run
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(scratch.rfind(system.temporaryDirectory() + u"loomrun-", 0), 0u);
  // The trailing separator is cut because lstat on a path ending in a slash would follow a
  // symbolic link instead of reporting it.
  std::string folder = toUtf8(scratch.substr(0, scratch.size() - 1));
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  unsigned long error = 0;
  ASSERT_TRUE(systemFileSystem().createNewFile(scratch + u"spell_1.txt", error));
  // A second creation of the same name must fail, which shows that creation is exclusive.
  ASSERT_FALSE(systemFileSystem().createNewFile(scratch + u"spell_1.txt", error));
  ASSERT_EQ(::lstat((folder + "/spell_1.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  system.removeScratchDirectory();
  EXPECT_NE(::lstat(folder.c_str(), &info), 0);
  std::u16string next = system.scratchDirectory();
  EXPECT_NE(next, scratch);
  system.removeScratchDirectory();
}
#endif

}  // namespace
}  // namespace loomrun
