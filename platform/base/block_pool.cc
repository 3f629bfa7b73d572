#include "platform/base/block_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <functional>
#include <new>

#include "platform/base/fresh_memory.h"
#include "platform/base/sanitizers.h"

#if PLATFORM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define POISON_BLOCK(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON_BLOCK(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON_BLOCK(p, n) ((void)(p), (void)(n))
#define UNPOISON_BLOCK(p, n) ((void)(p), (void)(n))
#endif

namespace platform {

namespace {

size_t Aligned(size_t bytes) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  return (bytes + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

BlockPool::BlockPool(size_t block_bytes, size_t heap_blocks, size_t chunk_blocks)
    : block_bytes_(Aligned(std::max(block_bytes, sizeof(FreeBlock)))),
      heap_blocks_(heap_blocks),
      chunk_bytes_(block_bytes_ * std::max<size_t>(chunk_blocks, 1)) {}

BlockPool::~BlockPool() {
  for (char* chunk : chunks_) {
    UNPOISON_BLOCK(chunk, chunk_bytes_);
    munmap(chunk, chunk_bytes_);
  }
}

void BlockPool::AddChunk() {
  void* mapped =
      mmap(nullptr, chunk_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* chunk = static_cast<char*>(mapped);
  chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk, std::less<char*>()),
                 chunk);
  // Handed out in address order as they are asked for: threading every block onto the free
  // list here would write to the whole chunk in one call, and on a virtual machine the first
  // write to a page can cost far more than the fault the prefault saved.
  fresh_ = chunk;
  fresh_end_ = chunk + chunk_bytes_;
  faulted_ = chunk;
  POISON_BLOCK(chunk, chunk_bytes_);
}

void BlockPool::FaultInAhead() {
  // A step at a time as the blocks are handed out, not the whole chunk at once: faulting in a
  // chunk of hundreds of kilobytes is many milliseconds on a virtual machine, all charged to
  // whichever allocation needed a new chunk.
  const size_t step = std::min<size_t>(kFaultInStepBytes, static_cast<size_t>(fresh_end_ - faulted_));
  PrefaultForWriting(faulted_, step);
  faulted_ += step;
}

void* BlockPool::Allocate() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_ == nullptr && live_heap_blocks_ < heap_blocks_) {
    void* block = ::operator new(block_bytes_);
    ++live_heap_blocks_;
    return block;
  }
  if (free_ != nullptr) {
    FreeBlock* block = free_;
    UNPOISON_BLOCK(block, block_bytes_);
    free_ = block->next;
    return block;
  }
  if (fresh_ == fresh_end_) AddChunk();
  if (fresh_ + block_bytes_ > faulted_) FaultInAhead();
  char* block = fresh_;
  fresh_ += block_bytes_;
  UNPOISON_BLOCK(block, block_bytes_);
  return block;
}

void BlockPool::Free(void* block) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!InChunkLocked(block)) {
    ::operator delete(block);
    --live_heap_blocks_;
    return;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_;
  free_ = freed;
  POISON_BLOCK(block, block_bytes_);
}

size_t BlockPool::ChunkCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_.size();
}

bool BlockPool::InChunk(const void* block) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return InChunkLocked(block);
}

bool BlockPool::InChunkLocked(const void* block) const {
  const char* at = static_cast<const char*>(block);
  auto after = std::upper_bound(chunks_.begin(), chunks_.end(), at, std::less<const char*>());
  if (after == chunks_.begin()) return false;
  const char* chunk = *(after - 1);
  return std::less_equal<const char*>()(chunk, at) &&
         std::less<const char*>()(at, chunk + chunk_bytes_);
}

}  // namespace platform
