// Whole-file writing for everything the engine saves: documents, plain
// text and other formats.
#ifndef INKVANE_MODEL_FILE_OUTPUT_H_
#define INKVANE_MODEL_FILE_OUTPUT_H_

#include <string>

#include "result.h"

namespace inkvane::model {

// Replaces the file at `path` with `bytes` all at once: they go to a new
// file in the same folder, which then takes the name, so a failed write
// (a full disk, a folder that cannot be written) leaves what was there
// untouched. A symbolic link is followed and its target replaced; an
// existing file keeps its permission bits; a device or pipe is written
// to directly. CannotWrite with a one-line message naming the path on
// failure.
Result writeFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_FILE_OUTPUT_H_
