/*
 * Saves a whole file by filling a temporary file beside the target and renaming it into place, or
 * by writing straight into a target that exists but is no regular file. Each step after the
 * temporary file is made runs only while the ones before it succeeded, and the first errno is kept
 * for the message. Only the rename touches the old file, so it has to come last.
 */
#include "file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace inkvane::model {

namespace {

Result cannotWrite(std::string message) {
  return Result::failure(Status::CannotWrite, std::move(message));
}

// Writes everything, retrying interrupted writes; the errno of a failure, or 0.
int writeAll(int descriptor, const std::string& bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  // One write may take only part of the bytes: if 4096 of 10000 go out, the next round starts at
  // the 4097th with 5904 left.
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
Result writeInPlace(const std::string& path, const std::string& target, const std::string& bytes) {
  // Without O_CREAT a target that has gone since the caller's stat gives an error, not a new file.
  int descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return cannotWrite("cannot write " + path + ": " + std::strerror(errno));
  int failure = writeAll(descriptor, bytes);
  // close can report a write error that came late, but an earlier failure keeps its own errno.
  if (::close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure != 0) return cannotWrite("cannot write " + path + ": " + std::strerror(failure));
  return Result::ok();
}

}  // namespace

Result writeFileAtomically(const std::string& path, const std::string& bytes) {
  if (path.empty()) return cannotWrite("cannot write: no path given");
  std::string target = path;
  struct stat linkInfo;
  // lstat looks at the link itself. Renaming over the link would replace it, so its resolved
  // target is used.
  if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  struct stat existing;
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    return cannotWrite("cannot write " + path + ": it is a folder");
  }
  if (exists && !S_ISREG(existing.st_mode)) return writeInPlace(path, target, bytes);
  // The mask drops the file type bits: 0100644 becomes 0644.
  mode_t mode = exists ? (existing.st_mode & 07777) : 0666;

  size_t slash = target.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + "." + name + ".inkvane-XXXXXX";
  // mkstemp fills in the X's within the string, so temporary then holds the real name for the
  // rename and the unlink.
  int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return cannotWrite("cannot write " + path + ": " + std::strerror(errno));
  int failure = writeAll(descriptor, bytes);
  // mkstemp makes the file 0600; a new document gets the usual umask-based
  // bits, an existing one keeps its own.
  if (failure == 0) {
    // The mask can only be read by setting it, so it is put back at once; 0666 under 022 gives
    // 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor, exists ? mode : (mode & ~mask)) != 0) failure = errno;
  }
  // The bytes must reach the disk before the rename gives them the name.
  if (failure == 0 && ::fsync(descriptor) != 0) failure = errno;
  if (::close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return cannotWrite("cannot write " + path + ": " + std::strerror(failure));
  }
  return Result::ok();
}

}  // namespace inkvane::model
