// Where scripts run: one global environment with the API of scriptApi(),
// on the process's one script engine. Nothing here lets a C++ exception
// reach the engine or an engine error escape as one.
#ifndef INKVANE_SCRIPT_REALM_H_
#define INKVANE_SCRIPT_REALM_H_

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace inkvane {

struct RealmState;

// An argument of callGlobalFunction.
using ScriptArgument = std::variant<std::string, double, bool>;

class ScriptRealm {
 public:
  // Null, with `error` set, when the engine cannot start.
  static std::unique_ptr<ScriptRealm> create(std::string& error);
  ~ScriptRealm();
  ScriptRealm(const ScriptRealm&) = delete;
  ScriptRealm& operator=(const ScriptRealm&) = delete;

  // Compiles and runs UTF-8 source text (ill-formed bytes become U+FFFD,
  // a byte-order mark is dropped) as a global program named `fileName`,
  // then runs the promise jobs it queued. False on a syntax error, an
  // uncaught exception or a stop, with `error` holding one line:
  // "<file>:<line>:<column>: <ErrorName>: <message>". A text cut into
  // named parts by source-name comments (source_parts.h) runs part after
  // part, each under its own name, until one fails.
  // `firstLine` numbers the text's first line (a text cut out of a file).
  bool evaluate(std::string_view source, const std::string& fileName, std::string& error,
                int firstLine = 1);

  // Calls the global function `name`; false with `error` set when it is
  // missing or throws.
  bool callGlobalFunction(const std::string& name, std::initializer_list<ScriptArgument> arguments,
                          std::string& error);

  // True once a time or memory limit stopped a script: nothing runs in
  // this realm any more.
  bool stopped() const;

 private:
  explicit ScriptRealm(std::unique_ptr<RealmState> state);
  std::unique_ptr<RealmState> state_;
};

// Handle values held by script objects of every realm; they go when the
// objects are collected, and all of them when the last realm ends.
std::size_t liveHandleValueCount();

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_REALM_H_
