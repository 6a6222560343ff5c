/*
 * Ties script objects to C++ values. registerPrototypes must run first on a heap: it installs the
 * HandleStore and builds one prototype per API type. pushHandle then moves a value into a store
 * slot and hides its address in a new object; Call reads that address back from `this` or an
 * argument, checks the type and that the document is still open, and converts plain arguments and
 * results. A value is destroyed when its owning object is collected, or with the store.
 */
#include "script_binding.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "duktape_heap.h"
#include "pageloom.h"
#include "script_context.h"
#include "unicode.h"

namespace inkvane {
namespace {

// Where a handle object keeps its C++ value; hidden symbols cannot be
// reached from script code. Literals, so that Duktape's literal cache
// spares the interning on every use.
#define INKVANE_HANDLE_KEY DUK_HIDDEN_SYMBOL("handle")
// Set on the prototypes, so handles find their type number by inheritance.
#define INKVANE_TYPE_KEY DUK_HIDDEN_SYMBOL("type")

// One per thread. While it is null, document and numbering level handles count as closed.
thread_local Pageloom* currentPageloom = nullptr;

struct TypeNames {
  const char* name;
  const char* classType;
};

// Indexed by the position of the type in HandleValue, so both orders must match: index 3 is
// model::Paragraph and gives "Paragraph" and "paragraph".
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
// Catches a missing row but not two swapped ones.
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == kApiTypeCount);

std::string prototypeKey(int type) { return "prototype" + std::to_string(type); }

// The values of a heap's handle objects, each with the object that owns it
// (an object made with Object.create(handle) only inherits the pointer),
// and the prototypes of the heap. What is left when the heap goes away is
// destroyed with the store.
class HandleStore : public NativeStore {
 public:
  HandleStore() = default;
  ~HandleStore() override {
    for (const auto& block : blocks_) {
      for (std::size_t i = 0; i < kBlockSlots; ++i) {
        // Slots hold raw bytes, so freeing a block would not run the destructors of the values in
        // it.
        if (block[i].live) valueOf(&block[i])->~HandleValue();
      }
    }
  }

  // Takes a slot from the free list, adding a block when the list is empty. Blocks neither move
  // nor go away before the store does, so an address kept in a script object stays valid.
  HandleValue* add(HandleValue&& value, void* owner) {
    if (free_ == nullptr) {
      blocks_.push_back(std::make_unique<Slot[]>(kBlockSlots));
      Slot* block = blocks_.back().get();
      // Linking from the back puts slot 0 at the head, so a new block is handed out in address
      // order.
      for (std::size_t i = kBlockSlots; i-- > 0;) {
        block[i].nextFree = free_;
        free_ = &block[i];
      }
    }
    Slot* slot = free_;
    HandleValue* stored = new (slot->storage) HandleValue(std::move(value));
    // The slot leaves the list only after the value is constructed; if that throws, the list and
    // the count are unchanged.
    free_ = slot->nextFree;
    slot->owner = owner;
    slot->live = true;
    ++live_;
    return stored;
  }

  // The value if `owner` owns it; null otherwise.
  HandleValue* owned(void* value, void* owner) const {
    // The value's address is also the slot's, because `storage` is the first member of Slot and
    // must stay so. A released slot can still be read, which lets the `live` test turn down a
    // stale address.
    Slot* slot = static_cast<Slot*>(value);
    return slot->live && slot->owner == owner ? valueOf(slot) : nullptr;
  }

  // Takes a live value from add. A second call for the same value would destroy it twice and link
  // its slot into the free list twice.
  void remove(HandleValue* value) {
    Slot* slot = reinterpret_cast<Slot*>(value);
    value->~HandleValue();
    slot->live = false;
    --live_;
    slot->owner = nullptr;
    slot->nextFree = free_;
    free_ = slot;
  }

  // Borrowed heap addresses by type number, filled by registerPrototypes.
  void* prototypes[kApiTypeCount] = {};
  std::size_t liveCount() const { return live_; }

 private:
  struct Slot {
    alignas(HandleValue) unsigned char storage[sizeof(HandleValue)];
    void* owner = nullptr;
    Slot* nextFree = nullptr;
    bool live = false;
  };
  static HandleValue* valueOf(Slot* slot) {
    // The pointer comes from the byte array, not from the placement new, so launder is needed to
    // reach the object living there.
    return std::launder(reinterpret_cast<HandleValue*>(slot->storage));
  }
  static constexpr std::size_t kBlockSlots = 1024;

