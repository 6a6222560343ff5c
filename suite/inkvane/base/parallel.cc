#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace inkvane {

namespace {

// Threads kept once started, parked between jobs: starting one costs about
// as much as writing a hundred kilobytes of markup, and one save has several
// jobs. They are never joined; the process ends them with itself (the engine
// library is linked to stay loaded once opened, so their code never goes).
class Helpers {
 public:
  // Runs the job on the helpers and the caller. False, running nothing,
  // while another caller's job has them.
  bool run(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
    const std::unique_lock<std::mutex> job(busy_, std::try_to_lock);
    if (!job.owns_lock()) return false;
    start(threads - 1);
    {
      const std::lock_guard<std::mutex> guard(lock_);
      task_ = &task;
      count_ = count;
      next_ = 0;
      wanted_ = std::min(threads - 1, started_);
      joined_ = 0;
      finished_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    work(task, count);
    std::unique_lock<std::mutex> guard(lock_);
    // No helper joins after this, so none can outlive the caller's task.
    wanted_ = joined_;
    done_.wait(guard, [&] { return finished_ == joined_; });
    task_ = nullptr;
    return true;
  }

 private:
  void start(std::size_t wanted) {
    try {
      while (started_ < wanted) {
        std::thread(&Helpers::serve, this).detach();
        ++started_;
      }
    } catch (const std::system_error&) {
      // Too many threads in the process already: the ones started do it all.
    } catch (const std::bad_alloc&) {
    }
  }

  // A task that threw on the caller's thread would leave the helpers running
  // its job after run() returned: it ends the process, as it does on theirs.
  void work(const std::function<void(std::size_t)>& task, std::size_t count) noexcept {
    for (std::size_t index = next_.fetch_add(1); index < count; index = next_.fetch_add(1)) {
      task(index);
    }
  }

  void serve() {
    std::uint64_t served = 0;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return generation_ != served && joined_ < wanted_; });
      served = generation_;
      ++joined_;
      const std::function<void(std::size_t)>& task = *task_;
      const std::size_t count = count_;
      guard.unlock();
      work(task, count);
      guard.lock();
      if (++finished_ == joined_) done_.notify_one();
    }
  }

  std::mutex busy_;  // held by the caller whose job runs
  std::size_t started_ = 0;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t wanted_ = 0;
  std::size_t joined_ = 0;
  std::size_t finished_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace

std::size_t workerThreads() {
  // More than this gains nothing on a part of a few megabytes: starting and
  // waking threads costs more than their share of the work.
  constexpr std::size_t kMostThreads = 8;
  static const std::size_t threads =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
  return threads;
}

void runInParallel(std::size_t count, std::size_t threads,
                   const std::function<void(std::size_t)>& task) {
  threads = std::min(threads, count);
  if (threads > 1) {
    // Never destroyed: parked helpers wait on it until the process ends.
    static Helpers* const helpers = new Helpers;
    if (helpers->run(count, threads, task)) return;
  }
  for (std::size_t index = 0; index < count; ++index) task(index);
}

}  // namespace inkvane
