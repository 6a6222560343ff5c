// Ending the process cleanly when it is asked to stop: SIGINT, SIGTERM and
// SIGHUP on POSIX (one the process was started ignoring, as under nohup,
// stays ignored); Ctrl-C, Ctrl-Break and the closing of the console on
// Windows. The handler only records the request; a thread of its own then
// waits for the end of any step that must not be cut short, runs the
// cleanups newest first and ends the process with 128 + the signal number
// (130, 143, 129) on POSIX, STATUS_CONTROL_C_EXIT on Windows.
#ifndef LOOMRUN_PLATFORM_INTERRUPTS_H_
#define LOOMRUN_PLATFORM_INTERRUPTS_H_

#include <functional>

namespace loomrun {

// Installs the handlers; later calls do nothing. Before it, a request ends
// the process the system's way, without cleanups.
void watchForInterrupts();

// A cleanup that runs at an interrupt, on the watching thread, while the
// rest of the process may still be running. The id removes it again.
int addInterruptCleanup(std::function<void()> cleanup);
void removeInterruptCleanup(int id);

// While one lives, an interrupt waits for it to end, so that what it guards
// (a rename into place) is done whole; made after an interrupt, it waits
// for the end of the process (a short-lived one thus holds a thread back
// from going on past an interrupt).
class InterruptDeferral {
 public:
  InterruptDeferral();
  ~InterruptDeferral();
  InterruptDeferral(const InterruptDeferral&) = delete;
  InterruptDeferral& operator=(const InterruptDeferral&) = delete;
};

// Runs the cleanups once and ends the process with `exitStatus`; the
// platform's handlers call it from a thread that is not a signal handler.
[[noreturn]] void endForInterrupt(int exitStatus);

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_INTERRUPTS_H_
