// The real Engine: NSInkvane::CPageloom over the engine library bound at
// run time.
#ifndef LOOMRUN_ENGINE_LIBRARY_ENGINE_H_
#define LOOMRUN_ENGINE_LIBRARY_ENGINE_H_

#include <thread>

#include "engine/engine.h"

namespace loomrun {

class Console;

// Reports a library or function that cannot be bound once, as one line on
// the console, and fails Initialize from then on.
class LibraryEngine : public Engine {
 public:
  explicit LibraryEngine(Console& console) : console_(console) {}
  ~LibraryEngine() override { EndLoading(); }
  bool Initialize(const std::u16string& workDirectory) override;
  std::unique_ptr<Pageloom> CreatePageloom() override;
  void Dispose() override;
  void BeginLoading() override;
  void EndLoading() override;

 private:
  Console& console_;
  std::thread loading_;
  bool reported_ = false;
  bool initialized_ = false;
};

// The process's engine, reporting on the system console.
Engine& systemEngine();

}  // namespace loomrun

#endif  // LOOMRUN_ENGINE_LIBRARY_ENGINE_H_
