#include "file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

namespace fs = std::filesystem;

class FileBytesTest : public ::testing::Test {
 protected:
  FileBytesTest() {
    root_ = fs::temp_directory_path() / ("inkvane-bytes-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~FileBytesTest() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  std::string path(const char* name) const { return (root_ / name).string(); }
  std::string read(const char* name) const {
    std::string bytes;
    EXPECT_TRUE(readFileBytes(path(name), bytes)) << name;
    return bytes;
  }
  fs::path root_;
};

TEST_F(FileBytesTest, ReplacesFilesWholeAndKeepsTheirMode) {
  std::string error;
  ASSERT_TRUE(writeFileAtomically(path("a.docx"), "first", error)) << error;
  EXPECT_EQ(read("a.docx"), "first");
  ::chmod(path("a.docx").c_str(), 0640);
  ASSERT_TRUE(writeFileAtomically(path("a.docx"), "second, longer", error)) << error;
  EXPECT_EQ(read("a.docx"), "second, longer");
  struct stat info;
  ASSERT_EQ(::stat(path("a.docx").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(FileBytesTest, FollowsSymbolicLinks) {
  std::string error;
  ASSERT_TRUE(writeFileAtomically(path("real.docx"), "old", error));
  fs::create_symlink(root_ / "real.docx", root_ / "link.docx");
  ASSERT_TRUE(writeFileAtomically(path("link.docx"), "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(root_ / "link.docx"));
  EXPECT_EQ(read("real.docx"), "new");
}

TEST_F(FileBytesTest, AFailedWriteLeavesTheOldFile) {
  std::string error;
  ASSERT_TRUE(writeFileAtomically(path("keep.docx"), "precious", error));
  if (::geteuid() != 0) {
    // A folder that cannot take a new file (root may write anyway).
    fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(writeFileAtomically(path("keep.docx"), "lost?", error));
    EXPECT_NE(error.find(path("keep.docx")), std::string::npos) << error;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(read("keep.docx"), "precious");
  }
  if (fs::is_character_file("/dev/full")) {
    // A device is written in place, and a full one is a failure.
    EXPECT_FALSE(writeFileAtomically("/dev/full", "data", error));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
  if (fs::is_character_file("/dev/null")) {
    EXPECT_TRUE(writeFileAtomically("/dev/null", "data", error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  EXPECT_FALSE(writeFileAtomically(root_.string(), "x", error));
  EXPECT_NE(error.find("folder"), std::string::npos) << error;
  EXPECT_FALSE(writeFileAtomically(path("missing/dir/x.docx"), "x", error));
  EXPECT_EQ(read("keep.docx"), "precious");
}

TEST_F(FileBytesTest, ReadingRefusesFoldersAndMissingFiles) {
  std::string bytes;
  EXPECT_FALSE(readFileBytes(root_.string(), bytes));
  EXPECT_FALSE(readFileBytes(path("absent"), bytes));
  EXPECT_FALSE(readFileBytes("", bytes));
}

}  // namespace
}  // namespace inkvane
