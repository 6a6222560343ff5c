/*
 * Prints the usage text with exit status 1, and reports a lack of memory for the modes, handing
 * back the caller's status.
 */
#include "modes/mode_table.h"
#include "modes/modes.h"
#include "platform/console.h"

namespace loomrun {

int outOfMemory(Host& host, const std::u16string& doing, int status) {
  host.console.writeError(u"not enough memory to " + doing + u"\n");
  return status;
}

int runUsageMode(const RunOptions& options, Host& host) {
  printUsage(options, host.console);
  return 1;
}

}  // namespace loomrun
