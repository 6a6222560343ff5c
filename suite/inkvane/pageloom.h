// One engine object: at most one open document, the JavaScript context
// scripts run in, and the calls of the C interface on them.
#ifndef INKVANE_PAGELOOM_H_
#define INKVANE_PAGELOOM_H_

#include <memory>
#include <string>
#include <vector>

#include "document.h"
#include "script_context.h"

namespace inkvane {

// A script named in Inkvane.config, read at Initialize.
struct LoadedScript {
  std::string path;
  std::string source;
};

// What Initialize set up, shared by the objects made after it.
struct EngineSetup {
  std::vector<LoadedScript> scripts;
};

// A failure code of inkvane.h with the one line that explains it.
struct Outcome {
  int code = 0;
  std::string message;
  bool isOk() const { return code == 0; }
};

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
  Outcome openFile(const std::string& path, const std::string& parameters);
  Outcome createFile(const std::string& type);
  // Script runs: false after an uncaught exception, with `error` set.
  bool runFile(const std::string& path, std::string& error);
  bool runText(const std::string& text, const std::string& fileName, std::string& error);
  // `type` is a bare extension; case does not matter.
  Outcome saveFile(const std::string& type, const std::string& path);
  // The numeric types: 69 is plain text.
  Outcome saveFileType(int type, const std::string& path);
  void closeFile();

  model::Document& document() { return document_; }
  bool initialized() const { return setup_ != nullptr; }

 private:
  // The script context with the config's scripts and the globals; made on
  // first use. Null (with `error`) when it cannot be set up.
  ScriptContext* scriptContext(std::string& error);
  Outcome callNativeOpen(const std::string& type, long long size, const std::string& path);

  std::shared_ptr<const EngineSetup> setup_;
  std::unique_ptr<ScriptContext> script_;
  model::Document document_;
};

// The lower-cased characters after the last dot of the file name; "" when
// it has none.
std::string fileTypeOf(const std::string& path);

}  // namespace inkvane

#endif  // INKVANE_PAGELOOM_H_
