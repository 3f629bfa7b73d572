// CGifImage: a multi-frame picture (an animated GIF) drawn one frame at a time.
//
// Load reads every frame (composed on the full canvas) and its delay; Draw stretches the
// current frame over a rectangle, leaving the picture's transparent parts (and the colour
// RGB(254, 254, 254), the transparent key of the client's animations) unpainted, and returns
// how long that frame is to stay in milliseconds; the caller's timer waits that long, calls
// NextFrame and draws again. A still picture is one frame whose delay is 0.
// Frames alike in every pixel are known from Load: NextFrame says whether the picture shown
// changed, and IsAnimated whether it ever does, so a caller repaints (and wakes) only for a
// change. A picture the window thread cannot decode within a frame's time shows its first frame
// (or nothing, with its size) while the picture worker decodes it whole (platform/gdi/image.h):
// IsPending says so, IsAnimated is true meanwhile, and the NextFrame after the worker ended
// takes every frame it decoded.
// The frames' pixels are charged to the program's budget of decoded pictures
// (platform/gdi/picture_budget.h): when the budget lets them go, the next Draw reads the file
// again (the frame shown stays the same); frames the budget cannot hold are not kept, nothing is
// drawn in their place, and a Draw a moment later tries again.
// UI thread only. The object owns its frame bitmaps; Free (or the destructor) releases them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"

class CDC;

class CGifImage {
 public:
  // Load results, with the values of the picture library the client was written against.
  enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    FileNotFound = 10,
    UnknownImageFormat = 13
  };

  CGifImage();
  ~CGifImage();
  CGifImage(const CGifImage&) = delete;
  CGifImage& operator=(const CGifImage&) = delete;

  // Replaces what the object held. Ok once the frames are read. max_side and max_bytes, when
  // not 0, refuse a picture with a longer side or a larger file (from its header, before any
  // decoding); without them the window thread's picture limits apply (platform/gdi/image.h).
  Status Load(const WCHAR* path, int max_side = 0, size_t max_bytes = 0);
  UINT GetWidth() const { return m_nWidth; }
  UINT GetHeight() const { return m_nHeight; }
  UINT GetFrameCount() const { return m_nFrameCount; }
  UINT GetCurrentFrame() const { return m_nCurrentFrame; }
  bool IsLoaded() const { return m_bLoaded; }

  // Moves to the next frame; true when it shows other pixels than the frame before it.
  bool NextFrame();
  // Whether any two frames differ, or may once the whole picture is decoded; false for a still
  // picture or none.
  bool IsAnimated() const { return m_bAnimated || IsPending(); }
  // Whether the picture worker is still to give the whole picture.
  bool IsPending() const { return m_pending.Waiting(); }
  // The drawn frame's delay in milliseconds; 0 (and nothing drawn) without a picture.
  int Draw(HDC dc, const RECT& rect);
  int Draw(CDC* dc, const RECT& rect);
  void Free();

 private:
  // Takes the frames (their size `width` x `height` when there are none).
  void TakeFrames(std::vector<platform::gdi::AnimationFrame>* frames, int width, int height);
  // Takes the whole picture the worker decoded; true when it replaced what was shown.
  bool TakeWholePicture();
  // Charges the frames to the budget; frames it cannot hold are let go at once.
  void ChargeFrames();
  // Frees the frames' bitmaps, keeping what the file is and which frame shows.
  void LetGo();
  // Reads the file again after the frames were let go.
  void ReadAgain();

  std::vector<HBITMAP> m_frames;  // each on the transparent key colour
  std::vector<UINT> m_delays;     // per frame, in units of 10 ms
  std::vector<bool> m_changes;    // per frame: its pixels differ from the frame before it
  UINT m_nFrameCount = 0;
  UINT m_nCurrentFrame = 0;
  UINT m_nWidth = 0;
  UINT m_nHeight = 0;
  bool m_bLoaded = false;
  bool m_bAnimated = false;
  platform::gdi::PendingPicture m_pending;
  // What Load was given, to read the file again.
  std::u16string m_path;
  int m_maxSide = 0;
  size_t m_maxBytes = 0;
  platform::gdi::PictureCharge m_charge;
  bool m_letGo = false;      // the frames went for the budget: read again when drawn
  uint64_t m_refusedAt = 0;  // when the budget last could not hold them (0: never)
};
