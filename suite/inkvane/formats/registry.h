// The one table of document formats, read by the engine and the converter
// alike: a type (a bare lower-case extension such as "odt") and how to read
// and write it.
//
// Reading: docx, docm, dotx, dotm, odt, html, htm, txt. "doc", the old
// binary word-processing format, is known only to be refused with its own
// message, and so is such a file under a word-processing package's name.
// Writing: docx, docm, dotx, dotm, html, htm, txt.
//
// On failure the message is one line naming the file first ("<path>: ...",
// or "cannot read <path>: ..." / "cannot write <path>: ..." when the file
// itself could not be read or written), and the document passed in is
// left closed (reading) or unchanged (writing).
#ifndef INKVANE_FORMATS_REGISTRY_H_
#define INKVANE_FORMATS_REGISTRY_H_

#include <cstdint>
#include <functional>
#include <string>

#include "document.h"
#include "status.h"

namespace inkvane::formats {

using ReadFunction = Status (*)(const std::string& bytes, const std::string& sourcePath,
                                model::Document& document);
using WriteFunction = Status (*)(const model::Document& document, std::string& bytes);

struct Format {
  const char* type;
  ReadFunction read;    // null when documents of the type cannot be opened
  WriteFunction write;  // null when they cannot be saved
};

// The row of `type` (lower case), or null when the table has none.
const Format* findFormat(const std::string& type);

// True for the types readDocumentFile / writeDocumentFile handle ("doc" is
// not one: isRefusedType).
bool canRead(const std::string& type);
bool canWrite(const std::string& type);
bool isRefusedType(const std::string& type);

// The readable and writable types as listed to users: "docx, docm, ...".
std::string readableTypes();
std::string writableTypes();

// Larger documents are refused before they are read.
inline constexpr std::uint64_t kMaxDocumentBytes = 1024ull << 20;

// Called with the type and the size of a file once it is read and before
// it is parsed; a failure it returns is the reading's.
using ReadObserver = std::function<Status(const std::string& type, std::uint64_t size)>;

// Opens the file at `path` as a document of `type` into `document`.
Status readDocumentFile(const std::string& path, const std::string& type,
                        model::Document& document, const ReadObserver& observer = nullptr);
// The same for the file's bytes, read already from `path`.
Status readDocumentBytes(const std::string& bytes, const std::string& type,
                         const std::string& path, model::Document& document);

// Writes `document` as `type` to `path` (writeFileAtomically: no partial
// file, an existing one replaced only on success).
Status writeDocumentFile(const model::Document& document, const std::string& type,
                         const std::string& path);
// The same into memory; `path` only names the file in messages.
Status writeDocumentBytes(const model::Document& document, const std::string& type,
                          const std::string& path, std::string& bytes);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_REGISTRY_H_
