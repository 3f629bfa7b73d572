// Internal: the parts of a top-level window's surface put away while nothing touches them.
//
// Once a window is shown its picture changes in few places (an animation, a list being filled);
// the rest stays as it is for minutes, and the display keeps the same pixels. So the parts of a
// surface's pixel block that nothing touched between two calls of PutAwayUntouched are packed
// (a window's picture packs to a few per cent of its size) and their pages given back to the
// system; the first touch after that unpacks them, byte for byte as they were. A part is whole
// pages of the block, so nothing moves: the block, and every pointer into it, stay valid.
//
// Touching is what gdi does for every way in: a surface DC readies the box it may draw into
// when it is made (and a surface with a DC alive is never put away), a surface used as a blit
// source and SurfacePixels ready the whole surface, SurfacePixelsIn the part asked for.
//
// UI thread only, like the surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::gdi {

struct Surface;

class SurfaceStore {
 public:
  // The pixels inside `rect` (surface coordinates, clipped to the surface) are present again
  // and count as touched.
  void Ready(const Surface& s, const RECT& rect);
  void ReadyAll(const Surface& s);
  // Copies the pixels of `rect` (inside the surface) to `to`, rows `to_stride` bytes apart;
  // parts that are away are read from their packed bytes and stay away.
  void Copy(const Surface& s, const RECT& rect, char* to, size_t to_stride) const;
  // The block is about to be freed or replaced: forgets what was put away (unread).
  void Forget();
  // Puts away the parts not touched since the last call (since the last few, for a part that
  // was put away and came back before); the first call only starts counting. Returns the
  // bytes given back.
  size_t PutAwayUntouched(const Surface& s);

 private:
  struct Part {
    std::vector<char> packed;  // non-empty while the part is away
    bool touched = false;
    bool kept = false;  // did not pack well: stays present until it changes
    // Calls it went untouched, and how many it must before it is put away: a part that came
    // back (something draws there every few seconds) waits twice as long the next time.
    uint8_t untouched = 0;
    uint8_t wait = 1;
  };
  // Brings back the parts at `away` (ascending indices of parts that are away).
  void Unpack(const Surface& s, const std::vector<size_t>& away);
  char* PartBegin(const Surface& s, size_t index) const;
  // Whether the huge pages [begin, begin + bytes) lies in may still be whole (never given back
  // from before); they count as split from now on.
  bool SplitFirst(const Surface& s, const char* begin, size_t bytes);

  std::vector<Part> parts_;  // empty until the first PutAwayUntouched
  size_t offset_ = 0;        // bytes from the block's start to part 0 (a page boundary)
  // Per huge page of the block (from the one its first word lies in): split already.
  std::vector<bool> split_;
};

}  // namespace platform::gdi
