// A System whose temporary directory, process id, cores, environment,
// registry, home directory and write permissions are the test's own; only the executable's path is the real one
// (so the executable's directory is the test binary's). Environment changes
// are recorded and never reach the process.
#ifndef LOOMRUN_TESTING_FAKE_SYSTEM_H_
#define LOOMRUN_TESTING_FAKE_SYSTEM_H_

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "platform/paths.h"
#include "testing/virtual_file_system.h"

namespace loomrun {

class FakeSystem : public SystemWrapper {
 public:
  FakeSystem() : SystemWrapper(realSystem()) {}

  std::u16string temporaryDirectory() override { return temporary; }
  // The temporary directory itself, as where it is the user's own.
  std::u16string scratchDirectory() override { return scratchAvailable ? temporary : std::u16string(); }
  void removeScratchDirectory() override { ++scratchRemovals; }
  unsigned long processId() override { return process; }
  bool processRunning(unsigned long processId) override { return running.count(processId) != 0; }
  unsigned coreCount() override { return cores; }
  std::u16string homeDirectory() override { return home; }
  bool writable(const std::u16string& path) override { return unwritable.count(path) == 0; }
  std::optional<std::u16string> environmentVariable(std::u16string_view name) override {
    auto found = environment.find(std::u16string(name));
    if (found == environment.end()) return std::nullopt;
    return found->second;
  }
  bool setEnvironmentVariable(std::u16string_view name, std::u16string_view value) override {
    environment[std::u16string(name)] = std::u16string(value);
    environmentChanges.emplace_back(name, value);
    return true;
  }
  std::u16string registryValue(std::u16string_view key, std::u16string_view valueName) override {
    auto found = registry.find({std::u16string(key), std::u16string(valueName)});
    return found == registry.end() ? std::u16string() : found->second;
  }

  std::u16string temporary = testPath("/tmp/");
  bool scratchAvailable = true;
  int scratchRemovals = 0;
  unsigned long process = 4711;
  // The processes that exist: this one, under its fake id and its real one
  // (the id in the names of temporary files).
  std::set<unsigned long> running{4711, loomrun::processId()};
  unsigned cores = 1;
  std::u16string home = testPath("/home/user");
  // Paths this process may not write to; every other one it may.
  std::set<std::u16string> unwritable;
  std::map<std::u16string, std::u16string> environment;
  // Every set, in order, as (name, value).
  std::vector<std::pair<std::u16string, std::u16string>> environmentChanges;
  // (key, value name) to the value's text.
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> registry;
};

}  // namespace loomrun

#endif  // LOOMRUN_TESTING_FAKE_SYSTEM_H_
