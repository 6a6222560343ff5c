// The glue between Duktape and the engine's C++ objects: handle objects with
// one prototype per API type, type-checked `this`, argument conversion, and
// the boundary that turns C++ failures into script errors.
//
// A binding body runs inside `bound<body>`, which catches every C++
// exception it lets out (ScriptFailure carries the script error type) and
// raises it as a Duktape error only after the C++ frames are gone. Duktape's
// own errors unwind through a body as C++ exceptions of Duktape's internal
// type, so destructors always run; bodies must not catch (...).
#ifndef INKVANE_SCRIPT_BINDING_H_
#define INKVANE_SCRIPT_BINDING_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "document.h"
#include "duktape.h"

namespace inkvane {

class Pageloom;

// A script's view of the open document: its identity, looked up in the
// session on every use so that a closed document is noticed.
struct DocumentRef {
  std::uint64_t id = 0;
};
struct RangeRef {
  model::Range range;
  model::Paragraph paragraph;
};

// What a handle object holds. The order gives the API type numbers.
using HandleValue =
    std::variant<DocumentRef, model::Content, model::Section, model::Paragraph, model::Run,
                 model::Table, model::TableRow, model::TableCell, model::Style,
                 model::ParagraphProperties, model::TextProperties, model::Numbering,
                 model::NumberingLevel, model::Image, RangeRef, model::Element>;

constexpr int kApiTypeCount = static_cast<int>(std::variant_size_v<HandleValue>);

// The type name in messages ("Paragraph") and the GetClassType() value
// ("paragraph"), by API type number.
const char* apiTypeName(int type);
const char* apiClassType(int type);

template <class T, class Variant>
struct VariantIndex;
template <class T, class... Types>
struct VariantIndex<T, std::variant<Types...>> {
  static constexpr int value = [] {
    int index = 0;
    bool found = false;
    ((found = found || std::is_same_v<T, Types>, index += found ? 0 : 1), ...);
    return index;
  }();
};

template <class T>
constexpr int apiTypeOf() {
  return VariantIndex<T, HandleValue>::value;
}

// A script error to raise: DUK_ERR_TYPE_ERROR, DUK_ERR_RANGE_ERROR, ...
class ScriptFailure : public std::runtime_error {
 public:
  ScriptFailure(int errorCode, const std::string& message)
      : std::runtime_error(message), errorCode_(errorCode) {}
  int errorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// The session scripts of this thread are running against; set by the engine
// around every script evaluation.
Pageloom* activePageloom();
class ActivePageloomScope {
 public:
  explicit ActivePageloomScope(Pageloom* pageloom);
  ~ActivePageloomScope();
  ActivePageloomScope(const ActivePageloomScope&) = delete;
  ActivePageloomScope& operator=(const ActivePageloomScope&) = delete;

 private:
  Pageloom* previous_;
};

// One call of a bound method: its arguments, `this`, and its result.
class Call {
 public:
  explicit Call(duk_context* context) : context_(context) {}
  duk_context* context() const { return context_; }

  // "Paragraph.AddText", read from the running function (for messages).
  std::string methodName() const;
  [[noreturn]] void fail(const std::string& message, int errorCode = DUK_ERR_ERROR) const;

  // `this` as the handle type T; a TypeError naming the method otherwise,
  // and an Error when its document has been closed.
  template <class T>
  T& self() {
    HandleValue* value = handleAt(-1, true);
    T* typed = value != nullptr ? std::get_if<T>(value) : nullptr;
    if (typed == nullptr) failWrongThis(apiTypeName(apiTypeOf<T>()));
    checkAlive(*value, "this");
    return *typed;
  }
  // `this` as any handle; a TypeError when it is none.
  HandleValue& selfAny();

  int argumentCount() const { return duk_get_top(context_); }
  bool hasArgument(int index) const;  // present and neither undefined nor null
  // undefined and null give "" (never the text "undefined").
  std::string stringArgument(int index) const;
  double numberArgument(int index, double fallback = 0) const;
  // Rounded and clamped into the int range; NaN gives the fallback.
  int intArgument(int index, int fallback = 0) const;
  bool boolArgument(int index, bool fallback = false) const;
  // The argument as handle type T, or null when it is absent (undefined or
  // null); a TypeError when it is something else.
  template <class T>
  T* handleArgument(int index) {
    if (!hasArgument(index)) return nullptr;
    HandleValue* value = handleAt(index, false);
    T* typed = value != nullptr ? std::get_if<T>(value) : nullptr;
    if (typed == nullptr) failWrongArgument(index, apiTypeName(apiTypeOf<T>()));
    checkAlive(*value, "argument");
    return typed;
  }
  // The argument as any handle; null when it is not one.
  HandleValue* anyHandleArgument(int index);

  void returnHandle(HandleValue value);
  void returnNull();
  void returnString(const std::string& text);
  void returnNumber(double number);
  void returnBool(bool value);
  bool hasResult() const { return hasResult_; }

  // Throws an Error when the handle's document is closed.
  void checkAlive(const HandleValue& value, const char* what) const;

 private:
  HandleValue* handleAt(int index, bool isThis) const;
  [[noreturn]] void failWrongThis(const char* expected) const;
  [[noreturn]] void failWrongArgument(int index, const char* expected) const;

  duk_context* context_;
  bool hasResult_ = false;
};

using BindingBody = void (*)(Call&);

template <BindingBody body>
duk_ret_t bound(duk_context* context) {
  int errorCode = DUK_ERR_ERROR;
  std::string message;
  {
    try {
      Call call(context);
      body(call);
      return call.hasResult() ? 1 : 0;
    } catch (const ScriptFailure& failure) {
      errorCode = failure.errorCode();
      message = failure.what();
    } catch (const std::exception& exception) {
      message = exception.what();
    }
  }
  // No C file and line: the error takes the position of the calling script.
  duk_error_raw(context, errorCode, nullptr, 0, "%s", message.c_str());
  return 0;
}

struct MethodSpec {
  const char* name;
  duk_c_function function;
};

// Pushes a new handle object of the value's type.
void pushHandle(duk_context* context, HandleValue value);
// Handle values held for the heap's objects (0 before registerPrototypes).
std::size_t liveHandleCount(duk_context* context);

// Defines the prototypes of every API type (each with GetClassType) and
// adds `methods[type]` to them; call once per heap.
void registerPrototypes(duk_context* context, const MethodSpec* const* methods,
                        const int* methodCounts);

// Adds functions to the object on top of the stack, named "<owner>.<name>"
// for messages.
void putFunctions(duk_context* context, const char* owner, const MethodSpec* methods, int count);

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_BINDING_H_
