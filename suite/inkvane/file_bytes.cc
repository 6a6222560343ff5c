#include "file_bytes.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace inkvane {

bool readFileBytes(const std::string& path, std::string& bytes) {
  // A folder opens as a stream that reads as empty: refuse it outright.
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return false;
  std::ostringstream buffer;
  buffer << stream.rdbuf();
  if (stream.bad()) return false;
  bytes = buffer.str();
  return true;
}

}  // namespace inkvane
