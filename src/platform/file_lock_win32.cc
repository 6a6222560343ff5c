/*
 * Locks a byte range of a file opened for shared access, so contenders can open it too and then
 * wait in LockFileEx; the destructor unlocks and closes.
 */
#include <windows.h>

#include "platform/file_lock.h"

namespace loomrun {

FileLock::~FileLock() {
  if (handle_ == nullptr) return;
  OVERLAPPED whole = {};
  ::UnlockFileEx(handle_, 0, MAXDWORD, MAXDWORD, &whole);
  ::CloseHandle(handle_);
}

std::unique_ptr<FileLock> FileLock::acquire(const std::u16string& lockPath) {
  HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(lockPath.c_str()),
                                GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  OVERLAPPED whole = {};
  // Without LOCKFILE_FAIL_IMMEDIATELY the call waits for the current holder. The destructor must
  // name the same range: offset 0, both length halves MAXDWORD.
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::unique_ptr<FileLock> lock(new FileLock());
  lock->handle_ = handle;
  return lock;
}

}  // namespace loomrun
