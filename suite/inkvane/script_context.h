// One Duktape heap and the few protected entry points the engine uses on it.
// Nothing here lets a C++ exception reach Duktape or a Duktape error escape.
#ifndef INKVANE_SCRIPT_CONTEXT_H_
#define INKVANE_SCRIPT_CONTEXT_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "duktape.h"
#include "script_memory.h"

namespace inkvane {

// Native values that a heap's objects point to; released after the heap.
class NativeStore {
 public:
  virtual ~NativeStore() = default;
};

// The heap's memory is the context's own and goes back whole: when the only
// finalizer left in the heap is the store's own, the heap is dropped without
// a collection and the store releases the native values; otherwise the heap
// is destroyed the ordinary way, every finalizer running.
class ScriptContext {
 public:
  ScriptContext();
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  // Null when the heap could not be created.
  duk_context* context() const { return context_; }
  // False once Duktape reported a fatal error; the heap must not be used.
  bool usable() const { return context_ != nullptr && !broken_; }

  // Compiles and runs source text as a global program named `fileName`.
  // False on a syntax error or an uncaught exception, with `error` holding
  // one line: "<file>:<line>: <Error>: <message>".
  bool evaluate(std::string_view source, const std::string& fileName, std::string& error);

  // Runs `body` inside a protected call (it may use the value stack freely
  // and throw Duktape errors). False with `error` set when it threw.
  bool protectedCall(const std::function<void(duk_context*)>& body, std::string& error);

  // One line describing the value at `index` (usually a caught error).
  std::string describeError(duk_idx_t index);

  // The context whose heap `context` is; every heap is made by one.
  static ScriptContext* of(duk_context* context);
  // Null until set. `finalizer` is the one that only releases values of
  // the store, which therefore need not run when the heap goes away.
  NativeStore* nativeStore() const { return nativeStore_.get(); }
  void setNativeStore(std::unique_ptr<NativeStore> store, duk_c_function finalizer);

  // Told by Duktape whenever a finalizer is set (duktape_heap.h).
  static void onFinalizerSet(duk_context* context, duk_c_function function, bool callable);

 private:
  static void onFatal(void* userData, const char* message);
  static void* allocate(void* userData, duk_size_t size);
  static void* reallocate(void* userData, void* block, duk_size_t size);
  static void release(void* userData, void* block);

  // Declared first so that it outlives the heap and the store.
  ScriptMemory memory_;
  std::unique_ptr<NativeStore> nativeStore_;
  duk_c_function storeFinalizer_ = nullptr;
  // Set once any finalizer but the store's was given to an object.
  bool otherFinalizers_ = false;
  duk_context* context_ = nullptr;
  bool broken_ = false;
};

// Where a script's source text goes in: a UTF-8 byte-order mark is dropped
// and the text is made well-formed UTF-8.
std::string scriptSourceText(std::string_view bytes);

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_CONTEXT_H_
