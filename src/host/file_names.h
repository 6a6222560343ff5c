// Path helpers every mode shares: the executable's directory, the suite's
// converter folder and the lower-cased extension of a path.
#ifndef LOOMRUN_HOST_FILE_NAMES_H_
#define LOOMRUN_HOST_FILE_NAMES_H_

#include <string>
#include <string_view>

namespace loomrun {

class System;

// The running executable's directory without a trailing separator; "." when
// the executable's path has no separator or cannot be read.
std::u16string exeDirectory(System& system);
// The same for a given executable path. On Windows one in a drive's root
// gives the drive alone ("C:"); on POSIX one in the root gives "/".
std::u16string directoryOfModule(std::u16string_view modulePath);

// editorPath + separator + "converter".
std::u16string converterDirectory(const std::u16string& editorPath);

// Everything after the last "." of the whole path (not only of its last
// component), A to Z lower-cased; empty when there is no dot or the dot ends
// the path. The narrow form works byte by byte on UTF-8.
std::u16string lowerExtension(std::u16string_view path);
std::string lowerExtension(std::string_view path);

}  // namespace loomrun

#endif  // LOOMRUN_HOST_FILE_NAMES_H_
