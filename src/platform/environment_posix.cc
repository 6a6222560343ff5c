#include <stdlib.h>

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

std::u16string readRegistryString(std::u16string_view, std::u16string_view) { return {}; }

}  // namespace loomrun
