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

std::u16string expandEnvironmentStrings(std::u16string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find(u'%', i);
    if (open == std::u16string_view::npos) break;
    std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(i, open - i));
    std::u16string_view name = text.substr(open + 1, close - open - 1);
    std::optional<std::u16string> value;
    if (!name.empty()) value = getEnvironmentVariable(name);
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      // The closing percent sign may open the next reference.
      out.append(text.substr(open, close - open));
      i = close;
    }
  }
  out.append(text.substr(i));
  return out;
}

std::u16string readInstallationPath() {
  std::optional<std::u16string> value = getEnvironmentVariable(u"QUILLMARK_EDITORS_PATH");
  return value ? *value : std::u16string();
}

}  // namespace loomrun
