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

namespace {

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string out(length, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

std::wstring variable(const wchar_t* name) {
  std::wstring value(32767, L'\0');
  DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  value.resize(length < value.size() ? length : 0);
  return value;
}

}  // namespace

int wmain() {
  std::wstring log = variable(L"LOOMRUN_TEST_CONVERTER_LOG");
  if (!log.empty()) {
    wchar_t current[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, current);
    std::string record = "command_line=" + narrow(GetCommandLineW()) + "\n" +
                         "current_directory=" + narrow(current) + "\n" +
                         "path=" + narrow(variable(L"PATH")) + "\n";
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
      CloseHandle(file);
    }
  }
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments != nullptr && count >= 3) CopyFileW(arguments[1], arguments[2], FALSE);
  std::wstring exitCode = variable(L"LOOMRUN_TEST_CONVERTER_EXIT");
  return exitCode.empty() ? 0 : _wtoi(exitCode.c_str());
}
