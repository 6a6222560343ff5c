/*
 * Reads and sets the process environment through the C library, converting between UTF-16 and the
 * system's bytes, with the password database as a second source for the home directory.
 */
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/environment.h"
#include "platform/text.h"

namespace loomrun {

std::optional<std::u16string> getEnvironmentVariable(std::u16string_view name) {
  const char* value = ::getenv(toSystemBytes(name).c_str());
  if (value == nullptr) return std::nullopt;
  return fromSystemBytes(value);
}

bool setEnvironmentVariable(std::u16string_view name, std::u16string_view value) {
  std::string narrowName = toSystemBytes(name);
  if (narrowName.empty() || narrowName.find('=') != std::string::npos) return false;
  return ::setenv(narrowName.c_str(), toSystemBytes(value).c_str(), 1) == 0;
}

std::u16string homeDirectory() {
  const char* value = ::getenv("HOME");
  if (value != nullptr && value[0] != '\0') return fromSystemBytes(value);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit; 16384 bytes serve then.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry;
  struct passwd* found = nullptr;
  // The call returns 0 with `found` null when the user has no entry. The strings of `entry` lie in
  // `buffer`, so pw_dir is converted before that goes.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return {};
  }
  return fromSystemBytes(found->pw_dir);
}

std::u16string readRegistryString(std::u16string_view, std::u16string_view) { return {}; }

}  // namespace loomrun
