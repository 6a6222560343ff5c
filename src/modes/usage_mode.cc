#include "modes/mode_table.h"
#include "modes/modes.h"

namespace loomrun {

int runUsageMode(const RunOptions& options, Host& host) {
  printUsage(options, host.console);
  return 1;
}

}  // namespace loomrun
