#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace inkvane {
namespace {

Status cannotRead(const std::string& path, const std::string& cause) {
  return Status::failure(StatusCode::CannotRead, "cannot read " + path + ": " + cause);
}

Status cannotWrite(const std::string& path, const std::string& cause) {
  return Status::failure(StatusCode::CannotWrite, "cannot write " + path + ": " + cause);
}

std::string notRegular(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file";
}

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
Status writeInPlace(const std::string& path, const std::string& target, const std::string& bytes) {
  int descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return cannotWrite(path, std::strerror(errno));
  int failure = writeAll(descriptor, bytes);
  if (::close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure != 0) return cannotWrite(path, std::strerror(failure));
  return Status::ok();
}

}  // namespace

Status checkRegularFile(const std::string& path) {
  if (path.empty()) return Status::failure(StatusCode::CannotRead, "cannot read: no path given");
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return cannotRead(path, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return cannotRead(path, notRegular(info));
  return Status::ok();
}

Status readWholeFile(const std::string& path, std::uint64_t limit, std::string& bytes) {
  if (Status regular = checkRegularFile(path); !regular) return regular;
  struct stat info;
  // Non-blocking, in case the path became a pipe since the check.
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return cannotRead(path, std::strerror(errno));
  if (::fstat(descriptor, &info) != 0) {
    int failure = errno;
    ::close(descriptor);
    return cannotRead(path, std::strerror(failure));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return cannotRead(path, notRegular(info));
  }
  auto tooBig = [&] {
    return cannotRead(path, "the file is too big (over " + std::to_string(limit) + " bytes)");
  };
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    ::close(descriptor);
    return tooBig();
  }
  std::string content;
  content.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int failure = errno;
      ::close(descriptor);
      return cannotRead(path, std::strerror(failure));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
    // A file that grows while it is read is held to the same limit.
    if (content.size() > limit) {
      ::close(descriptor);
      return tooBig();
    }
  }
  ::close(descriptor);
  bytes = std::move(content);
  return Status::ok();
}

Status writeFileAtomically(const std::string& path, const std::string& bytes) {
  constexpr std::size_t kLongestName = NAME_MAX;
  if (path.empty()) return Status::failure(StatusCode::CannotWrite, "cannot write: no path given");
  std::string target = path;
  struct stat linkInfo;
  if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  struct stat existing;
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return cannotWrite(path, "it is a folder");
  if (exists && !S_ISREG(existing.st_mode)) return writeInPlace(path, target, bytes);
  mode_t mode = exists ? (existing.st_mode & 07777) : 0666;

  size_t slash = target.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return cannotWrite(path, "it is a folder");
  // The same folder keeps the final rename on one file system, so it
  // cannot leave a half-copied file behind.
  // The temporary name tells whose output it is while it fits the system's
  // limit for a name; beside a longer name it is only the short mark, so
  // that every name the system allows can be written.
  std::string temporaryName = "." + name + ".inkvane-XXXXXX";
  if (temporaryName.size() > kLongestName) temporaryName = ".inkvane-XXXXXX";
  std::string temporary = folder + temporaryName;
  int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return cannotWrite(path, std::strerror(errno));
  int failure = writeAll(descriptor, bytes);
  // mkstemp makes the file 0600; a new document gets the usual umask-based
  // bits, an existing one keeps its own (a private document must not become
  // readable to others by being saved again).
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
    return cannotWrite(path, std::strerror(failure));
  }
  return Status::ok();
}

}  // namespace inkvane
