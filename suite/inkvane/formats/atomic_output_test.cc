#include "atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace inkvane::formats {
namespace {

namespace fs = std::filesystem;

class AtomicOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morphex-atomic-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  size_t entries() const {
    return std::distance(fs::directory_iterator(directory_), fs::directory_iterator());
  }

  fs::path directory_;
};

TEST_F(AtomicOutputTest, CommitReplacesTheOldFileAndLeavesNoTemporary) {
  write(path("out.html"), "old");
  std::string error;
  AtomicOutput output(path("out.html"));
  ASSERT_TRUE(output.create(error)) << error;
  EXPECT_EQ(directory_, fs::path(output.temporaryPath()).parent_path());
  write(output.temporaryPath(), "new");
  EXPECT_EQ("old", read(path("out.html")));  // untouched until the commit
  ASSERT_TRUE(output.commit(error)) << error;
  EXPECT_EQ("new", read(path("out.html")));
  EXPECT_EQ(1u, entries());
}

TEST_F(AtomicOutputTest, AReplacedFileKeepsItsPermissions) {
  write(path("private.txt"), "old");
  ASSERT_EQ(0, chmod(path("private.txt").c_str(), 0600));
  std::string error;
  AtomicOutput output(path("private.txt"));
  ASSERT_TRUE(output.create(error)) << error;
  write(output.temporaryPath(), "new");
  ASSERT_TRUE(output.commit(error)) << error;
  struct stat info;
  ASSERT_EQ(0, stat(path("private.txt").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  EXPECT_EQ("new", read(path("private.txt")));
}

TEST_F(AtomicOutputTest, AnUncommittedOutputLeavesTheOldFileAlone) {
  write(path("out.txt"), "old");
  {
    std::string error;
    AtomicOutput output(path("out.txt"));
    ASSERT_TRUE(output.create(error)) << error;
    write(output.temporaryPath(), "half");
  }
  EXPECT_EQ("old", read(path("out.txt")));
  EXPECT_EQ(1u, entries());
}

TEST_F(AtomicOutputTest, FailuresAreReportedAndCleanedUp) {
  std::string error;
  AtomicOutput missingDirectory(path("no/such/dir/out.txt"));
  EXPECT_FALSE(missingDirectory.create(error));
  EXPECT_NE(std::string::npos, error.find("out.txt")) << error;

  // A directory in the way of the final name: the rename fails, and the
  // temporary file goes.
  fs::create_directories(path("taken/inner"));
  AtomicOutput blocked(path("taken"));
  ASSERT_TRUE(blocked.create(error)) << error;
  EXPECT_FALSE(blocked.commit(error));
  EXPECT_EQ(1u, entries());

  AtomicOutput trailingSlash(path("dir/"));
  EXPECT_FALSE(trailingSlash.create(error));
}

TEST_F(AtomicOutputTest, DoesNotWriteThroughALinkAtTheTemporaryName) {
  // Somebody else's link already at the first temporary name is skipped,
  // not followed.
  write(path("victim"), "keep");
  AtomicOutput probe(path("out.txt"));
  std::string error;
  ASSERT_TRUE(probe.create(error));
  std::string first = probe.temporaryPath();
  probe.discard();
  fs::create_symlink(path("victim"), first);

  AtomicOutput output(path("out.txt"));
  ASSERT_TRUE(output.create(error)) << error;
  EXPECT_NE(first, output.temporaryPath());
  write(output.temporaryPath(), "new");
  ASSERT_TRUE(output.commit(error)) << error;
  EXPECT_EQ("keep", read(path("victim")));
  EXPECT_EQ("new", read(path("out.txt")));
}

}  // namespace
}  // namespace inkvane::formats
