// The document engine as the modes see it: one interface over the engine
// library, so that tests can run the modes against a recording fake.
#ifndef LOOMRUN_ENGINE_ENGINE_H_
#define LOOMRUN_ENGINE_ENGINE_H_

#include <memory>
#include <string>

namespace loomrun {

// One engine object (the library's CPageloom). Destroying it is the
// destructor call of the engine sequence.
class Pageloom {
 public:
  virtual ~Pageloom() = default;
  virtual void SetProperty(const char* name, const std::u16string& value) = 0;
  // 0 when opened, else the engine's failure code.
  virtual int OpenFile(const std::u16string& path, const std::u16string& parameters) = 0;
  virtual bool CreateFile(const std::u16string& type) = 0;
  virtual bool Run(const std::u16string& path) = 0;
  virtual bool RunTextA(const std::string& text) = 0;
  // 0 when saved. A null `parameters` is passed on as null.
  virtual int SaveFile(const std::u16string& type, const std::u16string& path,
                       const char16_t* parameters) = 0;
  virtual int SaveFile(int type, const std::u16string& path, const char16_t* parameters) = 0;
  virtual void CloseFile() = 0;
};

// The numeric save type of plain text (the engine library's
// INKVANE_SAVE_TYPE_TEXT).
extern const int kPlainTextSaveType;

// The engine library's static side.
class Engine {
 public:
  virtual ~Engine() = default;
  // The static Initialize. False when the engine library or one of its
  // symbols cannot be bound; that is reported once on standard error, and
  // the mode then ends with exit status 2 without further engine calls.
  virtual bool Initialize(const std::u16string& workDirectory) = 0;
  // The constructor; only after a successful Initialize.
  virtual std::unique_ptr<Pageloom> CreatePageloom() = 0;
  // The static Dispose.
  virtual void Dispose() = 0;
  // Starts binding the engine library on a thread of its own, so that it
  // loads while the mode prepares its work; Initialize waits for it and
  // reports what it found. Does nothing when the engine needs no loading.
  virtual void BeginLoading() {}
  // Waits for BeginLoading's thread, if any; safe to call more than once.
  virtual void EndLoading() {}
};

// BeginLoading for a scope: the loading thread is joined when it ends, so no
// thread outlives a mode that never came to Initialize.
class EngineLoading {
 public:
  EngineLoading(Engine& engine, bool wanted) : engine_(wanted ? &engine : nullptr) {
    if (engine_ != nullptr) engine_->BeginLoading();
  }
  ~EngineLoading() {
    if (engine_ != nullptr) engine_->EndLoading();
  }
  EngineLoading(const EngineLoading&) = delete;
  EngineLoading& operator=(const EngineLoading&) = delete;

 private:
  Engine* engine_;
};

}  // namespace loomrun

#endif  // LOOMRUN_ENGINE_ENGINE_H_
