#include "platform/base/fresh_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#ifndef MADV_COLD
#define MADV_COLD 20
#endif

namespace platform {

namespace {

constexpr size_t kWorthwhilePages = 4;

size_t PageBytes() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

bool PrefaultForWriting(const void* begin, size_t bytes) {
  const uintptr_t page = PageBytes();
  const uintptr_t start = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
  if (end <= start || end - start < kWorthwhilePages * page) return false;
  // Fails harmlessly (EINVAL) before Linux 5.14: the pages then fault in as they are touched.
  return madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
}

namespace {

bool Huge(size_t bytes) { return bytes >= kHugePageBytes; }

// The length mapped for a big block: whole huge pages when the rounding wastes at most a
// sixteenth of the block (a 1280 x 800 picture: 2.4 %); otherwise whole small pages, the tail
// past the last huge-page boundary then in small pages.
size_t MappedBytes(size_t bytes) {
  const size_t huge = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  if (huge - bytes <= bytes / 16) return huge;
  const size_t page = PageBytes();
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* AllocateBigBlock(size_t bytes) {
  if (!Huge(bytes)) return ::operator new(bytes);
  const size_t length = MappedBytes(bytes);
  // Mapped one huge page longer, then cut to the boundary at both ends.
  void* raw = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + length + kHugePageBytes;
  if (end > aligned + length)
    munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  // Refused where the system has no transparent huge pages: small pages then, as before.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeBigBlock(void* block, size_t bytes) {
  if (!block) return;
  if (!Huge(bytes)) {
    ::operator delete(block);
    return;
  }
  munmap(block, MappedBytes(bytes));
}

bool GivePagesBack(void* begin, size_t bytes, bool split_huge) {
  const uintptr_t page = PageBytes();
  const uintptr_t start = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
  if (end <= start) return false;
  // Marking part of a huge page cold splits it into small pages (a no-op for small pages, and
  // refused harmlessly before Linux 5.4); freeing part of an unsplit one would free nothing
  // until the system runs short of memory.
  if (split_huge) madvise(reinterpret_cast<void*>(start), end - start, MADV_COLD);
  return madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0;
}

void KeepSmallPages(void* block, size_t bytes) {
  if (!block || !Huge(bytes)) return;
  madvise(block, MappedBytes(bytes), MADV_NOHUGEPAGE);
}

}  // namespace platform
