// The table of modes: one row per mode, read by mode selection, the usage
// text and dispatch. Adding a mode is one row and the file of its body.
#ifndef LOOMRUN_MODES_MODE_TABLE_H_
#define LOOMRUN_MODES_MODE_TABLE_H_

#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/run_options.h"

namespace loomrun {

class Console;

struct Mode {
  std::string_view name;
  // Whether the options ask for this mode. Rows are asked in table order
  // and the first that answers yes is the mode.
  bool (*selects)(const RunOptions& options);
  // Null, or the line to print (ending the run with 1) when the options
  // lack what the mode needs; empty when they hold it.
  std::u16string_view (*missing)(const RunOptions& options);
  // The mode's place in the usage text (1 first; 0 for none) and its lines
  // there, with {name} for the invocation name, {separator} for the
  // platform's path separator and {default} for the built-in default
  // installation directory.
  int usagePlace;
  std::u16string_view usage;
  int (*run)(const RunOptions& options, Host& host);
  // Whether the mode always starts the engine, so that its library may be
  // loaded ahead while the work directory is prepared.
  bool startsEngine = false;
  // Whether the mode writes the output path, so that an interrupt removes
  // what it began there.
  bool writesOutput = false;
  // What the mode prints on standard output, for the line that says it
  // could not be written.
  std::u16string_view printed = u"the result";
};

std::span<const Mode> modeTable();

// The selected row; null when it lacks a required path, `failureMessage`
// then holding the line to print.
const Mode* selectMode(const RunOptions& options, std::u16string& failureMessage);

// The usage entries in their places after "usage:", a blank line between
// them, with options.invocationName for {name} and the default beside
// options.exeDirectory for {default}.
std::u16string usageText(const RunOptions& options);
void printUsage(const RunOptions& options, Console& console);

}  // namespace loomrun

#endif  // LOOMRUN_MODES_MODE_TABLE_H_
