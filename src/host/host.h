// What a mode body works through: the file system, child processes, the
// console, the rest of the machine (System), the engine and the spell-check
// library. The entry point hands the real ones to the modes; tests hand
// fakes.
#ifndef LOOMRUN_HOST_HOST_H_
#define LOOMRUN_HOST_HOST_H_

#include <optional>
#include <string>
#include <string_view>

namespace loomrun {

class Console;
class Engine;
class FileSystem;
class ProcessRunner;
class SpellLibrary;

// The machine's facts and process-wide settings a mode may read or change.
class System {
 public:
  virtual ~System() = default;
  // The temporary directory ending with a separator; empty when the system
  // names none.
  virtual std::u16string temporaryDirectory() = 0;
  // Where this run's temporary files go, ending with a separator. Where the
  // temporary directory is shared with other users, a folder only this user
  // may enter, made in it at the first call; elsewhere the temporary
  // directory itself. Empty when there is none or the folder cannot be made.
  virtual std::u16string scratchDirectory() = 0;
  // Removes the folder scratchDirectory made, with everything in it (also
  // done by an interrupt); the next scratchDirectory makes a new one.
  virtual void removeScratchDirectory() = 0;
  virtual unsigned long processId() = 0;
  // True while a process with this id exists.
  virtual bool processRunning(unsigned long processId) = 0;
  // Full path of the running executable; empty when it cannot be read.
  virtual std::u16string executablePath() = 0;
  // nullopt when the variable is not set (an empty value is set).
  virtual std::optional<std::u16string> environmentVariable(std::u16string_view name) = 0;
  // For this process and the children it starts; false when refused.
  virtual bool setEnvironmentVariable(std::u16string_view name, std::u16string_view value) = 0;
  // The user's home directory; empty when none is known.
  virtual std::u16string homeDirectory() = 0;
  // Whether this process may write to the existing file or folder, as the
  // system will judge the write; false for a missing path.
  virtual bool writable(const std::u16string& path) = 0;
  // The cores this process may run on; at least 1.
  virtual unsigned coreCount() = 0;
  // A string value under HKEY_LOCAL_MACHINE (REG_SZ literal, REG_EXPAND_SZ
  // expanded); empty when missing, of another type, too long, or off Windows.
  virtual std::u16string registryValue(std::u16string_view key, std::u16string_view valueName) = 0;
};

// The running machine.
System& realSystem();

// Forwards every call to another System: a test double derives from it and
// overrides only what it fakes.
class SystemWrapper : public System {
 public:
  explicit SystemWrapper(System& target) : target_(target) {}
  std::u16string temporaryDirectory() override { return target_.temporaryDirectory(); }
  std::u16string scratchDirectory() override { return target_.scratchDirectory(); }
  void removeScratchDirectory() override { target_.removeScratchDirectory(); }
  unsigned long processId() override { return target_.processId(); }
  bool processRunning(unsigned long processId) override { return target_.processRunning(processId); }
  std::u16string executablePath() override { return target_.executablePath(); }
  std::optional<std::u16string> environmentVariable(std::u16string_view name) override {
    return target_.environmentVariable(name);
  }
  bool setEnvironmentVariable(std::u16string_view name, std::u16string_view value) override {
    return target_.setEnvironmentVariable(name, value);
  }
  std::u16string homeDirectory() override { return target_.homeDirectory(); }
  bool writable(const std::u16string& path) override { return target_.writable(path); }
  unsigned coreCount() override { return target_.coreCount(); }
  std::u16string registryValue(std::u16string_view key, std::u16string_view valueName) override {
    return target_.registryValue(key, valueName);
  }

 private:
  System& target_;
};

struct Host {
  FileSystem& fileSystem;
  ProcessRunner& processRunner;
  Console& console;
  System& system;
  Engine& engine;
  SpellLibrary& spellLibrary;
};

}  // namespace loomrun

#endif  // LOOMRUN_HOST_HOST_H_
