#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/text.h"

namespace loomrun {

namespace {

// Unbuffered writes: each call reaches the descriptor before it returns.
// The errno of the failure, or 0.
int writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A standard stream closed at the start is held by /dev/null, so that no
// file the run opens becomes descriptor 1 or 2 and receives the report or
// the messages. True when the stream was closed.
bool holdClosedStream(int descriptor) {
  if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return false;
  int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (held >= 0 && held != descriptor) {
    ::dup3(held, descriptor, 0);
    ::close(held);
  }
  return true;
}

class PosixConsole : public Console {
 public:
  PosixConsole() {
    closedAtStart_ = holdClosedStream(1);
    holdClosedStream(2);
  }
  void writeOutput(std::u16string_view text) override { output(toUtf8(text)); }
  void writeError(std::u16string_view text) override { writeAll(2, toUtf8(text)); }
  void writeOutputBytes(std::string_view bytes) override { output(bytes); }
  void writeErrorBytes(std::string_view bytes) override { writeAll(2, bytes); }
  std::u16string finishOutput() override {
    // Closing a copy makes the system hand over what it still delays (a
    // network file system reports a full disk only then) and leaves
    // descriptor 1 to anything that writes to it later.
    if (outputError_ == 0) {
      int copy = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
      if (copy >= 0 && ::close(copy) != 0 && errno != EINTR) outputError_ = errno;
    }
    return outputError_ == 0 ? std::u16string() : systemErrorText(outputError_);
  }
  bool errorIsTerminal() override { return ::isatty(2) == 1; }
  std::size_t errorColumns() override {
    struct winsize size = {};
    if (::ioctl(2, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
  }

 private:
  void output(std::string_view bytes) {
    if (closedAtStart_ && !bytes.empty() && outputError_ == 0) outputError_ = EBADF;
    if (outputError_ == 0) outputError_ = writeAll(1, bytes);
  }

  bool closedAtStart_ = false;
  int outputError_ = 0;
};

}  // namespace

Console& systemConsole() {
  static PosixConsole console;
  return console;
}

}  // namespace loomrun
