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
#include "spell/hunspell_library.h"

namespace loomrun {

// wchar_t is UTF-16 on Windows: the arguments are taken over unit by unit.
int runMain(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
    std::u16string argument;
    for (const wchar_t* unit = argv[index]; *unit != 0; ++unit) {
      argument += static_cast<char16_t>(*unit);
    }
    arguments.push_back(std::move(argument));
  }
  growHeapInLargeSteps();
  measureClockPerThread();
  Host host{systemFileSystem(), systemProcessRunner(), systemConsole(), realSystem(),
            systemEngine(), systemSpellLibrary()};
  return runInvocation(arguments, host);
}

}  // namespace loomrun
