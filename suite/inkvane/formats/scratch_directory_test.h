// For tests only: a fixture holding a fresh temporary directory, removed
// with everything in it after each test. Names are relative to the
// directory; an absolute name stands for itself.
#ifndef INKVANE_FORMATS_SCRATCH_DIRECTORY_TEST_H_
#define INKVANE_FORMATS_SCRATCH_DIRECTORY_TEST_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace inkvane::formats {

class ScratchDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "inkvane-scratch-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string path(const std::string& name) const { return (root_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // The whole file; empty when it cannot be read.
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // How many entries the directory holds (not counting those of subdirectories).
  size_t entries() const {
    return std::distance(std::filesystem::directory_iterator(root_),
                         std::filesystem::directory_iterator());
  }

  std::filesystem::path root_;
};

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_SCRATCH_DIRECTORY_TEST_H_
