#include "jsondoc/large_buffer.h"

namespace loomrun {

// Large pages need a privilege that ordinary accounts lack; the hint is
// not worth it there.
void adviseLargeBuffer(char*, std::size_t) {}

}  // namespace loomrun
