// Outcome of a model operation: a status and, on failure, a one-line
// message fit for standard error. Nothing in the model throws.
#ifndef INKVANE_MODEL_RESULT_H_
#define INKVANE_MODEL_RESULT_H_

#include <string>
#include <utility>

namespace inkvane::model {

enum class Status {
  Ok = 0,
  CannotRead,       // the file cannot be opened or read
  Damaged,          // not a valid package: no zip, broken XML, missing main part, too big
  CannotWrite,      // the output cannot be written
  Unsupported,      // a format or type the model does not handle
  InvalidArgument,  // a handle of another (or a closed) document, a bad value
  NotFound,         // a named thing (bookmark, style, part) does not exist
};

struct Result {
  Status status = Status::Ok;
  std::string message;  // empty on success

  static Result ok() { return {}; }
  static Result failure(Status status, std::string message) {
    return {status, std::move(message)};
  }
  bool isOk() const { return status == Status::Ok; }
  explicit operator bool() const { return isOk(); }
};

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_RESULT_H_
