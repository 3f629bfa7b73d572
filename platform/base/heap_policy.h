// How the process's allocator treats large blocks. Pictures, back buffers and decoded frames
// are allocated and freed many times a second in a busy room, between small records that live
// long (chat lines, members). By default glibc raises its mmap threshold to the largest block
// freed so far, so after the first big free every picture comes from the heap, lands between
// long-lived records and leaves holes the heap cannot give back: the resident set creeps up
// without any block being lost. With a fixed threshold every block of a picture's size is a
// mapping of its own, returned to the system when freed.
//
// glibc also gives each thread an arena of its own at its first allocation, up to eight per
// core, and an arena keeps the pages it touched. The program's threads are mostly idle
// waiters (page fetchers, network reactors) that allocate a little at start and then sleep,
// so each such arena holds a few hundred kilobytes of mostly free pages for good. Two arenas
// serve them all: the small blocks come from the per-thread caches first, and the big ones
// (pictures, frames) are mappings of their own whatever the arena.
//
// Even so, a heap gives back only its free top: pages freed in the middle, below a record
// that came late in a burst of paint, stay with the process. So when the window thread runs
// out of work, once in a while, every arena's whole free pages go back to the system
// (malloc_trim); the heap faults them in again only if it needs them.
//
// Call once at start-up, before threads start. Safe to call again (same settings).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

// Blocks at least this large get a mapping of their own.
constexpr size_t kHeapMmapThreshold = size_t{128} << 10;
// The most arenas the threads share (the main thread's included).
constexpr int kHeapArenas = 2;

// The least time between two trims, on the program's tick clock.
constexpr uint64_t kHeapTrimEveryMs = 30000;
// A trim walks every free chunk and gives back its pages again, which costs tens of
// milliseconds on a busy machine: it is due only once the resident memory has grown this much
// past what the last trim left.
constexpr uint64_t kHeapTrimAfterGrowthBytes = uint64_t{256} << 10;

void ApplyHeapPolicy();

// Asks the trimming thread to trim the heaps when the last trim (or the policy's start) is
// kHeapTrimEveryMs ago and the resident memory grew kHeapTrimAfterGrowthBytes since that trim;
// nothing without the policy applied. For the idle moments of threads that must stay
// responsive: the caller only reads the resident size and wakes the trimmer (which is started
// the first time; when it cannot start, the caller trims). Whether a trim was asked for.
bool TrimHeapWhenDue();

// Trims so far and the CPU time they took, for benchmarks and tests.
struct HeapTrimFigures {
  uint64_t trims = 0;
  int64_t cpu_ns = 0;
  int64_t longest_ns = 0;  // the costliest single trim
  int last_thread = 0;     // the kernel's id of the thread that trimmed last
};
HeapTrimFigures HeapTrims();

// Waits until `trims` trims in all are done, at most `limit` of real time; whether they are.
bool WaitForHeapTrims(uint64_t trims, std::chrono::milliseconds limit);

}  // namespace platform
