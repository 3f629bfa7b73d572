// Image files through gdk-pixbuf: BMP, PNG, JPEG, GIF (and whatever else gdk-pixbuf reads)
// become 32-bit premultiplied bitmaps; animations give their frames and delays; bitmaps save as
// PNG. Paths are native (UTF-8 POSIX) paths; convert Windows-form paths with
// platform::NativePath first. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

namespace platform::gdi {

// The first frame of the file as a 32-bit bitmap (the caller deletes it), or null when the file
// cannot be read or decoded. width/height, when not 0, stretch the picture to that size.
HBITMAP LoadImageFile(const std::string& native_path, int width = 0, int height = 0);

// The same for a picture held in memory (fetched pictures); pictures larger than
// max_side × max_side are refused.
HBITMAP LoadImageBytes(const void* bytes, size_t length, int max_side = 8192);

struct AnimationFrame {
  HBITMAP bitmap;  // full-size composed frame, owned by the caller
  int delay_ms;    // how long the frame shows
};
// Every frame of an animated picture (a still picture gives one frame with delay 0). Frames are
// composed on the full canvas. At most max_frames frames are read (a looping animation repeats
// itself; the loop ends when the first frame comes back). False when the file cannot be read.
bool LoadAnimation(const std::string& native_path, std::vector<AnimationFrame>* frames,
                   size_t max_frames = 1000);
// Deletes every bitmap of the list and empties it.
void FreeAnimation(std::vector<AnimationFrame>* frames);

// Writes the bitmap as a PNG (opaque unless its pixels carry alpha). False on any failure.
bool SaveBitmapPng(HBITMAP bitmap, const std::string& native_path);

}  // namespace platform::gdi
