// One engine object: at most one open document, the JavaScript context
// scripts run in, and the calls of the C interface on them.
#ifndef INKVANE_PAGELOOM_H_
#define INKVANE_PAGELOOM_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "realm.h"
#include "status.h"

namespace inkvane {

// A script named in Inkvane.config, read at Initialize.
struct LoadedScript {
  std::string path;
  std::string source;
};

// What Initialize set up, shared by the objects made after it.
struct EngineSetup {
  std::vector<LoadedScript> scripts;
  // The realm Initialize ran the scripts in, kept for the first object to
  // need one, so that a process runs them once.
  mutable std::mutex spareMutex;
  mutable std::unique_ptr<ScriptRealm> spareRealm;
  std::unique_ptr<ScriptRealm> takeSpareRealm() const;
};

// The numeric save type of plain text (INKVANE_SAVE_TYPE_TEXT of the C
// interface, which checks that the two agree).
inline constexpr int kPlainTextSaveType = 69;

class Pageloom {
 public:
  // A null setup makes an object whose every call fails as uninitialised.
  explicit Pageloom(std::shared_ptr<const EngineSetup> setup);
  ~Pageloom();
  Pageloom(const Pageloom&) = delete;
  Pageloom& operator=(const Pageloom&) = delete;

  // The one property, "--work-directory", repeats what Initialize was
  // given; nothing in the engine depends on it.
  void setProperty(const std::string& name, const std::string& value);
  // Documents are opened and saved by the format table (registry.h), the
  // type taken from the path's extension; its messages name the file.
  Status openFile(const std::string& path, const std::string& parameters);
  Status createFile(const std::string& type);
  // Script runs: false after an uncaught exception or a stop, with
  // `error` set.
  bool runFile(const std::string& path, std::string& error);
  bool runText(std::string_view text, const std::string& fileName, std::string& error);
  // `type` is a bare extension; case does not matter.
  Status saveFile(const std::string& type, const std::string& path);
  // The numeric types: kPlainTextSaveType is plain text.
  Status saveFileType(int type, const std::string& path);
  void closeFile();

  model::Document& document() { return document_; }
  bool initialized() const { return setup_ != nullptr; }
  // Gives up the realm the object's scripts ran in (null when none was
  // made); for Initialize's probe to hand on.
  std::unique_ptr<ScriptRealm> releaseRealm() { return std::move(script_); }

 private:
  // The realm with the config's scripts run, taken from the setup or made
  // on first use. Null, with `error`, when it cannot be set up or a limit
  // stopped a script in it.
  ScriptRealm* scriptRealm(std::string& error);
  Status callNativeOpen(const std::string& type, std::uint64_t size, const std::string& path);

  std::shared_ptr<const EngineSetup> setup_;
  std::unique_ptr<ScriptRealm> script_;
  model::Document document_;
};

}  // namespace inkvane

#endif  // INKVANE_PAGELOOM_H_
