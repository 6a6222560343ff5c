// The reads and writes of Call on JavaScriptCore values, and the one entry
// point through which every bound method is called.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "jsc_engine.h"
#include "jsc_leak_check.h"

namespace inkvane {
namespace {

// Prototype chains are short; the bound only guards against a chain of
// proxies that keeps answering.
constexpr int kPrototypeSteps = 1000;

// Null stands for an argument the script did not pass, which keeps it apart from an explicit
// undefined. With two arguments, index 2 gives null instead of a read past the array.
JSValueRef argumentAt(const EngineFrame& frame, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= frame.argumentCount) return nullptr;
  return frame.arguments[index];
}

// The handle value of an object, or of the nearest handle it inherits from.
HandleValue* handleOfObject(const EngineFrame& frame, JSObjectRef object) {
  JSObjectRef current = object;
  for (int step = 0; step < kPrototypeSteps && current != nullptr; ++step) {
    void* data = JSObjectGetPrivate(current);
    if (data != nullptr) {
      // Private data starts with a tag, so it is read before the cast to HandleBox is chosen. A
      // bound method met on the chain ends the search, while an object without private data passes
      // it on to its prototype.
      if (*static_cast<const PrivateTag*>(data) != PrivateTag::Handle) return nullptr;
      // The pointer leads into the box behind the script object and owns nothing, so it is good
      // only while that box exists.
      return &static_cast<HandleBox*>(data)->value;
    }
    JSValueRef prototype = JSObjectGetPrototype(frame.context, current);
    if (prototype == nullptr || !JSValueIsObject(frame.context, prototype)) return nullptr;
    current = const_cast<JSObjectRef>(prototype);
  }
  return nullptr;
}

HandleValue* handleOf(const EngineFrame& frame, JSValueRef value) {
  if (value == nullptr || !JSValueIsObject(frame.context, value)) return nullptr;
  return handleOfObject(frame, const_cast<JSObjectRef>(value));
}

constexpr std::uint64_t kNumberTag = 0xfffe000000000000ull;
constexpr std::uint64_t kDoubleOffset = 1ull << 49;

// The kind of an argument that is one of the realm's immediates, without a
// call into the engine; -1 for any other value.
int immediateKind(const EngineFrame& frame, JSValueRef value) {
  // The caller has already ruled out a null `value`. That matters because the realm's four
  // immediates are null when the engine does not share them, and a null argument would then
  // compare equal to undefined.
  const RealmState& realm = *frame.realm;
  if (value == realm.undefinedValue) return static_cast<int>(ArgumentKind::Undefined);
  if (value == realm.nullValue) return static_cast<int>(ArgumentKind::Null);
  if (value == realm.trueValue || value == realm.falseValue) {
    return static_cast<int>(ArgumentKind::Boolean);
  }
  double number = 0;
  // The bits mean a number only if the realm's test of the encoding passed, so the flag is checked
  // before decoding.
  if (realm.numbersInline && decodeInlineNumber(value, number)) {
    return static_cast<int>(ArgumentKind::Number);
  }
  return -1;
}

[[noreturn]] void raisePending(EngineFrame& frame, JSValueRef exception) {
  // The thrown object carries no value. The error waits in the frame, where callBoundMethod picks
  // it up and hands it to the engine unchanged.
  frame.pending = exception;
  throw PendingScriptError();
}

}  // namespace

bool decodeInlineNumber(JSValueRef value, double& number) {
  auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
  if ((bits & kNumberTag) == kNumberTag) {
    // An int32 sits in the low 32 bits: 0xfffe000000000005 gives 5, and low bits 0xffffffff become
    // -1 through the signed cast.
    number = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    return true;
  }
  // With none of the top fifteen bits set the value is something else, such as a pointer or
  // undefined, and `number` is left untouched.
  if ((bits & kNumberTag) == 0) return false;
  // Taking the offset away restores the double's own bits: 1.0 is held as 0x3ff2000000000000 and
  // becomes 0x3ff0000000000000.
  bits -= kDoubleOffset;
  std::memcpy(&number, &bits, sizeof number);
  return true;
}

int Call::argumentCount() const { return static_cast<int>(frame_.argumentCount); }

