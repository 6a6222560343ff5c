#include "pageloom.h"

#include <sys/stat.h>

#include "api_bindings.h"
#include "ascii.h"
#include "file_io.h"
#include "inkvane.h"

#if defined(INKVANE_HAVE_FORMATS)
#include "formats.h"
#endif

namespace inkvane {
namespace {

// The OOXML word-processing packages the model opens itself.
bool isWordPackageType(const std::string& type) {
  return type == "docx" || type == "docm" || type == "dotx" || type == "dotm";
}

int codeOf(const Status& result) {
  switch (result.code) {
    case StatusCode::Ok:
      return INKVANE_OK;
    case StatusCode::CannotRead:
    case StatusCode::NotFound:
      return INKVANE_ERROR_CANNOT_READ;
    case StatusCode::Unsupported:
      return INKVANE_ERROR_UNSUPPORTED_TYPE;
    case StatusCode::CannotWrite:
      return INKVANE_ERROR_CANNOT_WRITE;
    case StatusCode::NoDocument:
      return INKVANE_ERROR_NO_DOCUMENT;
    case StatusCode::NotInitialized:
      return INKVANE_ERROR_NOT_INITIALIZED;
    case StatusCode::ScriptStopped:
      return INKVANE_ERROR_SCRIPT_STOPPED;
    case StatusCode::Damaged:
    case StatusCode::InvalidArgument:
      break;
  }
  return INKVANE_ERROR_DAMAGED_FILE;
}

std::string namingPath(const std::string& message, const std::string& action,
                       const std::string& path) {
  if (message.empty()) return action;
  if (message.find(path) != std::string::npos) return message;
  return action + ": " + message;
}

// The failure with a message that always names the file: `action` is
// "cannot open <path>" or the like.
Outcome outcomeOf(const Status& result, const std::string& action,
                  const std::string& path) {
  if (result.isOk()) return Outcome{};
  return Outcome{codeOf(result), namingPath(result.message, action, path)};
}

Outcome unsupportedSave(const std::string& path, const std::string& type) {
  return Outcome{INKVANE_ERROR_UNSUPPORTED_TYPE,
                 "cannot save " + path + " as type '" + type + "': unsupported type"};
}

}  // namespace

Pageloom::Pageloom(std::shared_ptr<const EngineSetup> setup) : setup_(std::move(setup)) {}

Pageloom::~Pageloom() {
  closeFile();
  script_.reset();
}

void Pageloom::setProperty(const std::string& /*name*/, const std::string& /*value*/) {}

std::unique_ptr<ScriptRealm> EngineSetup::takeSpareRealm() const {
  std::lock_guard<std::mutex> lock(spareMutex);
  return std::move(spareRealm);
}

ScriptRealm* Pageloom::scriptRealm(std::string& error) {
  if (script_ != nullptr) {
    if (!script_->stopped()) return script_.get();
    error = "the script engine stopped a script earlier and cannot be used";
    return nullptr;
  }
  std::unique_ptr<ScriptRealm> script = setup_->takeSpareRealm();
  if (script != nullptr) {
    script_ = std::move(script);
    return script_.get();
  }
  script = ScriptRealm::create(error);
  if (script == nullptr) return nullptr;
  ActivePageloomScope active(this);
  for (const LoadedScript& loaded : setup_->scripts) {
    if (!script->evaluate(loaded.source, loaded.path, error)) return nullptr;
  }
  script_ = std::move(script);
  return script_.get();
}

Outcome Pageloom::callNativeOpen(const std::string& type, long long size,
                                 const std::string& path) {
  std::string error;
  ScriptRealm* script = scriptRealm(error);
  if (script == nullptr) return Outcome{INKVANE_ERROR_CANNOT_READ, "cannot open " + path + ": " + error};
  ActivePageloomScope active(this);
  if (!script->callGlobalFunction("NativeOpenFileData",
                                  {type, static_cast<double>(size), path}, error)) {
    if (script->stopped()) return Outcome{INKVANE_ERROR_SCRIPT_STOPPED, error};
    return Outcome{INKVANE_ERROR_CANNOT_READ,
                   "cannot open " + path + ": NativeOpenFileData: " + error};
  }
  return Outcome{};
}

Outcome Pageloom::openFile(const std::string& path, const std::string& /*parameters*/) {
  closeFile();
  if (!initialized()) return Outcome{INKVANE_ERROR_NOT_INITIALIZED, "the engine is not initialised"};
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    return Outcome{INKVANE_ERROR_CANNOT_READ, "cannot read " + path + ": no such file"};
  }
  if (S_ISDIR(info.st_mode)) {
    return Outcome{INKVANE_ERROR_CANNOT_READ, "cannot read " + path + ": it is a folder"};
  }
  std::string type = fileTypeOf(path);
  Outcome native = callNativeOpen(type, static_cast<long long>(info.st_size), path);
  if (!native.isOk()) return native;

