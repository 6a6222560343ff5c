// An engine that records every call, in order, and answers with chosen
// results; a hook lets a test write the file a save would produce.
#ifndef LOOMRUN_TESTING_FAKE_ENGINE_H_
#define LOOMRUN_TESTING_FAKE_ENGINE_H_

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace loomrun {

class FakeEngine : public Engine {
 public:
  bool Initialize(const std::u16string& workDirectory) override;
  std::unique_ptr<Pageloom> CreatePageloom() override;
  void Dispose() override;
  void BeginLoading() override { loading.push_back("BeginLoading"); }
  void EndLoading() override { loading.push_back("EndLoading"); }

  // One line per call, for example "Initialize(/w)", "construct",
  // "SetProperty(--work-directory,/w)", "OpenFile(in.docx,)",
  // "CreateFile(docx)", "Run(s.js)", "RunTextA", "SaveFile(docx,/o.docx,null)",
  // "SaveFile(69,/t.txt,null)", "CloseFile", "destroy", "Dispose"; paths as UTF-8.
  std::vector<std::string> calls;
  std::vector<std::string> scriptTexts;  // what RunTextA received
  // BeginLoading and EndLoading, apart from `calls`; Initialize adds
  // "Initialize" here too, so the order of the three shows.
  std::vector<std::string> loading;

  bool initializeResult = true;
  int openResult = 0;
  bool createResult = true;
  bool runResult = true;
  bool runTextResult = true;
  int saveResult = 0;
  // Called on every SaveFile with the type ("69" for the numeric form) and
  // the UTF-8 path, before the result is returned.
  std::function<void(const std::string& type, const std::string& path)> onSave;
  // Called on Run with the UTF-8 path (the file still exists then).
  std::function<void(const std::string& path)> onRun;
};

}  // namespace loomrun

#endif  // LOOMRUN_TESTING_FAKE_ENGINE_H_
