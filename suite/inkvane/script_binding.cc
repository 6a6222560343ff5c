#include "script_binding.h"

#include <cmath>
#include <limits>

#include "pageloom.h"
#include "unicode.h"

namespace inkvane {
namespace {

// Where a handle object keeps its C++ value; hidden symbols cannot be
// reached from script code.
constexpr const char* kHandleKey = DUK_HIDDEN_SYMBOL("handle");
constexpr const char* kTypeKey = DUK_HIDDEN_SYMBOL("type");

thread_local Pageloom* currentPageloom = nullptr;

struct TypeNames {
  const char* name;
  const char* classType;
};

constexpr TypeNames kTypeNames[] = {
    {"Document", "document"},
    {"DocumentContent", "documentContent"},
    {"Section", "section"},
    {"Paragraph", "paragraph"},
    {"Run", "run"},
    {"Table", "table"},
    {"TableRow", "tableRow"},
    {"TableCell", "tableCell"},
    {"Style", "style"},
    {"ParaPr", "paraPr"},
    {"TextPr", "textPr"},
    {"Numbering", "numbering"},
    {"NumberingLevel", "numberingLevel"},
    {"Image", "image"},
    {"Range", "range"},
    {"Element", "element"},
};
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == kApiTypeCount);

std::string prototypeKey(int type) { return "prototype" + std::to_string(type); }

duk_ret_t finalizeHandle(duk_context* context) {
  // Argument 0 is the object being collected. Prototypes carry no value,
  // and an object made with Object.create(handle) only inherits one: the
  // value belongs to the object whose prototype chain does not also see it.
  duk_get_prop_string(context, 0, kHandleKey);
  void* value = duk_get_pointer(context, -1);
  duk_pop(context);
  if (value == nullptr) return 0;
  duk_get_prototype(context, 0);
  void* inherited = nullptr;
  if (duk_is_object(context, -1)) {
    duk_get_prop_string(context, -1, kHandleKey);
    inherited = duk_get_pointer(context, -1);
    duk_pop(context);
  }
  duk_pop(context);
  if (inherited == value) return 0;
  delete static_cast<HandleValue*>(value);
  duk_push_pointer(context, nullptr);
  duk_put_prop_string(context, 0, kHandleKey);
  return 0;
}

void getClassTypeBody(Call& call) {
  duk_context* context = call.context();
  duk_push_this(context);
  duk_get_prop_string(context, -1, kTypeKey);
  if (!duk_is_number(context, -1)) call.fail("GetClassType: this is not an API object",
                                             DUK_ERR_TYPE_ERROR);
  int type = duk_get_int(context, -1);
  duk_pop_2(context);
  if (type < 0 || type >= kApiTypeCount) call.fail("GetClassType: unknown type");
  call.returnString(apiClassType(type));
}

void setFunctionName(duk_context* context, const std::string& name) {
  duk_push_string(context, "name");
  duk_push_lstring(context, name.data(), name.size());
  duk_def_prop(context, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
}

}  // namespace

const char* apiTypeName(int type) {
  return type >= 0 && type < kApiTypeCount ? kTypeNames[type].name : "object";
}

const char* apiClassType(int type) {
  return type >= 0 && type < kApiTypeCount ? kTypeNames[type].classType : "";
}

Pageloom* activePageloom() { return currentPageloom; }

ActivePageloomScope::ActivePageloomScope(Pageloom* pageloom) : previous_(currentPageloom) {
  currentPageloom = pageloom;
}

ActivePageloomScope::~ActivePageloomScope() { currentPageloom = previous_; }

std::string Call::methodName() const {
  duk_push_current_function(context_);
  duk_get_prop_string(context_, -1, "name");
  std::string name = duk_is_string(context_, -1) ? duk_get_string(context_, -1) : "";
  duk_pop_2(context_);
  return name.empty() ? std::string("(anonymous)") : name;
}

void Call::fail(const std::string& message, int errorCode) const {
  throw ScriptFailure(errorCode, methodName() + ": " + message);
}

void Call::failWrongThis(const char* expected) const {
  fail(std::string("this is not a ") + expected, DUK_ERR_TYPE_ERROR);
}

void Call::failWrongArgument(int index, const char* expected) const {
  fail("argument " + std::to_string(index + 1) + " is not a " + expected, DUK_ERR_TYPE_ERROR);
}

HandleValue* Call::handleAt(int index, bool isThis) const {
  if (isThis) {
    duk_push_this(context_);
  } else {
    duk_dup(context_, index);
  }
  HandleValue* value = nullptr;
  if (duk_is_object(context_, -1)) {
    duk_get_prop_string(context_, -1, kHandleKey);
    value = static_cast<HandleValue*>(duk_get_pointer(context_, -1));
    duk_pop(context_);
  }
  duk_pop(context_);
  return value;
}

HandleValue& Call::selfAny() {
  HandleValue* value = handleAt(-1, true);
  if (value == nullptr) fail("this is not an API object", DUK_ERR_TYPE_ERROR);
  checkAlive(*value, "this");
  return *value;
}

HandleValue* Call::anyHandleArgument(int index) {
  if (!hasArgument(index)) return nullptr;
  HandleValue* value = handleAt(index, false);
  if (value != nullptr) checkAlive(*value, "argument");
  return value;
}

void Call::checkAlive(const HandleValue& value, const char* what) const {
  bool alive = std::visit(
      [](const auto& handle) -> bool {
        using T = std::decay_t<decltype(handle)>;
        if constexpr (std::is_same_v<T, DocumentRef>) {
          Pageloom* pageloom = activePageloom();
          return pageloom != nullptr && pageloom->document().isOpen() &&
                 pageloom->document().id() == handle.id;
        } else if constexpr (std::is_same_v<T, model::NumberingLevel>) {
          Pageloom* pageloom = activePageloom();
          return pageloom != nullptr && pageloom->document().isOpen() &&
                 pageloom->document().id() == handle.documentId();
        } else if constexpr (std::is_same_v<T, RangeRef>) {
          return handle.paragraph.isAlive();
        } else {
          return handle.isAlive();
        }
      },
      value);
  if (!alive) fail(std::string(what) + " belongs to a document that is closed");
}

bool Call::hasArgument(int index) const {
  return index < argumentCount() && !duk_is_null_or_undefined(context_, index);
}

std::string Call::stringArgument(int index) const {
  if (!hasArgument(index)) return std::string();
  duk_size_t length = 0;
  const char* text = duk_to_lstring(context_, index, &length);
  return utf8FromScriptString(std::string_view(text, length));
}

double Call::numberArgument(int index, double fallback) const {
  if (!hasArgument(index)) return fallback;
  double number = duk_to_number(context_, index);
  return std::isnan(number) ? fallback : number;
}

int Call::intArgument(int index, int fallback) const {
  double number = numberArgument(index, fallback);
  if (number >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (number <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(std::lround(number));
}

bool Call::boolArgument(int index, bool fallback) const {
  if (index >= argumentCount() || duk_is_undefined(context_, index)) return fallback;
  return duk_to_boolean(context_, index) != 0;
}

void Call::returnHandle(HandleValue value) {
  pushHandle(context_, std::move(value));
  hasResult_ = true;
}

void Call::returnNull() {
  duk_push_null(context_);
  hasResult_ = true;
}

void Call::returnString(const std::string& text) {
  std::string scriptText = scriptStringFromUtf8(text);
  duk_push_lstring(context_, scriptText.data(), scriptText.size());
  hasResult_ = true;
}

void Call::returnNumber(double number) {
  duk_push_number(context_, number);
  hasResult_ = true;
}

void Call::returnBool(bool value) {
  duk_push_boolean(context_, value ? 1 : 0);
  hasResult_ = true;
}

void pushHandle(duk_context* context, HandleValue value) {
  int type = static_cast<int>(value.index());
  duk_push_object(context);
  duk_push_heap_stash(context);
  std::string key = prototypeKey(type);
  duk_get_prop_lstring(context, -1, key.data(), key.size());
  duk_set_prototype(context, -3);
  duk_pop(context);
  // The object exists before the value is attached, so a failure to
  // allocate either leaves nothing behind.
  auto* stored = new HandleValue(std::move(value));
  duk_push_pointer(context, stored);
  duk_put_prop_string(context, -2, kHandleKey);
}

void registerPrototypes(duk_context* context, const MethodSpec* const* methods,
                        const int* methodCounts) {
  duk_push_heap_stash(context);
  for (int type = 0; type < kApiTypeCount; ++type) {
    duk_push_object(context);
    duk_push_int(context, type);
    duk_put_prop_string(context, -2, kTypeKey);
    duk_push_c_function(context, finalizeHandle, 1);
    duk_set_finalizer(context, -2);
    static const MethodSpec classType{"GetClassType", bound<getClassTypeBody>};
    putFunctions(context, apiTypeName(type), &classType, 1);
    if (methods[type] != nullptr) putFunctions(context, apiTypeName(type), methods[type],
                                               methodCounts[type]);
    std::string key = prototypeKey(type);
    duk_put_prop_lstring(context, -2, key.data(), key.size());
  }
  duk_pop(context);
}

void putFunctions(duk_context* context, const char* owner, const MethodSpec* methods, int count) {
  for (int i = 0; i < count; ++i) {
    duk_push_c_function(context, methods[i].function, DUK_VARARGS);
    setFunctionName(context, std::string(owner) + "." + methods[i].name);
    duk_put_prop_string(context, -2, methods[i].name);
  }
}

}  // namespace inkvane
