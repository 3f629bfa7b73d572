// Image files through gdk-pixbuf (plain 24-bit BMPs read directly); PNG output through cairo.
#include "platform/gdi/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/decode_clock.h"
#include "platform/gdi/picture_feed.h"
#include "platform/gdi/picture_header.h"
#include "platform/gdi/pixbuf_pixels.h"
#include "platform/gdi/uncached_picture_readers.h"

namespace platform::gdi {

namespace {

// A pixbuf as a new 32-bit premultiplied bitmap.
BitmapObject* BitmapFromPixbuf(GdkPixbuf* pb) {
  DecodedPicture picture;
  if (!PixelsFromPixbuf(pb, &picture)) return nullptr;
  return AsBitmap(BitmapFromPicture(std::move(picture)));
}

// The picture stretched to width × height, each pixel taken from the nearest one.
DecodedPicture Stretched(const DecodedPicture& in, int width, int height) {
  DecodedPicture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const long long sy = (2ll * y + 1) * in.height / (2ll * height);
    const uint32_t* row = in.pixels.data() + sy * in.width;
    uint32_t* to = out.pixels.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) to[x] = row[(2ll * x + 1) * in.width / (2ll * width)];
  }
  return out;
}

PictureBounds WindowThreadBounds(int max_side = kMaxPictureSide) {
  PictureBounds bounds;
  bounds.max_side = max_side;
  bounds.max_pixels = kMaxWindowThreadPixels;
  bounds.max_work = kMaxWindowThreadWork;
  return bounds;
}

// The whole file when it is a regular file no larger than `max_bytes`: a FIFO, a device or a
// pipe is refused at once, without a read that could wait. Its first bytes are read alone
// first: a file that is no picture of ours, or one declaring more than the bounds, is refused
// before the rest is read.
bool ReadPictureFile(const std::string& path, const PictureBounds& bounds, size_t max_bytes,
                     std::string* bytes) {
  if (ReadRegularFileHead(path, max_bytes, kPictureHeadBytes, *bytes) != RegularFileRead::kOk)
    return false;
  CountFileBytesRead(bytes->size());
  const PictureHeader head = ReadPictureHeader(bytes->data(), bytes->size());
  // A JPEG may put its frame header after larger blocks than the head: its size is known only
  // from the whole file.
  if (head.format == PictureFormat::kUnknown ||
      (head.width > 0 && !bounds.Allow(head.width, head.height)))
    return false;
  if (ReadRegularFile(path, max_bytes, *bytes) != RegularFileRead::kOk) return false;
  CountFileBytesRead(bytes->size());
  return true;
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
  DecodeClock clock(PictureDecodeBudgets().worker_ns);
  DecodePlan plan;
  return PlanDecode(bytes, length, bounds, &plan) &&
         DecodePlanned(plan, bounds, nullptr, &clock, out);
}

