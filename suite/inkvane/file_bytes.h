// Whole-file reading of the engine's own inputs (config, scripts).
// Documents are written by model::writeFileAtomically (file_output.h).
#ifndef INKVANE_FILE_BYTES_H_
#define INKVANE_FILE_BYTES_H_

#include <string>

namespace inkvane {

// False when the path names no regular file or it cannot be read in full.
bool readFileBytes(const std::string& path, std::string& bytes);

}  // namespace inkvane

#endif  // INKVANE_FILE_BYTES_H_
