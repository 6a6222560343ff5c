// Argument parsing, mode selection and the usage text.
#ifndef LOOMRUN_APP_COMMAND_LINE_H_
#define LOOMRUN_APP_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "host/run_options.h"

namespace loomrun {

class Console;

// Fills the option fields from arguments[1..] (arguments[0] is the
// invocation name). False at the first unrecognised option, which is then
// in `offending` exactly as it came; a value option given as the last
// argument counts as unrecognised.
bool parseArguments(const std::vector<std::u16string>& arguments, RunOptions& options,
                    std::u16string& offending);

// The first matching rule wins. False when -conv or -grammar_check lacks a
// required path; `failureMessage` then holds the line to print.
bool selectMode(const RunOptions& options, RunMode& mode, std::u16string& failureMessage);

// The 27-line usage text with options.invocationName in its eight places;
// lines 17 and 18 name the ignore list beside the executable and the
// built-in default installation directory (beside options.exeDirectory)
// with the platform's separator.
std::u16string usageText(const RunOptions& options);
void printUsage(const RunOptions& options, Console& console);

}  // namespace loomrun

#endif  // LOOMRUN_APP_COMMAND_LINE_H_
