#include <windows.h>

#include "platform/interrupts.h"

namespace loomrun {

[[noreturn]] void endProcessNow(int exitStatus) {
  ::ExitProcess(static_cast<UINT>(exitStatus));
}

namespace {

// The system runs the handler on a thread of its own, so the cleanups can
// run right there.
BOOL WINAPI handleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      endForInterrupt(static_cast<int>(STATUS_CONTROL_C_EXIT));
    default:
      return FALSE;
  }
}

}  // namespace

void watchForInterrupts() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  ::SetConsoleCtrlHandler(handleControl, TRUE);
}

}  // namespace loomrun
