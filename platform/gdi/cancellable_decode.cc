#include "platform/gdi/cancellable_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>

#include "platform/gdi/picture_header.h"
#include "platform/gdi/pixbuf_pixels.h"

namespace platform::gdi {
namespace {

// One piece of a PNG, GIF or baseline JPEG decodes to at most about two million pixels (a byte of
// a 1-bit PNG inflates to at most about 8,000 pixels, of a GIF to about 2,700, of a JPEG to 256).
// A progressive JPEG draws the picture again at the end of each scan, and a scan can take a few
// bytes: its pieces are small enough to hold about one scan.
constexpr size_t kPiece = 256;
constexpr size_t kProgressivePiece = 32;

struct StopGate {
  int max_side;
  bool refused = false;
};

// The decoder's own reading of the size (a GIF frame may be larger than its screen): over the
// limits, the loader is asked for 0 × 0, which ends the decode before pixel memory is taken.
void RefuseOversize(GdkPixbufLoader* loader, int width, int height, gpointer user) {
  auto* gate = static_cast<StopGate*>(user);
  if (PictureWithinLimits(width, height) && width <= gate->max_side && height <= gate->max_side)
    return;
  gate->refused = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// JPEGs are decoded by the JPEG library itself, not through the picture library's loader: the
// loader draws a progressive picture again after each scan, and when told to stop halfway it
// draws it once more to finish. Here every scan is read first and the picture drawn once, and
// the library asks whether to go on at every row of blocks it reads and every row it draws; a
// stop leaves at once.
struct JpegRun {
  jpeg_error_mgr errors;  // first: the library hands this back as the error manager
  jpeg_progress_mgr progress;
  std::jmp_buf leave;
  const std::function<bool()>* stop = nullptr;
};

[[noreturn]] void LeaveOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegRun*>(info->err)->leave, 1);
}
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}
void LeaveWhenStopped(j_common_ptr info) {
  auto* run = reinterpret_cast<JpegRun*>(info->err);
  if ((*run->stop)()) std::longjmp(run->leave, 1);
}

enum class JpegResult { kDecoded, kRefused, kOtherColours };

// No object with a destructor lives in this frame across the jump: the pixels are the
// caller's, and the library's state is freed by jpeg_destroy_decompress either way.
JpegResult DecodeJpeg(const void* bytes, size_t length, DecodedPicture* out,
                      const std::function<bool()>& stop, int max_side) {
  jpeg_decompress_struct info;
  JpegRun run;
  run.stop = &stop;
  info.err = jpeg_std_error(&run.errors);
  run.errors.error_exit = LeaveOnError;
  run.errors.emit_message = IgnoreMessage;
  run.errors.output_message = IgnoreOutput;
  run.progress.progress_monitor = LeaveWhenStopped;
  jpeg_create_decompress(&info);
  if (setjmp(run.leave)) {
    jpeg_destroy_decompress(&info);
    return JpegResult::kRefused;
  }
  info.progress = &run.progress;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(bytes), static_cast<unsigned long>(length));
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return JpegResult::kOtherColours;
  }
  if (!PictureWithinLimits(info.image_width, info.image_height) ||
      info.image_width > static_cast<JDIMENSION>(max_side) ||
      info.image_height > static_cast<JDIMENSION>(max_side)) {
    jpeg_destroy_decompress(&info);
    return JpegResult::kRefused;
  }
  info.out_color_space = JCS_EXT_BGRA;  // opaque: the 0xAARRGGBB words the bitmaps keep
  jpeg_start_decompress(&info);
  out->width = static_cast<int>(info.output_width);
  out->height = static_cast<int>(info.output_height);
  out->pixels.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        reinterpret_cast<JSAMPROW>(out->pixels.data() + static_cast<size_t>(info.output_scanline) *
                                                            static_cast<size_t>(out->width));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return JpegResult::kDecoded;
}

}  // namespace

bool CountJpegScans(const void* bytes, size_t length, long long* scans, bool* progressive) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  *scans = 0;
  *progressive = false;
  if (length < 2 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t pos = 2;
  while (pos + 1 < length) {
    if (b[pos] != 0xFF) {  // entropy-coded data of a scan
      ++pos;
      continue;
    }
    const unsigned char marker = b[pos + 1];
    // Stuffed zero, fill byte or restart marker: still inside the scan's data.
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xD9) return true;  // end of image
    if (pos + 4 > length) return false;
    const size_t segment = static_cast<size_t>(b[pos + 2]) << 8 | b[pos + 3];
    if (segment < 2) return false;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      *progressive =
          *progressive || marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    if (marker == 0xDA) ++*scans;
    pos += 2 + segment;
  }
  return true;
}

bool DecodePictureUnlessStopped(const void* bytes, size_t length, DecodedPicture* out,
                                const std::function<bool()>& stop, int max_side) {
  *out = DecodedPicture();
  const PictureHeader header = ReadPictureHeader(bytes, length);
  if (header.format == PictureFormat::kUnknown ||
      !PictureWithinLimits(header.width, header.height) || header.width > max_side ||
      header.height > max_side || length < header.uncompressed_end)
    return false;
  size_t piece = kPiece;
  if (header.format == PictureFormat::kJpeg) {
    long long scans = 0;
    bool progressive = false;
    if (!CountJpegScans(bytes, length, &scans, &progressive)) return false;
    if (progressive && scans * header.width * header.height > kMostProgressiveScanPixels)
      return false;
    if (stop()) return false;
    switch (DecodeJpeg(bytes, length, out, stop, max_side)) {
      case JpegResult::kDecoded:
        return true;
      case JpegResult::kRefused:
        *out = DecodedPicture();
        return false;
      case JpegResult::kOtherColours:  // CMYK: the picture library's loader knows its ways
        break;
    }
    if (progressive) piece = kProgressivePiece;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(DecoderNameOf(header.format), nullptr);
  if (loader == nullptr) return false;
  StopGate gate{max_side};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(RefuseOversize), &gate);
  const auto* data = static_cast<const guchar*>(bytes);
  bool ok = true, stopped = false;
  for (size_t at = 0; ok && !gate.refused && at < length; at += piece) {
    if ((stopped = stop())) break;
    ok = gdk_pixbuf_loader_write(loader, data + at, std::min(piece, length - at), nullptr);
  }
  // Closing ends the decoder's work; what it has is not wanted when stopped.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !gate.refused && !stopped;
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  ok = pb != nullptr && PixelsFromPixbuf(pb, out);
  g_object_unref(loader);
  if (!ok) *out = DecodedPicture();
  return ok;
}

}  // namespace platform::gdi
