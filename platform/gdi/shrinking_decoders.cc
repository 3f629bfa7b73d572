#include "platform/gdi/shrinking_decoders.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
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
  // The last row of the last pass that has pixels: once it came, the picture is whole even if
  // the file ends before its end chunk, as the picture library takes it.
  int last_pass = 0;
  png_uint_32 last_pass_rows = 0;
  bool rows_whole = false;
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
  run->last_pass_rows = height;
  if (run->interlaced) {
    for (int pass = 6; pass >= 0; --pass) {
      if (PNG_PASS_ROWS(height, pass) == 0 || PNG_PASS_COLS(width, pass) == 0) continue;
      run->last_pass = pass;
      run->last_pass_rows = PNG_PASS_ROWS(height, pass);
      break;
    }
  }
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
    run->words[i] = Premultiplied(p[3], p[0], p[1], p[2]);
  }
  run->shrinker->AddRow(static_cast<int>(y), run->words.data(), static_cast<int>(count),
                        static_cast<int>(x0), static_cast<int>(step));
  if ((!run->interlaced || pass == run->last_pass) && number + 1 == run->last_pass_rows)
    run->rows_whole = true;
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
  return run.ended || run.rows_whole;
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
    shrinker_ = std::make_unique<PictureShrinker>(
        static_cast<int>(canvas_w), static_cast<int>(canvas_h), bounds_.scale_width,
        bounds_.scale_height,
        interlaced_ ? PictureShrinker::RowOrder::kAny : PictureShrinker::RowOrder::kOneWay);
    row_.assign(static_cast<size_t>(width_), 0);
    const int min_code_size = p_[at_++];
    if (min_code_size < 1 || min_code_size > 11) return false;
    return Decode(min_code_size);
  }

  // The next byte of the frame's data sub-blocks; false at their end.
  bool NextByte(unsigned char* byte) {
    if (left_in_block_ == 0) {
      if (at_ >= n_) return false;
      if (p_[at_] == 0) {
        data_ended_ = true;
        return false;
      }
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
    if (!transparent_fill_ && index != transparent_)
      colour = index < palette_->size() ? (*palette_)[index] : 0xFF000000u;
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
        if (!NextByte(&byte)) return (data_ended_ || row_y_ >= height_) && EndedEarly();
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
      if (code == end) return EndedEarly();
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

  // The codes ended, by their end code or their sub-blocks' end: pixels they did not reach are
  // left clear, as the picture library leaves them.
  bool EndedEarly() {
    if (row_y_ < height_) {
      transparent_fill_ = true;
      while (row_y_ < height_) Put(0);
    }
    return SkipRest();
  }

  // The frame's data is whole: what is left of its sub-blocks is not looked at.
  bool SkipRest() {
    CountGiven(0, n_);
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
  bool transparent_fill_ = false;
  bool data_ended_ = false;  // the frame's sub-blocks reached their terminator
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

// ---- BMP ----

uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One colour of a pixel stored in bit fields: where its bits are, and how many of them.
struct BmpField {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  static BmpField Of(uint32_t mask) {
    BmpField f;
    f.mask = mask;
    if (mask == 0) return f;
    while (!(mask >> f.shift & 1)) ++f.shift;
    while (f.shift + f.bits < 32 && (mask >> (f.shift + f.bits) & 1)) ++f.bits;
    return f;
  }
  // The field's value widened (or narrowed) to 8 bits, its high bits repeated below it.
  uint32_t Of8(uint32_t pixel) const {
    if (bits == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    uint32_t wide = 0;
    int have = 0;
    for (; have < 8; have += bits) wide = wide << bits | v;
    return (wide >> (have - 8)) & 0xFF;
  }
};

// What the headers of a BMP say, for the forms read here: 1, 4, 8, 16, 24 and 32 bits a pixel
// stored plainly, 16 and 32 bits in bit fields, 8 and 4 bits in runs.
struct BmpLayout {
  int width = 0, height = 0;
  bool bottom_up = true;
  int bits = 0;
  uint32_t compression = 0;
  size_t pixels_at = 0;
  std::vector<uint32_t> palette;
  BmpField red, green, blue, alpha;  // 16 and 32 bits in fields, and 16 bits stored plainly
};

bool ReadBmpLayout(const unsigned char* p, size_t n, BmpLayout* b) {
  if (n < 26 || p[0] != 'B' || p[1] != 'M') return false;
  const uint32_t header = Le32(p + 14);
  b->pixels_at = Le32(p + 10);
  size_t entry = 4;
  uint32_t used = 0;
  if (header == 12) {
    b->width = Le16(p + 18);
    b->height = Le16(p + 20);
    b->bits = Le16(p + 24);
    entry = 3;
  } else if (header == 40 || header == 108 || header == 124) {
    if (n < 54) return false;
    b->width = static_cast<int32_t>(Le32(p + 18));
    const int32_t height = static_cast<int32_t>(Le32(p + 22));
    if (height == INT32_MIN) return false;
    b->bottom_up = height > 0;
    b->height = height > 0 ? height : -height;
    b->bits = Le16(p + 28);
    b->compression = Le32(p + 30);
    used = Le32(p + 46);
  } else {
    return false;
  }
  const bool plain =
      b->compression == 0 && (b->bits == 1 || b->bits == 4 || b->bits == 8 ||
                              (b->bits == 16 && header != 12) || b->bits == 24 || b->bits == 32);
  const bool runs = (b->compression == 1 && b->bits == 8) || (b->compression == 2 && b->bits == 4);
  const bool fields = b->compression == 3 && header != 12 && (b->bits == 16 || b->bits == 32);
  if (!plain && !runs && !fields) return false;
  if (fields) {
    // The masks follow the 40-byte header, or are its own fields in the longer ones (which
    // carry an alpha mask too).
    if (n < 14 + 40 + 12 || (header > 40 && n < 14 + 40 + 16)) return false;
    b->red = BmpField::Of(Le32(p + 54));
    b->green = BmpField::Of(Le32(p + 58));
    b->blue = BmpField::Of(Le32(p + 62));
    if (header > 40) b->alpha = BmpField::Of(Le32(p + 66));
  } else if (b->bits == 16) {  // five bits a colour
    b->red = BmpField::Of(0x7C00);
    b->green = BmpField::Of(0x03E0);
    b->blue = BmpField::Of(0x001F);
  }
  if (runs && !b->bottom_up) return false;
  if (b->bits <= 8) {
    const size_t most = size_t{1} << b->bits;
    const size_t colours = used > 0 && used < most ? used : most;
    const size_t at = 14 + header;
    if (at + colours * entry > n) return false;
    b->palette.assign(256, 0xFF000000u);
    for (size_t i = 0; i < colours; ++i) {
      const unsigned char* c = p + at + i * entry;
      b->palette[i] = 0xFF000000u | uint32_t{c[2]} << 16 | uint32_t{c[1]} << 8 | c[0];
    }
  }
  return b->pixels_at <= n;
}

bool DecodeBmp(const DecodePlan& plan, const PictureBounds& bounds,
               const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out) {
  BmpLayout b;
  const unsigned char* p = plan.feed;
  const size_t n = plan.feed_length;
  if (!ReadBmpLayout(p, n, &b) || !bounds.Allow(b.width, b.height)) return false;
  Pieces pieces(bounds, stop, clock);
  // The bytes are counted as given when the reader has come to them, as a loader's pieces are.
  size_t counted = 0;
  const auto given_to = [&](size_t at) {
    CountGiven(0, at - counted);
    counted = at;
  };
  CountGiven(1, 0);
  given_to(b.pixels_at);
  PictureShrinker shrinker(b.width, b.height, bounds.scale_width, bounds.scale_height);
  std::vector<uint32_t> row(static_cast<size_t>(b.width), 0);
  // Every 64 rows (or runs of 4,096 runs) the caller is asked and the clock read: a row is at
  // most 8192 pixels, a run at most 255.
  auto checked = [&](int done, size_t at) {
    if (done % 64 != 0) return true;
    given_to(at);
    return pieces.Next(1) != 0 && pieces.Done(true);
  };
  const auto place = [&](int stored) { return b.bottom_up ? b.height - 1 - stored : stored; };
  if (b.compression == 0 || b.compression == 3) {
    const size_t stride = ((static_cast<size_t>(b.width) * b.bits + 31) / 32) * 4;
    if ((n - b.pixels_at) / stride < static_cast<size_t>(b.height)) return false;
    for (int stored = 0; stored < b.height; ++stored) {
      const size_t at = b.pixels_at + stride * static_cast<size_t>(stored);
      if (!checked(stored, at)) return false;
      const unsigned char* in = p + at;
      for (int x = 0; x < b.width; ++x) {
        uint32_t& to = row[static_cast<size_t>(x)];
        if (b.red.mask != 0) {
          const uint32_t v = b.bits == 16 ? Le16(in + 2 * x) : Le32(in + 4 * x);
          to = Premultiplied(b.alpha.mask != 0 ? b.alpha.Of8(v) : 255, b.red.Of8(v), b.green.Of8(v),
                             b.blue.Of8(v));
          continue;
        }
        switch (b.bits) {
          case 32:
            to = 0xFF000000u | uint32_t{in[4 * x + 2]} << 16 | uint32_t{in[4 * x + 1]} << 8 |
                 in[4 * x];
            break;
          case 24:
            to = 0xFF000000u | uint32_t{in[3 * x + 2]} << 16 | uint32_t{in[3 * x + 1]} << 8 |
                 in[3 * x];
            break;
          case 8:
            to = b.palette[in[x]];
            break;
          case 4:
            to = b.palette[(in[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF];
            break;
          default:
            to = b.palette[(in[x / 8] >> (7 - x % 8)) & 1];
            break;
        }
      }
      shrinker.AddRow(place(stored), row.data(), b.width);
    }
    given_to(n);
    *out = shrinker.Take();
    return true;
  }
  // Runs: pixels no run draws stay transparent; a row goes when its end, a skip downwards or the
  // picture's end comes.
  const bool four = b.compression == 2;
  int stored = 0, x = 0, rows_done = 0;
  bool drawn = false;
  auto end_row = [&]() {
    if (drawn && stored < b.height) shrinker.AddRow(place(stored), row.data(), b.width);
    std::fill(row.begin(), row.end(), 0);
    drawn = false;
  };
  // Pixels past the row's end are dropped.
  auto draw = [&](uint8_t index) {
    if (x >= b.width) return;
    row[static_cast<size_t>(x++)] = b.palette[index];
    drawn = true;
  };
  size_t at = b.pixels_at;
  int runs = 0;
  while (at + 1 < n && stored < b.height) {
    const unsigned char count = p[at], value = p[at + 1];
    at += 2;
    if (++runs % 4096 == 0 && !checked(0, at)) return false;
    if (count > 0) {
      for (int i = 0; i < count; ++i)
        draw(four ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0xF) : value);
      continue;
    }
    if (value == 0 || value == 1) {  // the end of a row, of the picture
      end_row();
      if (value == 1) break;
      ++stored;
      x = 0;
      if (!checked(++rows_done, at)) return false;
    } else if (value == 2) {  // a skip right and down
      if (at + 1 >= n) return false;
      const int right = p[at], down = p[at + 1];
      at += 2;
      if (down > 0) {
        end_row();
        stored += down;
      }
      x = std::min(x + right, b.width);
    } else {  // `value` pixels stored as they are, the run padded to two bytes
      const size_t bytes = four ? (value + 1u) / 2 : value;
      if (at + bytes > n) return false;
      for (int i = 0; i < value; ++i)
        draw(four ? static_cast<uint8_t>(i % 2 == 0 ? p[at + i / 2] >> 4 : p[at + i / 2] & 0xF)
                  : p[at + i]);
      at += (bytes + 1) & ~size_t{1};
    }
  }
  end_row();
  given_to(n);
  *out = shrinker.Take();
  return true;
}

// ---- Progressive JPEG: its DC coefficients alone ----
//
// The JPEG library keeps every coefficient of a progressive picture until its last scan (two
// bytes for each of 64 a block: 50 MB for a 4096 x 4096 face). A picture shown at an eighth of
// its size or less needs no more than each block's mean, its DC coefficient: the DC scans are
// read here (first and refining), the AC scans passed over, and the blocks' means make the
// eighth-size picture, shrunk further a row at a time. Huffman-coded frames of one or three
// components; any other is left to the library.

struct JpegComponent {
  int id = 0, h = 1, v = 1, table = 0;
  int blocks_w = 0, blocks_h = 0;  // blocks of the component's plane
  std::vector<int16_t> dc;         // each block's DC coefficient, as far as the scans gave it
  int predictor = 0;
};

struct HuffmanTable {
  // Codes by length: the first code of each length, its index in `symbols`, and their count.
  int first[17] = {}, index[17] = {}, count[17] = {};
  std::vector<uint8_t> symbols;
  bool set = false;
};

class JpegDcReader {
 public:
  JpegDcReader(const PictureBounds& bounds, Pieces* pieces) : bounds_(bounds), pieces_(pieces) {}

  // Whether the bytes are a progressive Huffman JPEG of 1 or 3 components (frame header only).
  static bool Fits(const unsigned char* p, size_t n) {
    for (size_t at = 2; at + 4 <= n;) {
      if (p[at] != 0xFF) return false;
      const int marker = p[at + 1];
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      const size_t length = static_cast<size_t>(p[at + 2]) << 8 | p[at + 3];
      // Colours stored as RGB (an Adobe segment that says so, or components named R, G and B)
      // are left to the library: the means are turned from YCbCr here.
      if (marker == 0xEE && at + 16 <= n && std::memcmp(p + at + 4, "Adobe", 5) == 0 &&
          p[at + 15] == 0)
        return false;
      if (marker == 0xC2) {
        if (at + 10 > n || p[at + 4] != 8 || (p[at + 9] != 1 && p[at + 9] != 3)) return false;
        return p[at + 9] == 1 ||
               (at + 19 <= n && !(p[at + 10] == 'R' && p[at + 13] == 'G' && p[at + 16] == 'B'));
      }
      if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC) || marker == 0xDA)
        return false;
      at += 2 + length;
    }
    return false;
  }

  bool Read(const unsigned char* p, size_t n) {
    p_ = p;
    n_ = n;
    at_ = 2;
    while (at_ + 4 <= n_) {
      if (p_[at_] != 0xFF) return false;
      const int marker = p_[at_ + 1];
      if (marker == 0xFF) {
        ++at_;
        continue;
      }
      if (marker == 0xD9) break;
      const size_t length = static_cast<size_t>(p_[at_ + 2]) << 8 | p_[at_ + 3];
      const size_t body = at_ + 4;
      if (length < 2 || body + length - 2 > n_) return false;
      const size_t end = body + length - 2;
      bool ok = true;
      if (marker == 0xDB)
        ok = Quantisation(body, end);
      else if (marker == 0xC4)
        ok = Huffman(body, end);
      else if (marker == 0xC2)
        ok = Frame(body, end);
      else if (marker == 0xDD)
        ok = end - body >= 2 && (restart_ = p_[body] << 8 | p_[body + 1], true);
      at_ = end;
      if (marker == 0xDA) ok = Scan(body, end);
      if (!ok) return false;
      if (pieces_->Next(1) == 0 || !pieces_->Done(true)) return false;
    }
    return frame_read_ && Draw();
  }

  DecodedPicture Take() { return shrinker_->Take(); }

 private:
  bool Quantisation(size_t at, size_t end) {
    while (at < end) {
      const int precision = p_[at] >> 4, id = p_[at] & 3;
      const size_t size = precision ? 128 : 64;
      if (at + 1 + size > end) return false;
      quant_dc_[id] = precision ? (p_[at + 1] << 8 | p_[at + 2]) : p_[at + 1];
      at += 1 + size;
    }
    return true;
  }

  bool Huffman(size_t at, size_t end) {
    while (at + 17 <= end) {
      const int kind = p_[at] >> 4, id = p_[at] & 3;
      if (kind > 1) return false;
      HuffmanTable& t = tables_[kind][id];
      t = HuffmanTable();
      int total = 0, code = 0;
      for (int length = 1; length <= 16; ++length) {
        t.count[length] = p_[at + length];
        t.first[length] = code;
        t.index[length] = total;
        total += t.count[length];
        code = (code + t.count[length]) << 1;
      }
      if (at + 17 + static_cast<size_t>(total) > end) return false;
      t.symbols.assign(p_ + at + 17, p_ + at + 17 + total);
      t.set = true;
      at += 17 + static_cast<size_t>(total);
    }
    return true;
  }

  bool Frame(size_t at, size_t end) {
    if (frame_read_ || end - at < 6) return false;
    height_ = p_[at + 1] << 8 | p_[at + 2];
    width_ = p_[at + 3] << 8 | p_[at + 4];
    const int count = p_[at + 5];
    if ((count != 1 && count != 3) || end - at < 6 + 3 * static_cast<size_t>(count)) return false;
    if (!bounds_.Allow(width_, height_)) return false;
    for (int i = 0; i < count; ++i) {
      JpegComponent c;
      const unsigned char* d = p_ + at + 6 + 3 * i;
      c.id = d[0];
      c.h = d[1] >> 4;
      c.v = d[1] & 15;
      c.table = d[2] & 3;
      if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
      max_h_ = std::max(max_h_, c.h);
      max_v_ = std::max(max_v_, c.v);
      components_.push_back(std::move(c));
    }
    mcus_w_ = (width_ + 8 * max_h_ - 1) / (8 * max_h_);
    mcus_h_ = (height_ + 8 * max_v_ - 1) / (8 * max_v_);
    for (JpegComponent& c : components_) {
      c.blocks_w = mcus_w_ * c.h;
      c.blocks_h = mcus_h_ * c.v;
      c.dc.assign(static_cast<size_t>(c.blocks_w) * c.blocks_h, 0);
    }
    frame_read_ = true;
    return true;
  }

  // Bits of the scan's data: bytes stuffed after 0xFF dropped; a marker ends the data (zeros
  // after it, as decoders read).
  int Bit() {
    if (bits_ == 0) {
      int byte = 0;
      if (at_ < n_ && !(p_[at_] == 0xFF && at_ + 1 < n_ && p_[at_ + 1] != 0)) {
        byte = p_[at_];
        at_ += p_[at_] == 0xFF ? 2 : 1;
      }
      acc_ = byte;
      bits_ = 8;
    }
    --bits_;
    return (acc_ >> bits_) & 1;
  }
  int Bits(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | Bit();
    return v;
  }
  int Decode(const HuffmanTable& t) {
    int code = 0;
    for (int length = 1; length <= 16; ++length) {
      code = code << 1 | Bit();
      if (code - t.first[length] < t.count[length])
        return t.symbols[static_cast<size_t>(t.index[length] + code - t.first[length])];
    }
    return -1;
  }

  // Past the scan's data to the next marker that is not a restart.
  void SkipData() {
    while (at_ + 1 < n_ &&
           !(p_[at_] == 0xFF && p_[at_ + 1] != 0 && !(p_[at_ + 1] >= 0xD0 && p_[at_ + 1] <= 0xD7)))
      ++at_;
  }

  bool Scan(size_t at, size_t end) {
    if (!frame_read_ || end - at < 1) return false;
    const int count = p_[at];
    if (count < 1 || count > 4 || end - at < 1 + 2 * static_cast<size_t>(count) + 3) return false;
    std::vector<JpegComponent*> in_scan;
    std::vector<int> dc_table;
    for (int i = 0; i < count; ++i) {
      const int id = p_[at + 1 + 2 * i];
      JpegComponent* found = nullptr;
      for (JpegComponent& c : components_)
        if (c.id == id) found = &c;
      if (found == nullptr) return false;
      in_scan.push_back(found);
      dc_table.push_back(p_[at + 2 + 2 * i] >> 4 & 3);
    }
    const size_t s = at + 1 + 2 * static_cast<size_t>(count);
    const int ss = p_[s], ah = p_[s + 2] >> 4, al = p_[s + 2] & 15;
    at_ = end;
    bits_ = 0;
    if (ss != 0) {  // an AC scan: its coefficients are not needed
      SkipData();
      return true;
    }
    for (int t : dc_table)
      if (ah == 0 && !tables_[0][t].set) return false;
    for (JpegComponent* c : in_scan) c->predictor = 0;
    // Interleaved: MCUs of each component's h x v blocks; one component alone: its blocks
    // within the picture, in rows.
    const bool interleaved = count > 1;
    const JpegComponent& only = *in_scan[0];
    const int units_w = interleaved ? mcus_w_ : (((width_ * only.h + max_h_ - 1) / max_h_) + 7) / 8;
    const int units_h =
        interleaved ? mcus_h_ : (((height_ * only.v + max_v_ - 1) / max_v_) + 7) / 8;
    int until_restart = restart_;
    for (int uy = 0; uy < units_h; ++uy) {
      for (int ux = 0; ux < units_w; ++ux) {
        if (restart_ > 0) {
          if (until_restart == 0) {
            // The restart marker: bits dropped, predictors back to zero.
            bits_ = 0;
            if (at_ + 1 < n_ && p_[at_] == 0xFF && p_[at_ + 1] >= 0xD0 && p_[at_ + 1] <= 0xD7)
              at_ += 2;
            for (JpegComponent* c : in_scan) c->predictor = 0;
            until_restart = restart_;
          }
          --until_restart;
        }
        for (size_t i = 0; i < in_scan.size(); ++i) {
          JpegComponent& c = *in_scan[i];
          const int bw = interleaved ? c.h : 1, bh = interleaved ? c.v : 1;
          for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx) {
              const int x = interleaved ? ux * c.h + bx : ux, y = interleaved ? uy * c.v + by : uy;
              int16_t& dc = c.dc[static_cast<size_t>(y) * c.blocks_w + x];
              if (ah == 0) {
                const int size = Decode(tables_[0][dc_table[i]]);
                if (size < 0 || size > 11) return false;
                int diff = size ? Bits(size) : 0;
                if (size && diff < (1 << (size - 1))) diff -= (1 << size) - 1;
                // Held to the coefficients' range: a file of huge differences cannot make the
                // sum overflow.
                c.predictor = std::clamp(c.predictor + diff, -32768, 32767);
                dc = static_cast<int16_t>(c.predictor * (1 << al));
              } else if (Bit()) {
                dc = static_cast<int16_t>(dc | (1 << al));
              }
            }
        }
      }
      if (uy % 16 == 15 && (pieces_->Next(1) == 0 || !pieces_->Done(true))) return false;
    }
    SkipData();
    return true;
  }

  // The eighth-size picture from the blocks' means, a row at a time into the shrinker.
  bool Draw() {
    const int w = (width_ + 7) / 8, h = (height_ + 7) / 8;
    shrinker_ = std::make_unique<PictureShrinker>(w, h, bounds_.scale_width, bounds_.scale_height);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    const auto mean = [this](const JpegComponent& c, int x, int y) {
      const int bx = std::min(x * c.h / max_h_, c.blocks_w - 1);
      const int by = std::min(y * c.v / max_v_, c.blocks_h - 1);
      const int q = quant_dc_[c.table];
      return c.dc[static_cast<size_t>(by) * c.blocks_w + bx] * q / 8.0 + 128.0;
    };
    const auto clamp = [](double v) {
      return static_cast<uint32_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255));
    };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double luma = mean(components_[0], x, y);
        uint32_t r, g, b;
        if (components_.size() == 1) {
          r = g = b = clamp(luma);
        } else {
          const double cb = mean(components_[1], x, y) - 128, cr = mean(components_[2], x, y) - 128;
          r = clamp(luma + 1.402 * cr);
          g = clamp(luma - 0.344136 * cb - 0.714136 * cr);
          b = clamp(luma + 1.772 * cb);
        }
        row[static_cast<size_t>(x)] = 0xFF000000u | r << 16 | g << 8 | b;
      }
      shrinker_->AddRow(y, row.data(), w);
    }
    return true;
  }

  const PictureBounds& bounds_;
  Pieces* pieces_;
  const unsigned char* p_ = nullptr;
  size_t n_ = 0, at_ = 0;
  int quant_dc_[4] = {1, 1, 1, 1};
  HuffmanTable tables_[2][4];
  std::vector<JpegComponent> components_;
  bool frame_read_ = false;
  int width_ = 0, height_ = 0, max_h_ = 1, max_v_ = 1, mcus_w_ = 0, mcus_h_ = 0, restart_ = 0;
  int acc_ = 0, bits_ = 0;
  std::unique_ptr<PictureShrinker> shrinker_;
};

