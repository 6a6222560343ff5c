#include "host/host.h"

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace loomrun {
namespace {

class RealSystem : public System {
 public:
  std::u16string temporaryDirectory() override { return loomrun::temporaryDirectory(); }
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
};

}  // namespace

System& realSystem() {
  static RealSystem system;
  return system;
}

}  // namespace loomrun
