/*
 * Builds the file's name from the process id, claims it by exclusive creation and deletes it only
 * if that creation succeeded.
 */
#include "host/scratch_file.h"

#include "host/decimal.h"
#include "platform/file_system.h"

namespace loomrun {

ScratchFile::ScratchFile(Host& host, std::u16string_view prefix, std::u16string_view suffix)
    : fileSystem_(host.fileSystem) {
  std::u16string name(prefix);
  name += decimalText(host.system.processId());
  name += suffix;
  std::u16string directory = host.system.scratchDirectory();
  if (directory.empty()) {
    // made_ stays false and error_ 0; the path serves only the failure message.
    path_ = host.system.temporaryDirectory() + name;
    return;
  }
  path_ = directory + name;
  // Exclusive creation fails on an existing name, so a leftover must go first.
  fileSystem_.deleteFile(path_);
  made_ = fileSystem_.createNewFile(path_, error_);
}

std::u16string ScratchFile::failureMessage() const {
  std::u16string message = u"cannot create the temporary file " + path_;
  if (error_ != 0) message += u" (error " + decimalText(error_) + u")";
  return message + u"\n";
}

void ScratchFile::remove() {
  if (!made_) return;
  // Cleared before deleting, so the destructor does not delete again after an explicit call.
  made_ = false;
  fileSystem_.deleteFile(path_);
}

}  // namespace loomrun
