// What a binding body sees of one call from a script: its arguments, `this`
// and its result. The engine implements the reads and writes (script/jsc/);
// nothing here names an engine.
//
// A body reports failure by throwing: `fail` throws ScriptFailure, which the
// engine turns into a script error of its kind after the body's frames are
// gone; any other std::exception becomes an Error with its text. A script
// error raised while a body reads an argument (a throwing toString, say)
// also unwinds the body as a C++ exception, so destructors always run;
// bodies must not catch (...).
#ifndef INKVANE_SCRIPT_CALL_H_
#define INKVANE_SCRIPT_CALL_H_

#include <stdexcept>
#include <string>

#include "api_table.h"
#include "handle.h"

namespace inkvane {

enum class ErrorKind { Error, TypeError, RangeError, ReferenceError };

// The script error name of a kind ("TypeError").
const char* errorKindName(ErrorKind kind);

class ScriptFailure : public std::runtime_error {
 public:
  ScriptFailure(ErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// What an argument is; Undefined also for one that was not passed.
enum class ArgumentKind { Undefined, Null, Boolean, Number, String, Array, Function, Object };

// True while the value's document is open; defined by the bindings, which
// know the session a script runs against.
bool handleIsAlive(const HandleValue& value);

// The engine's side of a call; defined by the engine.
struct EngineFrame;

class Call {
 public:
  Call(EngineFrame& frame, const MethodSpec& method, const char* owner)
      : frame_(frame), method_(method), owner_(owner) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // "Paragraph.AddText" ("print" for a global function), for messages.
  std::string methodName() const;
  // Throws ScriptFailure with the method's name in front of the message.
  [[noreturn]] void fail(const std::string& message, ErrorKind kind = ErrorKind::Error) const;

  // `this` as the handle type T: a TypeError naming the method when it is
  // another kind of value, an Error when its document has been closed. An
  // object that only inherits from a handle counts as that handle.
  template <class T>
  T& self() {
    HandleValue* value = thisHandle();
    T* typed = value != nullptr ? std::get_if<T>(value) : nullptr;
    if (typed == nullptr) failWrongThis(apiTypeNameOf(apiTypeOf<T>()));
    checkAlive(*value, "this");
    return *typed;
  }
  // `this` as any handle; a TypeError when it is none.
  HandleValue& selfAny();

  int argumentCount() const;
  ArgumentKind argumentKind(int index) const;
  bool hasArgument(int index) const;  // present and neither undefined nor null
  bool isStringArgument(int index) const { return argumentKind(index) == ArgumentKind::String; }
  bool isNumberArgument(int index) const { return argumentKind(index) == ArgumentKind::Number; }
  // The argument as text, converted as String(x) would; undefined and null
  // give "" (never the text "undefined"). Lone surrogates become U+FFFD.
  std::string stringArgument(int index) const;
  // Number(x); NaN and absent arguments give the fallback.
  double numberArgument(int index, double fallback = 0) const;
  // Rounded and clamped into the int range; NaN gives the fallback.
  int intArgument(int index, int fallback = 0) const;
  // Boolean(x); an undefined or absent argument gives the fallback.
  bool boolArgument(int index, bool fallback = false) const;
  // The argument as handle type T, or null when it is absent (undefined or
  // null); a TypeError when it is something else.
  template <class T>
  T* handleArgument(int index) {
    if (!hasArgument(index)) return nullptr;
    HandleValue* value = argumentHandle(index);
    T* typed = value != nullptr ? std::get_if<T>(value) : nullptr;
    if (typed == nullptr) failWrongArgument(index, apiTypeNameOf(apiTypeOf<T>()));
    checkAlive(*value, "argument");
    return typed;
  }
  // The argument as any handle; null when it is not one.
  HandleValue* anyHandleArgument(int index);
  // The length of an array argument; -1 when the argument is not an array.
  long arrayLength(int index) const;
  // Element `element` of an array argument as any handle; null when it is
  // not one.
  HandleValue* arrayElementHandle(int index, long element);
  // The argument as console.log shows it; never throws.
  std::string displayArgument(int index) const;

  void returnHandle(HandleValue value);
  void returnNull();
  void returnString(const std::string& text);
  void returnNumber(double number);
  void returnBool(bool value);

  // Throws an Error when the handle's document is closed.
  void checkAlive(const HandleValue& value, const char* what) const;

 private:
  static const char* apiTypeNameOf(int type);
  HandleValue* thisHandle() const;
  HandleValue* argumentHandle(int index) const;
  [[noreturn]] void failWrongThis(const char* expected) const;
  [[noreturn]] void failWrongArgument(int index, const char* expected) const;

  EngineFrame& frame_;
  const MethodSpec& method_;
  const char* owner_;
};

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_CALL_H_
