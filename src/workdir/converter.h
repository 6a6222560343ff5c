// Running the converter copy kept in the executable's directory.
#ifndef LOOMRUN_WORKDIR_CONVERTER_H_
#define LOOMRUN_WORKDIR_CONVERTER_H_

#include <string>

#include "host/host.h"

namespace loomrun {

// Runs converterDirectory/morphex on the two paths (each one argument,
// unchanged) with converterDirectory as its current directory, and waits
// for it. True exactly when it started, ended with exit code 0 and the
// output exists afterwards (a relative output path counts from
// converterDirectory, as for the converter); a success without the output
// is one line naming it as given.
bool runConverter(const std::u16string& converterDirectory, const std::u16string& inputPath,
                  const std::u16string& outputPath, Host& host);

}  // namespace loomrun

#endif  // LOOMRUN_WORKDIR_CONVERTER_H_
