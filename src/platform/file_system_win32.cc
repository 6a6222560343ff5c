/*
 * Puts the Win32 file calls behind the FileSystem interface. The writing methods share writeWith,
 * which opens the file and leaves the bytes to writeAll; reading goes either through a
 * WindowsReadableFile that the caller owns or through readFile, which takes in the whole content.
 * Methods with an `error` parameter fill it from GetLastError right after the call that failed,
 * before another call can replace the code. The two path functions at the end work without the
 * shared object.
 */
#include <windows.h>

#include "platform/file_system.h"

namespace loomrun {

namespace {

const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// ReadFile and WriteFile take a 32-bit count: a size of exactly 4 GiB cast straight to DWORD would
// become 0, so longer requests are cut to 1 GiB.
constexpr DWORD kPieceLimit = 1u << 30;

class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  ~HandleCloser() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class WindowsReadableFile : public ReadableFile {
 public:
  // Takes over a handle that must be open already: the destructor closes it without a check, so
  // openForSharedReading turns an invalid one away first.
  explicit WindowsReadableFile(HANDLE handle) : handle_(handle) {}
  ~WindowsReadableFile() override { ::CloseHandle(handle_); }

  bool size(std::uint64_t& size) override {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(handle_, &value)) return false;
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
  }

  // Returns the bytes read, 0 at the end of the file and -1 on failure. A request for 3 GiB yields
  // at most 1 GiB, so a full read takes a loop.
  std::int64_t read(char* buffer, std::size_t capacity) override {
    DWORD wanted = capacity > kPieceLimit ? kPieceLimit : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!::ReadFile(handle_, buffer, wanted, &got, nullptr)) return -1;
    return got;
  }

 private:
  HANDLE handle_;
};

