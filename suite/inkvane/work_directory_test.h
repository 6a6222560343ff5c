// For the engine's tests only: a scratch work directory like the one the
// tool prepares (the native script copy and an Inkvane.config naming the
// tree's other scripts), the engine setup that reads it, and a capture of
// standard error. The directory is removed with everything in it.
#ifndef INKVANE_WORK_DIRECTORY_TEST_H_
#define INKVANE_WORK_DIRECTORY_TEST_H_

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "pageloom.h"

namespace inkvane {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << stream.rdbuf();
  return buffer.str();
}

inline void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream stream(path, std::ios::binary);
  stream << text;
}

// Standard error of the process, redirected into a file for one scope.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(2);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() { restore(); }
  std::string text() {
    restore();
    std::rewind(file_);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_;
  int saved_ = -1;
};

// A work directory like the one the tool prepares: the native script copy
// (patched or not) and a config naming the tree's other scripts.
class WorkDirectory {
 public:
  explicit WorkDirectory(bool patched = true) {
    root_ = fs::temp_directory_path() /
            ("inkvane-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_);
    const fs::path tree = INKVANE_TREE_SOURCE;
    std::string native = readText(tree / "editors/vellum/common/Native/nimbet.js");
    if (patched) {
      const std::string searched = "function NativeOpenFileData(t,i,n,e){";
      size_t at = native.find(searched);
      if (at != std::string::npos) native.insert(at + searched.size(), "e=e||{};");
    }
    writeText(root_ / "nimbet.js", native);
    std::string editors = (tree / "editors").string();
    writeText(root_ / "Inkvane.config",
              "<Settings>\r\n<file>nimbet.js</file>\r\n"
              "<file>" + editors + "/vellum/common/Native/dovrel.js</file>\r\n"
              "<fonthoard>" + editors + "/vellum/common/Fonthoard.js</fonthoard>\r\n"
              "<file>" + editors + "/portico/vendor/sarnex/sarnex-all-min.js</file>\r\n"
              "<vellum>" + editors + "/vellum</vellum>\r\n</Settings>\r\n");
  }
  ~WorkDirectory() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }
  std::string path(const std::string& name) const { return (root_ / name).string(); }

 private:
  static inline int counter_ = 0;
  fs::path root_;
};

inline std::shared_ptr<const EngineSetup> setupFor(const WorkDirectory& work) {
  auto setup = std::make_shared<EngineSetup>();
  for (const char* name : {"nimbet.js"}) {
    setup->scripts.push_back({work.path(name), readText(work.root() / name)});
  }
  const fs::path tree = INKVANE_TREE_SOURCE;
  for (const char* name : {"editors/vellum/common/Native/dovrel.js",
                           "editors/vellum/common/Fonthoard.js",
                           "editors/portico/vendor/sarnex/sarnex-all-min.js"}) {
    setup->scripts.push_back({(tree / name).string(), readText(tree / name)});
  }
  return setup;
}

}  // namespace inkvane

#endif  // INKVANE_WORK_DIRECTORY_TEST_H_
