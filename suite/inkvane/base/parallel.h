// Work shared among threads: a large part is written or compressed in
// pieces at once. Tasks must not throw; they run on threads of their own.
#ifndef INKVANE_BASE_PARALLEL_H_
#define INKVANE_BASE_PARALLEL_H_

#include <cstddef>
#include <functional>

namespace inkvane {

// The threads worth starting for one piece of work: the processor's
// hardware threads, at least 1 and at most 8.
std::size_t workerThreads();

// Runs task(index) once for every index below `count` and returns when all
// have run, on up to `threads` threads, the caller's among them. Tasks are
// taken in order as threads come free, so uneven ones even out. The other
// threads are started on first use and kept, parked, for later calls. A
// thread that cannot be started leaves its share to the others; while
// another caller's tasks have the threads (or with `threads` at most 1),
// every task runs on the caller's thread.
void runInParallel(std::size_t count, std::size_t threads,
                   const std::function<void(std::size_t)>& task);

}  // namespace inkvane

#endif  // INKVANE_BASE_PARALLEL_H_
