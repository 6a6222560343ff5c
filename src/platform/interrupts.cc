#include "platform/interrupts.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace loomrun {

// Defined by the platform's file: ends the process at once with the status.
[[noreturn]] void endProcessNow(int exitStatus);

namespace {

struct InterruptState {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<int, std::function<void()>> cleanups;
  int nextId = 1;
  int deferrals = 0;
  bool ending = false;
};

InterruptState& state() {
  // Never destroyed: an interrupt may arrive while static objects are torn down.
  static InterruptState* instance = new InterruptState;
  return *instance;
}

}  // namespace

int addInterruptCleanup(std::function<void()> cleanup) {
  InterruptState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  int id = s.nextId++;
  s.cleanups.emplace(id, std::move(cleanup));
  return id;
}

void removeInterruptCleanup(int id) {
  InterruptState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.cleanups.erase(id);
}

InterruptDeferral::InterruptDeferral() {
  InterruptState& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.changed.wait(lock, [&s] { return !s.ending; });
  ++s.deferrals;
}

InterruptDeferral::~InterruptDeferral() {
  InterruptState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.deferrals;
  s.changed.notify_all();
}

void endForInterrupt(int exitStatus) {
  InterruptState& s = state();
  std::vector<std::function<void()>> cleanups;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    // A second request while the first is being served changes nothing.
    if (s.ending) {
      for (;;) s.changed.wait(lock);
    }
    s.ending = true;
    s.changed.wait(lock, [&s] { return s.deferrals == 0; });
    for (auto entry = s.cleanups.rbegin(); entry != s.cleanups.rend(); ++entry) {
      cleanups.push_back(entry->second);
    }
  }
  for (std::function<void()>& cleanup : cleanups) cleanup();
  endProcessNow(exitStatus);
}

}  // namespace loomrun
