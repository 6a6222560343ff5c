#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

namespace {

// Writes everything, retrying interrupted writes; the errno of a failure, or 0.
int writeAll(int descriptor, const std::string& bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(descriptor, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return 0;
}

// Devices and pipes (/dev/stdout, a FIFO) are written to directly: there is
// nothing to replace, and renaming over them would destroy them.
bool writeInPlace(const std::string& path, const std::string& target, const std::string& bytes,
                  std::string& error) {
  int descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  int failure = writeAll(descriptor, bytes);
  if (::close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    error = "cannot write " + path + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  if (path.empty()) {
    error = "cannot write: no path given";
    return false;
  }
  std::string target = path;
  struct stat linkInfo;
  if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  struct stat existing;
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = "cannot write " + path + ": it is a folder";
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) return writeInPlace(path, target, bytes, error);
  mode_t mode = exists ? (existing.st_mode & 07777) : 0666;

  size_t slash = target.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + "." + name + ".inkvane-XXXXXX";
  int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  int failure = writeAll(descriptor, bytes);
  // mkstemp makes the file 0600; a new document gets the usual umask-based
  // bits, an existing one keeps its own.
  if (failure == 0) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor, exists ? mode : (mode & ~mask)) != 0) failure = errno;
  }
  if (failure == 0 && ::fsync(descriptor) != 0) failure = errno;
  if (::close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    error = "cannot write " + path + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

}  // namespace inkvane
