// Image files through the readers of each format (picture_feed.h); PNG output through cairo.
#include "platform/gdi/image.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/gdi/bmp_reader.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/decode_clock.h"
#include "platform/gdi/decode_pieces.h"
#include "platform/gdi/gif_reader.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_feed.h"
#include "platform/gdi/picture_header.h"
#include "platform/gdi/uncached_picture_readers.h"

namespace platform::gdi {

namespace {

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

// A picture with no shown size is shown at its own: it is read a row at a time straight into
// the picture given, where its form allows, so no copy of the library's exists beside it.
void ReadAtOwnSize(PictureBounds* bounds) {
  bounds->scale_width = kMaxPictureSide;
  bounds->scale_height = kMaxPictureSide;
}

PictureBounds WindowThreadBounds(int max_side = kMaxPictureSide) {
  PictureBounds bounds;
  bounds.max_side = max_side;
  bounds.max_pixels = kMaxWindowThreadPixels;
  bounds.max_work = kMaxWindowThreadWork;
  ReadAtOwnSize(&bounds);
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
  ReadAtOwnSize(&bounds);
  DecodeClock clock(PictureDecodeBudgets().worker_ns);
  DecodePlan plan;
  return PlanDecode(bytes, length, bounds, &plan) &&
         DecodePlanned(plan, bounds, nullptr, &clock, out);
}

bool PictureSizeOf(const void* bytes, size_t length, SIZE* size) {
  const PictureHeader header = ReadPictureHeader(bytes, length);
  if (header.format == PictureFormat::kUnknown || !PictureWithinLimits(header.width, header.height))
    return false;
  *size = SIZE{static_cast<LONG>(header.width), static_cast<LONG>(header.height)};
  return true;
}

namespace {

// The header of the file, read as PictureFileFits says.
PictureHeader FileHeader(const std::string& native_path, size_t max_bytes) {
  std::string bytes;
  if (ReadRegularFileHead(native_path, max_bytes, kPictureHeadBytes, bytes) != RegularFileRead::kOk)
    return PictureHeader();
  CountFileBytesRead(bytes.size());
  PictureHeader header = ReadPictureHeader(bytes.data(), bytes.size());
  if (header.format == PictureFormat::kJpeg && header.width == 0 &&
      ReadRegularFile(native_path, max_bytes, bytes) == RegularFileRead::kOk) {
    CountFileBytesRead(bytes.size());
    header = ReadPictureHeader(bytes.data(), bytes.size());
  }
  return header;
}

}  // namespace

bool PictureFileSize(const std::string& native_path, size_t max_bytes, SIZE* size) {
  const PictureHeader header = FileHeader(native_path, max_bytes);
  if (header.format == PictureFormat::kUnknown || !PictureWithinLimits(header.width, header.height))
    return false;
  *size = SIZE{static_cast<LONG>(header.width), static_cast<LONG>(header.height)};
  return true;
}

bool PictureFileFits(const std::string& native_path, int max_side, size_t max_bytes) {
  PictureBounds bounds;
  bounds.max_side = max_side;
  const PictureHeader header = FileHeader(native_path, max_bytes);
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

namespace {

using Outcome = ReaderResult::Outcome;

int64_t BudgetAt(const ReaderPlace& place) {
  const PictureBudgets budgets = PictureDecodeBudgets();
  return place.window_thread ? budgets.window_thread_ns : budgets.worker_ns;
}

KeptFrame KeptFrameOf(DecodedPicture&& picture, int delay_ms) {
  KeptFrame frame;
  frame.width = picture.width;
  frame.height = picture.height;
  frame.delay_ms = delay_ms;
  frame.pixels = std::move(picture.pixels);
  picture = DecodedPicture();
  return frame;
}

bool Stopped(const ReaderPlace& place) { return place.stop != nullptr && (*place.stop)(); }

// What a decode that gave no picture comes to: told to stop, handed over (the window thread's
// budget ended it; the worker decodes it whole), or refused.
Outcome Undecoded(const ReaderPlace& place, const DecodeClock& clock) {
  if (Stopped(place)) return Outcome::kStopped;
  if (place.window_thread && clock.stopped()) return Outcome::kHandOver;
  return Outcome::kRefused;
}

// Whether the window thread leaves the plan to the worker before decoding: the read and the
// walk used its budget, or one write of a GIF could cost more than a frame's time.
bool HandOverNow(const ReaderPlace& place, const DecodePlan& plan, DecodeClock* clock) {
  if (!place.window_thread) return false;
  return clock->Spent() || plan.largest_frame > kWindowThreadGifPixels;
}

// The file read and its decode planned within the bounds; false (refused) otherwise.
bool ReadAndPlan(const std::string& path, const PictureBounds& bounds, size_t max_bytes,
                 std::string* bytes, DecodePlan* plan, ReaderResult* result) {
  if (!ReadPictureFile(path, bounds, max_bytes, bytes) ||
      !PlanDecode(bytes->data(), bytes->size(), bounds, plan))
    return false;
  result->width = static_cast<int>(plan->header.width);
  result->height = static_cast<int>(plan->header.height);
  return true;
}

}  // namespace

ReaderResult ReadImageFileUncached(const std::string& native_path, int width, int height,
                                   const ReaderPlace& place) {
  ReaderResult result;
  DecodeClock clock(BudgetAt(place));
  std::string bytes;
  PictureBounds bounds = WindowThreadBounds();
  bounds.window_thread = place.window_thread;
  DecodePlan plan;
  if (!ReadAndPlan(native_path, bounds, kMaxWindowThreadFileBytes, &bytes, &plan, &result))
    return result;
  if (DecodedPicture plain;
      ReadPlainBmp(bytes.data(), bytes.size(), &plain) &&
      (width <= 0 || height <= 0 || (width == plain.width && height == plain.height))) {
    result.frames.push_back(KeptFrameOf(std::move(plain), 0));
    result.outcome = Outcome::kDecoded;
    result.stored_plain = true;
    return result;
  }
  if (HandOverNow(place, plan, &clock)) {
    result.outcome = Outcome::kHandOver;
    return result;
  }
  DecodedPicture picture;
  const bool decoded = DecodePlanned(plan, bounds, place.stop, &clock, &picture);
  std::string().swap(bytes);
  if (!decoded) {
    result.outcome = Undecoded(place, clock);
    return result;
  }
  if (width > 0 && height > 0 && (width != picture.width || height != picture.height)) {
    if (!PictureWithinLimits(width, height)) return result;
    picture = Stretched(picture, width, height);
  }
  result.frames.push_back(KeptFrameOf(std::move(picture), 0));
  result.outcome = Outcome::kDecoded;
  return result;
}

bool DecodeBytesOnWindowThread(const void* bytes, size_t length, int max_side,
                               DecodedPicture* out) {
  DecodeClock clock(PictureDecodeBudgets().window_thread_ns);
  PictureBounds bounds;
  bounds.max_side = max_side;
  ReadAtOwnSize(&bounds);
  DecodePlan plan;
  *out = DecodedPicture();
  return PlanDecode(bytes, length, bounds, &plan) &&
         DecodePlanned(plan, bounds, nullptr, &clock, out);
}

HBITMAP LoadImageBytes(const void* bytes, size_t length, int max_side) {
  const auto source_of = [&] {
    BitmapSource source;
    source.bytes = std::make_shared<const std::string>(static_cast<const char*>(bytes), length);
    source.max_side = max_side;
    return source;
  };
  DecodedPicture picture;
  const uint64_t no_room_before = DecodesRefusedForRoomOnThisThread();
  if (!DecodeBytesOnWindowThread(bytes, length, max_side, &picture)) {
    // Not for what the bytes hold but for what other pictures hold now: a placeholder of the
    // picture's size, read again later.
    SIZE size{0, 0};
    if (DecodesRefusedForRoomOnThisThread() == no_room_before ||
        !PictureSizeOf(bytes, length, &size))
      return nullptr;
    return PlaceholderBitmap(static_cast<int>(size.cx), static_cast<int>(size.cy), source_of());
  }
  const HBITMAP bitmap = BitmapFromPicture(std::move(picture));
  if (bitmap != nullptr) KeepUnderBudget(AsBitmap(bitmap), source_of());
  return bitmap;
}

void KeepBitmapOfFile(HBITMAP bitmap, const std::string& native_path) {
  BitmapObject* bm = AsBitmap(bitmap);
  if (bm == nullptr || bm->kept != nullptr) return;
  KeepUnderBudget(bm, BitmapSource::File(native_path, bm->width, bm->height));
}

ReaderResult ReadAnimationUncached(const std::string& native_path, size_t max_frames, int max_side,
                                   size_t max_bytes, const ReaderPlace& place) {
  ReaderResult result;
  DecodeClock clock(BudgetAt(place));
  PictureBounds bounds = WindowThreadBounds(max_side);
  bounds.max_frames = std::max<size_t>(max_frames, 1);
  bounds.window_thread = place.window_thread;
  std::string bytes;
  DecodePlan plan;
  if (!ReadAndPlan(native_path, bounds, std::min(max_bytes, kMaxWindowThreadFileBytes), &bytes,
                   &plan, &result))
    return result;
  if (HandOverNow(place, plan, &clock)) {
    result.outcome = Outcome::kHandOver;
    return result;
  }
  if (plan.header.format != PictureFormat::kGif) {  // a still picture: one frame
    DecodedPicture picture;
    if (!DecodePlanned(plan, bounds, place.stop, &clock, &picture)) {
      result.outcome = Undecoded(place, clock);
      return result;
    }
    result.frames.push_back(KeptFrameOf(std::move(picture), 0));
    result.outcome = Outcome::kDecoded;
    return result;
  }
  if (place.window_thread && plan.delays.size() > 1 && plan.work > kWindowThreadQuickWork) {
    // More than a frame's time holds: the first frame shows now, the worker decodes the rest.
    PictureBounds first_bounds = bounds;
    first_bounds.max_frames = 1;
    DecodePlan first;
    DecodedPicture picture;
    if (PlanDecode(bytes.data(), bytes.size(), first_bounds, &first) &&
        DecodePlanned(first, first_bounds, nullptr, &clock, &picture))
      result.frames.push_back(KeptFrameOf(std::move(picture), first.delays.front() * 10));
    result.outcome = Outcome::kHandOver;
    return result;
  }
  // Frames are composed on the screen as they are read, and each is kept whole: the screen
  // and every frame come out of the budget of decoded pictures first.
  const size_t screen = static_cast<size_t>(plan.header.width) *
                        static_cast<size_t>(plan.header.height) * sizeof(uint32_t);
  if (!Pictures().DecodeFits(screen * (std::max<size_t>(plan.delays.size(), 1) + 1),
                             "an animation"))
    return result;
  // The budget is read between frames and within them (the first one is always taken when it
  // is whole).
  Pieces pieces(bounds, place.stop, &clock);
  GifReader reader(plan.feed, plan.feed_length, bounds, &pieces, /*compose=*/true);
  const std::vector<int>& delays = plan.delays;  // hundredths of a second, from the file itself
  for (size_t i = 0; i < delays.size(); ++i) {
    DecodedPicture picture;
    if (!reader.NextFrame(&picture)) break;
    result.frames.push_back(
        KeptFrameOf(std::move(picture), delays.size() > 1 ? delays[i] * 10 : 0));
  }
  std::string().swap(bytes);
  if (Stopped(place)) {
    result.frames.clear();
    result.outcome = Outcome::kStopped;
    return result;
  }
  if (clock.stopped()) {
    // Ended by the budget: the window thread shows the frames whole by then; the worker's
    // budget refuses the picture.
    result.outcome = place.window_thread ? Outcome::kHandOver : Outcome::kRefused;
    if (!place.window_thread) result.frames.clear();
    return result;
  }
  result.outcome = result.frames.empty() ? Outcome::kRefused : Outcome::kDecoded;
  return result;
}

void FreeAnimation(std::vector<AnimationFrame>* frames) {
  if (!frames) return;
  for (AnimationFrame& f : *frames) DeleteObject(f.bitmap);
  frames->clear();
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& native_path) {
  BitmapObject* bm = AsBitmap(bitmap);
  if (!bm || bm->width <= 0 || bm->height <= 0) return false;
  ReadyToRead(bm);
  if (bm->pixels.empty()) return false;  // a picture the budget of decoded pictures cannot hold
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
