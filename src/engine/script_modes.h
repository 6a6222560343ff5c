// The two modes that run a user's script through the engine: a
// self-contained script handed to Run, and a script body run against an
// opened or new document that is then saved (HTML through the converter).
#ifndef LOOMRUN_ENGINE_SCRIPT_MODES_H_
#define LOOMRUN_ENGINE_SCRIPT_MODES_H_

#include <string>
#include <string_view>

#include "app/host.h"
#include "app/run_options.h"

namespace loomrun {

// 0 when Run succeeded, else 2.
int runPageloomScript(RunOptions& options, Host& host);
// 1 when the script cannot be read; 0 when it ran and the output was saved
// (and converted, for HTML); else 2. The temporary native file of HTML
// output is deleted on every path.
int runJsBody(RunOptions& options, Host& host);

// Exactly "html" or "htm"; the caller lower-cases first.
bool isHtmlExtension(std::u16string_view extension);
// The native type saved before conversion to HTML, from the input's
// extension: pptx/ppt -> pptx, xlsx/xls -> xlsx, odp, ods; else "docx".
std::u16string nativeSaveType(std::u16string_view inputPath);
// <temporary directory>morphex_<process id>.<type>
std::u16string htmlTemporaryPath(std::u16string_view documentType);

}  // namespace loomrun

#endif  // LOOMRUN_ENGINE_SCRIPT_MODES_H_
