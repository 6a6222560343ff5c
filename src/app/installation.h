// Where the suite is installed, and the search-path change that lets its
// libraries and converter be found.
#ifndef LOOMRUN_APP_INSTALLATION_H_
#define LOOMRUN_APP_INSTALLATION_H_

#include <string>
#include <string_view>

#include "host/run_options.h"

namespace loomrun {

struct Host;
class System;

inline constexpr std::u16string_view kIgnoreListFileName = u"grammar_ignore.txt";

// The built-in default installation directory. On POSIX a relative build
// setting is taken against the executable's directory and normalised
// lexically.
std::u16string defaultEditorPath(const std::u16string& exeDirectory);

// The installation directory the system records: on Windows the value
// "AppPath" under HKEY_LOCAL_MACHINE\SOFTWARE\Quillmark\Editors, on POSIX
// the variable QUILLMARK_EDITORS_PATH taken literally. Empty when nothing
// usable is recorded.
std::u16string recordedInstallationPath(System& system);

// Fills options.editorPath from -editor_path (even an empty one), else the
// recorded installation path, else options.defaultEditorPath; then removes
// trailing separators.
void resolveEditorPath(RunOptions& options, System& system);

// The directory for what the tool keeps between runs (the prepared files,
// the converter copy, the ignore list) and for the default work directory:
// `exeDirectory` when this process may write to it and to those of
// Inkvane.config and grammar_ignore.txt in it that exist, and always on
// Windows. Otherwise the per-user state directory: $XDG_STATE_HOME/loomrun
// when that variable is absolute, else ~/.local/state/loomrun, its missing
// levels made with mode 0700. When there is no home directory or a level
// cannot be made, one "[setup] " line and `exeDirectory`.
std::u16string choosePreparedDirectory(const std::u16string& exeDirectory, Host& host);

// The PATH value that puts the converter directory and the editor path in
// front of `oldPath`, nothing removed or deduplicated.
std::u16string extendedSearchPath(const std::u16string& editorPath, const std::u16string& oldPath);
// Sets PATH of this process (and so of its children) to extendedSearchPath.
void extendSearchPath(const std::u16string& editorPath, System& system);

}  // namespace loomrun

#endif  // LOOMRUN_APP_INSTALLATION_H_
