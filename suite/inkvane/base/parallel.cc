#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace inkvane {

std::size_t workerThreads() {
  // More than this gains nothing on a part of a few megabytes: starting a
  // thread costs about as much as writing a few hundred kilobytes.
  constexpr std::size_t kMostThreads = 8;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
}

void runInParallel(std::size_t count, std::size_t threads,
                   const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
      task(index);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min(threads, count);
  if (wanted > 1) {
    try {
      helpers.reserve(wanted - 1);
      while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // Too many threads in the process already: the ones started do it all.
    } catch (const std::bad_alloc&) {
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace inkvane
