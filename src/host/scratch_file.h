// A file of this process among the run's temporary files, named
// <prefix><process id><suffix> (say "spell_4711.txt") in the System's
// scratch directory: a folder of this run only this user may enter where
// the temporary directory is shared, so nothing another user planted
// there is read, written through or removed. The file is made empty and
// exclusively when the object is made (a name some earlier process with the
// same id left in an unshared temporary directory is cleared first), and
// deleted when the object ends. When it cannot be made, made() is false,
// nothing is deleted at the end, and path() still names it for messages.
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
  bool made() const { return made_; }
  // The system's code when the file could not be made; 0 when there was no
  // scratch directory to make it in.
  unsigned long error() const { return error_; }
  // "cannot create the temporary file <path>[ (error N)]\n".
  std::u16string failureMessage() const;
  // Deletes the file now; later calls and the end do nothing.
  void remove();

 private:
  FileSystem& fileSystem_;
  std::u16string path_;
  bool made_ = false;
  unsigned long error_ = 0;
};

}  // namespace loomrun

#endif  // LOOMRUN_HOST_SCRATCH_FILE_H_
