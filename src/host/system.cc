/*
 * Implements System on the running machine, mostly by forwarding to the platform functions. Only
 * the scratch folder has state: it is made on demand, registered for removal on an interrupt, and
 * forgotten once removed. A mutex guards that state, so concurrent first calls make a single
 * folder.
 */
#include "host/host.h"

#include <mutex>

#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace loomrun {
namespace {

class RealSystem : public System {
 public:
  // The loomrun:: qualifier is needed: the unqualified name would find this method and recurse.
  std::u16string temporaryDirectory() override { return loomrun::temporaryDirectory(); }
  std::u16string scratchDirectory() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!scratch_.empty()) return scratch_;
    std::u16string temporary = loomrun::temporaryDirectory();
    // Returned without setting folder_, so removeScratchDirectory does not delete the temporary
    // directory itself.
    if (temporary.empty() || !temporaryDirectoryShared()) return temporary;
    unsigned long error = 0;
    std::u16string folder = createUniquePrivateDirectory(temporary + u"loomrun-", error);
    // Nothing is stored on failure, so the next call tries again.
    if (folder.empty()) return folder;
    // The lambda keeps its own copy of the name and so does not read folder_, which the mutex
    // guards.
    cleanup_ = addInterruptCleanup([folder] { removeTree(systemFileSystem(), folder); });
    folder_ = folder;
    scratch_ = folder + kPathSeparator;
    return scratch_;
  }
  void removeScratchDirectory() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder_.empty()) return;
    removeInterruptCleanup(cleanup_);
    removeTree(systemFileSystem(), folder_);
    // Clearing both strings makes a repeated removal return early and lets the next
    // scratchDirectory make a new folder.
    folder_.clear();
    scratch_.clear();
  }
  unsigned long processId() override { return loomrun::processId(); }
  bool processRunning(unsigned long processId) override { return loomrun::processRunning(processId); }
  std::u16string executablePath() override { return moduleFileName(); }
  std::optional<std::u16string> environmentVariable(std::u16string_view name) override {
    return getEnvironmentVariable(name);
  }
  bool setEnvironmentVariable(std::u16string_view name, std::u16string_view value) override {
    return loomrun::setEnvironmentVariable(name, value);
  }
  std::u16string homeDirectory() override { return loomrun::homeDirectory(); }
  bool writable(const std::u16string& path) override { return writableByThisProcess(path); }
  unsigned coreCount() override { return availableCores(); }
  std::u16string registryValue(std::u16string_view key, std::u16string_view valueName) override {
    return readRegistryString(key, valueName);
  }

 private:
  std::mutex mutex_;
  std::u16string folder_;   // the private folder; empty when none is made
  std::u16string scratch_;  // folder_ and a separator
  // Meaningful only while folder_ is not empty.
  int cleanup_ = 0;
};

}  // namespace

System& realSystem() {
  // One object serves the whole process, so its callers share one scratch folder.
  static RealSystem system;
  return system;
}

}  // namespace loomrun
