/*
 * Checks that a regular file comes back byte for byte, and that a folder, an absent name and an
 * empty path are refused.
 */
#include "file_bytes.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

namespace fs = std::filesystem;

TEST(FileBytesTest, ReadsWholeFilesAndRefusesFoldersAndMissingFiles) {
  fs::path root = fs::temp_directory_path() / ("inkvane-bytes-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::string bytes;
  {
    std::ofstream out(root / "script.js", std::ios::binary);
    // The explicit length 3 keeps the embedded NUL; a plain literal would stop after the a.
    out << std::string("a\0b", 3);
  }
  EXPECT_TRUE(readFileBytes((root / "script.js").string(), bytes));
  EXPECT_EQ(bytes, std::string("a\0b", 3));
  EXPECT_FALSE(readFileBytes(root.string(), bytes));
  EXPECT_FALSE(readFileBytes((root / "absent").string(), bytes));
  EXPECT_FALSE(readFileBytes("", bytes));
  fs::remove_all(root);
}

}  // namespace
}  // namespace inkvane
