#include <windows.h>

#include <string>

#include "platform/library.h"

namespace loomrun {

namespace {

std::u16string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message;
  if (length > 0 && text != nullptr) {
    message.assign(reinterpret_cast<const char16_t*>(text), length);
    while (!message.empty() &&
           (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ' ||
            message.back() == u'.')) {
      message.pop_back();
    }
  }
  if (text != nullptr) ::LocalFree(text);
  std::u16string code16;
  for (char c : std::to_string(code)) code16 += static_cast<char16_t>(c);
  if (message.empty()) return u"error " + code16;
  return message + u" (error " + code16 + u")";
}

}  // namespace

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::u16string& pathOrName,
                                                   std::u16string& error) {
  HMODULE module = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(pathOrName.c_str()));
  if (module == nullptr) {
    error = systemMessage(::GetLastError());
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(module));
}

// The system's own search for a bare DLL name already covers PATH (after
// the executable's directory and the system folders).
std::unique_ptr<SharedLibrary> SharedLibrary::openFromSearchPath(const std::u16string& fileName,
                                                                 std::u16string& error) {
  return open(fileName, error);
}

void* SharedLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace loomrun
