/*
 * Starts and ends the engine around one Pageloom; initialized_ says whether a Dispose is still
 * owed.
 */
#include "engine/engine_session.h"

namespace loomrun {

EngineSession::EngineSession(const RunOptions& options, Host& host) : engine_(host.engine) {
  if (!engine_.Initialize(options.workDirectory)) return;
  initialized_ = true;
  pageloom_ = engine_.CreatePageloom();
  if (pageloom_) pageloom_->SetProperty("--work-directory", options.workDirectory);
}

EngineSession::~EngineSession() {
  if (initialized_) engine_.Dispose();
  pageloom_.reset();
}

void EngineSession::endPageloomFirst() {
  pageloom_.reset();
  if (initialized_) engine_.Dispose();
  // Cleared so that the destructor does not dispose of the engine again.
  initialized_ = false;
}

}  // namespace loomrun
