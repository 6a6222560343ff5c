#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/environment.h"
#include "platform/text.h"

namespace loomrun {

std::optional<std::u16string> getEnvironmentVariable(std::u16string_view name) {
  const char* value = ::getenv(toUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return fromUtf8(value);
}

bool setEnvironmentVariable(std::u16string_view name, std::u16string_view value) {
  std::string narrowName = toUtf8(name);
  if (narrowName.empty() || narrowName.find('=') != std::string::npos) return false;
  return ::setenv(narrowName.c_str(), toUtf8(value).c_str(), 1) == 0;
}

std::u16string homeDirectory() {
  const char* value = ::getenv("HOME");
  if (value != nullptr && value[0] != '\0') return fromUtf8(value);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return {};
  }
  return fromUtf8(found->pw_dir);
}

std::u16string readRegistryString(std::u16string_view, std::u16string_view) { return {}; }

}  // namespace loomrun
