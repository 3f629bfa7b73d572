// Image files through gdk-pixbuf: BMP, PNG, JPEG and GIF, and nothing else, become 32-bit
// premultiplied bitmaps (a plain 24-bit BMP is read directly, see bmp_file.h); animations give
// their frames and delays; bitmaps save as PNG. Paths are native (UTF-8 POSIX) paths; convert
// Windows-form paths with platform::NativePath first. UI thread only, except DecodePicture,
// PictureFileFits and PictureWithinLimits.
//
// A file is read only when it is a regular file of at most kMaxWindowThreadFileBytes, opened
// without blocking (a FIFO or a device is refused, never waited on), and its first bytes are
// looked at before the rest is read. Every picture's format is told by its signature and its
// size read from its header by our own code (picture_header.h) before any decoder runs: a
// format the program does not use is refused, and so is a picture wider or taller than
// kMaxPictureSide or with more than kMaxPicturePixels pixels, without decoding it: a few bytes
// can declare a picture of gigabytes. Then a walk of the file's blocks bounds the decoder's work
// (frames, scans, chunks): a small file can also ask for seconds of decoding. The decoder is
// given only the bytes that walk accounted for, and is stopped at the frames and scans it
// counted (picture_feed.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/gdi/pixel_store.h"

namespace platform::gdi {

inline constexpr int kMaxPictureSide = 8192;
inline constexpr long long kMaxPicturePixels = 16ll << 20;  // 64 MiB as 32-bit pixels
// The readers of files (LoadImageFile, LoadAnimation) run on the window thread, where a decode
// must stay within a frame: they take pictures of at most this many pixels (1024 × 1024, seven
// times the program's largest picture), and at most kMaxWindowThreadWork pixel passes (all
// frames of an animation together, every scan of a progressive JPEG: 16 frames of a 256 × 256
// animation, where the program's own have at most four of 64 × 42). Each pixel pass costs the
// window thread about 20 ns through an animation (decoded, composed, keyed and compared), so the
// most work stays near 20 ms. A larger picture, or one of more work, is for DecodePicture on a
// worker.
inline constexpr long long kMaxWindowThreadPixels = 1ll << 20;
inline constexpr long long kMaxWindowThreadWork = 1ll << 20;
// Any decode: at most this many pixel passes (a picture of the largest size decoded sixteen
// times over: about half a second on a worker), a progressive JPEG of at most kMaxJpegScans
// scans (encoders write about ten; each one may be a pass over the whole picture), a PNG of at
// most kMaxPngChunks chunks (a 64 MiB PNG in the usual 8 KiB chunks has 8,192).
inline constexpr long long kMaxPictureWork = 16 * kMaxPicturePixels;
inline constexpr size_t kMaxJpegScans = 64;
inline constexpr size_t kMaxPngChunks = 16384;
// Room for the largest picture stored plainly (24-bit pixels) with its headers; the window
// thread's readers read files of at most the smaller size, room for their pictures.
inline constexpr size_t kMaxPictureFileBytes = 64u << 20;
inline constexpr size_t kMaxWindowThreadFileBytes = 16u << 20;
// A file's readers look at this many first bytes (the signature and the header) before they
// read the rest.
inline constexpr size_t kPictureHeadBytes = 4096;

// Whether a picture of that size is within the limits above (and not empty).
bool PictureWithinLimits(long long width, long long height);

// A decoded first frame: 32-bit premultiplied pixels, top-down rows. Plain memory, so a worker
// can decode and the UI thread turn it into a bitmap without copying.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  PixelWords pixels;
};
// Decodes the bytes; false when they are no picture of the formats above or the picture is over
// the limits or over `max_side` on a side (refused from its header). Safe on any thread.
bool DecodePicture(const void* bytes, size_t length, DecodedPicture* out,
                   int max_side = kMaxPictureSide);
// A bitmap taking over the picture's pixels (the caller deletes it); null for an empty picture.
HBITMAP BitmapFromPicture(DecodedPicture&& picture);

// Whether the file holds a picture of a format above within max_side and max_bytes, from its
// signature and header alone (no pixel decoded): it is opened as the readers open it (no
// blocking open, a regular file only), and only its first kPictureHeadBytes are read unless a
// JPEG's frame header lies further. Any thread.
bool PictureFileFits(const std::string& native_path, int max_side, size_t max_bytes);

// The first frame of the file as a 32-bit bitmap (the caller deletes it), or null when the file
// cannot be read or decoded or has more than kMaxWindowThreadPixels pixels. width/height, when
// not 0, stretch the picture to that size.
HBITMAP LoadImageFile(const std::string& native_path, int width = 0, int height = 0);

// The same for a picture held in memory (fetched pictures); pictures larger than
// max_side × max_side are refused. Decoding on the UI thread: prefer DecodePicture on a worker.
HBITMAP LoadImageBytes(const void* bytes, size_t length, int max_side = 8192);

struct AnimationFrame {
  HBITMAP bitmap;  // full-size composed frame, owned by the caller
  int delay_ms;    // how long the frame shows
};
// Every frame of an animated picture (a still picture gives one frame with delay 0). Frames are
// composed on the full canvas. At most max_frames frames, and no more than kMaxWindowThreadWork
// pixels over all frames together, are decoded: the frames past them are left out of the
// decode (a looping animation repeats itself; the loop ends when the first frame comes back).
// False when the file cannot be read, is larger than max_bytes or has a side over max_side.
bool LoadAnimation(const std::string& native_path, std::vector<AnimationFrame>* frames,
                   size_t max_frames = 1000, int max_side = kMaxPictureSide,
                   size_t max_bytes = kMaxWindowThreadFileBytes);
// Deletes every bitmap of the list and empties it.
void FreeAnimation(std::vector<AnimationFrame>* frames);

// What the readers did so far in this process, every thread together: frames handed to the
// decoders (a GIF's frames counted as the decoder meets their introducers in the bytes it is
// given, one for any other picture), scans the JPEG library started (its own count) and bytes
// read from picture files. For tests that check a hostile file was refused before its frames or
// scans were decoded or before it was read whole.
struct PictureWorkCounts {
  uint64_t frames_decoded = 0;
  uint64_t scans_decoded = 0;
  uint64_t file_bytes_read = 0;
};
PictureWorkCounts PictureWorkSoFar();

// Writes the bitmap as a PNG (opaque unless its pixels carry alpha). False on any failure.
bool SaveBitmapPng(HBITMAP bitmap, const std::string& native_path);

}  // namespace platform::gdi
