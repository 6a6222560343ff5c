#include "host/scratch_file.h"

#include "host/decimal.h"
#include "platform/file_system.h"

namespace loomrun {

ScratchFile::ScratchFile(Host& host, std::u16string_view prefix, std::u16string_view suffix)
    : fileSystem_(host.fileSystem) {
  path_ = host.system.temporaryDirectory();
  path_ += prefix;
  path_ += decimalText(host.system.processId());
  path_ += suffix;
  fileSystem_.deleteFile(path_);
}

void ScratchFile::remove() {
  if (removed_) return;
  removed_ = true;
  fileSystem_.deleteFile(path_);
}

}  // namespace loomrun
