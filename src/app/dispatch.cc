#include "app/dispatch.h"

#include <optional>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/installation.h"
#include "engine/engine.h"
#include "host/file_names.h"
#include "modes/mode_table.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "workdir/prepare.h"

namespace loomrun {
namespace {

// The engine and the converter write an output as ".<name>.inkvane-" and
// six characters beside it before renaming it into place; beside a name too
// long for that to fit the system's 255 bytes, as ".inkvane-" and the six
// alone.
bool outputInProgressName(std::u16string_view entry, std::u16string_view outputName) {
  constexpr std::u16string_view kMarker = u".inkvane-";
  constexpr std::size_t kRandom = 6;
  constexpr std::size_t kLongestName = 255;
#ifdef _WIN32
  std::size_t nameBytes = toUtf8(outputName).size();
#else
  std::size_t nameBytes = toSystemBytes(outputName).size();
#endif
  if (1 + nameBytes + kMarker.size() + kRandom > kLongestName) {
    return entry.size() == kMarker.size() + kRandom && entry.substr(0, kMarker.size()) == kMarker;
  }
  return entry.size() == 1 + outputName.size() + kMarker.size() + kRandom && entry[0] == u'.' &&
         entry.substr(1, outputName.size()) == outputName &&
         entry.substr(1 + outputName.size(), kMarker.size()) == kMarker;
}

// While it lives, an interrupt takes away what the run began at the output:
// the output itself when it was not there before (one that was is left as
// it is, its replacement being whole or not made), and any write in
// progress beside it.
class OutputGuard {
 public:
  OutputGuard(const std::u16string& outputPath, FileSystem& fileSystem) {
    bool existed = fileSystem.exists(outputPath);
    std::size_t separator = outputPath.rfind(kPathSeparator);
    std::u16string folder =
        separator == std::u16string::npos ? u"." : outputPath.substr(0, separator);
    std::u16string name =
        separator == std::u16string::npos ? outputPath : outputPath.substr(separator + 1);
    cleanup_ = addInterruptCleanup([&fileSystem, outputPath, existed, folder, name] {
      std::vector<DirectoryEntry> entries;
      if (fileSystem.listDirectory(folder, entries)) {
        for (const DirectoryEntry& entry : entries) {
          if (!entry.isDirectory && outputInProgressName(entry.name, name)) {
            fileSystem.deleteFile(folder + kPathSeparator + entry.name);
          }
        }
      }
      if (!existed) fileSystem.deleteFile(outputPath);
    });
  }
  ~OutputGuard() { removeInterruptCleanup(cleanup_); }
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;

 private:
  int cleanup_ = 0;
};

}  // namespace

int runInvocation(const std::vector<std::u16string>& arguments, Host& host) {
  RunOptions options;
  if (!arguments.empty()) options.invocationName = arguments[0];
  options.exeDirectory = exeDirectory(host.system);
  options.defaultEditorPath = defaultEditorPath(options.exeDirectory);
  if (arguments.size() < 2) {
    printUsage(options, host.console);
    return 1;
  }

  std::u16string offending;
  if (!parseArguments(arguments, options, offending)) {
    host.console.writeError(u"unknown option: " + offending + u"\n");
    return 1;
  }
  // Without its own path (one past the system's length limit) the program
  // has no folder to prepare: the current folder is not it.
  if (host.system.executablePath().empty()) {
    host.console.writeError(u"cannot find the folder of this program: the system does not give its path\n");
    return 1;
  }
  // Only after the arguments are known good, so that a wrong one touches
  // nothing.
  options.preparedDirectory = choosePreparedDirectory(options.exeDirectory, host);
  options.ignoreListPath =
      options.preparedDirectory + kPathSeparator + std::u16string(kIgnoreListFileName);

  if (!options.outputPath.empty()) {
    std::u16string full;
    if (fullPathName(options.outputPath, full)) options.outputPath = full;
  }

  resolveEditorPath(options, host.system);
  extendSearchPath(options.editorPath, host.system);
  // The mode is known from the options alone: a mode that starts the engine
  // has its library loaded while the work directory is prepared.
  std::u16string failureMessage;
  const Mode* mode = selectMode(options, failureMessage);
  EngineLoading loading(host.engine, mode != nullptr && mode->startsEngine);
  prepareWorkDirectory(options.preparedDirectory, options.editorPath, host.fileSystem,
                       host.console, host.system);
  if (options.workDirectory.empty()) options.workDirectory = options.preparedDirectory;

  if (mode == nullptr) {
    host.console.writeError(failureMessage);
    return 1;
  }
  std::optional<OutputGuard> outputGuard;
  if (mode->writesOutput && !options.outputPath.empty()) {
    outputGuard.emplace(options.outputPath, host.fileSystem);
  }
  int status = mode->run(options, host);
  // A result that did not arrive is no success, however the work went.
  std::u16string outputFailure = host.console.finishOutput();
  if (!outputFailure.empty()) {
    host.console.writeError(u"cannot write " + std::u16string(mode->printed) +
                            u" to standard output: " + outputFailure + u"\n");
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace loomrun
