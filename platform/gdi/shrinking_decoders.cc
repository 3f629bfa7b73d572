#include "platform/gdi/shrinking_decoders.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/picture_scale.h"

namespace platform::gdi {
namespace {

uint32_t Premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a != 255) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

// Pieces as the feed gives them to a loader: doubling while each costs little of the budget.
class Pieces {
 public:
  Pieces(const PictureBounds& bounds, const std::function<bool()>* stop, DecodeClock* clock)
      : largest_(bounds.window_thread ? kWindowThreadPiece : kLargestPiece),
        piece_(std::min(kFirstPiece, largest_)),
        stop_(stop),
        clock_(clock) {}
  // The next piece's length, or 0 when told to stop.
  size_t Next(size_t left) {
    if (stop_ != nullptr && (*stop_)()) {
      stopped_ = true;
      return 0;
    }
    before_ = clock_->UsedNs();
    return std::min(piece_, left);
  }
  // After a piece: false when the budget is spent.
  bool Done(bool more) {
    if (more && clock_->Spent()) return false;
    if ((clock_->UsedNs() - before_) * 16 < clock_->budget_ns())
      piece_ = std::min(piece_ * 2, largest_);
    return true;
  }
  bool stopped() const { return stopped_; }

 private:
  size_t largest_, piece_;
  const std::function<bool()>* stop_;
  DecodeClock* clock_;
  int64_t before_ = 0;
  bool stopped_ = false;
};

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
  run->shrinker =
      std::make_unique<PictureShrinker>(static_cast<int>(width), static_cast<int>(height),
                                        run->bounds.scale_width, run->bounds.scale_height);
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
    run->words[i] = Premultiplied(p[3], p[0], p[1], p[2]);
  }
  run->shrinker->AddRow(static_cast<int>(y), run->words.data(), static_cast<int>(count),
                        static_cast<int>(x0), static_cast<int>(step));
}

void PngEnd(png_structp png, png_infop) {
  static_cast<PngRun*>(png_get_progressive_ptr(png))->ended = true;
}

// The plan's bytes to the reader in pieces; false when stopped or over the budget.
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
  return run.ended;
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
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_progressive_read_fn(png, &run, PngInfo, PngRow, PngEnd);
  CountGiven(1, 0);
  const bool whole = FeedPng(png, info, plan, &pieces, run);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!whole || run.shrinker == nullptr) return false;
  *out = run.shrinker->Take();
  return true;
}

// ---- GIF: the first frame ----

// The frame's pixels as its LZW codes give them, a row at a time, in the rows' own order.
class GifFrameReader {
 public:
  GifFrameReader(const PictureBounds& bounds, Pieces* pieces) : bounds_(bounds), pieces_(pieces) {}

  bool Read(const unsigned char* p, size_t n) {
    p_ = p;
    n_ = n;
    if (n < 13) return false;
    screen_w_ = p[6] | p[7] << 8;
    screen_h_ = p[8] | p[9] << 8;
    at_ = 13;
    if (p[10] & 0x80) {
      const size_t colours = size_t{1} << ((p[10] & 7) + 1);
      if (!Palette(colours, &global_)) return false;
    }
    while (at_ < n_) {
      const unsigned char block = p_[at_++];
      if (block == 0x3B) return false;  // the trailer before any frame
      if (block == 0x21) {
        if (at_ >= n_) return false;
        const unsigned char label = p_[at_++];
        if (label == 0xF9 && at_ + 5 <= n_ && p_[at_] >= 4) {
          if (p_[at_ + 1] & 1) transparent_ = p_[at_ + 4];
        }
        if (!SkipSubBlocks()) return false;
      } else if (block == 0x2C) {
        return Frame();
      }
      // Any other byte is passed over, as the picture library passes over it.
    }
    return false;
  }

  DecodedPicture Take() { return shrinker_->Take(); }

 private:
  bool Palette(size_t colours, std::vector<uint32_t>* palette) {
    if (at_ + 3 * colours > n_) return false;
    palette->resize(colours);
    for (size_t i = 0; i < colours; ++i, at_ += 3)
      (*palette)[i] =
          0xFF000000u | uint32_t{p_[at_]} << 16 | uint32_t{p_[at_ + 1]} << 8 | p_[at_ + 2];
    return true;
  }

  bool SkipSubBlocks() {
    while (at_ < n_ && p_[at_] != 0) at_ += 1 + p_[at_];
    if (at_ >= n_) return false;
    ++at_;
    return true;
  }

  bool Frame() {
    if (at_ + 9 > n_) return false;
    left_ = p_[at_] | p_[at_ + 1] << 8;
    top_ = p_[at_ + 2] | p_[at_ + 3] << 8;
    width_ = p_[at_ + 4] | p_[at_ + 5] << 8;
    height_ = p_[at_ + 6] | p_[at_ + 7] << 8;
    const unsigned char flags = p_[at_ + 8];
    at_ += 9;
    interlaced_ = (flags & 0x40) != 0;
    if (flags & 0x80) {
      if (!Palette(size_t{1} << ((flags & 7) + 1), &local_)) return false;
      palette_ = &local_;
    } else {
      palette_ = &global_;
    }
    if (width_ <= 0 || height_ <= 0 || at_ >= n_) return false;
    // The picture is the screen, widened to hold a frame that reaches past it.
    const long long canvas_w = std::max<long long>(screen_w_, left_ + width_);
    const long long canvas_h = std::max<long long>(screen_h_, top_ + height_);
    if (!bounds_.Allow(canvas_w, canvas_h)) return false;
    shrinker_ =
        std::make_unique<PictureShrinker>(static_cast<int>(canvas_w), static_cast<int>(canvas_h),
                                          bounds_.scale_width, bounds_.scale_height);
    row_.assign(static_cast<size_t>(width_), 0);
    const int min_code_size = p_[at_++];
    if (min_code_size < 1 || min_code_size > 11) return false;
    return Decode(min_code_size);
  }

