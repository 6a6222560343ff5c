/*
 * Turns file contents into a model document and back, with the type string choosing the reader or
 * writer. The path functions are layers over the byte functions: reading loads the whole file and
 * passes it to readDocumentBytes, while writing lets writeDocumentBytes finish the output in
 * memory before the file is touched. Failures of the model and the readers arrive as a Status,
 * which resultCode turns into the integer codes callers get.
 */
#include "formats.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_io.h"
#include "html_reader.h"
#include "html_writer.h"
#include "odt_reader.h"
#include "text_reader.h"

namespace inkvane::formats {
namespace {

// Larger inputs are refused rather than read into memory whole.
constexpr std::uint64_t kMaxInputBytes = 1024ll << 20;

// Shared by two refusals: the type "doc" itself, and binary content that arrives under the type
// "docx".
const char kDocRefusal[] =
    "the old binary word-processing format (.doc) is not supported; save it as .docx";

// The length test comes first, so input shorter than the eight signature bytes is simply not a
// match.
bool looksLikeBinaryDoc(const std::string& bytes) {
  return bytes.size() >= 8 && bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") == 0;
}

}  // namespace

// Matching is exact and case-sensitive. Keep the list in step with the branches of
// readDocumentBytes: readDocument sends a type refused here on with empty bytes, counting on it to
// be refused there too.
bool canRead(const std::string& type) {
  return type == "docx" || type == "odt" || type == "html" || type == "htm" || type == "txt";
}

bool canWrite(const std::string& type) {
  return type == "docx" || type == "html" || type == "htm" || type == "txt";
}

// The switch has no default, so a compiler that checks enum switches can point out a StatusCode
// added later. The codes that break out share the damaged-file result below the switch.
int resultCode(const Status& result) {
  switch (result.code) {
    case StatusCode::Ok:
      return INKVANE_OK;
    case StatusCode::CannotRead:
      return INKVANE_ERROR_CANNOT_READ;
    case StatusCode::CannotWrite:
      return INKVANE_ERROR_CANNOT_WRITE;
    case StatusCode::Unsupported:
      return INKVANE_ERROR_UNSUPPORTED_TYPE;
    case StatusCode::NoDocument:
      return INKVANE_ERROR_NO_DOCUMENT;
    case StatusCode::NotInitialized:
      return INKVANE_ERROR_NOT_INITIALIZED;
    case StatusCode::ScriptStopped:
      return INKVANE_ERROR_SCRIPT_STOPPED;
    case StatusCode::Damaged:
    case StatusCode::InvalidArgument:
    case StatusCode::NotFound:
      break;
  }
  return INKVANE_ERROR_DAMAGED_FILE;
}

int readDocumentBytes(const std::string& bytes, const std::string& type,
                      const std::string& sourcePathUtf8, model::Document& document,
                      std::string& error) {
  document.close();
  if (type == "doc") {
    error = kDocRefusal;
    return INKVANE_ERROR_UNSUPPORTED_TYPE;
  }
  Status result;
  if (type == "docx") {
    // Tested before openBytes, so an old binary document renamed to .docx gets the refusal that
    // names its real format instead of a general failure.
    if (looksLikeBinaryDoc(bytes)) {
      error = kDocRefusal;
      return INKVANE_ERROR_UNSUPPORTED_TYPE;
    }
    result = model::Document::openBytes(bytes, document);
  } else if (type == "odt") {
    result = readOdt(bytes, document);
  } else if (type == "html" || type == "htm") {
    result = readHtml(bytes, sourcePathUtf8, document);
  } else if (type == "txt") {
    result = readPlainText(bytes, document);
  } else {
    error = "documents of type " + (type.empty() ? std::string("(none)") : "." + type) +
            " cannot be opened (readable: docx, odt, html, htm, txt)";
    return INKVANE_ERROR_UNSUPPORTED_TYPE;
  }
  if (!result) {
    // A reader may fail after it has begun to fill the document, so it is closed again. With an
    // empty message and type "odt" the error reads "the file is not a valid .odt document".
    document.close();
    error = result.message.empty() ? std::string("the file is not a valid .") + type + " document"
                                   : result.message;
    return resultCode(result);
  }
  return INKVANE_OK;
}

int readDocument(const std::string& pathUtf8, const std::string& type,
                 model::Document& document, std::string& error) {
  document.close();
  if (!canRead(type)) {  // "doc" too: refused with its own message
    int code = readDocumentBytes(std::string(), type, pathUtf8, document, error);
    error = pathUtf8 + ": " + error;
    return code;
  }
  std::string bytes;
  if (Status read = readWholeFile(pathUtf8, kMaxInputBytes, bytes); !read) {
    error = read.message;
    return INKVANE_ERROR_CANNOT_READ;
  }
  int code = readDocumentBytes(bytes, type, pathUtf8, document, error);
  if (code != INKVANE_OK) error = pathUtf8 + ": " + error;
  return code;
}

int writeDocumentBytes(const model::Document& document, const std::string& type,
                       std::string& bytes, std::string& error) {
  if (!document.isOpen()) {
    error = "no document is open";
    return INKVANE_ERROR_NO_DOCUMENT;
  }
  if (type == "docx") {
    Status result = document.saveBytes(bytes);
    if (!result) {
      error = result.message;
      // resultCode folds several causes into the damaged-file code, which would blame an input
      // file during a save. An InvalidArgument from saveBytes thus ends as cannot-write, while a
      // code such as not-initialized passes through.
      return resultCode(result) == INKVANE_ERROR_DAMAGED_FILE ? INKVANE_ERROR_CANNOT_WRITE
                                                              : resultCode(result);
    }
    return INKVANE_OK;
  }
  if (type == "html" || type == "htm") {
    bytes = writeHtml(document);
    return INKVANE_OK;
  }
  if (type == "txt") {
    bytes = document.plainText();
    return INKVANE_OK;
  }
  error = "documents cannot be saved as " + (type.empty() ? std::string("(no type)") : "." + type) +
          " (writable: docx, html, htm, txt)";
  return INKVANE_ERROR_UNSUPPORTED_TYPE;
}

int writeDocument(const model::Document& document, const std::string& type,
                  const std::string& pathUtf8, std::string& error) {
  std::string bytes;
  int code = writeDocumentBytes(document, type, bytes, error);
  if (code != INKVANE_OK) {
    error = pathUtf8 + ": " + error;
    return code;
  }
  if (Status written = writeFileAtomically(pathUtf8, bytes); !written) {
    error = written.message;
    return INKVANE_ERROR_CANNOT_WRITE;
  }
  return INKVANE_OK;
}

}  // namespace inkvane::formats
