#include "engine/script_modes.h"

namespace loomrun {

// Placeholder until the script modes land.
int runPageloomScript(RunOptions&, Host&) { return 2; }
int runJsBody(RunOptions&, Host&) { return 2; }

}  // namespace loomrun
