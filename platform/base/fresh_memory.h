// Fresh memory in bulk. A page the process has never written costs a fault the first time it is
// touched; filling a big table one page fault at a time costs far more than the filling itself
// on some machines (a virtual machine can take ~10 µs per fault). These helpers fault such
// memory in with one call instead.
//
// They only change when pages are made present: what the memory holds, and who owns it, stay
// as they are. Where the system cannot populate (an old kernel), they do nothing.
//
// A block of megabytes (a window's picture) is cheaper still in huge pages: a virtual machine
// then serves one fault per 2 MiB instead of one per 4 KiB (on the test machine a window-sized
// block came into use in under 1 ms instead of 8). AllocateBigBlock hands out such blocks.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// Makes the whole pages inside [begin, begin + bytes) present and writable; false when it did
// not (the system cannot, or the range holds fewer than a few whole pages, which are not worth a
// system call). Either way the memory reads and writes as before.
bool PrefaultForWriting(const void* begin, size_t bytes);

// Blocks at least this large are mapped on their own on a huge-page boundary, in huge pages
// where the system offers them for memory that asks (transparent huge pages).
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// `bytes` of memory, zero until written; throws std::bad_alloc when there is none. Blocks of
// kHugePageBytes or more start on a huge-page boundary and, when rounding their end up to the
// next boundary costs little, take the whole last huge page; smaller blocks come from the
// heap. FreeBigBlock must get the same size.
void* AllocateBigBlock(size_t bytes);
void FreeBigBlock(void* block, size_t bytes);

// Gives the whole pages inside [begin, begin + bytes) back to the system; they read as zeros
// afterwards. With `split_huge`, a huge page the range lies in is split first, so its other
// pages stay and the range's really go (a huge page only partly given back would keep all of its
// memory). The split marks every page of the range as not recently used, which makes every
// processor that ran one of the program's threads drop its cached view of them, as the giving
// back itself does: a caller that knows the range is in small pages (its huge page was split by
// an earlier call, and KeepSmallPages keeps it so) passes false and pays that once, not twice.
// False when nothing was given back.
bool GivePagesBack(void* begin, size_t bytes, bool split_huge = true);

// Huge pages are no longer wanted for the block from AllocateBigBlock: the system will not put
// the pages that come back after GivePagesBack together into a huge page again (which would
// take the given back memory again, zeroed).
void KeepSmallPages(void* block, size_t bytes);

// Prefaults the reserved room of `v` past its size, before it is filled.
template <typename T, typename A>
bool PrefaultReserved(const std::vector<T, A>& v) {
  return PrefaultForWriting(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace platform
