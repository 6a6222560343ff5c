#include <windows.h>

#include "platform/process.h"

namespace loomrun {

namespace {

class WindowsProcessRunner : public ProcessRunner {
 public:
  ProcessResult run(const std::u16string& program, const std::vector<std::u16string>& arguments,
                    const std::u16string& currentDirectory) override {
    // Each part in double quotes, joined by single spaces, nothing escaped:
    // the converter reads exactly this line.
    std::u16string commandLine = u"\"" + program + u"\"";
    for (const std::u16string& argument : arguments) commandLine += u" \"" + argument + u"\"";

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
    ::WaitForSingleObject(process.hProcess, INFINITE);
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

}  // namespace loomrun
