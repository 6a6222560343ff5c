/*
 * Serves small requests from per-class free lists, then from the unused end of the current chunk,
 * and larger ones from malloc as nodes of a doubly linked list. The word just before each block
 * records its class, which is how release and reallocate find the right path from the pointer
 * alone. Small blocks return to their free list, and their chunks are freed only by the
 * destructor.
 */
#include "script_memory.h"

#include <cstdlib>
#include <cstring>

namespace inkvane {

ScriptMemory::~ScriptMemory() {
  for (void* chunk : chunks_) std::free(chunk);
  while (large_ != nullptr) {
    LargeHeader* next = large_->next;
    std::free(large_);
    large_ = next;
  }
}

void* ScriptMemory::allocateSmall(std::size_t sizeClass) {
  // The class word in front of a recycled block is still valid from when it was carved, so it is
  // not written again.
  if (FreeBlock* block = free_[sizeClass]) {
    free_[sizeClass] = block->next;
    ++liveBlocks_;
    return block;
  }
  // A small block is its 16-byte header followed by its capacity.
  std::size_t total = kGranule + capacityOf(sizeClass);
  // Both pointers start null, so the first request takes a chunk too. The largest total is 16 +
  // 1024 = 1040 bytes, so a new chunk always fits it; the tail of the old chunk stays unused.
  if (static_cast<std::size_t>(end_ - cursor_) < total) {
    // malloc's alignment (16 on the platforms built for) carries over to
    // every block, all sizes being multiples of 16.
    char* chunk = static_cast<char*>(std::malloc(kChunkSize));
    if (chunk == nullptr) return nullptr;
    chunks_.push_back(chunk);
    cursor_ = chunk;
    end_ = chunk + kChunkSize;
  }
  void* block = cursor_ + kGranule;
  cursor_ += total;
  sizeClassOf(block) = sizeClass;
  ++liveBlocks_;
  return block;
}

void* ScriptMemory::allocateLarge(std::size_t size) {
  // Without this check the sum below could wrap around and yield a block that is too short.
  if (size > ~std::size_t(0) - sizeof(LargeHeader)) return nullptr;
  auto* header = static_cast<LargeHeader*>(std::malloc(sizeof(LargeHeader) + size));
  if (header == nullptr) return nullptr;
  header->previous = nullptr;
  header->next = large_;
  header->size = size;
  header->sizeClass = kLargeClass;
  if (large_ != nullptr) large_->previous = header;
  large_ = header;
  ++liveBlocks_;
  return header + 1;
}

void* ScriptMemory::allocate(std::size_t size) {
  if (size <= kClassCount * kGranule) {
    // Rounds up to whole granules: 1 to 16 bytes give class 0, 17 gives class 1 and 1024 gives
    // class 63.
    return allocateSmall(size == 0 ? 0 : (size - 1) / kGranule);
  }
  return allocateLarge(size);
}

void ScriptMemory::release(void* block) {
  if (block == nullptr) return;
  --liveBlocks_;
  std::size_t sizeClass = sizeClassOf(block);
  if (sizeClass != kLargeClass) {
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = free_[sizeClass];
    free_[sizeClass] = freed;
    return;
  }
  LargeHeader* header = static_cast<LargeHeader*>(block) - 1;
  if (header->previous != nullptr) header->previous->next = header->next;
  else large_ = header->next;
  if (header->next != nullptr) header->next->previous = header->previous;
  std::free(header);
}

void* ScriptMemory::reallocate(void* block, std::size_t size) {
  if (block == nullptr) return allocate(size);
  std::size_t sizeClass = sizeClassOf(block);
  if (sizeClass != kLargeClass) {
    std::size_t wanted = size == 0 ? 0 : (size - 1) / kGranule;
    if (wanted == sizeClass) return block;
    void* moved = allocate(size);
    if (moved == nullptr) return nullptr;
    std::size_t kept = capacityOf(sizeClass);
    // The requested size is not stored for small blocks, so the whole old capacity counts as
    // content: going from 10 to 40 bytes copies 16.
    std::memcpy(moved, block, kept < size ? kept : size);
    release(block);
    return moved;
  }
  LargeHeader* header = static_cast<LargeHeader*>(block) - 1;
  if (size <= kClassCount * kGranule) {
    void* moved = allocate(size);
    if (moved == nullptr) return nullptr;
    // A large block holds more than 1024 bytes, so `size` bytes are there to copy.
    std::memcpy(moved, block, size);
    release(block);
    return moved;
  }
  if (size > ~std::size_t(0) - sizeof(LargeHeader)) return nullptr;
  // Read before realloc, which may free the old header; the neighbours must then point to the new
  // address. If realloc fails, the block and the list stay as they were.
  LargeHeader* previous = header->previous;
  LargeHeader* next = header->next;
  auto* grown = static_cast<LargeHeader*>(std::realloc(header, sizeof(LargeHeader) + size));
  if (grown == nullptr) return nullptr;
  grown->size = size;
  if (previous != nullptr) previous->next = grown;
  else large_ = grown;
  if (next != nullptr) next->previous = grown;
  return grown + 1;
}

}  // namespace inkvane
