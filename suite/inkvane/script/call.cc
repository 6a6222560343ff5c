/*
 * Turns a script call's `this` and arguments into checked C++ values, and turns failed checks into
 * ScriptFailure. Each check here reports through fail(), which puts the method's name in front of
 * the message. Handles pass through checkAlive before a body gets them, so a closed document stops
 * the call there.
 */
#include "call.h"

#include <cmath>
#include <limits>

namespace inkvane {

const char* errorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::TypeError:
      return "TypeError";
    case ErrorKind::RangeError:
      return "RangeError";
    case ErrorKind::ReferenceError:
      return "ReferenceError";
    case ErrorKind::Error:
      break;
  }
  return "Error";
}

namespace {

// The variant index doubles as the type number, so the class table must keep the order of
// HandleValue's alternatives.
void getClassType(Call& call) {
  HandleValue& value = call.selfAny();
  call.returnString(scriptApi().classes[value.index()].classType);
}

}  // namespace

const MethodSpec kGetClassTypeMethod{"GetClassType", getClassType, "", "string",
                                     "The class's type name in lower camel case."};

const char* Call::apiTypeNameOf(int type) {
  const ApiDescription& api = scriptApi();
  // The negative test comes first because the cast would turn -1 into a huge index.
  if (type < 0 || static_cast<std::size_t>(type) >= api.classes.size()) return "object";
  return api.classes[type].name;
}

std::string Call::methodName() const {
  if (owner_ == nullptr || *owner_ == '\0') return method_.name;
  return std::string(owner_) + "." + method_.name;
}

void Call::fail(const std::string& message, ErrorKind kind) const {
  throw ScriptFailure(kind, methodName() + ": " + message);
}

void Call::failWrongThis(const char* expected) const {
  fail(std::string("this is not a ") + expected, ErrorKind::TypeError);
}

// `index` counts from zero but the message from one: index 0 reads "argument 1 is not a ...".
void Call::failWrongArgument(int index, const char* expected) const {
  fail("argument " + std::to_string(index + 1) + " is not a " + expected, ErrorKind::TypeError);
}

HandleValue& Call::selfAny() {
  HandleValue* value = thisHandle();
  if (value == nullptr) fail("this is not an API object", ErrorKind::TypeError);
  checkAlive(*value, "this");
  return *value;
}

HandleValue* Call::anyHandleArgument(int index) {
  if (!hasArgument(index)) return nullptr;
  HandleValue* value = argumentHandle(index);
  if (value != nullptr) checkAlive(*value, "argument");
  return value;
}

void Call::checkAlive(const HandleValue& value, const char* what) const {
  if (!handleIsAlive(value)) fail(std::string(what) + " belongs to a document that is closed");
}

int Call::intArgument(int index, int fallback) const {
  double number = numberArgument(index, fallback);
  // Clamping comes before rounding, since converting an out-of-range double to int is undefined;
  // infinities end here too.
  if (number >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (number <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  // Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
  return static_cast<int>(std::lround(number));
}

}  // namespace inkvane
