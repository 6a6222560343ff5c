// Child processes, behind an interface so that tests can record what would
// run and answer with a chosen outcome.
#ifndef LOOMRUN_PLATFORM_PROCESS_H_
#define LOOMRUN_PLATFORM_PROCESS_H_

#include <string>
#include <vector>

namespace loomrun {

struct ProcessResult {
  bool started = false;
  unsigned long startError = 0;  // the system's code when not started
  unsigned long exitCode = 1;    // stays 1 when it cannot be read
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts `program` with `arguments`, in `currentDirectory`, with this
  // process's environment and standard streams, and waits for it without a
  // time limit. Windows joins the quoted program and arguments into one
  // command line; POSIX hands them over as an argument vector, no shell.
  virtual ProcessResult run(const std::u16string& program,
                            const std::vector<std::u16string>& arguments,
                            const std::u16string& currentDirectory) = 0;
};

ProcessRunner& systemProcessRunner();

// True while a process with this id exists (one that cannot be inspected
// counts as existing).
bool processRunning(unsigned long processId);

// The cores this process may run on (on Linux its affinity mask, which
// taskset and container limits narrow); at least 1.
unsigned availableCores();

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_PROCESS_H_
