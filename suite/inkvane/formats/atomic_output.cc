/*
 * Builds an output file under a temporary name and moves it into place: create() opens it, write()
 * appends, commit() syncs, closes and renames. The methods share two pieces of state: a descriptor
 * of -1 makes write() and commit() refuse, and a non-empty temporary name means there is a file to
 * unlink. The destructor and the failed steps of commit() clean up through discard().
 */
#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace inkvane::formats {
namespace {

std::string systemError() { return std::strerror(errno); }

}  // namespace

AtomicOutput::AtomicOutput(std::string finalPath) : finalPath_(std::move(finalPath)) {}

AtomicOutput::~AtomicOutput() { discard(); }

bool AtomicOutput::create(std::string& error) {
  discard();
  size_t slash = finalPath_.rfind('/');
  // For "a/b.txt" the directory is "a/", slash included, and the name "b.txt"; without a slash the
  // directory stays empty.
  std::string directory = slash == std::string::npos ? std::string() : finalPath_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? finalPath_ : finalPath_.substr(slash + 1);
  if (name.empty()) {
    error = "the output path names a directory: " + finalPath_;
    return false;
  }
  // The same directory keeps the final rename on one file system, so it
  // cannot leave a half-copied file behind.
  std::string base = directory + "." + name + ".inkvane-" + std::to_string(getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = base;
    // In process 42 the names tried for b.txt are .b.txt.inkvane-42.tmp, then
    // .b.txt.inkvane-42-1.tmp and so on up to -99.
    if (attempt) candidate.append("-").append(std::to_string(attempt));
    candidate.append(".tmp");
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      descriptor_ = fd;
      temporaryPath_ = candidate;
      return true;
    }
    // Only a taken name is worth another try; a missing directory would fail the same way each
    // time.
    if (errno != EEXIST) {
      error = "cannot create a file beside " + finalPath_ + ": " + systemError();
      return false;
    }
  }
  error = "cannot find a free temporary name beside " + finalPath_;
  return false;
}

bool AtomicOutput::write(const std::string& bytes, std::string& error) {
  if (descriptor_ < 0) {
    error = "nothing was created for " + finalPath_;
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error = "cannot write " + finalPath_ + ": " + systemError();
      return false;
    }
    // The system may take fewer bytes than offered, so the loop goes on from where it stopped.
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool AtomicOutput::commit(std::string& error) {
  if (descriptor_ < 0) {
    error = "nothing was written for " + finalPath_;
    return false;
  }
  int flushed = ::fsync(descriptor_);
  int closed = ::close(descriptor_);
  // Cleared whatever close() returned, so that discard() cannot close the same number twice.
  descriptor_ = -1;
  if (flushed != 0 || closed != 0) {
    // Built before discard(), which clears the name quoted here.
    error = "cannot flush " + temporaryPath_ + ": " + systemError();
    discard();
    return false;
  }
  // A replaced file keeps its permissions: a private document must not
  // become readable to others by being converted again.
  struct stat existing;
  if (::stat(finalPath_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::chmod(temporaryPath_.c_str(), existing.st_mode & 07777);
  }
  if (std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
    error = "cannot replace " + finalPath_ + ": " + systemError();
    discard();
    return false;
  }
  // With the name cleared, the destructor has nothing to unlink.
  temporaryPath_.clear();
  return true;
}

void AtomicOutput::discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
}

}  // namespace inkvane::formats
