/*
 * Stands in for the engine by logging calls as text and returning results the test has set.
 * CreatePageloom hands out objects that write into the log of the FakeEngine that made them, so
 * calls on the engine and on its objects share one ordered list. The engine must outlive those
 * objects, since even their destructor writes to it.
 */
#include "testing/fake_engine.h"

#include "platform/text.h"

namespace loomrun {
namespace {

class FakePageloom : public Pageloom {
 public:
  explicit FakePageloom(FakeEngine& engine) : engine_(engine) { engine_.calls.push_back("construct"); }
  ~FakePageloom() override { engine_.calls.push_back("destroy"); }

  void SetProperty(const char* name, const std::u16string& value) override {
    engine_.calls.push_back("SetProperty(" + std::string(name) + "," + toUtf8(value) + ")");
  }
  int OpenFile(const std::u16string& path, const std::u16string& parameters) override {
    engine_.calls.push_back("OpenFile(" + toUtf8(path) + "," + toUtf8(parameters) + ")");
    return engine_.openResult;
  }
  bool CreateFile(const std::u16string& type) override {
    engine_.calls.push_back("CreateFile(" + toUtf8(type) + ")");
    return engine_.createResult;
  }
  bool Run(const std::u16string& path) override {
    engine_.calls.push_back("Run(" + toUtf8(path) + ")");
    // The hook comes after the log entry and before the result is read, so it can still change
    // runResult for this very call.
    if (engine_.onRun) engine_.onRun(toUtf8(path));
    return engine_.runResult;
  }
  bool RunTextA(const std::string& text) override {
    // Only the name goes into calls; the script itself is kept apart in scriptTexts.
    engine_.calls.push_back("RunTextA");
    engine_.scriptTexts.push_back(text);
    return engine_.runTextResult;
  }
  int SaveFile(const std::u16string& type, const std::u16string& path,
               const char16_t* parameters) override {
    return save(toUtf8(type), toUtf8(path), parameters);
  }
  int SaveFile(int type, const std::u16string& path, const char16_t* parameters) override {
    return save(std::to_string(type), toUtf8(path), parameters);
  }
  void CloseFile() override { engine_.calls.push_back("CloseFile"); }

 private:
  // Both SaveFile forms end here, the numeric type as decimal text. Null parameters are logged as
  // "null" and empty ones as nothing, which keeps the two apart.
  int save(const std::string& type, const std::string& path, const char16_t* parameters) {
    engine_.calls.push_back("SaveFile(" + type + "," + path + "," +
                            (parameters ? toUtf8(parameters) : std::string("null")) + ")");
    if (engine_.onSave) engine_.onSave(type, path);
    return engine_.saveResult;
  }

  FakeEngine& engine_;
};

}  // namespace

bool FakeEngine::Initialize(const std::u16string& workDirectory) {
  loading.push_back("Initialize");
  calls.push_back("Initialize(" + toUtf8(workDirectory) + ")");
  return initializeResult;
}

std::unique_ptr<Pageloom> FakeEngine::CreatePageloom() {
  return std::make_unique<FakePageloom>(*this);
}

void FakeEngine::Dispose() { calls.push_back("Dispose"); }

}  // namespace loomrun
