/*
 * Runs the converter on the options' paths and returns 0, or 2 on failure.
 */
#include "modes/modes.h"
#include "workdir/converter.h"

namespace loomrun {

int runConvertMode(const RunOptions& options, Host& host) {
  return runConverter(options.preparedDirectory, options.inputPath, options.outputPath, host) ? 0 : 2;
}

}  // namespace loomrun