  std::vector<std::unique_ptr<Slot[]>> blocks_;
  Slot* free_ = nullptr;
  std::size_t live_ = 0;
};

HandleStore& handleStoreOf(duk_context* context) {
  // Set by registerPrototypes, before any handle can exist.
  return *static_cast<HandleStore*>(ScriptContext::of(context)->nativeStore());
}

duk_ret_t finalizeHandle(duk_context* context) {
  // Argument 0 is the object being collected; prototypes carry no value.
  duk_get_prop_literal(context, 0, INKVANE_HANDLE_KEY);
  // Gives null when the property is not a pointer, as on a prototype, which runs this finalizer
  // too.
  void* value = duk_get_pointer(context, -1);
  duk_pop(context);
  if (value == nullptr) return 0;
  HandleStore& store = handleStoreOf(context);
  // An object made with Object.create(handle) inherits both this finalizer and the pointer. Its
  // own address is not the recorded owner, so collecting it leaves the value alone.
  if (HandleValue* owned = store.owned(value, duk_get_heapptr(context, 0))) store.remove(owned);
  return 0;
}

// What finalizeHandle does, for an object freed by reference counting: the
// finalizer call is skipped (duktape_heap.h). Touches nothing of the heap.
void releaseHandleNatively(duk_context* context, void* value, void* object) {
  if (value == nullptr) return;
  auto* store = static_cast<HandleStore*>(ScriptContext::of(context)->nativeStore());
  if (store == nullptr) return;
  if (HandleValue* owned = store->owned(value, object)) store->remove(owned);
}

// The initializer does the registration during static initialization. The length drops the
// literal's closing zero, so it covers exactly the bytes of the key.
[[maybe_unused]] const bool handlesReleasedNatively = releaseNatively(
    finalizeHandle, INKVANE_HANDLE_KEY, sizeof(INKVANE_HANDLE_KEY) - 1, releaseHandleNatively);

// Reads the type number rather than the stored value, so it works on a prototype as well and does
// not ask whether the document is open.
void getClassTypeBody(Call& call) {
  duk_context* context = call.context();
  duk_push_this(context);
  duk_get_prop_literal(context, -1, INKVANE_TYPE_KEY);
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
  // A function's `name` cannot be changed by plain assignment, so it is defined with force. Key
  // and value lie above the function, which puts it at -3.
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

// Remembering the previous session lets scopes nest: with A outside and B inside, leaving B makes
// A active again. Scopes must end in reverse order, on the thread that opened them.
ActivePageloomScope::ActivePageloomScope(Pageloom* pageloom) : previous_(currentPageloom) {
  currentPageloom = pageloom;
}

ActivePageloomScope::~ActivePageloomScope() { currentPageloom = previous_; }

std::string Call::methodName() const {
  duk_push_current_function(context_);
  duk_get_prop_string(context_, -1, "name");
  // Copied before the pop, after which the stack no longer holds Duktape's string.
  std::string name = duk_is_string(context_, -1) ? duk_get_string(context_, -1) : "";
  duk_pop_2(context_);
  return name.empty() ? std::string("(anonymous)") : name;
}

// Puts the method in front, as in "Paragraph.AddText: argument 1 is not a Run".
void Call::fail(const std::string& message, int errorCode) const {
  throw ScriptFailure(errorCode, methodName() + ": " + message);
}

void Call::failWrongThis(const char* expected) const {
  fail(std::string("this is not a ") + expected, DUK_ERR_TYPE_ERROR);
}

void Call::failWrongArgument(int index, const char* expected) const {
  // Indexes count from 0, messages from 1.
  fail("argument " + std::to_string(index + 1) + " is not a " + expected, DUK_ERR_TYPE_ERROR);
}

// `index` is ignored for `this`. The result is not yet checked for a closed document; callers pass
// it to checkAlive. It outlives the pops because the call itself still holds `this` and its
// arguments.
HandleValue* Call::handleAt(int index, bool isThis) const {
  if (isThis) {
    duk_push_this(context_);
  } else {
    duk_dup(context_, index);
  }
  HandleValue* value = nullptr;
  // Looking up a property on undefined would raise Duktape's own error instead of the caller's
  // message.
  if (duk_is_object(context_, -1)) {
    duk_get_prop_literal(context_, -1, INKVANE_HANDLE_KEY);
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

// Unlike handleArgument, a value that is no handle gives null rather than an error.
HandleValue* Call::anyHandleArgument(int index) {
  if (!hasArgument(index)) return nullptr;
  HandleValue* value = handleAt(index, false);
  if (value != nullptr) checkAlive(*value, "argument");
  return value;
}

void Call::checkAlive(const HandleValue& value, const char* what) const {
  // Document and numbering level handles are compared by id with the active session's open
  // document, a range is judged by its paragraph, and the other types answer for themselves.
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
  // Converts the argument in place and may run a script's toString. An object is a string
  // afterwards, so read it as a handle first if both are needed. The explicit length keeps
  // embedded zero characters.
  const char* text = duk_to_lstring(context_, index, &length);
  return utf8FromScriptString(std::string_view(text, length));
}

double Call::numberArgument(int index, double fallback) const {
  if (!hasArgument(index)) return fallback;
  double number = duk_to_number(context_, index);
  // Text such as "abc" converts to NaN and so gives the fallback.
  return std::isnan(number) ? fallback : number;
}

int Call::intArgument(int index, int fallback) const {
  double number = numberArgument(index, fallback);
  // Clamping comes before rounding, as a value outside the int range could not be cast: 1e12 gives
  // 2147483647, while 2.5 rounds to 3 and -2.5 to -3.
  if (number >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (number <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(std::lround(number));
}

bool Call::boolArgument(int index, bool fallback) const {
  // Null is not treated as absent here, unlike in the other conversions: it gives false even when
  // the fallback is true.
  if (index >= argumentCount() || duk_is_undefined(context_, index)) return fallback;
  return duk_to_boolean(context_, index) != 0;
}

// Like the other return methods, leaves the result on top of the stack and sets the flag that
// makes `bound` return 1. Pushing anything more afterwards would make that the result; with no
// return method called, the script gets undefined.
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
  // The variant's index is the API type number.
  int type = static_cast<int>(value.index());
  HandleStore& store = handleStoreOf(context);
  duk_push_object(context);
  // The prototype supplies the methods, the type number and the finalizer.
  duk_push_heapptr(context, store.prototypes[type]);
  duk_set_prototype(context, -2);
  // The object exists before the value is stored, so a failure to
  // allocate the object leaves nothing behind.
  HandleValue* stored = store.add(std::move(value), duk_get_heapptr(context, -1));
  duk_push_pointer(context, stored);
  duk_put_prop_literal(context, -2, INKVANE_HANDLE_KEY);
}

std::size_t liveHandleCount(duk_context* context) {
  auto* store = static_cast<HandleStore*>(ScriptContext::of(context)->nativeStore());
  return store != nullptr ? store->liveCount() : 0;
}

void registerPrototypes(duk_context* context, const MethodSpec* const* methods,
                        const int* methodCounts) {
  auto store = std::make_unique<HandleStore>();
  // Taken before ownership moves to the context, since the prototype addresses are filled in
  // below.
  HandleStore* handles = store.get();
  ScriptContext::of(context)->setNativeStore(std::move(store), finalizeHandle);
  duk_push_heap_stash(context);
  for (int type = 0; type < kApiTypeCount; ++type) {
    duk_push_object(context);
    duk_push_int(context, type);
    duk_put_prop_literal(context, -2, INKVANE_TYPE_KEY);
    // One declared argument: the finalizer sees the object at index 0 and nothing else.
    duk_push_c_function(context, finalizeHandle, 1);
    duk_set_finalizer(context, -2);
    static const MethodSpec classType{"GetClassType", bound<getClassTypeBody>};
    putFunctions(context, apiTypeName(type), &classType, 1);
    // GetClassType goes in first, so a method of that name in the table would replace it. A null
    // table adds nothing.
    if (methods[type] != nullptr) putFunctions(context, apiTypeName(type), methods[type],
                                               methodCounts[type]);
    // The stash keeps the prototype alive, so its address stays valid.
    handles->prototypes[type] = duk_get_heapptr(context, -1);
    std::string key = prototypeKey(type);
    // Storing the prototype also pops it, leaving the stash on top for the next round.
    duk_put_prop_lstring(context, -2, key.data(), key.size());
  }
  duk_pop(context);
}

void putFunctions(duk_context* context, const char* owner, const MethodSpec* methods, int count) {
  for (int i = 0; i < count; ++i) {
    // With variable arguments the stack top is the number actually passed, which argumentCount
    // relies on.
    duk_push_c_function(context, methods[i].function, DUK_VARARGS);
    // methodName reads this name back for error messages.
    setFunctionName(context, std::string(owner) + "." + methods[i].name);
    duk_put_prop_string(context, -2, methods[i].name);
  }
}

}  // namespace inkvane
