/*
 * Puts a tiny built-in sample of a picture format through the same plan and decode calls a real
 * picture takes, so that a decoder's one-time costs are paid before a picture is measured.
 * WarmUpPictureDecoder lets one thread per format do this and adds the CPU time to a per-thread
 * total, which a decode clock can subtract through DecoderWarmUpNsOnThisThread. A second
 * per-thread value marks the warm-up as running, because the sample's decode re-enters the same
 * function.
 */
#include "platform/gdi/decoder_warm_up.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>

#include "platform/base/thread_cpu_clock.h"
#include "platform/gdi/decode_clock.h"
#include "platform/gdi/picture_feed.h"

namespace platform::gdi {
namespace {

// 2 x 2 pictures of one colour.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A,
    0x73, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x08, 0x99, 0x63, 0x34, 0x4E, 0x9B, 0xC9,
    0xC0, 0xC0, 0xC0, 0xC4, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00, 0x00, 0x0E, 0x1C, 0x01, 0x36, 0xF4,
    0x64, 0x79, 0xA3, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02,
                              0x00, 0x80, 0x00, 0x00, 0x33, 0x66, 0x99, 0x00, 0x00,
                              0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
                              0x00, 0x00, 0x02, 0x02, 0x84, 0x51, 0x00, 0x3B};
// Run-length coded, so that the reader's runs are set up and not its plain copy: two rows of two
// pixels of index 0, each ended, then the picture's end.
const unsigned char kBmpRle[] = {
    0x42, 0x4D, 0x4A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x00, 0x00, 0x00,
    0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x99, 0x66,
    0x33, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// A JPEG of 8 x 8 grey pixels, written by the JPEG library.
std::string SmallJpeg() {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output itself. The pointer and size
  // are final once jpeg_finish_compress has run, and the buffer stays the caller's to free.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so that field has to be set first.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  JSAMPLE row[8] = {128, 128, 128, 128, 128, 128, 128, 128};
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  free(out);
  return jpeg;
}

// The sample decoded as the readers decode a picture, from its walk on.
void Decode(const void* bytes, size_t length) {
  DecodePlan plan;
  PictureBounds bounds;
  DecodedPicture picture;
  // The largest possible budget, so that the clock does not cut the set-up short.
  DecodeClock clock(std::numeric_limits<int64_t>::max());
  // The outcome is not reported: the caller marks the format done whether or not the sample
  // decodes.
  if (PlanDecode(bytes, length, bounds, &plan))
    DecodePlanned(plan, bounds, nullptr, &clock, &picture);
}

void DecodeSample(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      Decode(kPng, sizeof kPng);
      break;
    case PictureFormat::kGif:
      Decode(kGif, sizeof kGif);
      break;
    case PictureFormat::kBmp:
      Decode(kBmpRle, sizeof kBmpRle);
      break;
    case PictureFormat::kJpeg: {
      const std::string jpeg = SmallJpeg();
      Decode(jpeg.data(), jpeg.size());
      break;
    }
    case PictureFormat::kUnknown:
      break;
  }
}

// Relies on kGif having the highest value in the enum. A format numbered above it would fail the
// index checks below and get no warm-up.
constexpr size_t kFormats = static_cast<size_t>(PictureFormat::kGif) + 1;
std::once_flag g_once[kFormats];
// Set after g_once's work is finished, so later calls can return, and PictureDecoderWarmedUp can
// answer, without touching the once flag.
std::atomic<bool> g_done[kFormats];

thread_local int64_t t_warm_up_ns = 0;
// Without this the nested call would enter call_once on a flag its own thread is already running,
// and hang. The early return also keeps nested time from being added twice.
thread_local bool t_warming_up = false;

}  // namespace

void WarmUpPictureDecoder(PictureFormat format) {
  const size_t index = static_cast<size_t>(format);
  // The sample's own walk and decode come back here: they are the set-up.
  if (format == PictureFormat::kUnknown || index >= kFormats || t_warming_up ||
      g_done[index].load(std::memory_order_acquire))
    return;
  const int64_t start_ns = platform::ThreadCpuNs();
  std::call_once(g_once[index], [format, index] {
    t_warming_up = true;
    DecodeSample(format);
    t_warming_up = false;
    g_done[index].store(true, std::memory_order_release);
  });
  // A thread that slept in call_once while another did the work adds next to nothing, since this
  // is CPU time and not elapsed time.
  t_warm_up_ns += platform::ThreadCpuNs() - start_ns;
}

bool PictureDecoderWarmedUp(PictureFormat format) {
  const size_t index = static_cast<size_t>(format);
  // The acquire load pairs with the release store above: a thread that reads true also sees what
  // the warm-up wrote. kUnknown gives false, as it is never marked.
  return index < kFormats && g_done[index].load(std::memory_order_acquire);
}

int64_t DecoderWarmUpNsOnThisThread() { return t_warm_up_ns; }

bool WarmingUpPictureDecoderOnThisThread() { return t_warming_up; }

}  // namespace platform::gdi
