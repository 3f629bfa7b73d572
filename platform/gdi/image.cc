// Image files through gdk-pixbuf (plain 24-bit BMPs read directly); PNG output through cairo.
#include "platform/gdi/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/picture_header.h"

namespace platform::gdi {

namespace {

constexpr size_t kFeedBlock = 16384;

// Premultiplied 32-bit pixels of a pixbuf, top-down; false for a format we do not take.
bool PixelsFromPixbuf(GdkPixbuf* pb, DecodedPicture* picture) {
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
      if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return true;
}

// A pixbuf as a new 32-bit premultiplied bitmap.
BitmapObject* BitmapFromPixbuf(GdkPixbuf* pb) {
  DecodedPicture picture;
  if (!PixelsFromPixbuf(pb, &picture)) return nullptr;
  return AsBitmap(BitmapFromPicture(std::move(picture)));
}

// Our own reading of the header decides first: only a format the program uses, with a size
// within the limits (a file too short for the pixels it declares as stored is refused too), goes
// to that format's decoder, named, never to one the library picks by guessing.
// The bounds of one decode: the limits, and tighter ones where the caller asks.
struct PictureBounds {
  int max_side = kMaxPictureSide;
  long long max_pixels = kMaxPicturePixels;
  bool Allow(long long width, long long height) const {
    return PictureWithinLimits(width, height) && width <= max_side && height <= max_side &&
           width * height <= max_pixels;
  }
};

bool HeaderAccepted(const PictureHeader& header, size_t length, const PictureBounds& bounds) {
  return header.format != PictureFormat::kUnknown && bounds.Allow(header.width, header.height) &&
         length >= header.uncompressed_end;
}

// The loader is told the size again as soon as its decoder has read the header (a GIF frame may
// be larger than the screen its header declares); a size over the limits makes it stop there
// (a 0 × 0 request ends the decode before any pixel memory is taken).
struct SizeGate {
  PictureBounds bounds;
  bool refused = false;
};

void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer user) {
  auto* gate = static_cast<SizeGate*>(user);
  if (gate->bounds.Allow(width, height)) return;
  gate->refused = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Feeds the bytes to the decoder of their format block by block, stopping at the first block
// after a refused size. The loader is handed to `take` before it goes; false when the bytes
// were refused or nothing was taken.
template <typename Take>
bool DecodeThroughLoader(const void* bytes, size_t length, const PictureBounds& bounds, Take take) {
  const PictureHeader header = ReadPictureHeader(bytes, length);
  if (!HeaderAccepted(header, length, bounds)) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(DecoderNameOf(header.format), nullptr);
  if (loader == nullptr) return false;
  SizeGate gate;
  gate.bounds = bounds;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &gate);
  const auto* data = static_cast<const guchar*>(bytes);
  bool ok = true;
  for (size_t at = 0; ok && !gate.refused && at < length; at += kFeedBlock)
    ok = gdk_pixbuf_loader_write(loader, data + at, std::min(kFeedBlock, length - at), nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !gate.refused;
  const bool taken = ok && take(loader);
  g_object_unref(loader);
  return taken;
}

PictureBounds WindowThreadBounds() {
  PictureBounds bounds;
  bounds.max_pixels = kMaxWindowThreadPixels;
  return bounds;
}

// The whole file when it is a regular file no larger than a picture may be: a FIFO, a device or
// a pipe is refused at once, without a read that could wait.
bool ReadPictureFile(const std::string& path, std::string* bytes) {
  return ReadRegularFile(path, kMaxWindowThreadFileBytes, *bytes) == RegularFileRead::kOk;
}

// Reads the frame delays of a GIF (hundredths of a second per frame), or false when the bytes
// are not a well-formed GIF.
bool GifFrameDelays(const std::string& data, std::vector<int>* delays) {
  size_t pos = 0;
  auto need = [&](size_t k) { return pos + k <= data.size(); };
  auto at = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
  auto skip_sub_blocks = [&]() {
    while (need(1)) {
      size_t len = at(pos++);
      if (len == 0) return true;
      if (!need(len)) return false;
      pos += len;
    }
    return false;
  };
  if (!need(13) || data.compare(0, 3, "GIF") != 0) return false;
  unsigned char flags = at(10);
  pos = 13;
  if (flags & 0x80) pos += 3u * (1u << ((flags & 7) + 1));
  int pending_delay = 0;
  while (need(1)) {
    unsigned char block = at(pos++);
    if (block == 0x3B) return true;
    if (block == 0x21) {
      if (!need(1)) return false;
      unsigned char label = at(pos++);
      if (label == 0xF9 && need(6) && at(pos) >= 4)
        pending_delay = at(pos + 2) | (at(pos + 3) << 8);
      if (!skip_sub_blocks()) return false;
    } else if (block == 0x2C) {
      if (!need(9)) return false;
      unsigned char image_flags = at(pos + 8);
      pos += 9;
      if (image_flags & 0x80) pos += 3u * (1u << ((image_flags & 7) + 1));
      if (!need(1)) return false;
      ++pos;  // LZW minimum code size
      if (!skip_sub_blocks()) return false;
      delays->push_back(pending_delay);
      pending_delay = 0;
    } else {
      return false;
    }
  }
  return !delays->empty();  // a missing trailer still gives the frames read
}

bool WritePng(const uint32_t* pixels, int width, int height, ptrdiff_t stride_words,
              bool force_opaque, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint32_t* in = pixels + stride_words * y;
    for (int x = 0; x < width; ++x) out[x] = force_opaque ? (in[x] | 0xFF000000u) : in[x];
  }
  cairo_surface_mark_dirty(s);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

bool PictureWithinLimits(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

bool DecodePicture(const void* bytes, size_t length, DecodedPicture* out, int max_side) {
  *out = DecodedPicture();
  PictureBounds bounds;
  bounds.max_side = max_side;
  return DecodeThroughLoader(bytes, length, bounds, [out](GdkPixbufLoader* loader) {
    GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
    return pb != nullptr && PixelsFromPixbuf(pb, out);
  });
}

HBITMAP BitmapFromPicture(DecodedPicture&& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
    return nullptr;
  BitmapObject* bm = AsBitmap(CreateBitmap(1, 1, 1, 32, nullptr));
  if (!bm) return nullptr;
  bm->width = picture.width;
  bm->height = picture.height;
  bm->pixels = std::move(picture.pixels);
  picture = DecodedPicture();
  return bm;
}

HBITMAP LoadImageFile(const std::string& native_path, int width, int height) {
  std::string bytes;
  if (!ReadPictureFile(native_path, &bytes)) return nullptr;
  const PictureBounds bounds = WindowThreadBounds();
  const PictureHeader header = ReadPictureHeader(bytes.data(), bytes.size());
  if (!HeaderAccepted(header, bytes.size(), bounds)) return nullptr;
  if (DecodedPicture plain;
      ReadPlainBmp(bytes.data(), bytes.size(), &plain) &&
      (width <= 0 || height <= 0 || (width == plain.width && height == plain.height)))
    return BitmapFromPicture(std::move(plain));
  GdkPixbuf* pb = nullptr;
  DecodeThroughLoader(bytes.data(), bytes.size(), bounds, [&pb](GdkPixbufLoader* loader) {
    pb = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pb) g_object_ref(pb);
    return pb != nullptr;
  });
  std::string().swap(bytes);
  if (!pb) return nullptr;
  if (width > 0 && height > 0 &&
      (width != gdk_pixbuf_get_width(pb) || height != gdk_pixbuf_get_height(pb))) {
    GdkPixbuf* scaled = PictureWithinLimits(width, height)
                            ? gdk_pixbuf_scale_simple(pb, width, height, GDK_INTERP_NEAREST)
                            : nullptr;
    g_object_unref(pb);
    pb = scaled;
    if (!pb) return nullptr;
  }
  BitmapObject* bm = BitmapFromPixbuf(pb);
  g_object_unref(pb);
  return bm;
}

HBITMAP LoadImageBytes(const void* bytes, size_t length, int max_side) {
  DecodedPicture picture;
  if (!DecodePicture(bytes, length, &picture, max_side)) return nullptr;
  return BitmapFromPicture(std::move(picture));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool LoadAnimation(const std::string& native_path, std::vector<AnimationFrame>* frames,
                   size_t max_frames) {
  if (!frames) return false;
  frames->clear();
  std::string bytes;
  if (!ReadPictureFile(native_path, &bytes)) return false;
  GdkPixbufAnimation* anim = nullptr;
  DecodeThroughLoader(bytes.data(), bytes.size(), WindowThreadBounds(),
                      [&anim](GdkPixbufLoader* loader) {
                        anim = gdk_pixbuf_loader_get_animation(loader);
                        if (anim) g_object_ref(anim);
                        return anim != nullptr;
                      });
  if (!anim) return false;
  std::vector<int> delays;  // hundredths of a second, from the file itself
  if (gdk_pixbuf_animation_is_static_image(anim) || !GifFrameDelays(bytes, &delays)) {
    GdkPixbuf* pb = gdk_pixbuf_animation_get_static_image(anim);
    BitmapObject* bm = pb ? BitmapFromPixbuf(pb) : nullptr;
    g_object_unref(anim);
    if (!bm) return false;
    frames->push_back({bm, 0});
    return true;
  }
  // Walk the iterator on a virtual clock: each step advances by the frame's own delay.
  GTimeVal now{0, 0};
  GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &now);
  long long pixels = 0;
  for (size_t i = 0; i < delays.size() && i < max_frames; ++i) {
    GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(iter);
    pixels += pb ? static_cast<long long>(gdk_pixbuf_get_width(pb)) * gdk_pixbuf_get_height(pb) : 0;
    if (pixels > kMaxWindowThreadPixels) break;
    BitmapObject* bm = pb ? BitmapFromPixbuf(pb) : nullptr;
    if (!bm) break;
    frames->push_back({bm, delays[i] * 10});
    int step = gdk_pixbuf_animation_iter_get_delay_time(iter);
    if (step < 0) break;
    g_time_val_add(&now, static_cast<glong>(step) * 1000);
    gdk_pixbuf_animation_iter_advance(iter, &now);
  }
  g_object_unref(iter);
  g_object_unref(anim);
  if (frames->empty()) return false;
  return true;
}
#pragma GCC diagnostic pop

void FreeAnimation(std::vector<AnimationFrame>* frames) {
  if (!frames) return;
  for (AnimationFrame& f : *frames) DeleteObject(f.bitmap);
  frames->clear();
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& native_path) {
  BitmapObject* bm = AsBitmap(bitmap);
  if (!bm || bm->width <= 0 || bm->height <= 0) return false;
  // GDI drawing writes alpha 255; pixels that are all alpha 0 come from DIB bits written
  // without alpha and are shown opaque.
  bool any_alpha = false;
  for (uint32_t px : bm->pixels)
    if (px >> 24) {
      any_alpha = true;
      break;
    }
  const uint32_t* row0 = bm->Row(0);
  ptrdiff_t stride = bm->bottom_up ? -static_cast<ptrdiff_t>(bm->width) : bm->width;
  return WritePng(row0, bm->width, bm->height, stride, !any_alpha || bm->mono, native_path);
}

bool SaveSurfacePng(const Surface* s, const std::string& native_path) {
  if (!s) return false;
  s->store.ReadyAll(*s);
  return WritePng(s->pixels.data(), s->width, s->height, s->width, true, native_path);
}

}  // namespace platform::gdi

void* LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (module || !name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return nullptr;
  return platform::gdi::LoadImageFile(platform::NativePath(name), cx, cy);
}
