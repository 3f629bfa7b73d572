#include "platform/gdi/glyph_preparer.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/worker_threads.h"
#include "platform/gdi/text_context.h"

namespace platform::gdi {
namespace {

// The units drawn at once. While it draws a run the text library holds its glyph caches for
// the run's font (and the caches of every font for their pixels): a short run keeps the window
// thread's wait for them short.
constexpr size_t kRunUnits = 32;
// The window thread's pause the worker waits for before it draws a run, and how often it looks.
constexpr int64_t kQuietNs = 1'000'000;
constexpr auto kLookEvery = std::chrono::microseconds(500);

struct Waiting {
  TextFont font;
  std::u16string text;  // what is left to draw: its end is drawn first, and cut off
};

struct Preparer {
  std::mutex mutex;
  std::condition_variable work;      // text waits, or the end was asked for
  std::condition_variable idle;      // a run was drawn, or texts were dropped
  std::deque<Waiting> waiting;       // the last handed over at the back
  size_t units = 0;                  // waiting, and in the run being drawn
  bool running = false;              // a worker was started and has not decided to end
  int threads = 0;                   // workers started whose body has not returned
  std::atomic<bool> exiting{false};  // the process runs its exit handlers
  uint64_t prepared = 0;
  uint64_t dropped = 0;
};

Preparer& P() {
  // Never destroyed: a worker the program's end could not join may still use it.
  static Preparer* preparer = new Preparer;
  return *preparer;
}

// Drops what waits. REQUIRES: the lock is held.
void DropWaiting(Preparer& p) {
  for (const Waiting& w : p.waiting) p.units -= w.text.size();
  p.dropped += p.waiting.size();
  p.waiting.clear();
  p.idle.notify_all();
}

// Lays `run` out in `font` and draws it into a picture of its own size, thrown away.
void DrawRun(PangoContext* context, const TextFont& font, std::u16string_view run) {
  const std::string utf8 = Utf16ToUtf8(run);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = DescribeTextFont(font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  if (PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0)) {
    PangoRectangle ink, logical;
    pango_layout_line_get_pixel_extents(line, &ink, &logical);
    // Glyphs outside the picture would not be drawn: the picture holds the whole line.
    const int left = std::min(ink.x, logical.x) - 2;
    const int top = std::min(ink.y, logical.y) - 2;
    const int width = std::max(ink.x + ink.width, logical.x + logical.width) + 2 - left;
    const int height = std::max(ink.y + ink.height, logical.y + logical.height) + 2 - top;
    if (width > 0 && height > 0) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
      if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        cairo_move_to(cr, -left, -top);
        pango_cairo_show_layout_line(cr, line);
        cairo_destroy(cr);
      }
      cairo_surface_destroy(surface);
    }
  }
  g_object_unref(layout);
}

void Work() {
  pthread_setname_np(pthread_self(), "glyph-preparer");
  Preparer& p = P();
  // The worker's own font map: the text library's font maps are for one thread each. Its scaled
  // fonts, and their glyphs, are the process's.
  PangoFontMap* font_map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(font_map);
  SetUpTextContext(context);
  std::unique_lock<std::mutex> lock(p.mutex);
  for (;;) {
    const bool woken = p.work.wait_for(lock, std::chrono::milliseconds(kIdleEndMs), [&] {
      return WorkerThreadsEnding() || p.exiting || !p.waiting.empty();
    });
    if (WorkerThreadsEnding() || p.exiting) DropWaiting(p);
    if (!woken || p.waiting.empty()) break;
    Waiting& last = p.waiting.back();
    size_t from = last.text.size() > kRunUnits ? last.text.size() - kRunUnits : 0;
    // A pair of surrogates stays whole.
    if (from > 0 && last.text[from] >= 0xDC00 && last.text[from] <= 0xDFFF) --from;
    const std::u16string run = last.text.substr(from);
    const TextFont font = last.font;
    last.text.resize(from);
    if (last.text.empty()) {
      p.waiting.pop_back();
      ++p.prepared;
    }
    lock.unlock();
    bool locked = false;
    while (!(locked = TryLockTextLibraryForWorker(kQuietNs)) && !WorkerThreadsEnding() &&
           !p.exiting.load())
      std::this_thread::sleep_for(kLookEvery);
    if (locked) {
      DrawRun(context, font, run);
      UnlockTextLibraryForWorker();
    }
    lock.lock();
    p.units -= run.size();
    p.idle.notify_all();
  }
  // Decided under the lock: text handed over from now on starts another worker.
  p.running = false;
  lock.unlock();
  {
    // Letting go of its fonts may let go of glyphs.
    TextLibraryLock text;
    g_object_unref(context);
    g_object_unref(font_map);
  }
  lock.lock();
  --p.threads;
  p.idle.notify_all();
}

// A program that ends without ending its workers (a test, a tool) has the worker stop before the
// text libraries' exit handlers tear their state down under it: made with the first worker, so
// destroyed before what the libraries set up earlier.
struct ExitGuard {
  ~ExitGuard() {
    Preparer& p = P();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.exiting = true;
    p.work.notify_all();
    p.idle.wait_for(lock, std::chrono::seconds(2), [&] { return p.threads == 0; });
  }
};

}  // namespace

bool HandOverGlyphs(const TextFont& font, std::u16string_view text) {
  if (text.empty()) return false;
  static ExitGuard guard;
  Preparer& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.exiting) return false;
  if (!p.running) {
    p.running = StartWorkerThread(Work, [] {
      Preparer& p = P();
      { std::lock_guard<std::mutex> hold(p.mutex); }
      p.work.notify_all();
    });
    if (!p.running) return false;
    ++p.threads;
  }
  // Of a text longer than the bound, the end is what shows first.
  if (text.size() > kMostWaitingUnits) text = text.substr(text.size() - kMostWaitingUnits);
  p.waiting.push_back(Waiting{font, std::u16string(text)});
  p.units += text.size();
  // The texts handed over first are the furthest from being shown.
  while (p.units > kMostWaitingUnits && p.waiting.size() > 1) {
    p.units -= p.waiting.front().text.size();
    p.waiting.pop_front();
    ++p.dropped;
  }
  p.work.notify_one();
  return true;
}

bool WaitForGlyphPreparer(int64_t timeout_ms) {
  Preparer& p = P();
  std::unique_lock<std::mutex> lock(p.mutex);
  return p.idle.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return p.units == 0; });
}

GlyphPreparerCounts GlyphPreparerCountsNow() {
  Preparer& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  return GlyphPreparerCounts{p.prepared, p.dropped, p.units, p.running};
}

}  // namespace platform::gdi
