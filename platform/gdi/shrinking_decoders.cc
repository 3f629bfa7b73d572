#include "platform/gdi/shrinking_decoders.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/decode_pieces.h"
#include "platform/gdi/jpeg_coefficient_reader.h"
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
  // One run of set bits (a mask with a gap in it is no field), within `depth` bits.
  bool ReadableIn(int depth) const {
    return mask != 0 && (mask >> shift) == (bits == 32 ? ~0u : (1u << bits) - 1) &&
           shift + bits <= depth;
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
    // Each colour has bits of its own within the pixel; alpha may be absent. Any other masks
    // say nothing this reader can draw.
    if (!b->red.ReadableIn(b->bits) || !b->green.ReadableIn(b->bits) ||
        !b->blue.ReadableIn(b->bits) || (b->alpha.mask != 0 && !b->alpha.ReadableIn(b->bits)))
      return false;
    const uint32_t masks[] = {b->red.mask, b->green.mask, b->blue.mask, b->alpha.mask};
    uint32_t seen = 0;
    for (const uint32_t mask : masks) {
      if (seen & mask) return false;
      seen |= mask;
    }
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
        if (b.bits == 16 || b.compression == 3) {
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
          case 1:
            to = b.palette[(in[x / 8] >> (7 - x % 8)) & 1];
            break;
          default:  // no other depth passes the layout; one that did is refused, not guessed
            return false;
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
    case PictureFormat::kJpeg:  // one its library would hold whole, shown smaller than it is
      return (bounds.scale_width < plan.header.width || bounds.scale_height < plan.header.height) &&
             JpegCoefficientReaderReads(plan.feed, plan.feed_length);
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
    case PictureFormat::kJpeg: {
      Pieces pieces(bounds, stop, clock);
      ok = DecodeJpegCoefficients(plan, bounds, &pieces, out);
      break;
    }
    default:
      break;
  }
  if (!ok) *out = DecodedPicture();
  return ok;
}

}  // namespace platform::gdi
