/*
 * Checks ScriptMemory by writing a byte pattern into its blocks with fill and reading it back with
 * holds, so that overlapping blocks or lost content show up as a mismatch. The live block count is
 * compared alongside. Sizes are chosen around the granule of 16 bytes and the 1024-byte limit
 * between small and large blocks.
 */
#include "script_memory.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// The pattern wraps modulo 256; holds must be given the same seed.
void fill(void* block, std::size_t size, unsigned char seed) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
}

bool holds(const void* block, std::size_t size, unsigned char seed) {
  auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
  }
  return true;
}

TEST(ScriptMemoryTest, BlocksAreAlignedDistinctAndReused) {
  ScriptMemory memory;
  std::vector<void*> blocks;
  for (std::size_t size : {0, 1, 15, 16, 17, 1023, 1024, 1025, 5000, 3000000}) {
    void* block = memory.allocate(size);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << size;
    fill(block, size, static_cast<unsigned char>(size));
    blocks.push_back(block);
  }
  std::size_t index = 0;
  // Checked only after every block has been filled, so a later write that spilled into an earlier
  // block is noticed.
  for (std::size_t size : {0, 1, 15, 16, 17, 1023, 1024, 1025, 5000, 3000000}) {
    EXPECT_TRUE(holds(blocks[index++], size, static_cast<unsigned char>(size))) << size;
  }
  EXPECT_EQ(memory.liveBlocks(), blocks.size());
  void* small = blocks[2];
  memory.release(small);
  EXPECT_EQ(memory.allocate(12), small);  // the same size class comes back first
  memory.release(nullptr);
  // The block released above was handed out again by allocate(12), so it is live and each entry is
  // released exactly once.
  for (void* block : blocks) memory.release(block);
  EXPECT_EQ(memory.liveBlocks(), 0u);
}

// Growing and shrinking across small classes, into and out of large
// blocks: the bytes that fit are kept.
TEST(ScriptMemoryTest, ReallocationKeepsTheContent) {
  ScriptMemory memory;
  void* block = memory.reallocate(nullptr, 10);
  ASSERT_NE(block, nullptr);
  fill(block, 10, 7);
  std::size_t kept = 10;
  for (std::size_t size : {12, 40, 1000, 1024, 4096, 100000, 2000, 500, 20, 0, 33}) {
    block = memory.reallocate(block, size);
    ASSERT_NE(block, nullptr) << size;
    // Only the smaller of the old and new sizes is defined content: from 10 to 12 bytes, 10 are
    // checked. The refill then defines all 12 for the next step.
    kept = kept < size ? kept : size;
    EXPECT_TRUE(holds(block, kept, 7)) << size;
    fill(block, size, 7);
    kept = size;
  }
  memory.release(block);
  EXPECT_EQ(memory.liveBlocks(), 0u);
}

// Many blocks of every kind left unreleased: destroying the memory returns
// them all (a leak checker run of the tests sees nothing).
TEST(ScriptMemoryTest, UnreleasedBlocksGoWithTheMemory) {
  ScriptMemory memory;
  for (int i = 0; i < 100000; ++i) {
    void* block = memory.allocate(static_cast<std::size_t>(i % 1500));
    ASSERT_NE(block, nullptr);
    // Releases 33334 of the 100000 blocks, leaving 66666 live before the large one is added. Sizes
    // run from 0 to 1499, so both small and large blocks remain.
    if (i % 3 == 0) memory.release(block);
  }
  void* large = memory.allocate(2000);
  large = memory.reallocate(large, 200000);
  ASSERT_NE(large, nullptr);
  EXPECT_GT(memory.liveBlocks(), 60000u);
}

}  // namespace
}  // namespace inkvane
