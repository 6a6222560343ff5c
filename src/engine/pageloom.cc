#include "engine/pageloom.h"

#include <memory>
#include <mutex>

#include "inkvane.h"
#include "platform/library.h"

namespace NSInkvane {

namespace {

struct Binding {
  std::unique_ptr<loomrun::SharedLibrary> library;
  bool bound = false;
  std::u16string error;
  decltype(&Inkvane_Initialize) initialize = nullptr;
  decltype(&Inkvane_Dispose) dispose = nullptr;
  decltype(&Inkvane_Create) create = nullptr;
  decltype(&Inkvane_Destroy) destroy = nullptr;
  decltype(&Inkvane_SetProperty) setProperty = nullptr;
  decltype(&Inkvane_OpenFile) openFile = nullptr;
  decltype(&Inkvane_CreateFile) createFile = nullptr;
  decltype(&Inkvane_Run) run = nullptr;
  decltype(&Inkvane_RunTextA) runTextA = nullptr;
  decltype(&Inkvane_SaveFile) saveFile = nullptr;
  decltype(&Inkvane_SaveFileType) saveFileType = nullptr;
  decltype(&Inkvane_CloseFile) closeFile = nullptr;
};

template <typename Function>
bool bindSymbol(Binding& binding, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(binding.library->symbol(name));
  if (slot != nullptr) return true;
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
    bool complete = bindSymbol(b, "Inkvane_Initialize", b.initialize) &&
                    bindSymbol(b, "Inkvane_Dispose", b.dispose) &&
                    bindSymbol(b, "Inkvane_Create", b.create) &&
                    bindSymbol(b, "Inkvane_Destroy", b.destroy) &&
                    bindSymbol(b, "Inkvane_SetProperty", b.setProperty) &&
                    bindSymbol(b, "Inkvane_OpenFile", b.openFile) &&
                    bindSymbol(b, "Inkvane_CreateFile", b.createFile) &&
                    bindSymbol(b, "Inkvane_Run", b.run) &&
                    bindSymbol(b, "Inkvane_RunTextA", b.runTextA) &&
                    bindSymbol(b, "Inkvane_SaveFile", b.saveFile) &&
                    bindSymbol(b, "Inkvane_SaveFileType", b.saveFileType) &&
                    bindSymbol(b, "Inkvane_CloseFile", b.closeFile);
    b.bound = complete;
  });
  return instance;
}

Binding* bound() {
  Binding& b = binding();
  return b.bound ? &b : nullptr;
}

}  // namespace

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

std::u16string engineLibraryName() {
#ifdef _WIN32
  return u"inkvane.dll";
#else
  return u"libinkvane.so";
#endif
}

}  // namespace loomrun
