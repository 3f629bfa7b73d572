/*
 * Checks page prefaulting and a fixed-size block pool by their measurable effects: fault counts,
 * resident pages, addresses and block contents. The prefault tests fill memory after the call and
 * confirm that existing data survived. The pool tests allocate past the heap allowance so that
 * blocks come from chunks, then free and reallocate to see which source is used. Where the kernel
 * cannot populate pages ahead, the tests that measure it skip themselves.
 */
#include "platform/base/fresh_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "platform/base/block_pool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The count covers every thread of the process, so it only means something as the difference of
// two readings taken close together.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

TEST(FreshMemoryTest, PrefaultedPagesTakeNoFaultWhenFilledAndKeepTheirContent) {
  constexpr size_t kBytes = 4 << 20;
  auto* memory = static_cast<unsigned char*>(
      mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  std::memset(memory, 0x5a, 4096);  // one page in use before
  if (!platform::PrefaultForWriting(memory, kBytes)) {
    munmap(memory, kBytes);
    GTEST_SKIP() << "this kernel cannot populate";
  }
  const long before = MinorFaults();
  // Starts at the second page because the first is already resident. 4 MiB / 4096 is 1,024 pages,
  // so 1,023 are written here, and the bound of 1023 / 4 allows fewer than 255 faults.
  for (size_t at = 4096; at < kBytes; at += 4096) memory[at] = 1;
  // Not one a page (1,023); a sanitizer's own bookkeeping may fault a few.
  EXPECT_LT(MinorFaults() - before, 1023 / 4);
  EXPECT_EQ(memory[0], 0x5a);
  EXPECT_EQ(memory[4095], 0x5a);
  // The loop wrote offset 4096, so 4097 still shows the zero that a new anonymous mapping starts
  // with.
  EXPECT_EQ(memory[4097], 0);
  munmap(memory, kBytes);
}

TEST(FreshMemoryTest, SmallOrEmptyRangesAreLeftAlone) {
  std::vector<char> few(3 * 4096);
  EXPECT_FALSE(platform::PrefaultForWriting(few.data(), few.size()));
  EXPECT_FALSE(platform::PrefaultForWriting(few.data(), 0));
  std::vector<int> empty;
  EXPECT_FALSE(platform::PrefaultReserved(empty));
}

TEST(FreshMemoryTest, ReservedRoomPastTheSizeIsPrefaultedWithoutTouchingTheElements) {
  std::vector<uint64_t> table;
  table.reserve(100000);
  // Assigning fewer elements keeps the capacity, leaving raw room for 99,990 elements behind the
  // ten sevens.
  table.assign(10, 7);
  platform::PrefaultReserved(table);
  // Growing within the capacity does not reallocate, so the nines go into the very room that was
  // prefaulted.
  table.resize(100000, 9);
  EXPECT_EQ(std::count(table.begin(), table.begin() + 10, 7u), 10);
  EXPECT_EQ(std::count(table.begin() + 10, table.end(), 9u), 100000 - 10);
}

TEST(BlockPoolTest, FirstBlocksComeFromTheHeapTheRestFromChunks) {
  platform::BlockPool pool(40, 3, 8);
  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i) blocks.push_back(pool.Allocate());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(pool.InChunk(blocks[i]), i >= 3) << i;
  EXPECT_EQ(pool.ChunkCount(), 3u);  // 17 chunk blocks, 8 a chunk
  for (void* block : blocks) {
    // 40 is not a multiple of the usual 16-byte maximum alignment, so neighbours in a chunk must
    // then lie at least 48 bytes apart.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    std::memset(block, 0xee, 40);  // each block is whole and its own
  }
  std::set<uintptr_t> starts;
  for (void* block : blocks) starts.insert(reinterpret_cast<uintptr_t>(block));
  for (auto it = starts.begin(); std::next(it) != starts.end(); ++it)
    EXPECT_GE(*std::next(it) - *it, 40u);
  for (void* block : blocks) pool.Free(block);
  pool.Free(nullptr);
}

TEST(BlockPoolTest, FreedBlocksAreReusedBeforeANewChunkAndHeapRoomComesBack) {
  platform::BlockPool pool(24, 2, 4);
  std::vector<void*> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(pool.Allocate());  // 2 heap, 4 in one chunk
  ASSERT_EQ(pool.ChunkCount(), 1u);
  void* chunk_block = blocks[4];
  pool.Free(chunk_block);
  // All four blocks of the chunk were out, so the freed one is the only chunk block available; any
  // other answer would mean a second chunk.
  EXPECT_EQ(pool.Allocate(), chunk_block);
  pool.Free(blocks[0]);  // a heap block goes back to the heap...
  void* again = pool.Allocate();
  EXPECT_FALSE(pool.InChunk(again));  // ...and the pool may take the heap again
  EXPECT_EQ(pool.ChunkCount(), 1u);
  pool.Free(again);
  // Starts at 1 because blocks[0] was freed above and `again` took its place. blocks[4] is freed
  // here once more because the pool handed the same address out again.
  for (int i = 1; i < 6; ++i) pool.Free(blocks[i]);
}

