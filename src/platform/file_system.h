// Files and folders, behind an interface so that tests can use a virtual
// file system that records what was done and injects failures.
#ifndef LOOMRUN_PLATFORM_FILE_SYSTEM_H_
#define LOOMRUN_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace loomrun {

struct DirectoryEntry {
  std::u16string name;
  bool isDirectory = false;
};

// A file opened for reading that others may read and write at the same time.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // The size as a 64-bit value; false when it cannot be read.
  virtual bool size(std::uint64_t& size) = 0;
  // Bytes read into `buffer`: 0 at the end, -1 on failure.
  virtual std::int64_t read(char* buffer, std::size_t capacity) = 0;
};

// Error codes are the system's own (errno on POSIX, GetLastError on
// Windows), for the "(error %lu)" of messages.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when the attributes of the path can be read: a file or a folder.
  virtual bool exists(const std::u16string& path) = 0;

  // Null when the file does not exist or cannot be opened.
  virtual std::unique_ptr<ReadableFile> openForSharedReading(const std::u16string& path) = 0;
  // The whole file, bytes unchanged; false when it cannot be opened.
  virtual bool readFile(const std::u16string& path, std::string& content) = 0;
  // Creates or truncates the file and writes `content` unchanged.
  virtual bool writeFile(const std::u16string& path, std::string_view content,
                         unsigned long& error) = 0;
  // Creates an empty file only its owner may read and write (0600 on
  // POSIX), failing when anything holds the name, a symbolic link too,
  // which is not followed (O_EXCL; CREATE_NEW on Windows).
  virtual bool createNewFile(const std::u16string& path, unsigned long& error) = 0;
  // Appends `content`, creating the file when it is missing.
  virtual bool appendFile(const std::u16string& path, std::string_view content,
                          unsigned long& error) = 0;

  // Copies a file over an existing destination; on POSIX the copy keeps the
  // source's permission bits.
  virtual bool copyFile(const std::u16string& from, const std::u16string& to,
                        unsigned long& error) = 0;
  // Moves a file into place, replacing an existing destination in one step.
  virtual bool renameFile(const std::u16string& from, const std::u16string& to,
                          unsigned long& error) = 0;
  virtual bool deleteFile(const std::u16string& path) = 0;
  // The file a symbolic link leads to, links followed to the end, so that a
  // rewrite can replace that file and keep the link; the path unchanged when
  // it is no link, or a link that leads nowhere.
  virtual std::u16string linkTarget(const std::u16string& path) = 0;
  // Removes an empty folder; false when it fails.
  virtual bool removeDirectory(const std::u16string& path) = 0;
  // Creates one folder level; false when it fails, also when it exists.
  virtual bool createDirectory(const std::u16string& path, unsigned long& error) = 0;
  // The same, for a folder only its owner may list or enter (mode 0700 on
  // POSIX, whatever the umask; on Windows as createDirectory).
  virtual bool createPrivateDirectory(const std::u16string& path, unsigned long& error) = 0;
  // The entries in the order the file system delivers them, "." and ".."
  // left out, hidden ones included; false when the enumeration cannot start.
  virtual bool listDirectory(const std::u16string& path,
                             std::vector<DirectoryEntry>& entries) = 0;
};

// Creates a folder named `nameStart` followed by six characters no folder
// there has yet, that only its owner may list or enter (mkdtemp, mode
// 0700); its path, or empty with the system's code in `error`.
std::u16string createUniquePrivateDirectory(const std::u16string& nameStart,
                                            unsigned long& error);

// The real file system of the platform.
FileSystem& systemFileSystem();

// Whether this process may write to the file or folder, judged as the
// system will judge the write (access(W_OK) on POSIX: the real user's
// permissions, a read-only mount; on Windows the read-only attribute of a
// file). False for a path that does not exist.
bool writableByThisProcess(const std::u16string& path);

// The name beside `path` that this process writes it under before a rename:
// ".<name>.<process id>.tmp" in the same folder.
std::u16string temporaryPathBeside(const std::u16string& path);
// The process id in a name made by temporaryPathBeside (a name only, no
// folder); false for any other name.
bool temporaryNameOwner(std::u16string_view name, unsigned long& processId);

// Deletes a file, or a folder with everything in it; false when anything
// stays.
bool removeTree(FileSystem& fileSystem, const std::u16string& path);

// Writes `content` beside `path` as ".<name>.<process id>.tmp" and renames it
// over `path`, so readers see the old file or the new one, never a part; on
// failure the temporary is removed and `path` left as it was.
bool replaceFileContent(FileSystem& fileSystem, const std::u16string& path,
                        std::string_view content, unsigned long& error);
// The same with a copy of `source` in place of written content.
bool replaceWithCopy(FileSystem& fileSystem, const std::u16string& source,
                     const std::u16string& path, unsigned long& error);

// Windows text-mode line ends, on every platform: each LF written as CR LF,
// and each CR LF read back as LF.
std::string toCrLfLineEnds(std::string_view text);
std::string fromCrLfLineEnds(std::string_view text);

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_FILE_SYSTEM_H_