bool DecodeProgressiveJpeg(const DecodePlan& plan, const PictureBounds& bounds,
                           const std::function<bool()>* stop, DecodeClock* clock,
                           DecodedPicture* out) {
  Pieces pieces(bounds, stop, clock);
  JpegDcReader reader(bounds, &pieces);
  CountGiven(1, plan.feed_length);
  if (!reader.Read(plan.feed, plan.feed_length)) return false;
  *out = reader.Take();
  return true;
}

}  // namespace

bool ShrinksWhileReading(const DecodePlan& plan, const PictureBounds& bounds) {
  switch (plan.header.format) {
    case PictureFormat::kPng:
    case PictureFormat::kGif:
      return true;
    case PictureFormat::kBmp: {
      BmpLayout layout;
      return ReadBmpLayout(plan.feed, plan.feed_length, &layout);
    }
    case PictureFormat::kJpeg:  // progressive, shown at an eighth of its size or less
      return bounds.scale_width <= (plan.header.width + 7) / 8 &&
             bounds.scale_height <= (plan.header.height + 7) / 8 &&
             JpegDcReader::Fits(plan.feed, plan.feed_length);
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
    case PictureFormat::kBmp:
      ok = DecodeBmp(plan, bounds, stop, clock, out);
      break;
    case PictureFormat::kJpeg:
      ok = DecodeProgressiveJpeg(plan, bounds, stop, clock, out);
      break;
    default:
      break;
  }
  if (!ok) *out = DecodedPicture();
  return ok;
}

}  // namespace platform::gdi
