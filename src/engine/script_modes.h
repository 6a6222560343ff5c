// The two modes that run a user's script through the engine: a
// self-contained script handed to Run, and a script body run against an
// opened or new document that is then saved (HTML through the converter).
#ifndef LOOMRUN_ENGINE_SCRIPT_MODES_H_
#define LOOMRUN_ENGINE_SCRIPT_MODES_H_

#include "app/host.h"
#include "app/run_options.h"

namespace loomrun {

int runPageloomScript(RunOptions& options, Host& host);
int runJsBody(RunOptions& options, Host& host);

}  // namespace loomrun

#endif  // LOOMRUN_ENGINE_SCRIPT_MODES_H_
