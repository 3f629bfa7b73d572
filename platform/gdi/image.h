// Image files through one reader a format (picture_feed.h): BMP, PNG, JPEG and GIF, and nothing
// else, become 32-bit premultiplied bitmaps (a plain 24-bit BMP is copied, see bmp_reader.h);
// animations give their frames and delays; bitmaps save as PNG. Paths are native (UTF-8 POSIX)
// paths; convert Windows-form paths with platform::NativePath first. UI thread only, except
// DecodePicture, PictureFileFits and PictureWithinLimits.
//
// A file is read only when it is a regular file of at most kMaxWindowThreadFileBytes, opened
// without blocking (a FIFO or a device is refused, never waited on), and its first bytes are
// looked at before the rest is read. Every picture's format is told by its signature and its
// size read from its header by our own code (picture_header.h) before any decoder runs: a
// format the program does not use is refused, and so is a picture wider or taller than
// kMaxPictureSide or with more than kMaxPicturePixels pixels, without decoding it: a few bytes
// can declare a picture of gigabytes. Those checks bound memory. The decoder is then given only
// the bytes that draw pixels (picture_feed.h: no text, profile or comment blocks, nothing after
// the picture's end), and the work is bounded where it is done: every decode is stopped by its
// thread's own CPU clock at a budget (PictureDecodeBudgets), a frame's time on the window
// thread and about a second on a worker, whatever the file holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/gdi/pixel_store.h"

