// An in-memory file system that records what was done to it and can fail a
// chosen operation on a chosen path.
#ifndef LOOMRUN_TESTING_VIRTUAL_FILE_SYSTEM_H_
#define LOOMRUN_TESTING_VIRTUAL_FILE_SYSTEM_H_

#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace loomrun {

// A test path written with "/" in the platform's form, from UTF-8.
std::u16string testPath(const std::string& path);

class VirtualFileSystem : public FileSystem {
 public:
  // Creates the file and every missing parent folder.
  void addFile(const std::u16string& path, std::string content);
  void addDirectory(const std::u16string& path);
  // The content of a file; empty when there is none.
  std::string content(const std::u16string& path) const;
  bool isFile(const std::u16string& path) const { return files_.count(path) != 0; }
  bool isDirectory(const std::u16string& path) const { return directories_.count(path) != 0; }

  bool exists(const std::u16string& path) override;
  std::unique_ptr<ReadableFile> openForSharedReading(const std::u16string& path) override;
  bool readFile(const std::u16string& path, std::string& content) override;
  bool writeFile(const std::u16string& path, std::string_view content,
                 unsigned long& error) override;
  bool appendFile(const std::u16string& path, std::string_view content,
                  unsigned long& error) override;
  bool createNewFile(const std::u16string& path, unsigned long& error) override;
  bool copyFile(const std::u16string& from, const std::u16string& to,
                unsigned long& error) override;
  bool renameFile(const std::u16string& from, const std::u16string& to,
                  unsigned long& error) override;
  bool deleteFile(const std::u16string& path) override;
  std::u16string linkTarget(const std::u16string& path) override;
  bool removeDirectory(const std::u16string& path) override;
  bool createDirectory(const std::u16string& path, unsigned long& error) override;
  bool createPrivateDirectory(const std::u16string& path, unsigned long& error) override;
  bool listDirectory(const std::u16string& path, std::vector<DirectoryEntry>& entries) override;

  // Operations done, in order, paths as UTF-8: "copy <from> -> <to>",
  // "write <path>", "create <path>", "append <path>", "rename <from> -> <to>", "delete <path>",
  // "mkdir <path>", "mkdir-private <path>", "rmdir <path>". Reads are not
  // recorded; `reads` counts opened files.
  std::vector<std::string> operations;
  int reads = 0;

  // An operation ("copy", "write", "create", "append", "rename", "mkdir" (private
  // ones too), "read", "list") whose target path (the destination of copy
  // and rename, the opened file of read) is given here fails with
  // `failureError`.
  std::multimap<std::string, std::u16string> failures;
  unsigned long failureError = 5;

  // Bytes the disk still takes. Write, append and copy store what fits and,
  // when that is not all, fail with `noSpaceError`, leaving the part
  // written in place as a real disk that fills up mid-file does.
  std::size_t spaceLeft = std::numeric_limits<std::size_t>::max();
  unsigned long noSpaceError = 28;

  // Files whose reads (openForSharedReading, readFile) fail once this many
  // bytes have been read, as a failing disk does mid-file.
  std::map<std::u16string, std::size_t> readFailsAfter;

  // Symbolic links, each to the path it leads to: linkTarget follows them;
  // the other operations act on the path they are given.
  std::map<std::u16string, std::u16string> links;

  // Files that cannot be opened for writing (failing with `failureError`).
  // A copy takes the source's read-only state with it, as both platforms do;
  // a rename moves it and a delete ends it.
  std::set<std::u16string> readOnly;

 private:
  bool failing(const std::string& operation, const std::u16string& path) const;
  bool parentExists(const std::u16string& path) const;
  bool renameDirectory(const std::u16string& from, const std::u16string& to, unsigned long& error);
  // Appends what space allows of `bytes` to `file`; false when it was cut.
  bool store(std::string& file, std::string_view bytes, unsigned long& error);

  std::map<std::u16string, std::string> files_;
  std::set<std::u16string> directories_;
};

}  // namespace loomrun

#endif  // LOOMRUN_TESTING_VIRTUAL_FILE_SYSTEM_H_
