// Image files through gdk-pixbuf (plain 24-bit BMPs read directly); PNG output through cairo.
#include "platform/gdi/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/path.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/dc.h"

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

// The loader is told the size as soon as the header is read; a size over the limits makes it
// stop there (a 0 × 0 request ends the decode before any pixel memory is taken).
struct SizeGate {
  int max_side = kMaxPictureSide;
  bool refused = false;
};

void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer user) {
  auto* gate = static_cast<SizeGate*>(user);
  if (PictureWithinLimits(width, height) && width <= gate->max_side && height <= gate->max_side)
    return;
  gate->refused = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Feeds the loader block by block from `next` (which gives false at the end), stopping at the
// first block after a refused header. The loader's pixbuf is handed to `take` before the loader
// goes; false when nothing was taken.
template <typename Next, typename Take>
bool DecodeThroughLoader(int max_side, Next next, Take take) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  SizeGate gate;
  gate.max_side = max_side;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &gate);
  bool ok = true, any = false;
  const guchar* data = nullptr;
  size_t length = 0;
  while (ok && !gate.refused && next(&data, &length)) {
    any = true;
    ok = gdk_pixbuf_loader_write(loader, data, length, nullptr);
  }
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && any && !gate.refused;
  bool taken = false;
  if (ok) {
    GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
    taken = pb != nullptr && take(pb);
  }
  g_object_unref(loader);
  return taken;
}

template <typename Take>
bool DecodeBytes(const void* bytes, size_t length, int max_side, Take take) {
  if (bytes == nullptr || length == 0) return false;
  const auto* data = static_cast<const guchar*>(bytes);
  size_t at = 0;
  auto next = [&](const guchar** block, size_t* n) {
    if (at >= length) return false;
    *block = data + at;
    *n = std::min(kFeedBlock, length - at);
    at += *n;
    return true;
  };
  return DecodeThroughLoader(max_side, next, take);
}

template <typename Take>
bool DecodeFile(const std::string& path, Take take) {
  FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return false;
  guchar buffer[kFeedBlock];
  bool failed = false;
  auto next = [&](const guchar** block, size_t* n) {
    *n = std::fread(buffer, 1, sizeof buffer, f);
    failed = failed || std::ferror(f) != 0;
    *block = buffer;
    return *n > 0;
  };
  const bool taken = DecodeThroughLoader(kMaxPictureSide, next, take);
  std::fclose(f);
  return taken && !failed;
}

// The size a picture file declares, from its header only; false when gdk-pixbuf cannot tell.
bool FileWithinLimits(const std::string& path) {
  int width = 0, height = 0;
  return gdk_pixbuf_get_file_info(path.c_str(), &width, &height) != nullptr &&
         PictureWithinLimits(width, height);
}

// Reads the frame delays of a GIF file (hundredths of a second per frame), or false when the
// file is not a well-formed GIF.
bool GifFrameDelays(const std::string& path, std::vector<int>* delays) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  size_t pos = 0;
  auto need = [&](size_t k) { return pos + k <= data.size(); };
  auto skip_sub_blocks = [&]() {
    while (need(1)) {
      size_t len = data[pos++];
      if (len == 0) return true;
      if (!need(len)) return false;
      pos += len;
    }
    return false;
  };
  if (!need(13) || std::memcmp(data.data(), "GIF", 3) != 0) return false;
  unsigned char flags = data[10];
  pos = 13;
  if (flags & 0x80) pos += 3u * (1u << ((flags & 7) + 1));
  int pending_delay = 0;
  while (need(1)) {
    unsigned char block = data[pos++];
    if (block == 0x3B) return true;
    if (block == 0x21) {
      if (!need(1)) return false;
      unsigned char label = data[pos++];
      if (label == 0xF9 && need(6) && data[pos] >= 4)
        pending_delay = data[pos + 2] | (data[pos + 3] << 8);
      if (!skip_sub_blocks()) return false;
    } else if (block == 0x2C) {
      if (!need(9)) return false;
      unsigned char image_flags = data[pos + 8];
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
  return DecodeBytes(bytes, length, max_side,
                     [out](GdkPixbuf* pb) { return PixelsFromPixbuf(pb, out); });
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
  if (DecodedPicture plain;
      ReadPlainBmp(native_path, &plain) &&
      (width <= 0 || height <= 0 || (width == plain.width && height == plain.height)))
    return BitmapFromPicture(std::move(plain));
  GdkPixbuf* pb = nullptr;
  DecodeFile(native_path, [&pb](GdkPixbuf* decoded) {
    pb = GDK_PIXBUF(g_object_ref(decoded));
    return true;
  });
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
  if (!FileWithinLimits(native_path)) return false;
  GError* error = nullptr;
  GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(native_path.c_str(), &error);
  if (!anim) {
    if (error) g_error_free(error);
    return false;
  }
  std::vector<int> delays;  // hundredths of a second, from the file itself
  if (gdk_pixbuf_animation_is_static_image(anim) || !GifFrameDelays(native_path, &delays)) {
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
    if (pixels > kMaxPicturePixels) break;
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
