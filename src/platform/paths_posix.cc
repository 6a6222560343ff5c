#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {

// The system gives no path past its own limit (PATH_MAX on Linux): that is
// an empty result, never a cut one.
std::u16string moduleFileName() {
  for (std::size_t size = PATH_MAX; size <= (std::size_t(1) << 20); size *= 2) {
    std::string buffer(size, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return fromSystemBytes(buffer);
    }
  }
  return {};
}

// Lexical, like the Windows call: the path need not exist, and symbolic
// links are not followed.
bool fullPathName(std::u16string_view path, std::u16string& result) {
  if (path.empty()) return false;
  std::string narrow = toSystemBytes(path);
  if (narrow.front() != '/') {
    std::string current(PATH_MAX, '\0');
    if (::getcwd(current.data(), current.size()) == nullptr) return false;
    current.resize(std::char_traits<char>::length(current.c_str()));
    narrow = current + "/" + narrow;
  }
  bool trailingSeparator = narrow.back() == '/';
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= narrow.size()) {
    std::size_t end = narrow.find('/', start);
    if (end == std::string::npos) end = narrow.size();
    std::string part = narrow.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string joined;
  for (const std::string& part : parts) joined += "/" + part;
  if (joined.empty() || trailingSeparator) joined += "/";
  result = fromSystemBytes(joined);
  return true;
}

std::u16string pathFromDirectory(const std::u16string& directory, const std::u16string& path) {
  if (!path.empty() && path[0] == u'/') return path;
  return directory + u'/' + path;
}

std::u16string temporaryDirectory() {
  const char* value = ::getenv("TMPDIR");
  std::string directory = value != nullptr && value[0] != '\0' ? value : "/tmp";
  if (directory.back() != '/') directory += '/';
  std::u16string wide = fromSystemBytes(directory);
  // A relative TMPDIR would name another place for the converter, which runs
  // in the executable's directory.
  std::u16string full;
  if (directory.front() != '/' && fullPathName(wide, full)) {
    if (full.back() != u'/') full += u'/';
    return full;
  }
  return wide;
}

bool temporaryDirectoryShared() { return true; }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace loomrun
