#include "platform/gdi/shrinking_decoders.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/bmp_reader.h"
#include "platform/gdi/decode_pieces.h"
#include "platform/gdi/gif_reader.h"
#include "platform/gdi/picture_scale.h"

namespace platform::gdi {
namespace {

// ---- PNG ----

struct PngRun {
  PictureBounds bounds;
  std::unique_ptr<PictureShrinker> shrinker;
  std::vector<uint32_t> words;
  bool interlaced = false;
  bool ended = false;
};

void PngLeave(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngIgnore(png_structp, png_const_charp) {}

void PngInfo(png_structp png, png_infop info) {
  auto* run = static_cast<PngRun*>(png_get_progressive_ptr(png));
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (!run->bounds.Allow(width, height)) png_longjmp(png, 1);
  run->interlaced = interlace != PNG_INTERLACE_NONE;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  run->shrinker = std::make_unique<PictureShrinker>(
      static_cast<int>(width), static_cast<int>(height), run->bounds.scale_width,
      run->bounds.scale_height,
      run->interlaced ? PictureShrinker::RowOrder::kAny : PictureShrinker::RowOrder::kOneWay);
  run->words.resize(width);
}

// A row of this pass (the whole row when not interlaced): its pixels go to their places.
void PngRow(png_structp png, png_bytep row, png_uint_32 number, int pass) {
  auto* run = static_cast<PngRun*>(png_get_progressive_ptr(png));
  if (row == nullptr || run->shrinker == nullptr) return;
  const png_uint_32 full = static_cast<png_uint_32>(run->words.size());
  png_uint_32 count = full, y = number, x0 = 0, step = 1;
  if (run->interlaced) {
    count = PNG_PASS_COLS(full, pass);
    y = PNG_ROW_FROM_PASS_ROW(number, pass);
    x0 = PNG_PASS_START_COL(pass);
    step = 1u << PNG_PASS_COL_SHIFT(pass);
  }
  for (png_uint_32 i = 0; i < count; ++i) {
    const png_bytep p = row + 4 * i;
    run->words[i] = PremultipliedPixel(p[3], p[0], p[1], p[2]);
  }
  run->shrinker->AddRow(static_cast<int>(y), run->words.data(), static_cast<int>(count),
                        static_cast<int>(x0), static_cast<int>(step));
}

void PngEnd(png_structp png, png_infop) {
  static_cast<PngRun*>(png_get_progressive_ptr(png))->ended = true;
}

// The plan's bytes to the reader in pieces; false when stopped or over the budget. A file that
// ends before its rows do (cut, or its last rows missing before IEND) is drawn as far as it
// goes, the rest transparent, as libpng's reader leaves it.
bool FeedPng(png_structp png, png_infop info, const DecodePlan& plan, Pieces* pieces,
             const PngRun& run) {
  for (size_t at = 0; at < plan.feed_length && !run.ended;) {
    const size_t n = pieces->Next(plan.feed_length - at);
    if (n == 0) return false;
    png_process_data(png, info, const_cast<png_bytep>(plan.feed + at), n);
    CountGiven(0, n);
    at += n;
    if (!pieces->Done(at < plan.feed_length && !run.ended)) return false;
  }
  return true;
}

// The reader leaves through a jump on an error: every object with a destructor of this frame is
// made before the jump is set up, and the feed runs in a frame of its own.
bool DecodePng(const DecodePlan& plan, const PictureBounds& bounds,
               const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out) {
  PngRun run;
  run.bounds = bounds;
  Pieces pieces(bounds, stop, clock);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngLeave, PngIgnore);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    // The library stopped at damage in the file (a bad check sum, broken compressed data): the
    // rows it gave before are drawn. Refused before its header's size was allowed.
    png_destroy_read_struct(&png, &info, nullptr);
    if (run.shrinker == nullptr) return false;
    *out = run.shrinker->Take();
    return true;
  }
  png_set_progressive_read_fn(png, &run, PngInfo, PngRow, PngEnd);
  CountGiven(1, 0);
  const bool fed = FeedPng(png, info, plan, &pieces, run);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!fed || run.shrinker == nullptr) return false;
  *out = run.shrinker->Take();
  return true;
}

// ---- GIF: the first frame ----

bool DecodeGif(const DecodePlan& plan, const PictureBounds& bounds,
               const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out) {
  Pieces pieces(bounds, stop, clock);
  GifReader reader(plan.feed, plan.feed_length, bounds, &pieces, /*compose=*/false);
  return reader.NextFrame(out);
}

}  // namespace

bool ShrinksWhileReading(const DecodePlan& plan, const PictureBounds& /*bounds*/) {
  switch (plan.header.format) {
    case PictureFormat::kPng:
    case PictureFormat::kGif:
      return true;
    case PictureFormat::kBmp: {
      BmpLayout layout;
      return ReadBmpLayout(plan.feed, plan.feed_length, &layout);
    }
    default:
      return false;
  }
}

bool DecodeShrinking(const DecodePlan& plan, const PictureBounds& bounds,
                     const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out) {
  *out = DecodedPicture();
  bool ok = false;
  switch (plan.header.format) {
    case PictureFormat::kPng:
      ok = DecodePng(plan, bounds, stop, clock, out);
      break;
    case PictureFormat::kGif:
      ok = DecodeGif(plan, bounds, stop, clock, out);
      break;
    case PictureFormat::kBmp: {
      Pieces pieces(bounds, stop, clock);
      ok = DecodeBmp(plan.feed, plan.feed_length, bounds, &pieces, out);
      break;
    }
    default:
      break;
  }
  if (!ok) *out = DecodedPicture();
  return ok;
}

}  // namespace platform::gdi
