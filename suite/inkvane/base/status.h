// The outcome of an operation anywhere in the suite: a code and, on
// failure, one line fit for standard error. Converts to true on success,
// like a parse result; nothing in the suite throws across a module.
#ifndef INKVANE_BASE_STATUS_H_
#define INKVANE_BASE_STATUS_H_

#include <string>
#include <utility>

namespace inkvane {

enum class StatusCode {
  Ok = 0,
  CannotRead,       // the file cannot be opened or read (missing, a folder, too big)
  Damaged,          // not a valid document of its type: broken zip or XML, a missing part
  CannotWrite,      // the output cannot be written
  Unsupported,      // a format or type that is not handled
  InvalidArgument,  // a handle of another (or a closed) document, a bad value
  NotFound,         // a named thing (bookmark, style, part) does not exist
  NoDocument,       // no document is open
  NotInitialized,   // the engine was not set up
  ScriptStopped,    // a time or memory limit stopped a script
};

struct Status {
  StatusCode code = StatusCode::Ok;
  std::string message;  // empty on success

  static Status ok() { return {}; }
  static Status failure(StatusCode code, std::string message) {
    return {code, std::move(message)};
  }
  bool isOk() const { return code == StatusCode::Ok; }
  explicit operator bool() const { return isOk(); }
};

}  // namespace inkvane

#endif  // INKVANE_BASE_STATUS_H_
