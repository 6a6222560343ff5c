// A file of this process in the temporary directory, named
// <prefix><process id><suffix> (say "spell_4711.txt"). Whatever holds the
// name already -- a file an earlier process with the same id left, or a
// link planted in a shared temporary directory -- is deleted when the
// object is made, so that it is never read as this run's file nor written
// through; the file is deleted again when the object ends. Without a
// temporary directory the name stands alone, relative to the current
// directory.
#ifndef LOOMRUN_HOST_SCRATCH_FILE_H_
#define LOOMRUN_HOST_SCRATCH_FILE_H_

#include <string>
#include <string_view>

#include "host/host.h"

namespace loomrun {

class ScratchFile {
 public:
  ScratchFile(Host& host, std::u16string_view prefix, std::u16string_view suffix);
  ~ScratchFile() { remove(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::u16string& path() const { return path_; }
  // Deletes the file now; later calls and the end do nothing.
  void remove();

 private:
  FileSystem& fileSystem_;
  std::u16string path_;
  bool removed_ = false;
};

}  // namespace loomrun

#endif  // LOOMRUN_HOST_SCRATCH_FILE_H_
