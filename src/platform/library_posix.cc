#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/environment.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::u16string& pathOrName,
                                                   std::u16string& error) {
  ::dlerror();
  void* handle = ::dlopen(toUtf8(pathOrName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    error = fromUtf8(reason != nullptr ? reason : "cannot be loaded");
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

// Empty PATH entries are skipped: a library is never loaded from whatever the
// current directory happens to be.
std::unique_ptr<SharedLibrary> SharedLibrary::openFromSearchPath(const std::u16string& fileName,
                                                                 std::u16string& error) {
  std::u16string searchPath = getEnvironmentVariable(u"PATH").value_or(u"");
  std::u16string firstError;
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(kPathListSeparator, start);
    if (end == std::u16string::npos) end = searchPath.size();
    std::u16string directory = searchPath.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    std::u16string candidate = directory;
    if (candidate.back() != kPathSeparator) candidate += kPathSeparator;
    candidate += fileName;
    struct stat info;
    if (::stat(toUtf8(candidate).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    std::u16string reason;
    if (std::unique_ptr<SharedLibrary> library = open(candidate, reason)) return library;
    if (firstError.empty()) firstError = reason;
  }
  std::u16string reason;
  if (std::unique_ptr<SharedLibrary> library = open(fileName, reason)) return library;
  error = firstError.empty() ? reason : firstError;
  return nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace loomrun
