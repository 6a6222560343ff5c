/*
 * Carries out the Engine interface on the library's CPageloom. BeginLoading may bind the library
 * ahead of time on its own thread; Initialize joins that thread and calls Bind itself, and that
 * result decides whether the engine starts. Once it has, initialized_ lets CreatePageloom and
 * Dispose through.
 */
#include "engine/library_engine.h"

#include <system_error>

#include "engine/pageloom.h"
#include "platform/console.h"

namespace loomrun {

namespace {

// Strings go to the library as pointers without a length, so a text ends at its first null unit.
class LibraryPageloom : public Pageloom {
 public:
  void SetProperty(const char* name, const std::u16string& value) override {
    pageloom_.SetProperty(name, value.c_str());
  }
  int OpenFile(const std::u16string& path, const std::u16string& parameters) override {
    return pageloom_.OpenFile(path.c_str(), parameters.c_str());
  }
  bool CreateFile(const std::u16string& type) override { return pageloom_.CreateFile(type.c_str()); }
  bool Run(const std::u16string& path) override { return pageloom_.Run(path.c_str()); }
  bool RunTextA(const std::string& text) override { return pageloom_.RunTextA(text.c_str()); }
  int SaveFile(const std::u16string& type, const std::u16string& path,
               const char16_t* parameters) override {
    return pageloom_.SaveFile(type.c_str(), path.c_str(), parameters);
  }
  int SaveFile(int type, const std::u16string& path, const char16_t* parameters) override {
    return pageloom_.SaveFile(type, path.c_str(), parameters);
  }
  void CloseFile() override { pageloom_.CloseFile(); }

 private:
  NSInkvane::CPageloom pageloom_;
};

}  // namespace

void LibraryEngine::BeginLoading() {
  // Assigning to a std::thread that is still joinable would terminate the program, so a second
  // call must not reach the assignment.
  if (loading_.joinable() || initialized_) return;
  try {
    // Binding happens once per process; whichever thread comes second
    // waits for the first, and the error stays for Initialize to report.
    loading_ = std::thread([] {
      std::u16string error;
      NSInkvane::CPageloom::Bind(error);
    });
  } catch (const std::system_error&) {
    // No thread: Initialize binds the library itself.
  }
}

void LibraryEngine::EndLoading() {
  // After the join the thread is no longer joinable, which makes repeated calls harmless.
  if (loading_.joinable()) loading_.join();
}

bool LibraryEngine::Initialize(const std::u16string& workDirectory) {
  // Joined before anything can fail, so no loading thread is left on either way out.
  EndLoading();
  std::u16string error;
  if (!NSInkvane::CPageloom::Bind(error)) {
    if (!reported_) {
      console_.writeError(error + u"\n");
      reported_ = true;
    }
    return false;
  }
  NSInkvane::CPageloom::Initialize(workDirectory.c_str());
  initialized_ = true;
  return true;
}

std::unique_ptr<Pageloom> LibraryEngine::CreatePageloom() {
  if (!initialized_) return nullptr;
  return std::make_unique<LibraryPageloom>();
}

void LibraryEngine::Dispose() {
  if (initialized_) NSInkvane::CPageloom::Dispose();
}

Engine& systemEngine() {
  // Built on first use. Its destructor joins a loading thread left at exit.
  static LibraryEngine engine(systemConsole());
  return engine;
}

}  // namespace loomrun