  // The next byte of the frame's data sub-blocks; false at their end.
  bool NextByte(unsigned char* byte) {
    if (left_in_block_ == 0) {
      if (at_ >= n_ || p_[at_] == 0) return false;
      left_in_block_ = p_[at_++];
      if (at_ + left_in_block_ > n_) return false;
      if (++blocks_ % 16 == 0) {
        if (!pieces_->Done(true)) return false;
        if (pieces_->Next(1) == 0) return false;
      }
    }
    --left_in_block_;
    *byte = p_[at_++];
    return true;
  }

  // A pixel of the frame: the row it completes goes to its place on the screen.
  bool Put(uint8_t index) {
    if (row_y_ >= height_) return true;  // codes past the frame's end draw nothing
    uint32_t colour = 0;
    if (index != transparent_) colour = index < palette_->size() ? (*palette_)[index] : 0xFF000000u;
    row_[static_cast<size_t>(x_)] = colour;
    if (++x_ < width_) return true;
    x_ = 0;
    const int y = interlaced_ ? InterlacedRow(row_y_) : row_y_;
    shrinker_->AddRow(top_ + y, row_.data(), width_, left_);
    ++row_y_;
    return true;
  }

  // The frame row that the n-th row of an interlaced frame's data is.
  int InterlacedRow(int n) const {
    static constexpr int kFirst[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      const int rows =
          kFirst[pass] < height_ ? (height_ - kFirst[pass] + kStep[pass] - 1) / kStep[pass] : 0;
      if (n < rows) return kFirst[pass] + n * kStep[pass];
      n -= rows;
    }
    return height_;
  }

  bool Decode(int min_code_size) {
    const int clear = 1 << min_code_size, end = clear + 1;
    std::vector<uint16_t> prefix(4096);
    std::vector<uint8_t> suffix(4096), stack;
    stack.reserve(4096);
    int width = min_code_size + 1, next = end + 1, previous = -1;
    uint8_t first = 0;
    uint32_t acc = 0;
    int bits = 0;
    unsigned char byte = 0;
    if (pieces_->Next(1) == 0) return false;
    for (;;) {
      while (bits < width) {
        if (!NextByte(&byte)) return row_y_ >= height_ && SkipRest();
        acc |= uint32_t{byte} << bits;
        bits += 8;
      }
      const int code = static_cast<int>(acc & ((1u << width) - 1));
      acc >>= width;
      bits -= width;
      if (code == clear) {
        width = min_code_size + 1;
        next = end + 1;
        previous = -1;
        continue;
      }
      if (code == end) return row_y_ >= height_ && SkipRest();
      if (previous < 0) {
        if (code >= clear) return false;
        first = static_cast<uint8_t>(code);
        Put(first);
        previous = code;
        continue;
      }
      int walk = code;
      stack.clear();
      if (code >= next) {
        if (code > next) return false;
        stack.push_back(first);
        walk = previous;
      }
      while (walk >= clear) {
        stack.push_back(suffix[static_cast<size_t>(walk)]);
        walk = prefix[static_cast<size_t>(walk)];
      }
      first = static_cast<uint8_t>(walk);
      stack.push_back(first);
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) Put(*it);
      if (next < 4096) {
        prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(previous);
        suffix[static_cast<size_t>(next)] = first;
        ++next;
        if (next == (1 << width) && width < 12) ++width;
      }
      previous = code;
    }
  }

  // The frame's data is whole: what is left of its sub-blocks is not looked at.
  bool SkipRest() {
    CountGiven(0, at_);
    return true;
  }

  const PictureBounds& bounds_;
  Pieces* pieces_;
  const unsigned char* p_ = nullptr;
  size_t n_ = 0, at_ = 0;
  long long screen_w_ = 0, screen_h_ = 0;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool interlaced_ = false;
  int transparent_ = -1;
  std::vector<uint32_t> global_, local_;
  const std::vector<uint32_t>* palette_ = nullptr;
  std::unique_ptr<PictureShrinker> shrinker_;
  std::vector<uint32_t> row_;
  int x_ = 0, row_y_ = 0;
  size_t left_in_block_ = 0;
  size_t blocks_ = 0;
};

bool DecodeGif(const DecodePlan& plan, const PictureBounds& bounds,
               const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out) {
  Pieces pieces(bounds, stop, clock);
  GifFrameReader reader(bounds, &pieces);
  CountGiven(1, 0);
  if (!reader.Read(plan.feed, plan.feed_length)) return false;
  *out = reader.Take();
  return true;
}

}  // namespace

bool ShrinksWhileReading(PictureFormat format) {
  return format == PictureFormat::kPng || format == PictureFormat::kGif;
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
    default:
      break;
  }
  if (!ok) *out = DecodedPicture();
  return ok;
}

}  // namespace platform::gdi