// The comparison and image reads let others read only; whole-file reads and
// writes share like the C runtime's fopen, so concurrent invocations that
// read or rewrite the same small files do not fail on each other.
constexpr DWORD kStreamSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE openForReading(const std::u16string& path, DWORD sharing) {
  return ::CreateFileW(wide(path), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE handle, std::string_view content, unsigned long& error) {
  while (!content.empty()) {
    DWORD piece = content.size() > kPieceLimit ? kPieceLimit : static_cast<DWORD>(content.size());
    DWORD written = 0;
    if (!::WriteFile(handle, content.data(), piece, &written, nullptr)) {
      error = ::GetLastError();
      return false;
    }
    content.remove_prefix(written);
  }
  return true;
}

// `disposition` settles what happens to an existing file: CREATE_ALWAYS empties it, CREATE_NEW
// fails, OPEN_ALWAYS keeps it.
bool writeWith(const std::u16string& path, std::string_view content, DWORD access,
               DWORD disposition, unsigned long& error) {
  HandleCloser file(::CreateFileW(wide(path), access, kStreamSharing, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return false;
  }
  return writeAll(file.get(), content, error);
}

class WindowsFileSystem : public FileSystem {
 public:
  bool exists(const std::u16string& path) override {
    return ::GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES;
  }

  std::unique_ptr<ReadableFile> openForSharedReading(const std::u16string& path) override {
    HANDLE handle = openForReading(path, FILE_SHARE_READ);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsReadableFile>(handle);
  }

  bool readFile(const std::u16string& path, std::string& content) override {
    HandleCloser file(openForReading(path, kStreamSharing));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    // Gathered apart so that a read failing halfway leaves the caller's `content` as it was.
    std::string data;
    char buffer[65536];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return false;
      if (got == 0) break;
      data.append(buffer, got);
    }
    content = std::move(data);
    return true;
  }

  bool writeFile(const std::u16string& path, std::string_view content,
                 unsigned long& error) override {
    return writeWith(path, content, GENERIC_WRITE, CREATE_ALWAYS, error);
  }

  bool createNewFile(const std::u16string& path, unsigned long& error) override {
    return writeWith(path, std::string_view(), GENERIC_WRITE, CREATE_NEW, error);
  }

  bool appendFile(const std::u16string& path, std::string_view content,
                  unsigned long& error) override {
    // FILE_APPEND_DATA without the right to write elsewhere makes the system put each write at the
    // current end of the file, even if another process has lengthened it meanwhile.
    return writeWith(path, content, FILE_APPEND_DATA, OPEN_ALWAYS, error);
  }

  bool copyFile(const std::u16string& from, const std::u16string& to,
                unsigned long& error) override {
    if (::CopyFileW(wide(from), wide(to), FALSE)) return true;
    error = ::GetLastError();
    return false;
  }

  bool renameFile(const std::u16string& from, const std::u16string& to,
                  unsigned long& error) override {
    // A read-only destination refuses replacement; CopyFileW carries the
    // attribute over from a read-only source, so a copy refreshed in place
    // would otherwise fail every time after the first.
    DWORD attributes = ::GetFileAttributesW(wide(to));
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                    (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) ::SetFileAttributesW(wide(to), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (::MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING)) return true;
    // Taken before the attributes are put back, since that call may set an error code of its own.
    error = ::GetLastError();
    if (readOnly) ::SetFileAttributesW(wide(to), attributes);
    return false;
  }

  bool deleteFile(const std::u16string& path) override {
    return ::DeleteFileW(wide(path)) != 0;
  }

  std::u16string linkTarget(const std::u16string& path) override {
    DWORD attributes = ::GetFileAttributesW(wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return path;
    }
    // Access 0 is enough to ask for the name and needs no right to read the content. The backup
    // flag is what lets a folder be opened, and without FILE_FLAG_OPEN_REPARSE_POINT the open
    // follows the link to its end.
    HandleCloser file(::CreateFileW(wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return path;
    std::u16string target(MAX_PATH, u'\0');
    for (;;) {
      DWORD length = ::GetFinalPathNameByHandleW(file.get(), reinterpret_cast<wchar_t*>(target.data()),
                                                 static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
      if (length == 0) return path;
      // On success the length leaves out the closing null; when the buffer is too small it is the
      // size needed, null included. A path of 300 characters first gives 301, the buffer grows to
      // that, and the next round gives 300 and ends the loop.
      if (length < target.size()) {
        target.resize(length);
        break;
      }
      target.resize(length);
    }
    // The final path comes as \\?\C:\... or \\?\UNC\server\share\...
    if (target.rfind(u"\\\\?\\UNC\\", 0) == 0) return u"\\\\" + target.substr(8);
    // The UNC form also starts with this prefix, so it has to be tested first:
    // \\?\UNC\server\share becomes \\server\share, while \\?\C:\data becomes C:\data here.
    if (target.rfind(u"\\\\?\\", 0) == 0) return target.substr(4);
    return target;
  }

  bool removeDirectory(const std::u16string& path) override {
    return ::RemoveDirectoryW(wide(path)) != 0;
  }

  bool createDirectory(const std::u16string& path, unsigned long& error) override {
    if (::CreateDirectoryW(wide(path), nullptr)) return true;
    error = ::GetLastError();
    return false;
  }

  bool createPrivateDirectory(const std::u16string& path, unsigned long& error) override {
    return createDirectory(path, error);
  }

  bool listDirectory(const std::u16string& path, std::vector<DirectoryEntry>& entries) override {
    std::u16string pattern = path + u"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(wide(pattern), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    entries.clear();
    do {
      std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
      // In a do-while, `continue` still evaluates the condition, so the search moves on to the
      // next entry.
      if (name == u"." || name == u"..") continue;
      entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

bool writableByThisProcess(const std::u16string& path) {
  DWORD attributes = ::GetFileAttributesW(wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // The read-only attribute of a folder does not keep files from being made
  // in it, so only a file's counts.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::u16string createUniquePrivateDirectory(const std::u16string& nameStart,
                                            unsigned long& error) {
  // The tick count and a counter give the six characters; a taken name is
  // passed over.
  static const char16_t kDigits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned long long seed = ::GetTickCount64() ^ (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::u16string path = nameStart;
    // The steps stay far below 36^6 (at most 99 * 7919 = 783981), so the attempts try different
    // names. The digits come lowest first: a value of 37 gives "110000".
    unsigned long long value = seed + static_cast<unsigned long long>(attempt) * 7919u;
    for (int place = 0; place < 6; ++place) {
      path += kDigits[value % 36];
      value /= 36;
    }
    if (::CreateDirectoryW(wide(path), nullptr)) return path;
    error = ::GetLastError();
    // Only a taken name is worth another attempt; a missing parent or a denied access would fail
    // the same way each time. The empty string marks failure, as `error` may keep a code from an
    // earlier attempt when a later one succeeds.
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  return std::u16string();
}

}  // namespace loomrun
