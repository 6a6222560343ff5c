#include <errno.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/text.h"

namespace loomrun {

namespace {

// Unbuffered writes: each call reaches the descriptor before it returns.
void writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

class PosixConsole : public Console {
 public:
  void writeOutput(std::u16string_view text) override { writeAll(1, toUtf8(text)); }
  void writeError(std::u16string_view text) override { writeAll(2, toUtf8(text)); }
  void writeOutputBytes(std::string_view bytes) override { writeAll(1, bytes); }
  void writeErrorBytes(std::string_view bytes) override { writeAll(2, bytes); }
  bool errorIsTerminal() override { return ::isatty(2) == 1; }
};

}  // namespace

Console& systemConsole() {
  static PosixConsole console;
  return console;
}

}  // namespace loomrun
