// The document formats beside the model's own docx, and the one place that
// picks a reader or writer by a file's type (a bare lower-case extension
// such as "odt"). Shared by the engine library and the converter.
//
// Reading: docx, odt, html, htm, txt. "doc", the old binary word-processing
// format, is recognised only to be refused with its own message.
// Writing: docx, html, htm, txt.
//
// Results are the codes of inkvane.h (INKVANE_OK, INKVANE_ERROR_...); on
// failure `error` holds one line naming the file and the cause, and the
// document passed in is left closed (reading) or unchanged (writing).
#ifndef INKVANE_FORMATS_FORMATS_H_
#define INKVANE_FORMATS_FORMATS_H_

#include <string>

#include "document.h"
#include "inkvane.h"

namespace inkvane::formats {

// True for the types readDocument / writeDocument handle ("doc" is not one).
bool canRead(const std::string& type);
bool canWrite(const std::string& type);

// Opens the file at `pathUtf8` as a document of `type` into `document`.
int readDocument(const std::string& pathUtf8, const std::string& type,
                 model::Document& document, std::string& error);

// Writes `document` as `type` to `pathUtf8`: under a temporary name beside
// it first, renamed into place when complete, so a failed write leaves no
// partial file and an existing file replaced only on success.
int writeDocument(const model::Document& document, const std::string& type,
                  const std::string& pathUtf8, std::string& error);

// The same for content in memory (the readers and writers themselves).
int readDocumentBytes(const std::string& bytes, const std::string& type,
                      const std::string& sourcePathUtf8, model::Document& document,
                      std::string& error);
int writeDocumentBytes(const model::Document& document, const std::string& type,
                       std::string& bytes, std::string& error);

// The failure code of inkvane.h for a model result (INKVANE_OK for success).
int resultCode(const Status& result);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_FORMATS_H_