ArgumentKind Call::argumentKind(int index) const {
  JSValueRef value = argumentAt(frame_, index);
  if (value == nullptr) return ArgumentKind::Undefined;
  if (int kind = immediateKind(frame_, value); kind >= 0) return static_cast<ArgumentKind>(kind);
  switch (JSValueGetType(frame_.context, value)) {
    case kJSTypeUndefined:
      return ArgumentKind::Undefined;
    case kJSTypeNull:
      return ArgumentKind::Null;
    case kJSTypeBoolean:
      return ArgumentKind::Boolean;
    case kJSTypeNumber:
      return ArgumentKind::Number;
    case kJSTypeString:
      return ArgumentKind::String;
    case kJSTypeObject:
      // Arrays and functions are objects to the engine too, so both are tested before the general
      // answer.
      if (JSValueIsArray(frame_.context, value)) return ArgumentKind::Array;
      if (JSObjectIsFunction(frame_.context, const_cast<JSObjectRef>(value))) {
        return ArgumentKind::Function;
      }
      return ArgumentKind::Object;
    default:
      return ArgumentKind::Object;
  }
}

bool Call::hasArgument(int index) const {
  JSValueRef value = argumentAt(frame_, index);
  if (value == nullptr) return false;
  // The realm sets its immediates all together or not at all, so testing one tells whether both
  // comparisons below can be used.
  if (frame_.realm->undefinedValue != nullptr) {
    // Immediates are unique: nothing else is undefined or null.
    return value != frame_.realm->undefinedValue && value != frame_.realm->nullValue;
  }
  JSType type = JSValueGetType(frame_.context, value);
  return type != kJSTypeUndefined && type != kJSTypeNull;
}

std::string Call::stringArgument(int index) const {
  // Missing, undefined and null all read as empty text; converting them would give the words
  // "undefined" or "null".
  if (!hasArgument(index)) return std::string();
  std::string text;
  JSValueRef exception = nullptr;
  // The conversion can run the script's own toString, and whatever that throws goes back to the
  // script as it is.
  if (!valueToUtf8(frame_.context, argumentAt(frame_, index), text, &exception)) {
    raisePending(frame_, exception);
  }
  return text;
}

// The fallback covers a missing, undefined or null argument and also any that converts to NaN:
// "abc" gives the fallback, "12" gives 12. Infinity is passed through.
double Call::numberArgument(int index, double fallback) const {
  if (!hasArgument(index)) return fallback;
  JSValueRef value = argumentAt(frame_, index);
  double number = 0;
  if (frame_.realm->numbersInline && decodeInlineNumber(value, number)) {
    return std::isnan(number) ? fallback : number;
  }
  JSValueRef exception = nullptr;
  number = JSValueToNumber(frame_.context, value, &exception);
  if (exception != nullptr) raisePending(frame_, exception);
  return std::isnan(number) ? fallback : number;
}

bool Call::boolArgument(int index, bool fallback) const {
  JSValueRef value = argumentAt(frame_, index);
  // The null tests matter: a missing argument and an unshared trueValue are both null, and would
  // otherwise match and read as true.
  if (value != nullptr && value == frame_.realm->trueValue) return true;
  if (value != nullptr && value == frame_.realm->falseValue) return false;
  // Only undefined or a missing argument takes the fallback. Null is converted and gives false,
  // unlike in numberArgument, where it counts as absent.
  if (argumentKind(index) == ArgumentKind::Undefined) return fallback;
  return JSValueToBoolean(frame_.context, argumentAt(frame_, index));
}

HandleValue* Call::thisHandle() const { return handleOfObject(frame_, frame_.thisObject); }

HandleValue* Call::argumentHandle(int index) const {
  return handleOf(frame_, argumentAt(frame_, index));
}

// -1 means the argument is not an array, so the caller can tell that from an empty one, which
// gives 0.
long Call::arrayLength(int index) const {
  if (argumentKind(index) != ArgumentKind::Array) return -1;
  JSObjectRef array = const_cast<JSObjectRef>(argumentAt(frame_, index));
  JSValueRef exception = nullptr;
  JSValueRef length = JSObjectGetProperty(frame_.context, array, frame_.realm->vm->lengthName(),
                                          &exception);
  if (exception != nullptr) raisePending(frame_, exception);
  double number = JSValueToNumber(frame_.context, length, &exception);
  if (exception != nullptr) raisePending(frame_, exception);
  // Written as a negation so that NaN, which fails every comparison, also ends as 0.
  if (!(number > 0)) return 0;
  // The cap is 2^32 - 1, the largest value of the 32-bit unsigned index that arrayElementHandle
  // passes to the engine.
  return number > 4294967295.0 ? 4294967295L : static_cast<long>(number);
}

