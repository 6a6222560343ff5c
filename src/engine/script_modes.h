// The two modes that run a user's script through the engine: a
// self-contained script handed to Run, and a script body run against an
// opened or new document that is then saved (HTML through the converter);
// and the engine session that these and the JSON mode run in.
#ifndef LOOMRUN_ENGINE_SCRIPT_MODES_H_
#define LOOMRUN_ENGINE_SCRIPT_MODES_H_

#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/run_options.h"
#include "engine/engine.h"

namespace loomrun {

// The engine initialized with the work directory and one Pageloom with its
// "--work-directory" property set. The end disposes of the engine, then
// destroys the Pageloom. When Initialize fails nothing else is called and
// started() is false: the mode then ends with 2.
class EngineSession {
 public:
  EngineSession(const RunOptions& options, Host& host);
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool started() const { return pageloom_ != nullptr; }
  Pageloom& pageloom() { return *pageloom_; }

 private:
  Engine& engine_;
  bool initialized_ = false;
  std::unique_ptr<Pageloom> pageloom_;
};

// 0 when Run succeeded, else 2.
int runPageloomScript(RunOptions& options, Host& host);
// 1 when the script cannot be read; 0 when it ran and the output was saved
// (and converted, for HTML); else 2. The temporary native file of HTML
// output (<temporary directory>morphex_<process id>.<type>) is deleted on
// every path.
int runJsBody(RunOptions& options, Host& host);

// Exactly "html" or "htm"; the caller lower-cases first.
bool isHtmlExtension(std::u16string_view extension);
// The native type saved before conversion to HTML, from the input's
// extension: pptx/ppt -> pptx, xlsx/xls -> xlsx, odp, ods; else "docx".
std::u16string nativeSaveType(std::u16string_view inputPath);

}  // namespace loomrun

#endif  // LOOMRUN_ENGINE_SCRIPT_MODES_H_
