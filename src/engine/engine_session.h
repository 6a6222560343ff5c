// The engine session every engine mode runs in: the engine initialized with
// the work directory and one Pageloom with its "--work-directory" property
// set.
#ifndef LOOMRUN_ENGINE_ENGINE_SESSION_H_
#define LOOMRUN_ENGINE_ENGINE_SESSION_H_

#include <memory>

#include "engine/engine.h"
#include "host/host.h"
#include "host/run_options.h"

namespace loomrun {

// The end disposes of the engine, then destroys the Pageloom. When
// Initialize fails nothing else is called and started() is false: the mode
// then ends with 2.
class EngineSession {
 public:
  EngineSession(const RunOptions& options, Host& host);
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool started() const { return pageloom_ != nullptr; }
  Pageloom& pageloom() { return *pageloom_; }

  // Ends the session now the other way round: the Pageloom is destroyed
  // before Dispose (the spell check's order once its text is saved). The
  // end then does nothing.
  void endPageloomFirst();

 private:
  Engine& engine_;
  bool initialized_ = false;
  std::unique_ptr<Pageloom> pageloom_;
};

}  // namespace loomrun

#endif  // LOOMRUN_ENGINE_ENGINE_SESSION_H_
