#include "app/entry.h"

#include "app/dispatch.h"
#include "engine/library_engine.h"
#include "host/host.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "platform/process_tuning.h"
#include "spell/hunspell_library.h"

namespace loomrun {

int runOnThisMachine(const std::vector<std::u16string>& arguments) {
  watchForInterrupts();
  growHeapInLargeSteps();
  measureClockPerThread();
  Host host{systemFileSystem(), systemProcessRunner(), systemConsole(), realSystem(),
            systemEngine(), systemSpellLibrary()};
  // The run's temporary folder goes on every path out, an interrupt's too.
  struct ScratchRemoval {
    System& system;
    ~ScratchRemoval() { system.removeScratchDirectory(); }
  } scratchRemoval{host.system};
  int status = runInvocation(arguments, host);
  // A run that ends while an interrupt is being served ends with the
  // interrupt's status, after its cleanups.
  { InterruptDeferral settled; }
  return status;
}

}  // namespace loomrun
