/*
 * Implements the FileSystem interface with POSIX calls. Descriptors mostly sit in a small owning
 * class, so early returns close them. Helpers repeat open, read and write when a signal interrupts
 * them, and writeFile and appendFile share one routine that differs by open flag. A failing call's
 * errno is copied to `error` before cleanup runs, since cleanup may overwrite it.
 */
#include <dirent.h>
#include <stdlib.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/text.h"

namespace loomrun {

namespace {

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice. A negative value means that nothing is owned, so a failed open may be stored and tested
// with get().
class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (value_ >= 0) ::close(value_);
  }
  int get() const { return value_; }
  // Closes now and reports whether the close itself succeeded (a late write
  // error shows up here).
  bool close() {
    int value = value_;
    // Given up before the close, so the destructor cannot close the number again after another
    // open has reused it.
    value_ = -1;
    return ::close(value) == 0;
  }

 private:
  int value_;
};

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// write may take only part of the bytes; the loop drops that part and goes on with the rest. On
// false, errno is that of the failed write.
bool writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

ssize_t readSome(int descriptor, char* buffer, std::size_t capacity) {
  ssize_t count;
  do {
    count = ::read(descriptor, buffer, capacity);
  } while (count < 0 && errno == EINTR);
  return count;
}

class PosixReadableFile : public ReadableFile {
 public:
  explicit PosixReadableFile(int descriptor) : descriptor_(descriptor) {}
  bool size(std::uint64_t& size) override {
    struct stat info;
    if (::fstat(descriptor_.get(), &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
  }
  std::int64_t read(char* buffer, std::size_t capacity) override {
    return readSome(descriptor_.get(), buffer, capacity);
  }

 private:
  Descriptor descriptor_;
};

bool writeWithFlags(const std::u16string& path, std::string_view content, int flags,
                    unsigned long& error) {
  // Mode 0666 applies only to a file created here and is cut down by the umask; an existing file
  // keeps its mode.
  Descriptor file(openRetrying(toSystemBytes(path), O_WRONLY | O_CREAT | flags, 0666));
  if (file.get() < 0) {
    error = static_cast<unsigned long>(errno);
    return false;
  }
  struct stat before;
  // The old size is taken before the write: if an append to a 100-byte file fails after 20 bytes,
  // the file is cut back to 100. When fstat fails no size is known and nothing is cut.
  bool appending = (flags & O_APPEND) != 0 && ::fstat(file.get(), &before) == 0;
  if (!writeAll(file.get(), content)) {
    error = static_cast<unsigned long>(errno);
    // A disk that fills up mid-write takes part of the content; an append
    // is cut back so that no half line stays behind the old end.
    if (appending) {
      int cutBack = ::ftruncate(file.get(), before.st_size);
      static_cast<void>(cutBack);  // the write's error is the one reported
    }
    return false;
  }
  if (!file.close()) {
    error = static_cast<unsigned long>(errno);
    return false;
  }
  return true;
}

class PosixFileSystem : public FileSystem {
 public:
  bool exists(const std::u16string& path) override {
    struct stat info;
    return ::stat(toSystemBytes(path).c_str(), &info) == 0;
  }

  std::unique_ptr<ReadableFile> openForSharedReading(const std::u16string& path) override {
    // Opened without waiting, so that a FIFO nobody writes to cannot hold
    // the run at its open; reads block as usual afterwards, and a FIFO
    // without a writer reads as empty.
    int descriptor = openRetrying(toSystemBytes(path), O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) return nullptr;
    struct stat info;
    const int flags = ::fcntl(descriptor, F_GETFL);
    // open accepts a folder for reading, so folders are turned away here. The descriptor has no
    // owner object yet, so this path closes it by hand.
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode) || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      ::close(descriptor);
      return nullptr;
    }
    return std::make_unique<PosixReadableFile>(descriptor);
  }

  bool readFile(const std::u16string& path, std::string& content) override {
    std::unique_ptr<ReadableFile> file = openForSharedReading(path);
    if (!file) return false;
    std::string result;
    char buffer[65536];
    for (;;) {
      std::int64_t count = file->read(buffer, sizeof buffer);
      if (count < 0) return false;
      if (count == 0) break;
      result.append(buffer, static_cast<std::size_t>(count));
    }
    // Assigned only after the end was reached, so a failure halfway leaves the caller's `content`
    // as it was.
    content = std::move(result);
    return true;
  }

  bool writeFile(const std::u16string& path, std::string_view content,
                 unsigned long& error) override {
    return writeWithFlags(path, content, O_TRUNC, error);
  }

