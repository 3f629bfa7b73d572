#include "platform/gdi/cancellable_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "platform/gdi/picture_header.h"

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

bool TakePixels(GdkPixbuf* pb, DecodedPicture* picture) {
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  if (w <= 0 || h <= 0 || gdk_pixbuf_get_bits_per_sample(pb) != 8 || channels < 3) return false;
  picture->width = w;
  picture->height = h;
  picture->pixels.resize(static_cast<size_t>(w) * h);
  const guchar* pixels = gdk_pixbuf_read_pixels(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < h; ++y) {
    const guchar* in = pixels + static_cast<size_t>(y) * stride;
    uint32_t* out = picture->pixels.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, in += channels) {
      uint32_t r = in[0], g = in[1], b = in[2], a = alpha ? in[3] : 255;
      if (a != 255) {  // premultiplied, as the bitmaps keep them
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return true;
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
      *progressive = *progressive || marker == 0xC2 || marker == 0xC6 || marker == 0xCA ||
                     marker == 0xCE;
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
    if (progressive) {
      if (scans * header.width * header.height > kMostProgressiveScanPixels) return false;
      piece = kProgressivePiece;
    }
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
  ok = pb != nullptr && TakePixels(pb, out);
  g_object_unref(loader);
  if (!ok) *out = DecodedPicture();
  return ok;
}

}  // namespace platform::gdi
