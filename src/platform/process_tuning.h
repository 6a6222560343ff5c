// Process-wide settings, made by the entry point once before any thread
// starts: they change how the whole process, the libraries it loads
// included, allocates and measures time.
#ifndef LOOMRUN_PLATFORM_PROCESS_TUNING_H_
#define LOOMRUN_PLATFORM_PROCESS_TUNING_H_

namespace loomrun {

// The heap grows in large steps rather than page by page (glibc only;
// nothing elsewhere).
void growHeapInLargeSteps();

// The process's clock() counts the CPU time of the calling thread rather
// than of the whole process (Linux only; nothing elsewhere). The executable
// exports its own clock(), which the libraries it loads bind in place of the
// C library's; calling this links that definition in.
void measureClockPerThread();

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_PROCESS_TUNING_H_
