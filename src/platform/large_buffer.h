// Buffers of many megabytes: a hint for ones about to be filled, and how
// large one can be at all.
#ifndef LOOMRUN_PLATFORM_LARGE_BUFFER_H_
#define LOOMRUN_PLATFORM_LARGE_BUFFER_H_

#include <cstddef>
#include <cstdint>

namespace loomrun {

// Asks the system to back [begin, begin + size) with large pages where it
// can, so that filling it takes far fewer page faults. A hint only: it
// changes no content and may do nothing (small ranges, other platforms).
void adviseLargeBuffer(char* begin, std::size_t size);

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physicalMemorySize();

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_LARGE_BUFFER_H_
