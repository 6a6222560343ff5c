#include "app/entry.h"

#include <new>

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
  // The console first: it holds a closed standard stream before any file or
  // pipe is opened.
  Console& console = systemConsole();
  watchForInterrupts();
  growHeapInLargeSteps();
  measureClockPerThread();
  Host host{systemFileSystem(), systemProcessRunner(), console, realSystem(),
            systemEngine(), systemSpellLibrary()};
  // The run's temporary folder goes on every path out, an interrupt's too.
  struct ScratchRemoval {
    System& system;
    ~ScratchRemoval() { system.removeScratchDirectory(); }
  } scratchRemoval{host.system};
  int status = 1;
  try {
    status = runInvocation(arguments, host);
  } catch (const std::bad_alloc&) {
    // The modes end their own parts with a line of their own; this is for
    // start-up and preparation. A literal, since nothing more can be had.
    console.writeErrorBytes("not enough memory\n");
  }
  // A run that ends while an interrupt is being served ends with the
  // interrupt's status, after its cleanups.
  { InterruptDeferral settled; }
  return status;
}

}  // namespace loomrun
