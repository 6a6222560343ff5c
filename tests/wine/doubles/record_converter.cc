// A converter stand-in. Appends to the file named by
// LOOMRUN_TEST_CONVERTER_LOG, as UTF-8 lines:
//   command_line=<GetCommandLineW, unchanged>
//   current_directory=<GetCurrentDirectoryW>
//   path=<PATH as the child sees it>
// then copies its first argument to its second (so a test can see which
// file it read) and exits with LOOMRUN_TEST_CONVERTER_EXIT (default 0).
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "double_support.h"

int wmain() {
  std::wstring log = variable(L"LOOMRUN_TEST_CONVERTER_LOG");
  if (!log.empty()) {
    wchar_t current[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, current);
    std::string record = "command_line=" + narrow(GetCommandLineW()) + "\n" +
                         "current_directory=" + narrow(current) + "\n" +
                         "path=" + narrow(variable(L"PATH")) + "\n";
    writeWhole(log, record, OPEN_ALWAYS);
  }
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments != nullptr && count >= 3) CopyFileW(arguments[1], arguments[2], FALSE);
  std::wstring exitCode = variable(L"LOOMRUN_TEST_CONVERTER_EXIT");
  return exitCode.empty() ? 0 : _wtoi(exitCode.c_str());
}
