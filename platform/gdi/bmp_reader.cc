#include "platform/gdi/bmp_reader.h"

#include <algorithm>

#include "platform/gdi/picture_scale.h"

namespace platform::gdi {
namespace {

uint32_t BmpLe32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t BmpLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t kPlain = 0, kRuns8 = 1, kRuns4 = 2, kFields = 3;

// The masks of a pixel in bit fields: each colour has bits of its own within the pixel, and
// alpha may be absent. Any other masks say nothing this reader can draw.
bool FieldsReadable(const BmpLayout& b) {
  if (!b.red.ReadableIn(b.bits) || !b.green.ReadableIn(b.bits) || !b.blue.ReadableIn(b.bits) ||
      (b.alpha.mask != 0 && !b.alpha.ReadableIn(b.bits)))
    return false;
  uint32_t seen = 0;
  for (const uint32_t mask : {b.red.mask, b.green.mask, b.blue.mask, b.alpha.mask}) {
    if (seen & mask) return false;
    seen |= mask;
  }
  return true;
}

// One row of pixels stored plainly or in fields, `in` holding the row's stride.
bool ReadRow(const BmpLayout& b, const unsigned char* in, uint32_t* row) {
  for (int x = 0; x < b.width; ++x) {
    uint32_t& to = row[x];
    switch (b.bits) {
      case 32:
        if (b.compression == kFields) {
          const uint32_t v = BmpLe32(in + 4 * x);
          to = PremultipliedPixel(b.alpha.mask != 0 ? b.alpha.Of8(v) : 255, b.red.Of8(v),
                                  b.green.Of8(v), b.blue.Of8(v));
        } else {
          to = 0xFF000000u | uint32_t{in[4 * x + 2]} << 16 | uint32_t{in[4 * x + 1]} << 8 |
               in[4 * x];
        }
        break;
      case 24:
        to = 0xFF000000u | uint32_t{in[3 * x + 2]} << 16 | uint32_t{in[3 * x + 1]} << 8 | in[3 * x];
        break;
      case 16: {
        const uint32_t v = BmpLe16(in + 2 * x);
        to = PremultipliedPixel(b.alpha.mask != 0 ? b.alpha.Of8(v) : 255, b.red.Of8(v),
                                b.green.Of8(v), b.blue.Of8(v));
        break;
      }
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
  return true;
}

// Every 64 rows (or 4,096 runs) the caller is asked and the clock read: a row is at most 8192
// pixels, a run at most 255. The bytes are counted as given when the reader has come to them,
// as a loader's pieces are; a copy without a clock (ReadPlainBmp) is no decode and counts none.
class BmpProgress {
 public:
  BmpProgress(Pieces* pieces, size_t start) : pieces_(pieces), counted_(start) {
    if (pieces_ != nullptr) CountGiven(1, start);
  }
  bool At(size_t at) {
    if (pieces_ == nullptr) return true;
    CountGiven(0, at - counted_);
    counted_ = at;
    return pieces_->GoOn();
  }
  void End(size_t n) {
    if (pieces_ != nullptr) CountGiven(0, n - counted_);
  }

 private:
  Pieces* pieces_;
  size_t counted_;
};

bool DecodePlainRows(const unsigned char* p, size_t n, const BmpLayout& b, BmpProgress* progress,
                     PictureShrinker* shrinker) {
  const size_t stride = ((static_cast<size_t>(b.width) * b.bits + 31) / 32) * 4;
  if (b.pixels_at > n || (n - b.pixels_at) / stride < static_cast<size_t>(b.height)) return false;
  std::vector<uint32_t> row(static_cast<size_t>(b.width), 0);
  for (int stored = 0; stored < b.height; ++stored) {
    const size_t at = b.pixels_at + stride * static_cast<size_t>(stored);
    if (stored % 64 == 0 && stored > 0 && !progress->At(at)) return false;
    if (!ReadRow(b, p + at, row.data())) return false;
    shrinker->AddRow(b.bottom_up ? b.height - 1 - stored : stored, row.data(), b.width);
  }
  return true;
}

// Runs: pixels no run draws stay transparent; a row goes when its end, a skip downwards or the
// picture's end comes. Runs reaching past their row are cut at its end, rows past the picture
// are dropped, and runs cut short by the file's end draw what they hold.
bool DecodeRuns(const unsigned char* p, size_t n, const BmpLayout& b, BmpProgress* progress,
                PictureShrinker* shrinker) {
  if (b.pixels_at > n) return false;
  const bool four = b.compression == kRuns4;
  std::vector<uint32_t> row(static_cast<size_t>(b.width), 0);
  int stored = 0, x = 0;
  bool drawn = false;
  auto end_row = [&]() {
    if (drawn && stored < b.height) shrinker->AddRow(b.height - 1 - stored, row.data(), b.width);
    std::fill(row.begin(), row.end(), 0);
    drawn = false;
  };
  auto draw = [&](uint8_t index) {
    if (x >= b.width) return;
    row[static_cast<size_t>(x++)] = b.palette[index];
    drawn = true;
  };
  auto nibble_or_byte = [&](const unsigned char* data, int i) {
    return four ? static_cast<uint8_t>(i % 2 == 0 ? data[i / 2] >> 4 : data[i / 2] & 0xF) : data[i];
  };
  size_t at = b.pixels_at;
  int runs = 0, rows = 0;
  while (at + 1 < n && stored < b.height) {
    const unsigned char count = p[at], value = p[at + 1];
    at += 2;
    if (++runs % 4096 == 0 && !progress->At(at)) return false;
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
      if (++rows % 64 == 0 && !progress->At(at)) return false;
    } else if (value == 2) {  // a skip right and down
      if (at + 1 >= n) break;
      const int right = p[at], down = p[at + 1];
      at += 2;
      if (down > 0) {
        end_row();
        stored = std::min(stored + down, b.height);
      }
      x = std::min(x + right, b.width);
    } else {  // `value` pixels stored as they are, the run padded to two bytes
      const size_t bytes = four ? (value + 1u) / 2 : value;
      const int held = static_cast<int>(std::min<size_t>(value, (n - at) * (four ? 2 : 1)));
      for (int i = 0; i < held; ++i) draw(nibble_or_byte(p + at, i));
      at += (bytes + 1) & ~size_t{1};
    }
  }
  end_row();
  return true;
}

}  // namespace

BmpField BmpField::Of(uint32_t mask) {
  BmpField f;
  f.mask = mask;
  if (mask == 0) return f;
  while (!(mask >> f.shift & 1)) ++f.shift;
  while (f.shift + f.bits < 32 && (mask >> (f.shift + f.bits) & 1)) ++f.bits;
  return f;
}

bool BmpField::ReadableIn(int depth) const {
  return mask != 0 && (mask >> shift) == (bits == 32 ? ~0u : (1u << bits) - 1) &&
         shift + bits <= depth;
}

uint32_t BmpField::Of8(uint32_t pixel) const {
  if (bits == 0) return 0;
  const uint32_t v = (pixel & mask) >> shift;
  if (bits >= 8) return v >> (bits - 8);
  uint32_t wide = 0;
  int have = 0;
  for (; have < 8; have += bits) wide = wide << bits | v;
  return (wide >> (have - 8)) & 0xFF;
}

bool ReadBmpLayout(const unsigned char* p, size_t n, BmpLayout* b) {
  *b = BmpLayout();
  if (p == nullptr || n < 26 || p[0] != 'B' || p[1] != 'M') return false;
  const uint32_t header = BmpLe32(p + 14);
  b->pixels_at = BmpLe32(p + 10);
  size_t entry = 4;
  uint32_t used = 0;
  if (header == 12) {
    b->width = BmpLe16(p + 18);
    b->height = BmpLe16(p + 20);
    b->bits = BmpLe16(p + 24);
    entry = 3;
  } else if (header == 40 || header == 108 || header == 124) {
    if (n < 54) return false;
    b->width = static_cast<int32_t>(BmpLe32(p + 18));
    const int32_t height = static_cast<int32_t>(BmpLe32(p + 22));
    if (height == INT32_MIN) return false;
    b->bottom_up = height > 0;
    b->height = height > 0 ? height : -height;
    b->bits = BmpLe16(p + 28);
    b->compression = BmpLe32(p + 30);
    used = BmpLe32(p + 46);
  } else {
    return false;
  }
  if (b->width <= 0 || b->height <= 0) return false;
  const bool plain = b->compression == kPlain &&
                     (b->bits == 1 || b->bits == 4 || b->bits == 8 ||
                      (b->bits == 16 && header != 12) || b->bits == 24 || b->bits == 32);
  const bool runs =
      (b->compression == kRuns8 && b->bits == 8) || (b->compression == kRuns4 && b->bits == 4);
  const bool fields = b->compression == kFields && header != 12 && (b->bits == 16 || b->bits == 32);
  if (!plain && !runs && !fields) return false;
  if (runs && !b->bottom_up) return false;
  if (fields) {
    // The masks follow the 40-byte header, or are its own fields in the longer ones (which
    // carry an alpha mask too).
    if (n < 14 + 40 + 12 || (header > 40 && n < 14 + 40 + 16)) return false;
    b->red = BmpField::Of(BmpLe32(p + 54));
    b->green = BmpField::Of(BmpLe32(p + 58));
    b->blue = BmpField::Of(BmpLe32(p + 62));
    if (header > 40) b->alpha = BmpField::Of(BmpLe32(p + 66));
    if (!FieldsReadable(*b)) return false;
  } else if (b->bits == 16) {  // five bits a colour
    b->red = BmpField::Of(0x7C00);
    b->green = BmpField::Of(0x03E0);
    b->blue = BmpField::Of(0x001F);
  }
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
  return true;
}

bool DecodeBmp(const unsigned char* p, size_t n, const PictureBounds& bounds, Pieces* pieces,
               DecodedPicture* out) {
  *out = DecodedPicture();
  BmpLayout b;
  if (!ReadBmpLayout(p, n, &b) || !bounds.Allow(b.width, b.height)) return false;
  BmpProgress progress(pieces, std::min(b.pixels_at, n));
  PictureShrinker shrinker(b.width, b.height, bounds.scale_width, bounds.scale_height);
  const bool ok = b.compression == kRuns8 || b.compression == kRuns4
                      ? DecodeRuns(p, n, b, &progress, &shrinker)
                      : DecodePlainRows(p, n, b, &progress, &shrinker);
  if (!ok) return false;
  progress.End(n);
  *out = shrinker.Take();
  return true;
}

bool ReadPlainBmp(const void* bytes, size_t length, DecodedPicture* out) {
  *out = DecodedPicture();
  const auto* p = static_cast<const unsigned char*>(bytes);
  BmpLayout b;
  if (!ReadBmpLayout(p, length, &b) || b.bits != 24 || b.compression != kPlain) return false;
  PictureBounds own;
  own.scale_width = own.scale_height = kMaxPictureSide;
  return DecodeBmp(p, length, own, nullptr, out);
}

}  // namespace platform::gdi
