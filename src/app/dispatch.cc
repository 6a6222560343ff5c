#include "app/dispatch.h"

#include "app/command_line.h"
#include "app/installation.h"
#include "engine/engine.h"
#include "host/file_names.h"
#include "modes/mode_table.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "workdir/prepare.h"

namespace loomrun {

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
  return mode->run(options, host);
}

}  // namespace loomrun
