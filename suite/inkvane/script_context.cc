#include "script_context.h"

#include <stdexcept>

#include "duktape_heap.h"
#include "unicode.h"

namespace inkvane {
namespace {

// Thrown by the fatal handler: Duktape requires that it never returns.
class FatalScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProtectedBody {
  const std::function<void(duk_context*)>* body;
};

duk_ret_t runProtectedBody(duk_context* context, void* userData) {
  auto* call = static_cast<ProtectedBody*>(userData);
  std::string failure;
  try {
    (*call->body)(context);
    return 0;
  } catch (const std::exception& exception) {
    failure = exception.what();
  }
  // Raised outside the catch block so that no C++ exception is in flight
  // while Duktape unwinds.
  duk_error_raw(context, DUK_ERR_ERROR, nullptr, 0, "%s", failure.c_str());
  return 0;
}

// Reads the error's own description; runs protected because property reads
// can run getters.
duk_ret_t describeTop(duk_context* context, void*) {
  std::string line;
  if (duk_is_error(context, -1)) {
    duk_get_prop_string(context, -1, "fileName");
    std::string fileName = duk_is_string(context, -1) ? duk_get_string(context, -1) : "";
    duk_pop(context);
    duk_get_prop_string(context, -1, "lineNumber");
    long lineNumber = duk_is_number(context, -1) ? static_cast<long>(duk_get_number(context, -1)) : 0;
    duk_pop(context);
    if (!fileName.empty()) line += fileName + ":";
    if (lineNumber > 0) line += std::to_string(lineNumber) + ":";
    if (!line.empty()) line += " ";
  } else {
    line += "uncaught: ";
  }
  line += duk_safe_to_string(context, -1);
  duk_push_lstring(context, line.data(), line.size());
  return 1;
}

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return utf8FromScriptString(text);
}

}  // namespace

// Before any heap exists: set while the library loads.
const bool finalizersObserved = observeFinalizers(&ScriptContext::onFinalizerSet);

ScriptContext::ScriptContext() {
  context_ = duk_create_heap(&ScriptContext::allocate, &ScriptContext::reallocate,
                             &ScriptContext::release, this, &ScriptContext::onFatal);
}

ScriptContext::~ScriptContext() {
  if (context_ != nullptr) {
    // Destroying a heap collects it (several passes) and runs every
    // finalizer; when none but the store's own would run, the memory and
    // the store are released directly instead, which is the same in effect.
    bool dropWhole = !broken_ && (finalizersObserved
                                      ? !otherFinalizers_ && !heapHasPendingFinalization(context_)
                                      : heapFinalizersAreOnly(context_, storeFinalizer_));
    if (!dropWhole) {
      try {
        duk_destroy_heap(context_);
      } catch (const std::exception&) {
        // A fatal error during finalisation: nothing left to release safely.
      }
    }
  }
  nativeStore_.reset();
}

void ScriptContext::onFinalizerSet(duk_context* context, duk_c_function function, bool callable) {
  duk_memory_functions functions;
  duk_get_memory_functions(context, &functions);
  // Heaps made elsewhere are none of this context's business.
  if (functions.alloc_func != &ScriptContext::allocate) return;
  auto* script = static_cast<ScriptContext*>(functions.udata);
  if (callable && (function == nullptr || function != script->storeFinalizer_)) {
    script->otherFinalizers_ = true;
  }
}

ScriptContext* ScriptContext::of(duk_context* context) {
  duk_memory_functions functions;
  duk_get_memory_functions(context, &functions);
  return static_cast<ScriptContext*>(functions.udata);
}

void ScriptContext::setNativeStore(std::unique_ptr<NativeStore> store, duk_c_function finalizer) {
  nativeStore_ = std::move(store);
  storeFinalizer_ = finalizer;
}

void* ScriptContext::allocate(void* userData, duk_size_t size) {
  return static_cast<ScriptContext*>(userData)->memory_.allocate(size);
}

void* ScriptContext::reallocate(void* userData, void* block, duk_size_t size) {
  return static_cast<ScriptContext*>(userData)->memory_.reallocate(block, size);
}

void ScriptContext::release(void* userData, void* block) {
  static_cast<ScriptContext*>(userData)->memory_.release(block);
}

void ScriptContext::onFatal(void* userData, const char* message) {
  static_cast<ScriptContext*>(userData)->broken_ = true;
  throw FatalScriptError(message != nullptr ? message : "fatal script engine error");
}

std::string ScriptContext::describeError(duk_idx_t index) {
  duk_dup(context_, index);
  std::string line;
  if (duk_safe_call(context_, describeTop, nullptr, 1, 1) == DUK_EXEC_SUCCESS) {
    line = duk_get_string(context_, -1);
  } else {
    line = "an error that cannot be described";
  }
  duk_pop(context_);
  return oneLine(line);
}

namespace {

// Runs a step that leaves its failure's error value on the stack, which then
// becomes `error`; the stack is put back either way, and a fatal engine
// error is reported like a failure.
template <typename Step>
bool runGuarded(ScriptContext& script, duk_context* context, std::string& error, Step step) {
  if (!script.usable()) {
    error = "the script engine is not available";
    return false;
  }
  try {
    duk_idx_t top = duk_get_top(context);
    bool ok = step();
    if (!ok) error = script.describeError(-1);
    duk_set_top(context, top);
    return ok;
  } catch (const std::exception& exception) {
    error = std::string("fatal script engine error: ") + exception.what();
    return false;
  }
}

}  // namespace

bool ScriptContext::evaluate(std::string_view source, const std::string& fileName,
                             std::string& error) {
  return runGuarded(*this, context_, error, [&] {
    duk_push_lstring(context_, fileName.data(), fileName.size());
    bool ok = duk_pcompile_lstring_filename(context_, 0, source.data(), source.size()) == 0;
    return ok && duk_pcall(context_, 0) == DUK_EXEC_SUCCESS;
  });
}

bool ScriptContext::protectedCall(const std::function<void(duk_context*)>& body,
                                  std::string& error) {
  return runGuarded(*this, context_, error, [&] {
    ProtectedBody call{&body};
    return duk_safe_call(context_, runProtectedBody, &call, 0, 1) == DUK_EXEC_SUCCESS;
  });
}

std::string scriptSourceText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return isWellFormedUtf8(bytes) ? std::string(bytes) : utf8FromScriptString(bytes);
}

}  // namespace inkvane
