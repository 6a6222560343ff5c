#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/interrupts.h"

namespace loomrun {

[[noreturn]] void endProcessNow(int exitStatus) { ::_exit(exitStatus); }

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};
int wakeWrite = -1;

// Only async-signal-safe calls here: the signal number goes down the pipe.
extern "C" void recordSignal(int signalNumber) {
  int savedErrno = errno;
  unsigned char number = static_cast<unsigned char>(signalNumber);
  ssize_t written = ::write(wakeWrite, &number, 1);
  (void)written;
  errno = savedErrno;
}

void watch(int wakeRead) {
  unsigned char number = 0;
  ssize_t got;
  do {
    got = ::read(wakeRead, &number, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) return;
  endForInterrupt(128 + number);
}

}  // namespace

void watchForInterrupts() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  wakeWrite = pipeEnds[1];
  // The thread starts with every watched signal blocked, so they reach
  // the other threads' handlers and never wake this one inside read.
  sigset_t watched, previous;
  sigemptyset(&watched);
  for (int signalNumber : kWatchedSignals) sigaddset(&watched, signalNumber);
  pthread_sigmask(SIG_BLOCK, &watched, &previous);
  std::thread(watch, pipeEnds[0]).detach();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  for (int signalNumber : kWatchedSignals) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace loomrun
