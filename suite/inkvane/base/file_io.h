// Whole-file reading and writing for everything the suite opens and saves:
// documents, pictures, plain text, the engine's configuration and scripts.
// The engine and the converter read and write a path by the same rules.
#ifndef INKVANE_BASE_FILE_IO_H_
#define INKVANE_BASE_FILE_IO_H_

#include <cstdint>
#include <limits>
#include <string>

#include "status.h"

namespace inkvane {

inline constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

// Reads the regular file at `path` whole into `bytes`. A folder, device or
// pipe is refused without being opened for reading (a pipe could block
// forever), and a file over `limit` bytes before it is read. CannotRead
// with "cannot read <path>: <cause>" on failure, `bytes` then untouched.
Status readWholeFile(const std::string& path, std::uint64_t limit, std::string& bytes);

// What readWholeFile checks before it opens the file: ok when `path` names
// a regular file, else its failure.
Status checkRegularFile(const std::string& path);

// Replaces the file at `path` with `bytes` all at once: they go to a new
// file in the same folder, which then takes the name, so a failed write
// (a full disk, a folder that cannot be written) leaves what was there
// untouched. A symbolic link is kept and its target replaced; an existing
// file keeps its permission bits and a new one gets the umask's; a device
// or pipe (/dev/null, /dev/stdout) is written in place. CannotWrite with
// "cannot write <path>: <cause>" on failure.
Status writeFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace inkvane

#endif  // INKVANE_BASE_FILE_IO_H_
