#include <windows.h>

#include <thread>

#include "platform/interrupts.h"
#include "platform/process.h"

namespace loomrun {

namespace {

// One argument in double quotes. An ordinary path (no double quote, no
// backslash at its end) goes in unchanged; otherwise each quote is escaped
// and the backslashes before a quote are doubled, as the child's argument
// parsing expects, so that no argument can run into the next or split.
void appendQuoted(std::u16string& commandLine, const std::u16string& argument) {
  commandLine += u'"';
  std::size_t backslashes = 0;
  for (char16_t unit : argument) {
    if (unit == u'\\') {
      ++backslashes;
      continue;
    }
    if (unit == u'"') {
      commandLine.append(backslashes * 2 + 1, u'\\');
    } else {
      commandLine.append(backslashes, u'\\');
    }
    backslashes = 0;
    commandLine += unit;
  }
  commandLine.append(backslashes * 2, u'\\');
  commandLine += u'"';
}

class WindowsProcessRunner : public ProcessRunner {
 public:
  ProcessResult run(const std::u16string& program, const std::vector<std::u16string>& arguments,
                    const std::u16string& currentDirectory) override {
    // Each part in double quotes, joined by single spaces. The system takes
    // the program from the first quoted part as it stands.
    std::u16string commandLine = u"\"" + program + u"\"";
    for (const std::u16string& argument : arguments) {
      commandLine += u' ';
      appendQuoted(commandLine, argument);
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ProcessResult result;
    if (!::CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(commandLine.data()), nullptr,
                          nullptr, FALSE, 0, nullptr,
                          currentDirectory.empty()
                              ? nullptr
                              : reinterpret_cast<const wchar_t*>(currentDirectory.c_str()),
                          &startup, &process)) {
      result.startError = ::GetLastError();
      return result;
    }
    result.started = true;
    // An interrupt ends the child before the run's files are removed.
    HANDLE childProcess = process.hProcess;
    int stopChild = addInterruptCleanup([childProcess] {
      ::TerminateProcess(childProcess, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
      ::WaitForSingleObject(childProcess, 2000);
    });
    ::WaitForSingleObject(process.hProcess, INFINITE);
    // A child that an interrupt ended is no result: the interrupt ends
    // the process.
    { InterruptDeferral settled; }
    removeInterruptCleanup(stopChild);
    DWORD exitCode = 1;
    if (!::GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = 1;
    result.exitCode = exitCode;
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return result;
  }
};

}  // namespace

ProcessRunner& systemProcessRunner() {
  static WindowsProcessRunner runner;
  return runner;
}

bool processRunning(unsigned long processId) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD exitCode = 0;
  bool running = ::GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

unsigned availableCores() {
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace loomrun
