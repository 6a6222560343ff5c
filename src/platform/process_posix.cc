#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "platform/interrupts.h"
#include "platform/process.h"
#include "platform/text.h"

extern char** environ;

namespace loomrun {

namespace {

// True once the child has ended, reaped or not; the waiting thread's
// waitpid keeps its status.
bool childEnded(pid_t child) {
  siginfo_t information {};
  if (::waitid(P_PID, static_cast<id_t>(child), &information, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return true;  // already reaped
  }
  return information.si_pid == child;
}

class PosixProcessRunner : public ProcessRunner {
 public:
  ProcessResult run(const std::u16string& program, const std::vector<std::u16string>& arguments,
                    const std::u16string& currentDirectory) override {
    ProcessResult result;
    // With SIGCHLD ignored (a disposition a parent can hand down), a child
    // is reaped unseen and its exit code is lost; waiting needs the default.
    struct sigaction childSignal {};
    if (::sigaction(SIGCHLD, nullptr, &childSignal) == 0 && childSignal.sa_handler == SIG_IGN) {
      ::signal(SIGCHLD, SIG_DFL);
    }
    std::string narrowProgram = toSystemBytes(program);
    std::vector<std::string> narrowArguments;
    narrowArguments.push_back(narrowProgram);
    for (const std::u16string& argument : arguments) narrowArguments.push_back(toSystemBytes(argument));
    std::vector<char*> argv;
    for (std::string& argument : narrowArguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
      result.startError = static_cast<unsigned long>(error);
      return result;
    }
    std::string directory = toSystemBytes(currentDirectory);
    if (!directory.empty()) {
      if (int error = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
          error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        result.startError = static_cast<unsigned long>(error);
        return result;
      }
    }
    pid_t child = 0;
    // posix_spawn, not posix_spawnp: the program is a path, never looked up.
    int error = ::posix_spawn(&child, narrowProgram.c_str(), &actions, nullptr, argv.data(),
                              environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      result.startError = static_cast<unsigned long>(error);
      return result;
    }
    result.started = true;
    // An interrupt stops the child before the run's files are removed: asked
    // first, then killed when it does not end within two seconds. The wait
    // below reaps it.
    int stopChild = addInterruptCleanup([child] {
      ::kill(child, SIGTERM);
      for (int tick = 0; tick < 200 && ::kill(child, 0) == 0 && !childEnded(child); ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!childEnded(child)) ::kill(child, SIGKILL);
      for (int tick = 0; tick < 100 && !childEnded(child); ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A child that an interrupt stopped is no result: the interrupt ends
    // the process.
    { InterruptDeferral settled; }
    removeInterruptCleanup(stopChild);
    if (waited == child) {
      if (WIFEXITED(status)) {
        result.exitCode = static_cast<unsigned long>(WEXITSTATUS(status));
      } else if (WIFSIGNALED(status)) {
        // A killed child failed; report it as the shell does.
        result.exitCode = 128 + static_cast<unsigned long>(WTERMSIG(status));
      }
    }
    return result;
  }
};

}  // namespace

ProcessRunner& systemProcessRunner() {
  static PosixProcessRunner runner;
  return runner;
}

bool processRunning(unsigned long processId) {
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

unsigned availableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace loomrun
