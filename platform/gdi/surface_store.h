// Internal: the parts of a top-level window's surface put away while nothing touches them.
//
// Once a window is shown its picture changes in few places (an animation, a list being filled);
// the rest stays as it is for minutes, and the display keeps the same pixels. So the parts of a
// surface's pixel block that nothing touched between two calls of PutAwayUntouched are packed
// (a window's picture packs to a few per cent of its size) and their pages given back to the
// system; the first touch after that unpacks them, byte for byte as they were. A part is whole
// pages of the block, so nothing moves: the block, and every pointer into it, stay valid.
//
// Touching is what gdi does for every way in: a surface DC readies the rectangles it may draw
// into when it is made (and a surface with a DC alive is never put away), a surface used as a blit
// source and SurfacePixels ready the whole surface, SurfacePixelsIn the part asked for.
//
// UI thread only, like the surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::gdi {

struct Surface;

class SurfaceStore {
 public:
  // The pixels inside `rect` (surface coordinates, clipped to the surface) are present again
  // and count as touched.
  void Ready(const Surface& s, const RECT& rect);
  // The same for every rectangle of `rects`, in one go: what a DC with a clip of several
  // rectangles may draw into (their box may take in many parts it cannot touch).
  void Ready(const Surface& s, const std::vector<RECT>& rects);
  void ReadyAll(const Surface& s);
  // Copies the pixels of `rect` (inside the surface) to `to`, rows `to_stride` bytes apart;
  // parts that are away are read from their packed bytes and stay away.
  void Copy(const Surface& s, const RECT& rect, char* to, size_t to_stride) const;
  // The block is about to be freed or replaced: forgets what was put away (unread).
  void Forget();
  // Puts away the parts not touched since the last pass (since the last few, for a part that
  // was put away and came back before); the first call only starts counting. Returns the
  // bytes given back.
  size_t PutAwayUntouched(const Surface& s);
  // The same pass in steps: goes on from where the last step stopped until the pass is over
  // (true) or the calling thread has used `budget_ns` of CPU time in this call (false; the
  // next call goes on). Every part packed in a step is given back in the same step, so nothing
  // a step started is left for the window thread's other work to meet. Adds the bytes given
  // back to `*given`.
  bool PutAwayUntouchedFor(const Surface& s, int64_t budget_ns, size_t* given);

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
  // Marks the parts `rect` lies in as touched, and appends those that are away to `away`.
  void Touch(const Surface& s, const RECT& rect, std::vector<size_t>* away);
  // Brings back the parts at `away` (ascending indices of parts that are away).
  void Unpack(const Surface& s, const std::vector<size_t>& away);
  char* PartBegin(const Surface& s, size_t index) const;
  // Whether the huge pages [begin, begin + bytes) lies in may still be whole (never given back
  // from before); they count as split from now on.
  bool SplitFirst(const Surface& s, const char* begin, size_t bytes);
  // Gives back the pages of the packed parts [first, end); a part whose pages stay is
  // brought back to present (nothing to unpack) and kept until touched.
  size_t GiveBack(const Surface& s, size_t first, size_t end);

  std::vector<Part> parts_;  // empty until the first PutAwayUntouched
  size_t offset_ = 0;        // bytes from the block's start to part 0 (a page boundary)
  size_t next_ = 0;          // the part the pass under way goes on from; 0: a new pass
  // Per huge page of the block (from the one its first word lies in): split already.
  std::vector<bool> split_;
};

}  // namespace platform::gdi
