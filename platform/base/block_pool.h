// BlockPool: fixed-size blocks for the many small records of a big table (a member list of
// thousands). The first blocks come from the heap, where a small table finds free memory the
// program has already touched; past `heap_blocks` live there, blocks are carved from chunks of
// `chunk_blocks` that are mapped apart and faulted in a few pages at a time, ahead of the
// blocks handed out, with one call each (see fresh_memory.h), so a big table does not take a
// page fault for every few records, nor one allocation the faults of a whole chunk.
//
// Freed blocks go back where they came from; chunk blocks are reused before a new chunk's, and
// chunks stay with the pool for its life, so it holds the peak of its chunk blocks. Thread-safe.
// Under AddressSanitizer a free chunk block is poisoned until it is handed out again.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

class BlockPool {
 public:
  BlockPool(size_t block_bytes, size_t heap_blocks, size_t chunk_blocks);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void* Allocate();
  // REQUIRES: `block` came from this pool's Allocate and is not freed yet (null is ignored).
  void Free(void* block);

  size_t ChunkCount() const;
  bool InChunk(const void* block) const;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  void AddChunk();
  // Faults in the next pages of the newest chunk, past `faulted_`.
  void FaultInAhead();
  static constexpr size_t kFaultInStepBytes = 64 * 1024;
  bool InChunkLocked(const void* block) const;

  const size_t block_bytes_;
  const size_t heap_blocks_;
  const size_t chunk_bytes_;
  mutable std::mutex mutex_;
  size_t live_heap_blocks_ = 0;
  FreeBlock* free_ = nullptr;
  // The newest chunk's blocks never handed out yet.
  char* fresh_ = nullptr;
  char* fresh_end_ = nullptr;
  char* faulted_ = nullptr;  // the newest chunk is faulted in up to here
  std::vector<char*> chunks_;  // sorted by address
};

}  // namespace platform
