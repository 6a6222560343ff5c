/*
 * Tests file_io on real files, in a temporary folder that each test creates and removes. The
 * writing tests check both the content and what replacing a file could spoil: its mode, a link to
 * it, the old content after a failure, and stray temporary files. The reading test goes through a
 * table of refused paths, comparing the whole message and checking that the output string is left
 * alone. Some checks run only where the user or the system's devices allow them.
 */
#include "file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

namespace fs = std::filesystem;

class FileOutputTest : public ::testing::Test {
 protected:
  FileOutputTest() {
    // The process id keeps test processes running at the same time out of each other's folder. Ids
    // are reused, so whatever an earlier process left there is removed first.
    root_ = fs::temp_directory_path() / ("inkvane-output-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~FileOutputTest() override {
    // A test may have taken away the right to write to the folder, and without it remove_all could
    // not delete the entries.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  std::string path(const char* name) const { return (root_ / name).string(); }
  std::string read(const char* name) const {
    std::ifstream in(path(name), std::ios::binary);
    // An EXPECT, since gtest's ASSERT macros only work in functions that return void.
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
};

TEST_F(FileOutputTest, ReplacesFilesWholeAndKeepsTheirMode) {
  ASSERT_TRUE(writeFileAtomically(path("a.docx"), "first").isOk());
  EXPECT_EQ(read("a.docx"), "first");
  ::chmod(path("a.docx").c_str(), 0640);
  ASSERT_TRUE(writeFileAtomically(path("a.docx"), "second, longer").isOk());
  EXPECT_EQ(read("a.docx"), "second, longer");
  struct stat info;
  ASSERT_EQ(::stat(path("a.docx").c_str(), &info), 0);
  // 0640 differs from the 0600 of a file made by mkstemp, so the mode must have been carried over
  // from the old file.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(FileOutputTest, FollowsSymbolicLinks) {
  ASSERT_TRUE(writeFileAtomically(path("real.docx"), "old").isOk());
  fs::create_symlink(root_ / "real.docx", root_ / "link.docx");
  ASSERT_TRUE(writeFileAtomically(path("link.docx"), "new").isOk());
  // Renaming onto the link's own path would have replaced the link with a regular file.
  EXPECT_TRUE(fs::is_symlink(root_ / "link.docx"));
  EXPECT_EQ(read("real.docx"), "new");
}

TEST_F(FileOutputTest, AFailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(writeFileAtomically(path("keep.docx"), "precious").isOk());
  // Root is not held back by permission bits, so the write would succeed and the check is skipped.
  if (::geteuid() != 0) {
    // A folder that cannot take a new file (root may write anyway).
    fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
    Status refused = writeFileAtomically(path("keep.docx"), "lost?");
    EXPECT_EQ(refused.code, StatusCode::CannotWrite);
    EXPECT_NE(refused.message.find(path("keep.docx")), std::string::npos) << refused.message;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(read("keep.docx"), "precious");
  }
  if (fs::is_character_file("/dev/full")) {
    // A device is written in place, and a full one is a failure.
    EXPECT_FALSE(writeFileAtomically("/dev/full", "data").isOk());
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
  if (fs::is_character_file("/dev/null")) {
    Status written = writeFileAtomically("/dev/null", "data");
    EXPECT_TRUE(written.isOk()) << written.message;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  Status folder = writeFileAtomically(root_.string(), "x");
  EXPECT_EQ(folder.code, StatusCode::CannotWrite);
  EXPECT_NE(folder.message.find("folder"), std::string::npos) << folder.message;
  // Missing folders are not created on the way.
  EXPECT_FALSE(writeFileAtomically(path("missing/dir/x.docx"), "x").isOk());
  EXPECT_EQ(read("keep.docx"), "precious");
}

// Every name the system allows: the temporary name beside a name of up to
// 255 bytes fits as well.
TEST_F(FileOutputTest, NamesUpToTheSystemsLimitAreWritten) {
  // The long temporary name adds 16 bytes to the file's own. With a limit of 255, names of 200 and
  // 236 bytes still fit (216 and 252), while 240 would make 256, so the last three lengths use the
  // short name.
  for (std::size_t length : {200u, 236u, 240u, 250u, 255u}) {
    std::string name = std::string(length - 5, 'n') + ".docx";
    ASSERT_TRUE(writeFileAtomically(path(name.c_str()), "whole").isOk()) << length;
    EXPECT_EQ(read(name.c_str()), "whole");
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
  // One file for each length; a temporary file left behind would raise the count.
  EXPECT_EQ(names.size(), 5u);
}

TEST_F(FileOutputTest, ANewFileGetsTheUmasksBits) {
  // A new file starts from 0666, and 0666 without the bits of 027 is 0640. The umask belongs to
  // the whole process, so the old one is put back after the write.
  const mode_t mask = ::umask(027);
  ASSERT_TRUE(writeFileAtomically(path("new.txt"), "x").isOk());
  ::umask(mask);
  struct stat info;
  ASSERT_EQ(::stat(path("new.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileOutputTest, ReadsRegularFilesWholeAndRefusesTheRest) {
  // The length is given because a plain literal would end at the zero byte; reading must not stop
  // there either.
  ASSERT_TRUE(writeFileAtomically(path("script.js"), std::string("a\0b", 3)).isOk());
  std::string bytes = "untouched";
  ASSERT_TRUE(readWholeFile(path("script.js"), kNoSizeLimit, bytes).isOk());
  EXPECT_EQ(bytes, std::string("a\0b", 3));
  // A file exactly as long as the limit is accepted; the first case below, with a limit of 2, is
  // refused.
  ASSERT_TRUE(readWholeFile(path("script.js"), 3, bytes).isOk());

  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::uint64_t limit;
    std::string message;
  } cases[] = {
      {path("script.js"), 2, "cannot read " + path("script.js") + ": the file is too big (over 2 bytes)"},
      {path("absent"), kNoSizeLimit, "cannot read " + path("absent") + ": No such file or directory"},
      {root_.string(), kNoSizeLimit, "cannot read " + root_.string() + ": it is a folder"},
      // Neither blocks: a pipe nobody writes to, a device that never ends.
      {path("fifo"), kNoSizeLimit, "cannot read " + path("fifo") + ": not a regular file"},
      {"/dev/zero", kNoSizeLimit, "cannot read /dev/zero: not a regular file"},
      {"", kNoSizeLimit, "cannot read: no path given"},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that a change made by one cannot hide in the next.
    bytes = "untouched";
    Status status = readWholeFile(c.path, c.limit, bytes);
    EXPECT_EQ(status.code, StatusCode::CannotRead) << c.path;
    EXPECT_EQ(status.message, c.message);
    EXPECT_EQ(bytes, "untouched");
  }
}

}  // namespace
}  // namespace inkvane