  bool createNewFile(const std::u16string& path, unsigned long& error) override {
    Descriptor file(openRetrying(toUtf8(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (file.get() < 0 || !file.close()) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    return true;
  }

  bool appendFile(const std::u16string& path, std::string_view content,
                  unsigned long& error) override {
    return writeWithFlags(path, content, O_APPEND, error);
  }

  bool copyFile(const std::u16string& from, const std::u16string& to,
                unsigned long& error) override {
    Descriptor source(openRetrying(toSystemBytes(from), O_RDONLY));
    struct stat info;
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    // Checked before the target is opened, so naming a folder as the source neither creates nor
    // empties `to`.
    if (S_ISDIR(info.st_mode)) {
      error = EISDIR;
      return false;
    }
    mode_t mode = info.st_mode & 07777;
    // Truncated only after the check, so copying a file onto itself (another
    // name for the same file) never empties it.
    Descriptor target(openRetrying(toSystemBytes(to), O_WRONLY | O_CREAT, mode));
    struct stat targetInfo;
    if (target.get() < 0 || ::fstat(target.get(), &targetInfo) != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    // Device and inode together identify a file, so a hard link or a symbolic link to the source
    // is recognized, and there is nothing left to copy.
    if (targetInfo.st_dev == info.st_dev && targetInfo.st_ino == info.st_ino) return true;
    if (::ftruncate(target.get(), 0) != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    char buffer[65536];
    for (;;) {
      // A failure from here on can leave `to` with part of the content; replaceWithCopy keeps that
      // from readers by copying into a temporary.
      ssize_t count = readSome(source.get(), buffer, sizeof buffer);
      if (count < 0 ||
          (count > 0 && !writeAll(target.get(), std::string_view(buffer, count)))) {
        error = static_cast<unsigned long>(errno);
        return false;
      }
      if (count == 0) break;
    }
    // The creation mode passes through the umask, and an existing target
    // keeps its old mode: set the source's bits explicitly.
    if (::fchmod(target.get(), mode) != 0 || !target.close()) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    return true;
  }

  bool renameFile(const std::u16string& from, const std::u16string& to,
                  unsigned long& error) override {
    // rename replaces an existing target in one step but fails across file systems, so `from` must
    // lie on the same one as `to`.
    if (::rename(toSystemBytes(from).c_str(), toSystemBytes(to).c_str()) != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    return true;
  }

  bool deleteFile(const std::u16string& path) override {
    return ::unlink(toSystemBytes(path).c_str()) == 0;
  }

  std::u16string linkTarget(const std::u16string& path) override {
    std::string narrow = toSystemBytes(path);
    struct stat info;
    // lstat looks at the link itself, where stat would already describe its target.
    if (::lstat(narrow.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    // With a null buffer realpath allocates the result, which must be freed once converted.
    char* resolved = ::realpath(narrow.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::u16string target = fromSystemBytes(resolved);
    ::free(resolved);
    return target;
  }

  bool removeDirectory(const std::u16string& path) override {
    return ::rmdir(toSystemBytes(path).c_str()) == 0;
  }

  bool createDirectory(const std::u16string& path, unsigned long& error) override {
    if (::mkdir(toSystemBytes(path).c_str(), 0777) != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    return true;
  }

  bool createPrivateDirectory(const std::u16string& path, unsigned long& error) override {
    // The umask can only take bits away from 0700, so the mode holds.
    if (::mkdir(toSystemBytes(path).c_str(), 0700) != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    return true;
  }

  bool listDirectory(const std::u16string& path,
                     std::vector<DirectoryEntry>& entries) override {
    std::string narrow = toSystemBytes(path);
    DIR* directory = ::opendir(narrow.c_str());
    if (directory == nullptr) return false;
    // Cleared only once the folder is open, so on failure the caller's entries stay untouched.
    // removeTree takes that failure as the sign to try a file deletion.
    entries.clear();
    while (struct dirent* entry = ::readdir(directory)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool isDirectory;
      // Some file systems give no type, and a link's own type does not say what it leads to; stat
      // answers both, so a link to a folder is listed as a folder and a dangling one is not.
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        struct stat info;
        isDirectory = ::stat((narrow + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      } else {
        isDirectory = entry->d_type == DT_DIR;
      }
      entries.push_back({fromSystemBytes(name), isDirectory});
    }
    ::closedir(directory);
    return true;
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

bool writableByThisProcess(const std::u16string& path) {
  return ::access(toSystemBytes(path).c_str(), W_OK) == 0;
}

std::u16string createUniquePrivateDirectory(const std::u16string& nameStart,
                                            unsigned long& error) {
  std::string pattern = toUtf8(nameStart) + "XXXXXX";
  // mkdtemp overwrites the six X characters in place, so on success `pattern` holds the path that
  // was created.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = static_cast<unsigned long>(errno);
    return std::u16string();
  }
  return fromUtf8(pattern);
}

}  // namespace loomrun
