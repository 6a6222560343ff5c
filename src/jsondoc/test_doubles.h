// Test doubles for the JSON and script modes: an in-memory file system and
// a process runner, both recording what they were asked, and a fixture
// holding a Host over them. Only the tests include this header.
#ifndef LOOMRUN_JSONDOC_TEST_DOUBLES_H_
#define LOOMRUN_JSONDOC_TEST_DOUBLES_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/host.h"
#include "app/run_options.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"
#include "testing/fake_dictionary.h"
#include "testing/fake_engine.h"

namespace loomrun {

// Serves its bytes at most `chunk` at a time, as a real file may.
class MemoryReadableFile : public ReadableFile {
 public:
  MemoryReadableFile(std::string content, std::size_t chunk, std::optional<std::uint64_t> reportedSize)
      : content_(std::move(content)), chunk_(chunk), reportedSize_(reportedSize) {}
  bool size(std::uint64_t& size) override {
    size = reportedSize_.value_or(content_.size());
    return true;
  }
  std::int64_t read(char* buffer, std::size_t capacity) override {
    std::size_t count = std::min({capacity, chunk_, content_.size() - at_});
    content_.copy(buffer, count, at_);
    at_ += count;
    return static_cast<std::int64_t>(count);
  }

 private:
  std::string content_;
  std::size_t chunk_;
  std::optional<std::uint64_t> reportedSize_;
  std::size_t at_ = 0;
};

class MemoryFileSystem : public FileSystem {
 public:
  std::size_t readChunk = 7;  // bytes per read of an opened file
  // Sizes that opened files report instead of their content's (a device,
  // a file that grows, a size too large to hold).
  std::map<std::u16string, std::uint64_t> reportedSizes;
  std::map<std::u16string, std::string> files;
  std::set<std::u16string> unwritable;  // writes to these paths fail
  // "open <path>", "read <path>", "write <path>", "delete <path>" in order (UTF-8 paths).
  std::vector<std::string> log;

  bool has(const std::u16string& path) const { return files.count(path) != 0; }

  bool exists(const std::u16string& path) override { return has(path); }
  bool isDirectory(const std::u16string&) override { return false; }
  std::unique_ptr<ReadableFile> openForSharedReading(const std::u16string& path) override {
    log.push_back("open " + toUtf8(path));
    auto found = files.find(path);
    if (found == files.end()) return nullptr;
    auto reported = reportedSizes.find(path);
    return std::make_unique<MemoryReadableFile>(
        found->second, readChunk,
        reported == reportedSizes.end() ? std::nullopt : std::optional<std::uint64_t>(reported->second));
  }
  bool readFile(const std::u16string& path, std::string& content) override {
    log.push_back("read " + toUtf8(path));
    auto found = files.find(path);
    if (found == files.end()) return false;
    content = found->second;
    return true;
  }
  bool writeFile(const std::u16string& path, std::string_view content, unsigned long& error) override {
    log.push_back("write " + toUtf8(path));
    if (unwritable.count(path)) {
      error = 13;
      return false;
    }
    files[path] = std::string(content);
    return true;
  }
  bool appendFile(const std::u16string& path, std::string_view content, unsigned long&) override {
    files[path] += content;
    return true;
  }
  bool copyFile(const std::u16string& from, const std::u16string& to, unsigned long&) override {
    if (!has(from)) return false;
    files[to] = files[from];
    return true;
  }
  bool renameFile(const std::u16string& from, const std::u16string& to, unsigned long&) override {
    if (!has(from)) return false;
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  bool deleteFile(const std::u16string& path) override {
    log.push_back("delete " + toUtf8(path));
    return files.erase(path) != 0;
  }
  bool createDirectory(const std::u16string&, unsigned long&) override { return true; }
  bool listDirectory(const std::u16string&, std::vector<DirectoryEntry>&) override { return false; }
};

class RecordingProcessRunner : public ProcessRunner {
 public:
  struct Call {
    std::u16string program;
    std::vector<std::u16string> arguments;
    std::u16string currentDirectory;
  };
  std::vector<Call> calls;
  ProcessResult result{true, 0, 0};
  std::function<void(const Call&)> onRun;  // sees the files as they are then

  ProcessResult run(const std::u16string& program, const std::vector<std::u16string>& arguments,
                    const std::u16string& currentDirectory) override {
    calls.push_back({program, arguments, currentDirectory});
    if (onRun) onRun(calls.back());
    return result;
  }
};

// A mode body's doubles and the Host over them; the options name "/exe" as
// the exe directory and "/work" as the work directory.
class ModeTest : public testing::Test {
 protected:
  ModeTest() : host{fileSystem, processRunner, console, engine, spellLibrary} {
    options.exeDirectory = u"/exe";
    options.workDirectory = u"/work";
  }

  MemoryFileSystem fileSystem;
  RecordingProcessRunner processRunner;
  RecordingConsole console;
  FakeEngine engine;
  FakeSpellLibrary spellLibrary;
  Host host;
  RunOptions options;
};

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_TEST_DOUBLES_H_
