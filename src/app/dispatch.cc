#include "app/dispatch.h"

#include "app/command_line.h"
#include "app/installation.h"
#include "host/file_names.h"
#include "engine/script_modes.h"
#include "jsondoc/json_document.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "spell/ignore_list.h"
#include "spell/spell_check.h"
#include "workdir/converter.h"
#include "workdir/prepare.h"

namespace loomrun {

int runMode(RunMode mode, RunOptions& options, Host& host) {
  switch (mode) {
    case RunMode::Usage:
      printUsage(options, host.console);
      return 1;
    case RunMode::IgnoreGet:
    case RunMode::IgnoreAdd:
    case RunMode::IgnoreDel:
      return runIgnoreCommand(options, host);
    case RunMode::Convert:
      return runConvertMode(options, host);
    case RunMode::GrammarCheck:
      return runSpellCheck(options, host);
    case RunMode::JsonDocument:
      return runJsonDocument(options, host);
    case RunMode::PageloomScript:
      return runPageloomScript(options, host);
    case RunMode::JsBody:
      return runJsBody(options, host);
  }
  return 1;
}

int runInvocation(const std::vector<std::u16string>& arguments, Host& host) {
  RunOptions options;
  if (!arguments.empty()) options.invocationName = arguments[0];
  options.exeDirectory = exeDirectory(host.system);
  if (arguments.size() < 2) {
    printUsage(options, host.console);
    return 1;
  }

  options.ignoreListPath = options.exeDirectory + kPathSeparator + u"grammar_ignore.txt";

  std::u16string offending;
  if (!parseArguments(arguments, options, offending)) {
    host.console.writeError(u"unknown option: " + offending + u"\n");
    return 1;
  }

  if (!options.outputPath.empty()) {
    std::u16string full;
    if (fullPathName(options.outputPath, full)) options.outputPath = full;
  }

  resolveEditorPath(options, host.system);
  extendSearchPath(options.editorPath, host.system);
  prepareWorkDirectory(options.exeDirectory, options.editorPath, host.fileSystem, host.console);
  if (options.workDirectory.empty()) options.workDirectory = options.exeDirectory;

  RunMode mode;
  std::u16string failureMessage;
  if (!selectMode(options, mode, failureMessage)) {
    host.console.writeError(failureMessage);
    return 1;
  }
  return runMode(mode, options, host);
}

}  // namespace loomrun
