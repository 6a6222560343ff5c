// JavaScriptCore behind the script seam: the process's one VM with its
// classes, a realm's state, and the frame a bound method reads its call
// from. Only this folder includes JavaScriptCore.
#ifndef INKVANE_SCRIPT_JSC_ENGINE_H_
#define INKVANE_SCRIPT_JSC_ENGINE_H_

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <deque>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "call.h"
#include "handle.h"
#include "script_limits.h"

// Exported by the library, missing from the distribution's headers.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef context, void* data);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback,
                                                   void* data);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

namespace inkvane {

// What the engine's objects carry as private data starts with a tag, so
// that one read tells a handle from a bound method.
enum class PrivateTag : std::uint32_t { Handle = 0x48414e44, Method = 0x4d455448 };

struct HandleBox {
  PrivateTag tag = PrivateTag::Handle;
  HandleValue value;
};

// A bound method as a function object's private data.
struct MethodEntry {
  PrivateTag tag = PrivateTag::Method;
  const MethodSpec* method;
  const char* owner;
};

// The process's one VM. Made with the first realm; it goes with the last,
// which finalizes every object left (and frees their handle values).
class ScriptVm {
 public:
  // Null, with `error` set, when the engine cannot start.
  static std::shared_ptr<ScriptVm> shared(std::string& error);
  // Whether the process's address-space ceiling leaves room to compile and
  // run a source of `sourceBytes` (the engine ends the process when it runs
  // out); false, with `error` set, when it does not. Always true without a
  // ceiling.
  static bool roomToRun(std::size_t sourceBytes, std::string& error);
  ~ScriptVm();
  ScriptVm(const ScriptVm&) = delete;
  ScriptVm& operator=(const ScriptVm&) = delete;

  JSContextGroupRef group() const { return group_; }
  JSClassRef handleClass(int type) const { return handleClasses_[type]; }
  JSClassRef methodClass() const { return methodClass_; }
  const ScriptLimits& limits() const { return limits_; }
  // Interned once: names every realm reads.
  JSStringRef lengthName() const { return length_; }
  JSStringRef nameName() const { return name_; }

 private:
  ScriptVm();
  static bool shouldTerminate(JSContextRef context, void* data) noexcept;

  JSContextGroupRef group_ = nullptr;
  JSClassRef handleClasses_[kApiTypeCount] = {};
  JSClassRef methodClass_ = nullptr;
  JSStringRef length_ = nullptr;
  JSStringRef name_ = nullptr;
  ScriptLimits limits_;
  double checkInterval_ = 0;
};

struct RealmState {
  std::shared_ptr<ScriptVm> vm;
  JSGlobalContextRef context = nullptr;
  // The classes' prototypes, protected (see ScriptRealm::create).
  JSObjectRef prototypes[kApiTypeCount] = {};
  // The entries the realm's function objects point to; never moved.
  std::deque<MethodEntry> methods;
  JSObjectRef errorConstructors[4] = {};  // by ErrorKind
  // undefined, null, true and false, when the engine gives each as one
  // value that needs no collector's care (tested when the realm is made);
  // null otherwise. Compared and returned, they spare a call into the
  // engine, each of which takes and drops its lock.
  JSValueRef undefinedValue = nullptr;
  JSValueRef nullValue = nullptr;
  JSValueRef trueValue = nullptr;
  JSValueRef falseValue = nullptr;
  // True when the engine's values carry their numbers inline the way
  // decodeInlineNumber reads them (tested when the realm is made), so that
  // a number argument is read without a call into the engine.
  bool numbersInline = false;
  JSObjectRef stringFunction = nullptr;
  // The outermost evaluation's start, for the time limit.
  std::chrono::steady_clock::time_point started;
  int depth = 0;
  // Set by the limit callback, which runs inside the engine and so must not
  // allocate (nothing may throw into the engine); the stop is put in words
  // where it is reported.
  enum class StopCause { None, Time, Memory };
  StopCause stopCause = StopCause::None;
  bool stopped() const { return stopCause != StopCause::None; }

  // "script stopped: time limit of 2 s reached", for a realm that a limit
  // stopped.
  std::string stopMessage() const;

  ~RealmState();
  JSValueRef makeError(JSContextRef context, ErrorKind kind, const std::string& message);
  JSObjectRef makeHandle(JSContextRef context, HandleValue&& value);
};

// The realm whose script is running on this thread.
RealmState* activeRealm();
class ActiveRealmScope {
 public:
  explicit ActiveRealmScope(RealmState* realm);
  ~ActiveRealmScope();
  ActiveRealmScope(const ActiveRealmScope&) = delete;
  ActiveRealmScope& operator=(const ActiveRealmScope&) = delete;

 private:
  RealmState* previous_;
};

struct EngineFrame {
  RealmState* realm;
  JSContextRef context;
  JSObjectRef thisObject;
  std::size_t argumentCount;
  const JSValueRef* arguments;
  JSValueRef result = nullptr;
  // A script error raised while the body read its arguments; the frame is
  // on the stack, where the collector sees the value.
  JSValueRef pending = nullptr;
};

// Thrown out of a body when frame.pending holds the error to raise.
struct PendingScriptError {};

// The number a value carries in the engine's 64-bit value encoding, where a
// number is any value with one of the top fifteen bits set: an int32 under
// the top tag, or a double offset by 2^49. False for anything else.
bool decodeInlineNumber(JSValueRef value, double& number);

// Calls the body of a method function object; the class's callAsFunction.
JSValueRef callBoundMethod(JSContextRef context, JSObjectRef function, JSObjectRef thisObject,
                           std::size_t argumentCount, const JSValueRef arguments[],
                           JSValueRef* exception);

// Owns one reference to an engine string and releases it on every path,
// a thrown std::bad_alloc's too; null is allowed.
class ScriptString {
 public:
  explicit ScriptString(JSStringRef string) : string_(string) {}
  ~ScriptString() {
    if (string_ != nullptr) JSStringRelease(string_);
  }
  ScriptString(const ScriptString&) = delete;
  ScriptString& operator=(const ScriptString&) = delete;
  JSStringRef get() const { return string_; }

 private:
  JSStringRef string_;
};

// Strings across the boundary: UTF-8 in, UTF-16 inside, lone surrogates
// becoming U+FFFD on the way out.
JSStringRef makeScriptString(std::string_view utf8);
JSStringRef makeScriptString(const std::string& utf8);
std::string utf8FromScriptString(JSStringRef string);
// String(value); false when the conversion threw (`exception` set).
bool valueToUtf8(JSContextRef context, JSValueRef value, std::string& text, JSValueRef* exception);

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_JSC_ENGINE_H_