  model::Document opened;
  Outcome outcome;
  if (isWordPackageType(type)) {
    outcome = outcomeOf(model::Document::open(path, opened), "cannot open " + path, path);
  } else {
#if defined(INKVANE_HAVE_FORMATS)
    std::string error;
    int code = formats::readDocument(path, type, opened, error);
    if (code != INKVANE_OK) outcome = Outcome{code, namingPath(error, "cannot open " + path, path)};
#else
    outcome = Outcome{INKVANE_ERROR_UNSUPPORTED_TYPE,
                      "cannot open " + path + ": unsupported type '" + type + "'"};
#endif
  }
  if (!outcome.isOk()) return outcome;
  document_ = std::move(opened);
  return Outcome{};
}

Outcome Pageloom::createFile(const std::string& requestedType) {
  closeFile();
  if (!initialized()) return Outcome{INKVANE_ERROR_NOT_INITIALIZED, "the engine is not initialised"};
  std::string type = lowerAscii(requestedType);
  bool known = isWordPackageType(type) || type == "txt";
#if defined(INKVANE_HAVE_FORMATS)
  known = known || formats::canWrite(type);
#endif
  if (!known) {
    return Outcome{INKVANE_ERROR_UNSUPPORTED_TYPE,
                   "cannot create a document of type '" + type + "': unsupported type"};
  }
  model::Document created;
  Outcome outcome = outcomeOf(model::Document::create(created), "cannot create a document", "");
  if (!outcome.isOk()) return outcome;
  document_ = std::move(created);
  return Outcome{};
}

Outcome Pageloom::saveFile(const std::string& requestedType, const std::string& path) {
  if (!initialized()) return Outcome{INKVANE_ERROR_NOT_INITIALIZED, "the engine is not initialised"};
  // A document a stopped script was building is left unsaved; the stop was
  // reported already.
  if (script_ != nullptr && script_->stopped()) return Outcome{INKVANE_ERROR_SCRIPT_STOPPED, ""};
  if (!document_.isOpen()) {
    return Outcome{INKVANE_ERROR_NO_DOCUMENT, "cannot save " + path + ": no document is open"};
  }
  if (path.empty()) return Outcome{INKVANE_ERROR_CANNOT_WRITE, "cannot save: no path given"};
  std::string type = lowerAscii(requestedType);
  // Every format is written to memory first and then replaces the file at
  // once, so a failed save never leaves a damaged or emptied document.
  std::string bytes;
  if (isWordPackageType(type)) {
    Outcome outcome = outcomeOf(document_.saveBytes(bytes), "cannot write " + path, path);
    if (!outcome.isOk()) return outcome;
  } else if (type == "txt") {
    bytes = document_.plainText();
  } else {
#if defined(INKVANE_HAVE_FORMATS)
    if (!formats::canWrite(type)) return unsupportedSave(path, type);
    std::string error;
    int code = formats::writeDocumentBytes(document_, type, bytes, error);
    if (code != INKVANE_OK) return Outcome{code, namingPath(error, "cannot write " + path, path)};
#else
    return unsupportedSave(path, type);
#endif
  }
  return outcomeOf(writeFileAtomically(path, bytes), "cannot write " + path, path);
}

Outcome Pageloom::saveFileType(int type, const std::string& path) {
  if (type == INKVANE_SAVE_TYPE_TEXT) return saveFile("txt", path);
  if (!initialized()) return Outcome{INKVANE_ERROR_NOT_INITIALIZED, "the engine is not initialised"};
  return Outcome{INKVANE_ERROR_UNSUPPORTED_TYPE,
                 "cannot save " + path + " as type " + std::to_string(type) + ": unsupported type"};
}

void Pageloom::closeFile() {
  if (document_.isOpen()) document_.close();
  document_ = model::Document();
}

bool Pageloom::runFile(const std::string& path, std::string& error) {
  if (!initialized()) {
    error = "the engine is not initialised";
    return false;
  }
  std::string bytes;
  if (path.empty() || !readWholeFile(path, kNoSizeLimit, bytes)) {
    error = "cannot read script " + path;
    return false;
  }
  return runText(bytes, path, error);
}

bool Pageloom::runText(const std::string& text, const std::string& fileName, std::string& error) {
  if (!initialized()) {
    error = "the engine is not initialised";
    return false;
  }
  ScriptRealm* script = scriptRealm(error);
  if (script == nullptr) return false;
  ActivePageloomScope active(this);
  return script->evaluate(text, fileName, error);
}

}  // namespace inkvane
