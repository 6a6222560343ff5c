/*
 * Loads the engine library at run time and forwards the class's operations to its C functions. One
 * macro list is expanded twice, once to declare a typed pointer for each function and once to look
 * each of them up. The first call that needs the library makes the process-wide binding, and its
 * outcome then stands until the process ends. Instance methods work through that binding and the
 * object made in the constructor; when either is absent they return a failure value or do nothing.
 */
#include "engine/pageloom.h"

#include <memory>
#include <mutex>

#include "engine/engine.h"
#include "inkvane.h"
#include "platform/library.h"

namespace NSInkvane {

namespace {

// Each function of the engine library, as (name after "Inkvane_", slot).
#define LOOMRUN_ENGINE_FUNCTIONS(X)                                                 \
  X(Initialize, initialize)                                                         \
  X(Dispose, dispose)                                                               \
  X(Create, create)                                                                 \
  X(Destroy, destroy)                                                               \
  X(SetProperty, setProperty)                                                       \
  X(OpenFile, openFile)                                                             \
  X(CreateFile, createFile)                                                         \
  X(Run, run)                                                                       \
  X(RunTextA, runTextA)                                                             \
  X(SaveFile, saveFile)                                                             \
  X(SaveFileType, saveFileType)                                                     \
  X(CloseFile, closeFile)

struct Binding {
  std::unique_ptr<loomrun::SharedLibrary> library;
  bool bound = false;
  std::u16string error;
// decltype takes only the function's type from inkvane.h and does not refer to the function
// itself, so the slots need no link against the library and follow any signature change in that
// header.
#define LOOMRUN_ENGINE_SLOT(name, slot) decltype(&Inkvane_##name) slot = nullptr;
  LOOMRUN_ENGINE_FUNCTIONS(LOOMRUN_ENGINE_SLOT)
#undef LOOMRUN_ENGINE_SLOT
};

template <typename Function>
bool bindSymbol(Binding& binding, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(binding.library->symbol(name));
  if (slot != nullptr) return true;
  // Widening char by char is enough because the names in the list are plain ASCII.
  std::u16string wideName(name, name + std::char_traits<char>::length(name));
  binding.error = loomrun::engineLibraryName() + u" lacks the function " + wideName;
  return false;
}

Binding& binding() {
  static Binding instance;
  static std::once_flag once;
  std::call_once(once, [] {
    std::u16string reason;
    instance.library = loomrun::SharedLibrary::openFromSearchPath(loomrun::engineLibraryName(), reason);
    if (!instance.library) {
      instance.error = u"cannot load " + loomrun::engineLibraryName() + u": " + reason;
      return;
    }
    Binding& b = instance;
    bool complete = true;
// The && stops the lookups at the first missing function, so error names that one and later slots
// stay null. Slots filled before it go unused, because bound stays false.
#define LOOMRUN_ENGINE_BIND(name, slot) \
  complete = complete && bindSymbol(b, "Inkvane_" #name, b.slot);
    LOOMRUN_ENGINE_FUNCTIONS(LOOMRUN_ENGINE_BIND)
#undef LOOMRUN_ENGINE_BIND
    b.bound = complete;
  });
  return instance;
}

// Gives null for a partly filled binding as well as for a missing library, so a caller that gets a
// pointer can call every slot without a null check of its own.
Binding* bound() {
  Binding& b = binding();
  return b.bound ? &b : nullptr;
}

}  // namespace

// Writes error only on failure; on success the caller's string keeps what it held.
bool CPageloom::Bind(std::u16string& error) {
  Binding& b = binding();
  if (!b.bound) error = b.error;
  return b.bound;
}

void CPageloom::Initialize(const char16_t* workDirectory) {
  if (Binding* b = bound()) b->initialize(workDirectory);
}

void CPageloom::Dispose() {
  if (Binding* b = bound()) b->dispose();
}

CPageloom::CPageloom() {
  // object_ stays null when the library is unbound or create returns null, which is why the other
  // instance methods test it besides the binding.
  if (Binding* b = bound()) object_ = b->create();
}

CPageloom::~CPageloom() {
  if (Binding* b = bound(); b != nullptr && object_ != nullptr) b->destroy(object_);
}

void CPageloom::SetProperty(const char* name, const char16_t* value) {
  if (Binding* b = bound(); b != nullptr && object_ != nullptr) b->setProperty(object_, name, value);
}

int CPageloom::OpenFile(const char16_t* path, const char16_t* parameters) {
  Binding* b = bound();
  if (b == nullptr || object_ == nullptr) return INKVANE_ERROR_NOT_INITIALIZED;
  return b->openFile(object_, path, parameters);
}

// Any nonzero result from the library counts as success, as in Run and RunTextA.
bool CPageloom::CreateFile(const char16_t* type) {
  Binding* b = bound();
  return b != nullptr && object_ != nullptr && b->createFile(object_, type) != 0;
}

bool CPageloom::Run(const char16_t* path) {
  Binding* b = bound();
  return b != nullptr && object_ != nullptr && b->run(object_, path) != 0;
}

bool CPageloom::RunTextA(const char* text) {
  Binding* b = bound();
  return b != nullptr && object_ != nullptr && b->runTextA(object_, text) != 0;
}

int CPageloom::SaveFile(const char16_t* type, const char16_t* path, const char16_t* parameters) {
  Binding* b = bound();
  if (b == nullptr || object_ == nullptr) return INKVANE_ERROR_NOT_INITIALIZED;
  return b->saveFile(object_, type, path, parameters);
}

// An int type selects this overload and with it a different library function from the one for
// string types.
int CPageloom::SaveFile(const int& type, const char16_t* path, const char16_t* parameters) {
  Binding* b = bound();
  if (b == nullptr || object_ == nullptr) return INKVANE_ERROR_NOT_INITIALIZED;
  return b->saveFileType(object_, type, path, parameters);
}

void CPageloom::CloseFile() {
  if (Binding* b = bound(); b != nullptr && object_ != nullptr) b->closeFile(object_);
}

}  // namespace NSInkvane

namespace loomrun {

const int kPlainTextSaveType = INKVANE_SAVE_TYPE_TEXT;

std::u16string engineLibraryName() {
#ifdef _WIN32
  return u"inkvane.dll";
#else
  return u"libinkvane.so";
#endif
}

}  // namespace loomrun
