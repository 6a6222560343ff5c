/*
 * Runs a script file through the engine's own Run in one session and gives exit status 0 or 2; a
 * session that does not start also ends with 2.
 */
#include <new>

#include "engine/engine_session.h"
#include "host/decimal.h"
#include "modes/modes.h"
#include "platform/console.h"

namespace loomrun {

int runPageloomScriptMode(const RunOptions& options, Host& host) {
  try {
    EngineSession session(options, host);
    if (!session.started()) return 2;
    bool ok = session.pageloom().Run(options.scriptPath);
    host.console.writeOutput(u"Run(" + options.scriptPath + u") -> " + decimalText(ok ? 1 : 0) + u"\n");
    return ok ? 0 : 2;
  } catch (const std::bad_alloc&) {
    return outOfMemory(host, u"run " + options.scriptPath, 2);
  }
}

}  // namespace loomrun
