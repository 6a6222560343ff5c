#include "app/entry.h"

#include <string>
#include <vector>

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
  return runOnThisMachine(arguments);
}

}  // namespace loomrun
