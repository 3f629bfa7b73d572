// The glyph preparer: text a window is about to draw is laid out and drawn once, off screen, on
// a worker thread, in the font it will be drawn in, so that the window thread's paint finds its
// glyphs made. Loading a glyph's outline and rasterising it cost the text library far more than
// drawing a glyph it has made (a screenful of ideographs met for the first time costs more than
// a frame), and those caches are the process's, not a thread's: the worker has its own text
// context (set up as the window thread's, so that both use the same scaled fonts) and fills the
// same caches the window thread draws from.
//
// What waits is bounded: past kMostWaitingUnits UTF-16 units the texts handed over first are
// dropped (they are the furthest from being shown). The texts handed over last are prepared
// first, each from its end (a log shows a new line's end first), in small runs, so that the
// window thread, drawing the same glyphs meanwhile, never waits long for the text library.
// A text is freed as soon as it is drawn. Preparing is only ever ahead of the window thread:
// what is drawn does not depend on it.
//
// The worker starts with the first text handed over, through platform/base/worker_threads.h:
// the program's end wakes and joins it (it gives up between runs), and it ends by itself once it
// has had nothing to do for kIdleEndMs, letting go of its text context; a text handed over
// later starts it again.
// Threads: any thread may hand text over; the fonts are read on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/win_handles.h"

namespace platform::gdi {

// Hands `text` over to be prepared in the font selected into `dc`. False when nothing was
// handed over: `dc` is not a DC, the text is empty, or the worker could not start (the program
// is ending); the caller may then make the glyphs itself or leave them to the paint.
bool PrepareGlyphs(HDC dc, std::u16string_view text);

constexpr size_t kMostWaitingUnits = 64 * 1024;
constexpr int64_t kIdleEndMs = 5000;

// For tests and benches. Waits (sleeping) until nothing waits or is being drawn, at most
// timeout_ms; whether it came to that.
bool WaitForGlyphPreparer(int64_t timeout_ms);
struct GlyphPreparerCounts {
  uint64_t texts_prepared = 0;  // drawn whole
  uint64_t texts_dropped = 0;   // dropped while waiting, past the bound, or at the end
  size_t units_waiting = 0;     // UTF-16 units waiting, or being drawn
  bool running = false;         // the worker's thread runs
};
GlyphPreparerCounts GlyphPreparerCountsNow();

}  // namespace platform::gdi
