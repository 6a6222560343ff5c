// A process runner that starts nothing: it records each request and answers
// with a chosen outcome.
#ifndef LOOMRUN_TESTING_FAKE_PROCESS_RUNNER_H_
#define LOOMRUN_TESTING_FAKE_PROCESS_RUNNER_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace loomrun {

class FakeProcessRunner : public ProcessRunner {
 public:
  struct Request {
    std::u16string program;
    std::vector<std::u16string> arguments;
    std::u16string currentDirectory;
  };

  ProcessResult run(const std::u16string& program, const std::vector<std::u16string>& arguments,
                    const std::u16string& currentDirectory) override {
    requests.push_back({program, arguments, currentDirectory});
    if (onRun) onRun(requests.back());
    return result;
  }

  std::vector<Request> requests;
  // Started and exited with 0 unless a test says otherwise.
  ProcessResult result{true, 0, 0};
  // Called with each request as it is made, while the files are as the
  // program would find them.
  std::function<void(const Request&)> onRun;
};

}  // namespace loomrun

#endif  // LOOMRUN_TESTING_FAKE_PROCESS_RUNNER_H_
