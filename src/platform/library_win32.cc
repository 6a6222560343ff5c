#include <windows.h>

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::u16string& pathOrName,
                                                   std::u16string& error) {
  HMODULE module = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(pathOrName.c_str()));
  if (module == nullptr) {
    error = systemErrorText(::GetLastError());
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(module));
}

// The standard search order for a bare DLL name, without the current
// directory: the system's own search would look there before PATH, so a
// library of the same name lying in whatever directory the user works in
// would be loaded in place of the suite's. So: the executable's directory,
// the system directories, then each directory of PATH in order; the first
// file found is the one loaded (its own dependencies looked for beside it).
// A name found nowhere goes to the system's search without the current
// directory or PATH (known system libraries).
std::unique_ptr<SharedLibrary> SharedLibrary::openFromSearchPath(const std::u16string& fileName,
                                                                 std::u16string& error) {
  std::vector<std::u16string> directories;
  std::u16string executable = moduleFileName();
  std::size_t separator = executable.rfind(u'\\');
  if (separator != std::u16string::npos) directories.push_back(executable.substr(0, separator));
  wchar_t folder[MAX_PATH] = {};
  UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    directories.emplace_back(reinterpret_cast<const char16_t*>(folder), length);
  }
  length = ::GetWindowsDirectoryW(folder, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    directories.emplace_back(reinterpret_cast<const char16_t*>(folder), length);
  }
  std::u16string searchPath = getEnvironmentVariable(u"PATH").value_or(u"");
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(u';', start);
    if (end == std::u16string::npos) end = searchPath.size();
    std::u16string directory = searchPath.substr(start, end - start);
    if (!directory.empty()) directories.push_back(directory);
    start = end + 1;
  }

  for (std::u16string directory : directories) {
    while (!directory.empty() && (directory.back() == u'\\' || directory.back() == u'/')) {
      directory.pop_back();
    }
    std::u16string candidate = directory + u"\\" + fileName;
    // A relative PATH entry counts from the current directory, as in the
    // system's search; the load itself needs the full path.
    std::u16string absolute;
    if (fullPathName(candidate, absolute)) candidate = absolute;
    DWORD attributes = ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(candidate.c_str()));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    HMODULE found = ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(candidate.c_str()),
                                     nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (found == nullptr) {
      error = candidate + u": " + systemErrorText(::GetLastError());
      return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(found));
  }

  HMODULE module = ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(fileName.c_str()), nullptr,
                                    LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) {
    error = systemErrorText(::GetLastError());
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(module));
}

void* SharedLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace loomrun
