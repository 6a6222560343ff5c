// Whole-file reading and writing for the engine: its own inputs (config,
// scripts) and the documents it saves.
#ifndef INKVANE_FILE_BYTES_H_
#define INKVANE_FILE_BYTES_H_

#include <string>

namespace inkvane {

// False when the path names no regular file or it cannot be read in full.
bool readFileBytes(const std::string& path, std::string& bytes);

// Replaces the file at `path` with `bytes` all at once: they go to a new
// file in the same folder, which then takes the name, so a failed write
// (a full disk, a folder that cannot be written) leaves what was there
// untouched. A symbolic link is followed and its target replaced; an
// existing file keeps its permission bits; a device or pipe is written
// to directly. False with `error` set (one line
// naming the path) on failure.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace inkvane

#endif  // INKVANE_FILE_BYTES_H_
