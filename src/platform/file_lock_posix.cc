/*
 * Holds an exclusive flock for as long as a descriptor stays open: acquire opens the file, waits
 * for the lock and hands the descriptor over, and the destructor's close releases it.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/file_lock.h"
#include "platform/text.h"

namespace loomrun {

FileLock::~FileLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::unique_ptr<FileLock> FileLock::acquire(const std::u16string& lockPath) {
  // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
  // past this object.
  int descriptor = ::open(toSystemBytes(lockPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::unique_ptr<FileLock> lock(new FileLock());
  lock->descriptor_ = descriptor;
  return lock;
}

}  // namespace loomrun
