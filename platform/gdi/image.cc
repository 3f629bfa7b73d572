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
#include "platform/gdi/picture_header.h"
#include "platform/gdi/pixbuf_pixels.h"

namespace platform::gdi {

namespace {

constexpr size_t kFeedBlock = 16384;

std::atomic<uint64_t> g_frames_decoded{0};
std::atomic<uint64_t> g_file_bytes_read{0};

// A pixbuf as a new 32-bit premultiplied bitmap.
BitmapObject* BitmapFromPixbuf(GdkPixbuf* pb) {
  DecodedPicture picture;
  if (!PixelsFromPixbuf(pb, &picture)) return nullptr;
  return AsBitmap(BitmapFromPicture(std::move(picture)));
}

// Our own reading of the header decides first: only a format the program uses, with a size
// within the limits (a file too short for the pixels it declares as stored is refused too), goes
// to that format's decoder, named, never to one the library picks by guessing. Then a walk of
// the file's blocks bounds the work: the size alone does not (a GIF of 40,000 one-pixel frames,
// a JPEG of 2,000 scans fit in a megabyte).
// The bounds of one decode: the limits, and tighter ones where the caller asks.
struct PictureBounds {
  int max_side = kMaxPictureSide;
  long long max_pixels = kMaxPicturePixels;
  // Pixel passes: the picture's pixels times the passes its decoder makes over them (the scans
  // of a progressive JPEG, the frames of an animation composed on the whole screen).
  long long max_work = kMaxPictureWork;
  size_t max_frames = 1;  // frames of a GIF that are decoded; the rest of the file is left out
  bool Allow(long long width, long long height) const {
    return PictureWithinLimits(width, height) && width <= max_side && height <= max_side &&
           width * height <= max_pixels;
  }
};

bool HeaderAccepted(const PictureHeader& header, size_t length, const PictureBounds& bounds) {
  return header.format != PictureFormat::kUnknown && bounds.Allow(header.width, header.height) &&
         length >= header.uncompressed_end;
}

// What the decoder is given after the walk: the bytes (a GIF cut after its last frame wanted,
// with a trailer put back) and the frames' delays; empty `feed` when the work is over the bounds.
struct DecodePlan {
  PictureHeader header;
  const unsigned char* feed = nullptr;
  size_t feed_length = 0;
  std::string cut;  // a GIF's first frames, when the file holds more
  std::vector<int> delays;
};

bool PlanDecode(const void* bytes, size_t length, const PictureBounds& bounds, DecodePlan* plan) {
  plan->header = ReadPictureHeader(bytes, length);
  if (!HeaderAccepted(plan->header, length, bounds)) return false;
  const long long pixels = plan->header.width * plan->header.height;
  const auto* data = static_cast<const unsigned char*>(bytes);
  plan->feed = data;
  plan->feed_length = length;
  switch (plan->header.format) {
    case PictureFormat::kJpeg: {
      const PictureStructure s = ReadPictureStructure(bytes, length, PictureFormat::kJpeg);
      const long long passes = s.progressive ? static_cast<long long>(s.scans) : 1;
      return s.scans <= kMaxJpegScans && pixels * std::max(passes, 1ll) <= bounds.max_work;
    }
    case PictureFormat::kPng:
      return ReadPictureStructure(bytes, length, PictureFormat::kPng).chunks <= kMaxPngChunks &&
             pixels <= bounds.max_work;
    case PictureFormat::kGif: {
      // Each frame is decoded at its own size and composed on the whole screen: the frames the
      // work allows are given to the decoder, at least the first; the rest of the file is not.
      PictureStructure s = ReadPictureStructure(bytes, length, PictureFormat::kGif,
                                                std::max<size_t>(bounds.max_frames, 1));
      size_t frames = 0;
      long long work = 0;
      for (; frames < s.frames; ++frames) {
        const long long frame = std::max(pixels, s.frame_pixels[frames]);
        if (s.frame_pixels[frames] > bounds.max_pixels || work + frame > bounds.max_work) break;
        work += frame;
      }
      if (frames == 0) return false;
      if (frames < s.frames || s.more_frames) {
        plan->cut.assign(reinterpret_cast<const char*>(data), s.frame_ends[frames - 1]);
        plan->cut.push_back('\x3B');
        plan->feed = reinterpret_cast<const unsigned char*>(plan->cut.data());
        plan->feed_length = plan->cut.size();
      }
      s.delays.resize(frames);
      plan->delays = std::move(s.delays);
      return true;
    }
    case PictureFormat::kBmp:
      return pixels <= bounds.max_work;
    case PictureFormat::kUnknown:
      break;
  }
  return false;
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

// Feeds the planned bytes to the decoder of their format block by block, stopping at the first
// block after a refused size. The loader is handed to `take` before it goes; false when the
// bytes were refused or nothing was taken.
template <typename Take>
bool DecodeThroughLoader(const DecodePlan& plan, const PictureBounds& bounds, Take take) {
  GdkPixbufLoader* loader =
      gdk_pixbuf_loader_new_with_type(DecoderNameOf(plan.header.format), nullptr);
  if (loader == nullptr) return false;
  g_frames_decoded += plan.header.format == PictureFormat::kGif ? plan.delays.size() : 1;
  SizeGate gate;
  gate.bounds = bounds;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &gate);
  bool ok = true;
  for (size_t at = 0; ok && !gate.refused && at < plan.feed_length; at += kFeedBlock)
    ok = gdk_pixbuf_loader_write(loader, plan.feed + at,
                                 std::min(kFeedBlock, plan.feed_length - at), nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !gate.refused;
  const bool taken = ok && take(loader);
  g_object_unref(loader);
  return taken;
}

template <typename Take>
bool DecodeThroughLoader(const void* bytes, size_t length, const PictureBounds& bounds, Take take) {
  DecodePlan plan;
  return PlanDecode(bytes, length, bounds, &plan) && DecodeThroughLoader(plan, bounds, take);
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
  g_file_bytes_read += bytes->size();
  const PictureHeader head = ReadPictureHeader(bytes->data(), bytes->size());
  // A JPEG may put its frame header after larger blocks than the head: its size is known only
  // from the whole file.
  if (head.format == PictureFormat::kUnknown ||
      (head.width > 0 && !bounds.Allow(head.width, head.height)))
    return false;
  if (ReadRegularFile(path, max_bytes, *bytes) != RegularFileRead::kOk) return false;
  g_file_bytes_read += bytes->size();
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

PictureWorkCounts PictureWorkSoFar() {
  PictureWorkCounts counts;
  counts.frames_decoded = g_frames_decoded;
  counts.file_bytes_read = g_file_bytes_read;
  return counts;
}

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

bool PictureFileFits(const std::string& native_path, int max_side, size_t max_bytes) {
  PictureBounds bounds;
  bounds.max_side = max_side;
  std::string bytes;
  if (ReadRegularFileHead(native_path, max_bytes, kPictureHeadBytes, bytes) !=
      RegularFileRead::kOk)
    return false;
  g_file_bytes_read += bytes.size();
  PictureHeader header = ReadPictureHeader(bytes.data(), bytes.size());
  if (header.format == PictureFormat::kJpeg && header.width == 0 &&
      ReadRegularFile(native_path, max_bytes, bytes) == RegularFileRead::kOk) {
    g_file_bytes_read += bytes.size();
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

HBITMAP LoadImageFile(const std::string& native_path, int width, int height) {
  std::string bytes;
  const PictureBounds bounds = WindowThreadBounds();
  if (!ReadPictureFile(native_path, bounds, kMaxWindowThreadFileBytes, &bytes)) return nullptr;
  DecodePlan plan;
  if (!PlanDecode(bytes.data(), bytes.size(), bounds, &plan)) return nullptr;
  if (DecodedPicture plain;
      ReadPlainBmp(bytes.data(), bytes.size(), &plain) &&
      (width <= 0 || height <= 0 || (width == plain.width && height == plain.height)))
    return BitmapFromPicture(std::move(plain));
  GdkPixbuf* pb = nullptr;
  DecodeThroughLoader(plan, bounds, [&pb](GdkPixbufLoader* loader) {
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
                   size_t max_frames, int max_side, size_t max_bytes) {
  if (!frames) return false;
  frames->clear();
  PictureBounds bounds = WindowThreadBounds(max_side);
  bounds.max_frames = std::max<size_t>(max_frames, 1);
  std::string bytes;
  if (!ReadPictureFile(native_path, bounds, max_bytes, &bytes)) return false;
  DecodePlan plan;
  if (!PlanDecode(bytes.data(), bytes.size(), bounds, &plan)) return false;
  GdkPixbufAnimation* anim = nullptr;
  DecodeThroughLoader(plan, bounds, [&anim](GdkPixbufLoader* loader) {
    anim = gdk_pixbuf_loader_get_animation(loader);
    if (anim) g_object_ref(anim);
    return anim != nullptr;
  });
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
  // decoder was given only as many frames as the bounds allow.
  GTimeVal now{0, 0};
  GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &now);
  for (size_t i = 0; i < delays.size() && i < bounds.max_frames; ++i) {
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