HandleValue* Call::arrayElementHandle(int index, long element) {
  JSValueRef value = argumentAt(frame_, index);
  if (value == nullptr || !JSValueIsObject(frame_.context, value)) return nullptr;
  JSValueRef exception = nullptr;
  JSValueRef item = JSObjectGetPropertyAtIndex(frame_.context, const_cast<JSObjectRef>(value),
                                               static_cast<unsigned>(element), &exception);
  if (exception != nullptr) raisePending(frame_, exception);
  // A hole or a plain value in the array gives null here; a handle that is found goes through
  // checkAlive before the caller gets it.
  HandleValue* handle = handleOf(frame_, item);
  if (handle != nullptr) checkAlive(*handle, "argument");
  return handle;
}

// Conversion errors are dropped instead of raised, so a body can describe a bad argument without
// the script's own error taking over.
std::string Call::displayArgument(int index) const {
  JSValueRef value = argumentAt(frame_, index);
  if (value == nullptr) return "undefined";
  std::string text;
  JSValueRef exception = nullptr;
  if (valueToUtf8(frame_.context, value, text, &exception)) return text;
  // Symbols have no implicit conversion; String() shows them.
  exception = nullptr;
  // For Symbol("x") this gives "Symbol(x)".
  JSValueRef shown = JSObjectCallAsFunction(frame_.context, frame_.realm->stringFunction, nullptr,
                                            1, &value, &exception);
  if (shown != nullptr && exception == nullptr &&
      valueToUtf8(frame_.context, shown, text, &exception)) {
    return text;
  }
  return "[value that cannot be shown]";
}

void Call::returnHandle(HandleValue value) {
  frame_.result = frame_.realm->makeHandle(frame_.context, std::move(value));
}

void Call::returnNull() {
  frame_.result = frame_.realm->nullValue != nullptr ? frame_.realm->nullValue
                                                     : JSValueMakeNull(frame_.context);
}

void Call::returnString(const std::string& text) {
  JSStringRef string = makeScriptString(text);
  frame_.result = JSValueMakeString(frame_.context, string);
  // The script value keeps its own hold on the text, so the reference from makeScriptString is
  // given up here.
  JSStringRelease(string);
}

void Call::returnNumber(double number) { frame_.result = JSValueMakeNumber(frame_.context, number); }

void Call::returnBool(bool value) {
  JSValueRef known = value ? frame_.realm->trueValue : frame_.realm->falseValue;
  frame_.result = known != nullptr ? known : JSValueMakeBoolean(frame_.context, value);
}

// The Call works on a frame on this stack: the body reads arguments through it and leaves its
// answer in frame.result. Each failure is turned into a script exception, with undefined as the
// return value.
JSValueRef callBoundMethod(JSContextRef context, JSObjectRef function, JSObjectRef thisObject,
                           std::size_t argumentCount, const JSValueRef arguments[],
                           JSValueRef* exception) {
  // Evaluation switches the leak check off for the engine's own allocations; the body's are
  // checked again until this scope ends.
  LeakCheckScope ours(true);
  auto* entry = static_cast<const MethodEntry*>(JSObjectGetPrivate(function));
  RealmState* realm = activeRealm();
  // Without an entry or a running realm there is no makeError to use, so a bare error is made
  // directly.
  if (entry == nullptr || entry->tag != PrivateTag::Method || realm == nullptr) {
    *exception = JSObjectMakeError(context, 0, nullptr, nullptr);
    return JSValueMakeUndefined(context);
  }
  EngineFrame frame{realm, context, thisObject, argumentCount, arguments};
  ErrorKind kind = ErrorKind::Error;
  std::string message;
  // Nothing but the error's kind and text leaves this block: the engine
  // never sees a C++ exception.
  try {
    Call call(frame, *entry->method, entry->owner);
    entry->method->body(call);
    // A body that sets no result returns undefined to the script.
    if (frame.result != nullptr) return frame.result;
    return realm->undefinedValue != nullptr ? realm->undefinedValue
                                            : JSValueMakeUndefined(context);
  } catch (const PendingScriptError&) {
    *exception = frame.pending;
    return JSValueMakeUndefined(context);
  } catch (const ScriptFailure& failure) {
    kind = failure.kind();
    message = failure.what();
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must come first or the script would
    // get a plain Error.
    kind = ErrorKind::RangeError;
    message = "out of memory";
  } catch (const std::exception& failure) {
    message = failure.what();
  } catch (...) {
    message = "the call failed";
  }
  // Building the error can itself throw, for instance when memory is still short; the inner
  // handler then falls back to an error without text.
  try {
    *exception = realm->makeError(context, kind, message);
  } catch (...) {
    *exception = JSObjectMakeError(context, 0, nullptr, nullptr);
  }
  return JSValueMakeUndefined(context);
}

}  // namespace inkvane
