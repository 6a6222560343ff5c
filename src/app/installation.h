// Where the suite is installed, and the search-path change that lets its
// libraries and converter be found.
#ifndef LOOMRUN_APP_INSTALLATION_H_
#define LOOMRUN_APP_INSTALLATION_H_

#include <string>

#include "app/run_options.h"

namespace loomrun {

// The built-in default installation directory. On POSIX a relative build
// setting is taken against exeDirectory() and normalised lexically.
std::u16string defaultEditorPath();

// Fills options.editorPath from -editor_path (even an empty one), else the
// recorded installation path, else the default; then removes trailing
// separators.
void resolveEditorPath(RunOptions& options);
// The same with the recorded path and the default passed in, for tests.
void resolveEditorPath(RunOptions& options, const std::u16string& recordedPath,
                       const std::u16string& defaultPath);

// editorPath + separator + "converter".
std::u16string converterDirectory(const std::u16string& editorPath);

// The PATH value that puts the converter directory and the editor path in
// front of `oldPath`, nothing removed or deduplicated.
std::u16string extendedSearchPath(const std::u16string& editorPath, const std::u16string& oldPath);
// Sets PATH of this process (and so of its children) to extendedSearchPath.
void extendSearchPath(const std::u16string& editorPath);

}  // namespace loomrun

#endif  // LOOMRUN_APP_INSTALLATION_H_
