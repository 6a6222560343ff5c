/*
 * Keeps one document and one script realm together and hands opening and saving to the format
 * table. Opening and creating first close the old document, then build the new one in a local and
 * move it in only on success, so a failure leaves no document open. The realm is set up by the
 * first call that needs it and stays across documents. Once a limit has stopped a script in it,
 * later scripts, opens and saves are refused.
 */
#include "pageloom.h"

#include "api_bindings.h"
#include "ascii.h"
#include "file_io.h"
#include "registry.h"

namespace inkvane {
namespace {

Status notInitialized() {
  return Status::failure(StatusCode::NotInitialized, "the engine is not initialised");
}

}  // namespace

Pageloom::Pageloom(std::shared_ptr<const EngineSetup> setup) : setup_(std::move(setup)) {}

Pageloom::~Pageloom() {
  closeFile();
  script_.reset();
}

void Pageloom::setProperty(const std::string& /*name*/, const std::string& /*value*/) {}

// The setup is shared between objects, so the lock lets just one of them have the realm. The move
// leaves null behind, and whoever asks next has to build its own.
std::unique_ptr<ScriptRealm> EngineSetup::takeSpareRealm() const {
  std::lock_guard<std::mutex> lock(spareMutex);
  return std::move(spareRealm);
}

ScriptRealm* Pageloom::scriptRealm(std::string& error) {
  if (script_ != nullptr) {
    // A stopped realm is kept and not replaced, so that every later call keeps failing instead of
    // going on in a fresh realm without the earlier scripts' state.
    if (!script_->stopped()) return script_.get();
    error = "the script engine stopped a script earlier and cannot be used";
    return nullptr;
  }
  // The spare realm has had the config's scripts run in it already; running them again would
  // repeat their effects.
  std::unique_ptr<ScriptRealm> script = setup_->takeSpareRealm();
  if (script != nullptr) {
    script_ = std::move(script);
    return script_.get();
  }
  script = ScriptRealm::create(error);
  if (script == nullptr) return nullptr;
  ActivePageloomScope active(this);
  // The scripts run in the order of the config. script_ is set only after the last one, so when
  // one fails the half-prepared realm is dropped and the next call starts again from
  // ScriptRealm::create.
  for (const LoadedScript& loaded : setup_->scripts) {
    if (!script->evaluate(loaded.source, loaded.path, error)) return nullptr;
  }
  script_ = std::move(script);
  return script_.get();
}

Status Pageloom::callNativeOpen(const std::string& type, std::uint64_t size,
                               const std::string& path) {
  std::string error;
  ScriptRealm* script = scriptRealm(error);
  if (script == nullptr) {
    return Status::failure(StatusCode::CannotRead, "cannot open " + path + ": " + error);
  }
  ActivePageloomScope active(this);
  if (!script->callGlobalFunction("NativeOpenFileData",
                                  {type, static_cast<double>(size), path}, error)) {
    // Asked before the general failure, since a stop also makes the call return false but needs
    // its own status.
    if (script->stopped()) return Status::failure(StatusCode::ScriptStopped, error);
    return Status::failure(StatusCode::CannotRead,
                           "cannot open " + path + ": NativeOpenFileData: " + error);
  }
  return Status::ok();
}

Status Pageloom::openFile(const std::string& path, const std::string& /*parameters*/) {
  closeFile();
  if (!initialized()) return notInitialized();
  // The native script hears of every file read, before it is parsed.
  model::Document opened;
  // The callback's failure comes back through the reader, so a native script that refuses the file
  // keeps the document from being opened.
  Status read = formats::readDocumentFile(
      path, fileTypeOf(path), opened,
      [&](const std::string& type, std::uint64_t size) { return callNativeOpen(type, size, path); });
  if (!read) return read;
  document_ = std::move(opened);
  return Status::ok();
}

Status Pageloom::createFile(const std::string& requestedType) {
  closeFile();
  if (!initialized()) return notInitialized();
  std::string type = lowerAscii(requestedType);
  // Lower-cased first, so "DOCX" is looked up as "docx". Only types that can be written may be
  // created.
  if (!formats::canWrite(type)) {
    return Status::failure(StatusCode::Unsupported,
                           "cannot create a document of type '" + type + "': unsupported type");
  }
  model::Document created;
  Status status = model::Document::create(created);
  if (!status) return status;
  document_ = std::move(created);
  return Status::ok();
}

Status Pageloom::saveFile(const std::string& requestedType, const std::string& path) {
  if (!initialized()) return notInitialized();
  // A document a stopped script was building is left unsaved; the stop was
  // reported already.
  if (script_ != nullptr && script_->stopped()) return Status::failure(StatusCode::ScriptStopped, "");
  return formats::writeDocumentFile(document_, lowerAscii(requestedType), path);
}

Status Pageloom::saveFileType(int type, const std::string& path) {
  // Goes before the check for a setup because saveFile makes that check itself.
  if (type == kPlainTextSaveType) return saveFile("txt", path);
  if (!initialized()) return notInitialized();
  return Status::failure(StatusCode::Unsupported, "cannot save " + path + " as type " +
                                                      std::to_string(type) + ": unsupported type");
}

void Pageloom::closeFile() {
  // Calling this with nothing open is fine; openFile and createFile do so on every call.
  if (document_.isOpen()) document_.close();
  document_ = model::Document();
}

bool Pageloom::runFile(const std::string& path, std::string& error) {
  if (!initialized()) {
    error = "the engine is not initialised";
    return false;
  }
  std::string bytes;
  // The empty path is caught first, so no read is tried for it.
  if (path.empty() || !readWholeFile(path, kNoSizeLimit, bytes)) {
    error = "cannot read script " + path;
    return false;
  }
  return runText(bytes, path, error);
}

bool Pageloom::runText(std::string_view text, const std::string& fileName, std::string& error) {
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
