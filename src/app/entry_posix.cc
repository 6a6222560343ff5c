#include "app/entry.h"

#include <string>
#include <vector>

#include "app/dispatch.h"
#include "host/host.h"
#include "engine/library_engine.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/process_tuning.h"
#include "platform/text.h"
#include "spell/hunspell_library.h"

namespace loomrun {

int runMain(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
    arguments.push_back(fromUtf8(argv[index]));
  }
  growHeapInLargeSteps();
  measureClockPerThread();
  Host host{systemFileSystem(), systemProcessRunner(), systemConsole(), realSystem(),
            systemEngine(), systemSpellLibrary()};
  return runInvocation(arguments, host);
}

}  // namespace loomrun
