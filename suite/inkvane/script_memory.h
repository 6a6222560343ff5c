// The memory of one script heap: small blocks come from size-class free
// lists carved out of large chunks, bigger ones from malloc, and everything
// goes back at once when the object is destroyed, so a heap that is thrown
// away whole needs no walk over its objects. Not thread-safe: one heap, one
// thread. Allocations are 16-byte aligned; a request of 0 bytes still gets
// a block; reallocating null allocates.
#ifndef INKVANE_SCRIPT_MEMORY_H_
#define INKVANE_SCRIPT_MEMORY_H_

#include <cstddef>
#include <vector>

namespace inkvane {

class ScriptMemory {
 public:
  ScriptMemory() = default;
  ~ScriptMemory();
  ScriptMemory(const ScriptMemory&) = delete;
  ScriptMemory& operator=(const ScriptMemory&) = delete;

  // Null when the system is out of memory.
  void* allocate(std::size_t size);
  // Null (with `block` untouched) when the system is out of memory.
  void* reallocate(void* block, std::size_t size);
  // Null is ignored.
  void release(void* block);

  // Blocks handed out and not yet released (for tests).
  std::size_t liveBlocks() const { return liveBlocks_; }

 private:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kClassCount = 64;  // small blocks up to 1 KiB
  static constexpr std::size_t kChunkSize = std::size_t(1) << 20;
  static constexpr std::size_t kLargeClass = ~std::size_t(0);

  struct FreeBlock {
    FreeBlock* next;
  };
  // In front of a large block; its last field sits where a small block
  // keeps its class, so every block tells its kind the same way.
  struct LargeHeader {
    LargeHeader* previous;
    LargeHeader* next;
    std::size_t size;
    std::size_t sizeClass;
  };

  static std::size_t& sizeClassOf(void* block) {
    return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - sizeof(std::size_t));
  }
  static std::size_t capacityOf(std::size_t sizeClass) { return (sizeClass + 1) * kGranule; }
  void* allocateSmall(std::size_t sizeClass);
  void* allocateLarge(std::size_t size);

  FreeBlock* free_[kClassCount] = {};
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::vector<void*> chunks_;
  LargeHeader* large_ = nullptr;
  std::size_t liveBlocks_ = 0;
};

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_MEMORY_H_
