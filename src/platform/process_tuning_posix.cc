#include "platform/process_tuning.h"

#if defined(__linux__)
#include <time.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace loomrun {

void growHeapInLargeSteps() {
#if defined(__GLIBC__)
  // A Hunspell dictionary is built from a great many small allocations.
  // Growing the heap in large steps makes a load on a suggestion thread
  // (which allocates from its own arena) about twice as fast, and spares the
  // threads that load at once from contending for the address space.
  mallopt(M_TOP_PAD, 64 << 20);
#endif
}

// The definition below does the work; the call only brings it into the
// executable.
void measureClockPerThread() {}

}  // namespace loomrun

#if defined(__linux__)
// Hunspell bounds its costlier suggestion steps by clock(), which counts the
// CPU time of the whole process. With suggestions computed on several
// threads at once that clock runs several times too fast, the bounds cut in
// early and a word's suggestions would depend on how busy the other threads
// were. The executable exports this definition (see extra.cmake), which the
// library binds in place of the C library's: the CPU time of the calling
// thread, identical to the process's time while only one thread works.
extern "C" clock_t clock(void) {
  struct timespec now;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return static_cast<clock_t>(-1);
  return static_cast<clock_t>(now.tv_sec) * CLOCKS_PER_SEC +
         static_cast<clock_t>(now.tv_nsec / (1000000000L / CLOCKS_PER_SEC));
}
#endif
