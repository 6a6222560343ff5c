// A hint for buffers of many megabytes that are about to be filled.
#ifndef LOOMRUN_JSONDOC_LARGE_BUFFER_H_
#define LOOMRUN_JSONDOC_LARGE_BUFFER_H_

#include <cstddef>

namespace loomrun {

// Asks the system to back [begin, begin + size) with large pages where it
// can, so that filling it takes far fewer page faults. A hint only: it
// changes no content and may do nothing (small ranges, other platforms).
void adviseLargeBuffer(char* begin, std::size_t size);

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_LARGE_BUFFER_H_
