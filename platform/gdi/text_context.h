// What the text code (text.cc) shares with the glyph preparer's worker (glyph_preparer.cc):
// how a text context is set up, and a font as the text library is asked for it. Private to
// platform/gdi.
#pragma once

#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::gdi {

// A font as the text code asks the text library for it: plain values, to hand to another
// thread.
struct TextFont {
  std::string family;
  int size = 0;  // absolute, in PANGO_SCALE units of a pixel
  int weight = 400;
  bool italic = false;
};

// Sets a context of a font map up as every context of the program is (antialiasing, hinting,
// resolution, language): contexts set up alike use the same scaled fonts, and so share the text
// library's glyph caches, whichever thread's font map they come from.
void SetUpTextContext(PangoContext* context);

// A new description of `font`; the caller frees it.
PangoFontDescription* DescribeTextFont(const TextFont& font);

// The text library's glyph caches are not safe to use from two threads at once (a glyph page
// let go on one thread while another draws glyphs deadlocks it): every use of the text library
// holds one lock. The window thread's text calls take it as they come (TextLibraryLock); the
// glyph preparer's worker takes it only in the window thread's pauses, when no call waits for
// it and none has used it for `quiet_ns` (TryLockTextLibraryForWorker, then
// UnlockTextLibraryForWorker), and holds it for one short run.
class TextLibraryLock {
 public:
  TextLibraryLock();
  ~TextLibraryLock();
  TextLibraryLock(const TextLibraryLock&) = delete;
  TextLibraryLock& operator=(const TextLibraryLock&) = delete;
};
bool TryLockTextLibraryForWorker(int64_t quiet_ns);
void UnlockTextLibraryForWorker();

// Queues `text` in `font` for the glyph preparer's worker (see glyph_preparer.h).
bool HandOverGlyphs(const TextFont& font, std::u16string_view text);

}  // namespace platform::gdi
