// Running the converter copy kept in the executable's directory, and the
// direct conversion mode.
#ifndef LOOMRUN_WORKDIR_CONVERTER_H_
#define LOOMRUN_WORKDIR_CONVERTER_H_

#include <string>

#include "host/host.h"
#include "host/run_options.h"

namespace loomrun {

// Runs converterDirectory/morphex on the two paths (each one argument,
// unchanged) with converterDirectory as its current directory, and waits
// for it. True exactly when it started and ended with exit code 0.
bool runConverter(const std::u16string& converterDirectory, const std::u16string& inputPath,
                  const std::u16string& outputPath, Host& host);

// -conv, once both paths are known to be given: 0 when the converter
// succeeded, else 2.
int runConvertMode(RunOptions& options, Host& host);

}  // namespace loomrun

#endif  // LOOMRUN_WORKDIR_CONVERTER_H_
