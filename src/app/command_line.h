// Argument parsing: the options of the command line into RunOptions.
#ifndef LOOMRUN_APP_COMMAND_LINE_H_
#define LOOMRUN_APP_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "host/run_options.h"

namespace loomrun {

// Fills the option fields from arguments[1..] (arguments[0] is the
// invocation name). False at the first unrecognised option, which is then
// in `offending` exactly as it came; a value option given as the last
// argument counts as unrecognised.
bool parseArguments(const std::vector<std::u16string>& arguments, RunOptions& options,
                    std::u16string& offending);

}  // namespace loomrun

#endif  // LOOMRUN_APP_COMMAND_LINE_H_
