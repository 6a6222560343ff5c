/*
 * Converts the system's byte-string arguments to UTF-16 and passes them, argv[0] included, to the
 * start-up shared by all platforms.
 */
#include "app/entry.h"

#include <string>
#include <vector>

#include "platform/text.h"

namespace loomrun {

int runMain(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
    arguments.push_back(fromSystemBytes(argv[index]));
  }
  return runOnThisMachine(arguments);
}

}  // namespace loomrun