namespace platform::gdi {

inline constexpr int kMaxPictureSide = 8192;
inline constexpr long long kMaxPicturePixels = 16ll << 20;  // 64 MiB as 32-bit pixels
// The readers of files on the window thread (LoadImageFile, LoadAnimation) take pictures
// of at most this many pixels (1024 × 1024, seven times the program's largest picture), and
// animations of at most kMaxWindowThreadWork pixel passes (all frames together): cheap early
// refusals; the budget below is what bounds their work.
inline constexpr long long kMaxWindowThreadPixels = 1ll << 20;
inline constexpr long long kMaxWindowThreadWork = 1ll << 20;
// What the window thread decodes itself: animations of at most this many pixel passes (a few
// ms), and GIF frames of at most kWindowThreadGifPixels (the GIF decoder works through a frame's
// data again at every write, and a few KiB of codes can draw a whole frame: one write may cost
// the frame's whole decode). The rest of a picture within the limits above is decoded whole by
// the picture worker.
inline constexpr long long kWindowThreadQuickWork = 1ll << 18;
inline constexpr long long kWindowThreadGifPixels = 1ll << 18;
// Any decode: cheap early refusals of files that ask for more work than any picture needs: more
// than this many pixel passes, a progressive JPEG of more than kMaxJpegScans scans (encoders
// write about ten), a PNG of more than kMaxPngChunks chunks (a 64 MiB PNG in the usual 8 KiB
// chunks has 8,192).
inline constexpr long long kMaxPictureWork = 16 * kMaxPicturePixels;
inline constexpr size_t kMaxJpegScans = 64;
// A JPEG's tables and frame headers together: the library parses each whole between two
// readings of the clock. Encoders write a few hundred bytes of them, a few KiB at most.
inline constexpr size_t kMaxJpegTableBytes = 64 * 1024;
inline constexpr size_t kMaxPngChunks = 16384;

// The CPU time of the decoding thread one decode may take. On the window thread half a frame's
// time: a decode stopped there ends within a frame (what it does past its last reading of the
// clock is bounded: one write of kWindowThreadPiece, or of a GIF frame of at most
// kWindowThreadGifPixels, one row of a JPEG), and it shows what was complete by then (an
// animation's frames decoded whole, at least its first; a still picture is refused) while the
// picture worker decodes the picture whole (picture_worker.h). On a worker about a second, so
// that a page's other pictures and a stop signal wait no longer; a picture stopped there is
// refused.
struct PictureBudgets {
  int64_t window_thread_ns = 8'000'000;
  int64_t worker_ns = 1'000'000'000;
};
PictureBudgets PictureDecodeBudgets();
// Sets the budgets of the decodes that start from now on, and returns those before. For tests
// that stop a decode at a budget without depending on the machine's speed.
PictureBudgets SetPictureDecodeBudgets(const PictureBudgets& budgets);

// Room for the largest picture stored plainly (24-bit pixels) with its headers; the window
// thread's readers read files of at most the smaller size, room for their pictures (a 1024 x 1024
// BMP of 32-bit pixels with its headers): reading and walking a file is done before the clock
// can stop it.
inline constexpr size_t kMaxPictureFileBytes = 64u << 20;
inline constexpr size_t kMaxWindowThreadFileBytes = (4u << 20) + 4096;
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
// the limits or over `max_side` on a side (refused from its header), or when its decode used
// the worker's budget. Safe on any thread.
bool DecodePicture(const void* bytes, size_t length, DecodedPicture* out,
                   int max_side = kMaxPictureSide);
// A bitmap taking over the picture's pixels (the caller deletes it); null for an empty picture.
HBITMAP BitmapFromPicture(DecodedPicture&& picture);

// The size the picture's header declares, when the bytes are a picture of a format above
// within the limits (no pixel decoded); false otherwise. Any thread.
bool PictureSizeOf(const void* bytes, size_t length, SIZE* size);
// The same for a file opened and read as PictureFileFits reads it. Any thread.
bool PictureFileSize(const std::string& native_path, size_t max_bytes, SIZE* size);

// Whether the file holds a picture of a format above within max_side and max_bytes, from its
// signature and header alone (no pixel decoded): it is opened as the readers open it (no
// blocking open, a regular file only), and only its first kPictureHeadBytes are read unless a
// JPEG's frame header lies further. Any thread.
bool PictureFileFits(const std::string& native_path, int max_side, size_t max_bytes);

// The first frame of the file as a 32-bit bitmap (the caller deletes it), or null when the file
// cannot be read or decoded or has more than kMaxWindowThreadPixels pixels. width/height, when
// not 0, stretch the picture to that size. A picture the window thread's budget cannot decode
// (as LoadAnimation says) is handed to the picture worker, and the bitmap given now has its
// size and is blank until the worker is done: the window loop then puts the picture into that
// same bitmap and repaints the windows (TakeArrivedPictures), so a caller that keeps the handle
// shows it without asking again. BitmapAwaitsPicture tells such a bitmap meanwhile.
HBITMAP LoadImageFile(const std::string& native_path, int width = 0, int height = 0);

// Every bitmap LoadImageFile and LoadImageBytes give counts against the budget of decoded
// pictures (kept_bitmaps.h): the budget may free its pixels, and it is read again from its
// file or bytes the next time it is drawn; one the budget cannot hold keeps its size and draws
// nothing (the log says so). A picture whose decode does not fit in the budget now gives such a
// bitmap too, of the size its header declares, rather than null. A bitmap drawn into keeps its
// pixels and leaves the budget.
//
// The same for a bitmap made of a picture file's pixels elsewhere (BitmapFromPicture of a
// worker's decode, as PictureFileLoader's): read again as LoadImageFile reads the file at the
// bitmap's size. Window thread only.
void KeepBitmapOfFile(HBITMAP bitmap, const std::string& native_path);

// Whether the bitmap is one LoadImageFile gave blank and the picture worker is still decoding.
// A caller that reads the bitmap's pixels once (a shape, a colour key's spans) reads them again
// after the repaint that follows. Window thread only.
bool BitmapAwaitsPicture(HBITMAP bitmap);
// Puts every picture the worker finished into the bitmap that waits for it; true when one
// changed, and the windows are to be repainted. The window loop calls it. Window thread only.
bool TakeArrivedPictures();
// What the picture worker calls (on its thread) each time it finished a picture: the window
// layer sets a function that wakes its loop, which then calls TakeArrivedPictures. Any thread.
using PictureArrivalWake = void (*)();
void SetPictureArrivalWake(PictureArrivalWake wake);

// The same for a picture held in memory (fetched pictures); pictures larger than
// max_side × max_side are refused. Decoding on the UI thread, within its budget (a picture not
// decoded by then is refused): prefer DecodePicture on a worker.
HBITMAP LoadImageBytes(const void* bytes, size_t length, int max_side = 8192);

struct AnimationFrame {
  HBITMAP bitmap;  // full-size composed frame, owned by the caller
  int delay_ms;    // how long the frame shows
};
// A picture the window thread handed to the picture worker to decode whole (picture_worker.h):
// Done once the worker decoded it (keeping it in the picture cache, when the file is settled),
// refused it or was stopped; TakeWholeAnimation then gives its frames. Its size is the one its
// header declares.
struct PictureJob;
struct PendingPicture {
  std::shared_ptr<const PictureJob> job;  // null: nothing was handed over
  int width = 0;
  int height = 0;
  bool Waiting() const { return job != nullptr; }
  bool Done() const;
};
// Every frame of an animated picture (a still picture gives one frame with delay 0). Frames are
// composed on the full canvas. At most max_frames frames, and no more than kMaxWindowThreadWork
// pixels over all frames together, are given to the decoder. What a frame's time does not hold
// (kWindowThreadQuickWork, kWindowThreadGifPixels, a decode the budget ended) is handed to the
// picture worker: the frames given now are those decoded whole by then (the first one alone of
// a longer animation; none for a GIF of larger frames), `*pending` (when given) says when the
// whole picture is ready, and the next call gives it whole from the picture cache. A looping
// animation repeats itself; the loop ends when the first frame comes back. False when the file
// cannot be read, is larger than max_bytes, has a side or a frame over max_side, or gave no
// frame and was not handed over with `pending`.
bool LoadAnimation(const std::string& native_path, std::vector<AnimationFrame>* frames,
                   size_t max_frames = 1000, int max_side = kMaxPictureSide,
                   size_t max_bytes = kMaxWindowThreadFileBytes, PendingPicture* pending = nullptr);
// Once `pending` is done, every frame of the picture the worker decoded, as new bitmaps the
// caller owns; false (and none) when it gave none.
bool TakeWholeAnimation(const PendingPicture& pending, std::vector<AnimationFrame>* frames);
// Deletes every bitmap of the list and empties it.
void FreeAnimation(std::vector<AnimationFrame>* frames);

// What the readers did so far in this process, every thread together: frames handed to the
// decoders (a GIF's frames counted as the decoder meets their introducers in the bytes it is
// given, one for any other picture), scans the JPEG library started (its own count), bytes read
// from picture files and bytes given to the decoders, and decodes stopped at their budget. For
// tests (and logs) that check what a decoder was given and that a decode ended at its budget.
struct PictureWorkCounts {
  uint64_t frames_decoded = 0;
  uint64_t scans_decoded = 0;
  uint64_t file_bytes_read = 0;
  uint64_t bytes_given = 0;
  uint64_t stopped_at_budget = 0;
};
PictureWorkCounts PictureWorkSoFar();

// Writes the bitmap as a PNG (opaque unless its pixels carry alpha). False on any failure.
bool SaveBitmapPng(HBITMAP bitmap, const std::string& native_path);

}  // namespace platform::gdi
