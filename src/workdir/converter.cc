/*
 * Starts the converter program found in a given directory and answers true only for a finished
 * conversion; a failure puts one line on the host's console, except a nonzero exit code, which
 * yields false alone.
 */
#include "workdir/converter.h"

#include <string>
#include <vector>

#include "host/decimal.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "workdir/prepare.h"

namespace loomrun {

bool runConverter(const std::u16string& converterDirectory, const std::u16string& inputPath,
                  const std::u16string& outputPath, Host& host) {
  std::u16string converterPath = converterDirectory + kPathSeparator + converterFileName();
  if (!host.fileSystem.exists(converterPath)) {
    host.console.writeError(u"[convert] " + converterFileName() + u" not found: " + converterPath +
                            u"\n");
    return false;
  }
  // The working directory is converterDirectory, so a relative input path is resolved there too,
  // not from this process's own directory.
  ProcessResult result =
      host.processRunner.run(converterPath, {inputPath, outputPath}, converterDirectory);
  // Checked before the exit code: a process that did not start may still carry exitCode 1, and its
  // start error would go unprinted.
  if (!result.started) {
    host.console.writeError(u"[convert] CreateProcess failed (error " +
                            decimalText(result.startError) + u")\n");
    return false;
  }
  if (result.exitCode != 0) return false;
  // Success is taken only with the output to show for it, looked for where
  // the converter, in its own current directory, put it.
  if (!host.fileSystem.exists(pathFromDirectory(converterDirectory, outputPath))) {
    host.console.writeError(u"[convert] " + converterFileName() +
                            u" reported success but wrote no output: " + outputPath + u"\n");
    return false;
  }
  return true;
}

}  // namespace loomrun
