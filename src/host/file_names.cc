/*
 * Derives directories and extensions by searching path strings for their last separator or dot,
 * without touching the file system.
 */
#include "host/file_names.h"

#include "host/host.h"
#include "platform/paths.h"

namespace loomrun {

std::u16string exeDirectory(System& system) { return directoryOfModule(system.executablePath()); }

std::u16string directoryOfModule(std::u16string_view modulePath) {
  std::size_t separator = modulePath.rfind(kPathSeparator);
  // An empty path, as from an executable path that could not be read, also ends here.
  if (separator == std::u16string_view::npos) return u".";
#ifndef _WIN32
  // An empty directory would leave the converter in the caller's current
  // directory and the engine without its work directory.
  if (separator == 0) return u"/";
#endif
  return std::u16string(modulePath.substr(0, separator));
}

std::u16string converterDirectory(const std::u16string& editorPath) {
  return editorPath + kPathSeparator + u"converter";
}

namespace {

// One body serves UTF-16 and UTF-8: "Photo.PNG" gives "png", while "/a.b/file" gives "b/file".
template <typename Char>
std::basic_string<Char> lowerExtensionOf(std::basic_string_view<Char> path) {
  std::size_t dot = path.rfind(Char('.'));
  if (dot == std::basic_string_view<Char>::npos) return {};
  // With the dot in last place dot + 1 equals the size, which substr accepts and answers with an
  // empty view.
  std::basic_string<Char> extension(path.substr(dot + 1));
  for (Char& c : extension) {
    // Bytes of a multi-byte UTF-8 character fall outside A to Z and stay unchanged.
    if (c >= Char('A') && c <= Char('Z')) c = Char(c - Char('A') + Char('a'));
  }
  return extension;
}

}  // namespace

std::u16string lowerExtension(std::u16string_view path) { return lowerExtensionOf(path); }
std::string lowerExtension(std::string_view path) { return lowerExtensionOf(path); }

}  // namespace loomrun
