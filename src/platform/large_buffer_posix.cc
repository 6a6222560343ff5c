/*
 * Answers the large-page hint through madvise, where the system defines MADV_HUGEPAGE, and the
 * memory size through sysconf.
 */
#include "platform/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace loomrun {

void adviseLargeBuffer(char* begin, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kWorthIt = 4 * 1024 * 1024;
  if (size < kWorthIt) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so the range shrinks inward to whole pages and leaves
  // neighbouring data out: with 4096-byte pages, a start of 5000 becomes 8192.
  std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)size;
#endif
}

std::uint64_t physicalMemorySize() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace loomrun