TEST(BlockPoolTest, ManyBlocksAllocatedAndFreedInAnyOrderNeverOverlap) {
  platform::BlockPool pool(48, 16, 64);
  // The fixed seed repeats the same sequence on each run. About one step in three frees, so the
  // live set grows to well over a thousand blocks across many chunks.
  std::mt19937 random(7);
  std::vector<unsigned char*> live;
  for (int step = 0; step < 5000; ++step) {
    if (!live.empty() && random() % 3 == 0) {
      const size_t at = random() % live.size();
      // Each block was filled with the low byte of its own address, so a write through an
      // overlapping block shows up as a foreign byte.
      for (int i = 0; i < 48; ++i) ASSERT_EQ(live[at][i], static_cast<unsigned char>(
                                                             reinterpret_cast<uintptr_t>(live[at])));
      pool.Free(live[at]);
      live[at] = live.back();
      live.pop_back();
    } else {
      auto* block = static_cast<unsigned char*>(pool.Allocate());
      std::memset(block, static_cast<unsigned char>(reinterpret_cast<uintptr_t>(block)), 48);
      live.push_back(block);
    }
  }
  for (unsigned char* block : live) pool.Free(block);
}

// Resident pages of [begin, begin + bytes), read without touching them.
size_t ResidentPagesOf(const void* begin, size_t bytes) {
  // mincore needs a page-aligned start, so the range is widened downwards. With 4096-byte pages,
  // 256 bytes at address 4352 become 4096 to 4608, which rounds up to one page. A failed call
  // gives SIZE_MAX, which breaks the callers' upper bounds.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(begin) / page * page;
  const auto end = reinterpret_cast<uintptr_t>(begin) + bytes;
  std::vector<unsigned char> in((end - start + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(start), end - start, in.data()) != 0) return SIZE_MAX;
  return static_cast<size_t>(
      std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

// A big chunk is faulted in a few pages at a time ahead of the blocks handed out: no single
// allocation pays for the whole chunk, and no block is handed out before its pages are in.
TEST(BlockPoolTest, ABigChunkComesInAStepAtATimeAheadOfTheBlocks) {
  {
    void* probe =
        mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool can = platform::PrefaultForWriting(probe, 1 << 20);
    munmap(probe, 1 << 20);
    if (!can) GTEST_SKIP() << "the system cannot fault pages in ahead";
  }
  constexpr size_t kBlock = 256, kBlocks = 4096;  // a 1 MiB chunk
  platform::BlockPool pool(kBlock, 0, kBlocks);
  auto* first = static_cast<char*>(pool.Allocate());
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t chunk_pages = kBlock * kBlocks / page;
  EXPECT_GE(ResidentPagesOf(first, kBlock * kBlocks), 1u);
  // With 4096-byte pages the chunk has 256 pages, so at most 64 may be resident after the first
  // allocation.
  EXPECT_LE(ResidentPagesOf(first, kBlock * kBlocks), chunk_pages / 4);
  std::vector<void*> blocks{first};
  for (size_t i = 1; i < kBlocks; ++i) {
    auto* block = static_cast<char*>(pool.Allocate());
    blocks.push_back(block);
    if (i % 97 == 0) {
      // Nothing has written to this block yet, so its page can only be resident because the pool
      // brought it in.
      ASSERT_EQ(ResidentPagesOf(block, kBlock), 1u) << i;
    }
  }
  EXPECT_EQ(pool.ChunkCount(), 1u);
  for (void* block : blocks) pool.Free(block);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(BlockPoolTest, AFreeChunkBlockIsPoisoned) {
  platform::BlockPool pool(64, 0, 4);
  void* block = pool.Allocate();
  EXPECT_FALSE(__asan_address_is_poisoned(block));
  pool.Free(block);
  EXPECT_TRUE(__asan_address_is_poisoned(block));
  EXPECT_EQ(pool.Allocate(), block);
  // Offset 63 is the last byte of the block: reuse must unpoison its whole length, not just the
  // start.
  EXPECT_FALSE(__asan_address_is_poisoned(static_cast<char*>(block) + 63));
  pool.Free(block);
}
#endif

}  // namespace
