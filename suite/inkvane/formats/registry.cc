/*
 * Dispatches reading and writing of documents through a constant table keyed by type, with thin
 * adapters that give each backend the signature the table expects. Reading a file loads its bytes,
 * lets the observer object, then hands over to the in-memory reader, which picks the row and
 * parses. Writing renders into memory first and touches the target file only afterwards. The type
 * tests must run before a row's function pointer is called, because the lookup can return null and
 * a row can lack a writer.
 */
#include "registry.h"

#include "file_io.h"
#include "html_reader.h"
#include "html_writer.h"
#include "odt_reader.h"
#include "text_reader.h"

namespace inkvane::formats {
namespace {

const char kDocRefusal[] =
    "the old binary word-processing format (.doc) is not supported; save it as .docx";

// The signature holds no zero byte, so comparing against it as a C string covers all eight bytes.
// Shorter input, the empty string included, is simply not a match.
bool looksLikeBinaryDoc(const std::string& bytes) {
  return bytes.size() >= 8 && bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") == 0;
}

Status readWordPackage(const std::string& bytes, const std::string&, model::Document& document) {
  // Has to come before openBytes, so that a binary .doc under a package name gets the refusal
  // message instead of whatever the package reader would report.
  if (looksLikeBinaryDoc(bytes)) return Status::failure(StatusCode::Unsupported, kDocRefusal);
  return model::Document::openBytes(bytes, document);
}

Status readOpenDocument(const std::string& bytes, const std::string&, model::Document& document) {
  return readOdt(bytes, document);
}

Status readWebPage(const std::string& bytes, const std::string& path, model::Document& document) {
  return readHtml(bytes, path, document);
}

Status readText(const std::string& bytes, const std::string&, model::Document& document) {
  return readPlainText(bytes, document);
}

// Only the code is swapped: the message stays, and any other status passes through as it came.
Status writeWordPackage(const model::Document& document, std::string& bytes) {
  Status saved = document.saveBytes(bytes);
  // A package the model cannot put together is a failed write, not a
  // damaged input.
  if (saved.code == StatusCode::Damaged) saved.code = StatusCode::CannotWrite;
  return saved;
}

Status writeWebPage(const model::Document& document, std::string& bytes) {
  bytes = writeHtml(document);
  return Status::ok();
}

Status writeText(const model::Document& document, std::string& bytes) {
  bytes = document.plainText();
  return Status::ok();
}

// The OOXML word-processing packages (macro-enabled and templates too) are
// all the model's own package.
constexpr Format kFormats[] = {
    {"docx", readWordPackage, writeWordPackage},
    {"docm", readWordPackage, writeWordPackage},
    {"dotx", readWordPackage, writeWordPackage},
    {"dotm", readWordPackage, writeWordPackage},
    {"odt", readOpenDocument, nullptr},
    {"html", readWebPage, writeWebPage},
    {"htm", readWebPage, writeWebPage},
    {"txt", readText, writeText},
};

// Lists matching types in table order. The separator goes in front of every type but the first one
// accepted, so a skipped row leaves no stray comma: without odt the list runs "dotm, html".
std::string typesWhere(bool (*accepted)(const Format&)) {
  std::string listed;
  for (const Format& format : kFormats) {
    if (!accepted(format)) continue;
    if (!listed.empty()) listed += ", ";
    listed += format.type;
  }
  return listed;
}

std::string shown(const std::string& type) {
  return type.empty() ? std::string("(no type)") : "." + type;
}

// Success passes through untouched; only a failure gets the path in front.
Status namingFile(Status status, const std::string& path) {
  if (!status) status.message = path + ": " + status.message;
  return status;
}

}  // namespace

// The comparison is exact, so "DOCX" finds nothing. The pointer returned leads into the constant
// table and stays valid for the whole run.
const Format* findFormat(const std::string& type) {
  for (const Format& format : kFormats) {
    if (type == format.type) return &format;
  }
  return nullptr;
}

bool canRead(const std::string& type) {
  const Format* format = findFormat(type);
  return format != nullptr && format->read != nullptr;
}

bool canWrite(const std::string& type) {
  const Format* format = findFormat(type);
  return format != nullptr && format->write != nullptr;
}

// "doc" has no row, so canRead is false for it too. Readers must therefore ask this first to give
// the specific message.
bool isRefusedType(const std::string& type) { return type == "doc"; }

std::string readableTypes() {
  return typesWhere([](const Format& format) { return format.read != nullptr; });
}

std::string writableTypes() {
  return typesWhere([](const Format& format) { return format.write != nullptr; });
}

Status readDocumentBytes(const std::string& bytes, const std::string& type,
                         const std::string& path, model::Document& document) {
  // Closing before any check means that the early returns below leave no earlier document open.
  document.close();
  if (isRefusedType(type)) {
    return namingFile(Status::failure(StatusCode::Unsupported, kDocRefusal), path);
  }
  if (!canRead(type)) {
    return namingFile(Status::failure(StatusCode::Unsupported,
                                      "documents of type " + shown(type) +
                                          " cannot be opened (readable: " + readableTypes() + ")"),
                      path);
  }
  // canRead has passed, so neither the row nor its reader can be null here.
  Status read = findFormat(type)->read(bytes, path, document);
  if (!read) {
    // A reader may fail halfway, so whatever it built is dropped. An empty message gets a default,
    // such as "the file is not a valid .odt document".
    document.close();
    if (read.message.empty()) read.message = "the file is not a valid ." + type + " document";
  }
  return namingFile(std::move(read), path);
}

Status readDocumentFile(const std::string& path, const std::string& type,
                        model::Document& document, const ReadObserver& observer) {
  document.close();
  // A file that is not there is said first; an unknown or refused type
  // before the file is read.
  if (!canRead(type)) {
    if (Status regular = checkRegularFile(path); !regular) return regular;
    // The empty bytes are never parsed: with canRead false, this call can only return the refusal
    // or the unsupported-type failure.
    return readDocumentBytes(std::string(), type, path, document);
  }
  std::string bytes;
  if (Status read = readWholeFile(path, kMaxDocumentBytes, bytes); !read) return read;
  // An empty observer is skipped. The document is still closed at this point, so an observer's
  // failure can be returned directly.
  if (observer) {
    if (Status observed = observer(type, bytes.size()); !observed) return observed;
  }
  return readDocumentBytes(bytes, type, path, document);
}

Status writeDocumentBytes(const model::Document& document, const std::string& type,
                          const std::string& path, std::string& bytes) {
  // Checked before the type, so a closed document reports NoDocument even when the type could not
  // be written either.
  if (!document.isOpen()) {
    return namingFile(Status::failure(StatusCode::NoDocument, "no document is open"), path);
  }
  if (!canWrite(type)) {
    return namingFile(Status::failure(StatusCode::Unsupported,
                                      "documents of type '" + type +
                                          "' cannot be saved (writable: " + writableTypes() + ")"),
                      path);
  }
  return namingFile(findFormat(type)->write(document, bytes), path);
}

Status writeDocumentFile(const model::Document& document, const std::string& type,
                         const std::string& path) {
  // Every format is written to memory first and then replaces the file at
  // once, so a failed save never leaves a damaged or emptied document.
  std::string bytes;
  if (Status written = writeDocumentBytes(document, type, path, bytes); !written) return written;
  return writeFileAtomically(path, bytes);
}

}  // namespace inkvane::formats
