// An advisory lock on a file, held for the life of the object.
#ifndef LOOMRUN_PLATFORM_FILE_LOCK_H_
#define LOOMRUN_PLATFORM_FILE_LOCK_H_

#include <memory>
#include <string>

namespace loomrun {

class FileLock {
 public:
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Blocks until the exclusive lock on `lockPath` (created when missing) is
  // held. Null when the lock file cannot be opened; callers then go on
  // without a lock.
  static std::unique_ptr<FileLock> acquire(const std::u16string& lockPath);

 private:
  FileLock() = default;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_FILE_LOCK_H_
