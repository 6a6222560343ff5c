#include "platform/large_buffer.h"

#include <windows.h>

namespace loomrun {

// Large pages need a privilege that ordinary accounts lack; the hint is
// not worth it there.
void adviseLargeBuffer(char*, std::size_t) {}

std::uint64_t physicalMemorySize() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace loomrun
