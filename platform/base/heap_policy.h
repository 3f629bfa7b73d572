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
// Call once at start-up, before threads start. Safe to call again (same settings).
#pragma once

#include <cstddef>

namespace platform {

// Blocks at least this large get a mapping of their own.
constexpr size_t kHeapMmapThreshold = size_t{128} << 10;
// The most arenas the threads share (the main thread's included).
constexpr int kHeapArenas = 2;

void ApplyHeapPolicy();

}  // namespace platform