bool PictureFileFits(const std::string& native_path, int max_side, size_t max_bytes) {
  PictureBounds bounds;
  bounds.max_side = max_side;
  std::string bytes;
  if (ReadRegularFileHead(native_path, max_bytes, kPictureHeadBytes, bytes) != RegularFileRead::kOk)
    return false;
  CountFileBytesRead(bytes.size());
  PictureHeader header = ReadPictureHeader(bytes.data(), bytes.size());
  if (header.format == PictureFormat::kJpeg && header.width == 0 &&
      ReadRegularFile(native_path, max_bytes, bytes) == RegularFileRead::kOk) {
    CountFileBytesRead(bytes.size());
    header = ReadPictureHeader(bytes.data(), bytes.size());
  }
  return header.format != PictureFormat::kUnknown && bounds.Allow(header.width, header.height);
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

HBITMAP ReadImageFileUncached(const std::string& native_path, int width, int height) {
  DecodeClock clock(PictureDecodeBudgets().window_thread_ns);
  std::string bytes;
  const PictureBounds bounds = WindowThreadBounds();
  if (!ReadPictureFile(native_path, bounds, kMaxWindowThreadFileBytes, &bytes)) return nullptr;
  DecodePlan plan;
  if (!PlanDecode(bytes.data(), bytes.size(), bounds, &plan)) return nullptr;
  if (DecodedPicture plain;
      ReadPlainBmp(bytes.data(), bytes.size(), &plain) &&
      (width <= 0 || height <= 0 || (width == plain.width && height == plain.height)))
    return BitmapFromPicture(std::move(plain));
  DecodedPicture picture;
  const bool decoded = DecodePlanned(plan, bounds, nullptr, &clock, &picture);
  std::string().swap(bytes);
  if (!decoded) return nullptr;
  if (width > 0 && height > 0 && (width != picture.width || height != picture.height)) {
    if (!PictureWithinLimits(width, height)) return nullptr;
    picture = Stretched(picture, width, height);
  }
  return BitmapFromPicture(std::move(picture));
}

HBITMAP LoadImageBytes(const void* bytes, size_t length, int max_side) {
  DecodeClock clock(PictureDecodeBudgets().window_thread_ns);
  PictureBounds bounds;
  bounds.max_side = max_side;
  DecodePlan plan;
  DecodedPicture picture;
  if (!PlanDecode(bytes, length, bounds, &plan) ||
      !DecodePlanned(plan, bounds, nullptr, &clock, &picture))
    return nullptr;
  return BitmapFromPicture(std::move(picture));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool ReadAnimationUncached(const std::string& native_path, std::vector<AnimationFrame>* frames,
                           size_t max_frames, int max_side, size_t max_bytes) {
  if (!frames) return false;
  frames->clear();
  DecodeClock clock(PictureDecodeBudgets().window_thread_ns);
  PictureBounds bounds = WindowThreadBounds(max_side);
  bounds.max_frames = std::max<size_t>(max_frames, 1);
  std::string bytes;
  if (!ReadPictureFile(native_path, bounds, max_bytes, &bytes)) return false;
  DecodePlan plan;
  if (!PlanDecode(bytes.data(), bytes.size(), bounds, &plan)) return false;
  if (plan.header.format != PictureFormat::kGif) {  // a still picture: one frame
    DecodedPicture picture;
    const bool decoded = DecodePlanned(plan, bounds, nullptr, &clock, &picture);
    std::string().swap(bytes);
    HBITMAP bitmap = decoded ? BitmapFromPicture(std::move(picture)) : nullptr;
    if (bitmap == nullptr) return false;
    frames->push_back({bitmap, 0});
    return true;
  }
  size_t frames_whole = 0;
  GdkPixbufLoader* loader = FeedLoader(plan, bounds, nullptr, &clock, &frames_whole);
  GdkPixbufAnimation* anim = loader ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
  if (anim) g_object_ref(anim);
  if (loader) g_object_unref(loader);
  std::string().swap(bytes);
  if (!anim) return false;
  const std::vector<int>& delays = plan.delays;  // hundredths of a second, from the file itself
  if (gdk_pixbuf_animation_is_static_image(anim) || delays.empty()) {
    GdkPixbuf* pb = gdk_pixbuf_animation_get_static_image(anim);
    BitmapObject* bm = pb ? BitmapFromPixbuf(pb) : nullptr;
    g_object_unref(anim);
    if (!bm) return false;
    frames->push_back({bm, 0});
    return true;
  }
  // Walk the iterator on a virtual clock: each step advances by the frame's own delay. The
  // decoder was given only as many frames as the bounds allow, and decoded those whole by the
  // time the budget ended it; each frame is composed when it is asked for, so the budget is
  // read between them too (the first one is always taken).
  GTimeVal now{0, 0};
  GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &now);
  for (size_t i = 0; i < frames_whole && i < bounds.max_frames; ++i) {
    if (i > 0 && clock.Spent()) break;
    GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(iter);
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
