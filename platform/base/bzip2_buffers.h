// Packing and unpacking whole buffers with bzip2, as libbz2's BZ2_bzBuffToBuffCompress and
// BZ2_bzBuffToBuffDecompress do (same arguments, same BZ_* results), with the library's work
// arrays kept by each thread from one call to the next.
//
// At block size 9 the library asks for 3.6 MB to unpack and 7.6 MB to pack, however short the
// message: blocks that size are mappings of their own (see heap_policy.h), made and unmapped
// for every message. A flood of packed chat lines then cost the connection's reactor thread
// more in mapping, page tables and unmapping than in unpacking, and every unmapping interrupts
// each processor running one of the program's threads to flush its address translations. Kept,
// only the pages a message touches are ever resident.
#pragma once

#include <bzlib.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// BZ_CONFIG_ERROR when the library cannot be loaded (see Bzip2()).
int Bzip2Pack(char* dest, unsigned int* dest_length, const char* source, unsigned int source_length,
              int block_size_100k);
int Bzip2Unpack(char* dest, unsigned int* dest_length, const char* source,
                unsigned int source_length);

// The calling thread's work arrays: how many it took from the allocator and how many times one
// kept was used again, since the thread started; and the bytes it keeps now.
struct Bzip2WorkFigures {
  uint64_t allocated = 0;
  uint64_t reused = 0;
  size_t kept_bytes = 0;
};
Bzip2WorkFigures Bzip2WorkOnThisThread();

}  // namespace platform
