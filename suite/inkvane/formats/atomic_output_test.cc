/*
 * Runs AtomicOutput against real files in a scratch directory: a committed replacement, an
 * abandoned write, refused creations and commits, and a link planted at the temporary name. The
 * tests read the directory back through the fixture's helpers, and the entry count shows whether a
 * temporary file was left behind.
 */
#include "atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "scratch_directory_test.h"

namespace inkvane::formats {
namespace {

namespace fs = std::filesystem;

class AtomicOutputTest : public ScratchDirectoryTest {};

TEST_F(AtomicOutputTest, CommitReplacesTheOldFileAndLeavesNoTemporary) {
  write("out.html", "old");
  std::string error;
  AtomicOutput output(path("out.html"));
  ASSERT_TRUE(output.create(error)) << error;
  EXPECT_EQ(root_, fs::path(output.temporaryPath()).parent_path());
  ASSERT_TRUE(output.write("new", error)) << error;
  EXPECT_EQ("old", read("out.html"));  // untouched until the commit
  ASSERT_TRUE(output.commit(error)) << error;
  EXPECT_EQ("new", read("out.html"));
  EXPECT_EQ(1u, entries());
}

TEST_F(AtomicOutputTest, AReplacedFileKeepsItsPermissions) {
  write("private.txt", "old");
  // With a usual umask a new file is readable by others, so a mode that was not carried over would
  // show.
  ASSERT_EQ(0, chmod(path("private.txt").c_str(), 0600));
  std::string error;
  AtomicOutput output(path("private.txt"));
  ASSERT_TRUE(output.create(error)) << error;
  ASSERT_TRUE(output.write("new", error)) << error;
  ASSERT_TRUE(output.commit(error)) << error;
  struct stat info;
  ASSERT_EQ(0, stat(path("private.txt").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  EXPECT_EQ("new", read("private.txt"));
}

TEST_F(AtomicOutputTest, AnUncommittedOutputLeavesTheOldFileAlone) {
  write("out.txt", "old");
  {
    std::string error;
    AtomicOutput output(path("out.txt"));
    ASSERT_TRUE(output.create(error)) << error;
    // The closing brace destroys the output without a commit, which must remove the half-written
    // file.
    ASSERT_TRUE(output.write("half", error)) << error;
  }
  EXPECT_EQ("old", read("out.txt"));
  EXPECT_EQ(1u, entries());
}

TEST_F(AtomicOutputTest, FailuresAreReportedAndCleanedUp) {
  std::string error;
  AtomicOutput missingDirectory(path("no/such/dir/out.txt"));
  EXPECT_FALSE(missingDirectory.create(error));
  // The message has to name the file the caller asked for, not just the system's reason.
  EXPECT_NE(std::string::npos, error.find("out.txt")) << error;

  // A directory in the way of the final name: the rename fails, and the
  // temporary file goes.
  fs::create_directories(path("taken/inner"));
  AtomicOutput blocked(path("taken"));
  ASSERT_TRUE(blocked.create(error)) << error;
  EXPECT_FALSE(blocked.commit(error));
  // The one entry is the folder itself; a surviving temporary file would make it two.
  EXPECT_EQ(1u, entries());

  // Nothing follows the last slash, so create() refuses before it touches the disk.
  AtomicOutput trailingSlash(path("dir/"));
  EXPECT_FALSE(trailingSlash.create(error));
  // Nothing created: neither writing nor committing pretends to succeed.
  EXPECT_FALSE(trailingSlash.write("lost", error));
  EXPECT_FALSE(trailingSlash.commit(error));
  EXPECT_FALSE(fs::exists(path("dir")));
}

TEST_F(AtomicOutputTest, DoesNotWriteThroughALinkAtTheTemporaryName) {
  // Somebody else's link already at the first temporary name is skipped,
  // not followed.
  write("victim", "keep");
  AtomicOutput probe(path("out.txt"));
  std::string error;
  ASSERT_TRUE(probe.create(error));
  // The name depends only on the final path, the process id and the attempt, so the next output
  // for this path will try it first.
  std::string first = probe.temporaryPath();
  probe.discard();
  fs::create_symlink(path("victim"), first);

  AtomicOutput output(path("out.txt"));
  ASSERT_TRUE(output.create(error)) << error;
  // A different name shows that the link was met and passed over.
  EXPECT_NE(first, output.temporaryPath());
  ASSERT_TRUE(output.write("new", error)) << error;
  ASSERT_TRUE(output.commit(error)) << error;
  EXPECT_EQ("keep", read("victim"));
  EXPECT_EQ("new", read("out.txt"));
}

}  // namespace
}  // namespace inkvane::formats
