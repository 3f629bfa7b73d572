#include "platform/gdi/jpeg_coefficient_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/jpeg_layout.h"
#include "platform/gdi/jpeg_scaled_idct.h"
#include "platform/gdi/picture_scale.h"

namespace platform::gdi {
namespace {

// What one band of block rows may hold (its coefficients, masks and drawn samples).
constexpr size_t kBandBytes = 1 << 20;

// Where a scan's reading stopped at the end of a band, taken up again at the next.
struct Cursor {
  size_t at = 0, end = 0;
  uint64_t acc = 0;
  int bits = 0;
  int fake = 0;  // the zero bits past the data's end among the last `bits`
  bool overrun = false;
  int pred[4] = {};
  int eobrun = 0, to_restart = 0, next_restart = 0;
  // Arithmetic decoding: its registers, and each component's DC conditioning.
  int64_t c = 0, a = 0;
  int ct = -16;
  int dc_context[4] = {};
};

// Arithmetic coding's probability estimates (its table of Qe values and the states after a more
// and a less probable symbol, the latter with whether the two exchange), and a last state of a
// fixed half for the bits coded without statistics.
struct QeState {
  uint16_t qe;
  uint8_t next_lps, next_mps, exchange;
};
constexpr QeState kQe[114] = {
    {0x5A1D, 1, 1, 1},     {0x2586, 14, 2, 0},    {0x1114, 16, 3, 0},    {0x080B, 18, 4, 0},
    {0x03D8, 20, 5, 0},    {0x01DA, 23, 6, 0},    {0x00E5, 25, 7, 0},    {0x006F, 28, 8, 0},
    {0x0036, 30, 9, 0},    {0x001A, 33, 10, 0},   {0x000D, 35, 11, 0},   {0x0006, 9, 12, 0},
    {0x0003, 10, 13, 0},   {0x0001, 12, 13, 0},   {0x5A7F, 15, 15, 1},   {0x3F25, 36, 16, 0},
    {0x2CF2, 38, 17, 0},   {0x207C, 39, 18, 0},   {0x17B9, 40, 19, 0},   {0x1182, 42, 20, 0},
    {0x0CEF, 43, 21, 0},   {0x09A1, 45, 22, 0},   {0x072F, 46, 23, 0},   {0x055C, 48, 24, 0},
    {0x0406, 49, 25, 0},   {0x0303, 51, 26, 0},   {0x0240, 52, 27, 0},   {0x01B1, 54, 28, 0},
    {0x0144, 56, 29, 0},   {0x00F5, 57, 30, 0},   {0x00B7, 59, 31, 0},   {0x008A, 60, 32, 0},
    {0x0068, 62, 33, 0},   {0x004E, 63, 34, 0},   {0x003B, 32, 35, 0},   {0x002C, 33, 9, 0},
    {0x5AE1, 37, 37, 1},   {0x484C, 64, 38, 0},   {0x3A0D, 65, 39, 0},   {0x2EF1, 67, 40, 0},
    {0x261F, 68, 41, 0},   {0x1F33, 69, 42, 0},   {0x19A8, 70, 43, 0},   {0x1518, 72, 44, 0},
    {0x1177, 73, 45, 0},   {0x0E74, 74, 46, 0},   {0x0BFB, 75, 47, 0},   {0x09F8, 77, 48, 0},
    {0x0861, 78, 49, 0},   {0x0706, 79, 50, 0},   {0x05CD, 48, 51, 0},   {0x04DE, 50, 52, 0},
    {0x040F, 50, 53, 0},   {0x0363, 51, 54, 0},   {0x02D4, 52, 55, 0},   {0x025C, 53, 56, 0},
    {0x01F8, 54, 57, 0},   {0x01A4, 55, 58, 0},   {0x0160, 56, 59, 0},   {0x0125, 57, 60, 0},
    {0x00F6, 58, 61, 0},   {0x00CB, 59, 62, 0},   {0x00AB, 61, 63, 0},   {0x008F, 61, 32, 0},
    {0x5B12, 65, 65, 1},   {0x4D04, 80, 66, 0},   {0x412C, 81, 67, 0},   {0x37D8, 82, 68, 0},
    {0x2FE8, 83, 69, 0},   {0x293C, 84, 70, 0},   {0x2379, 86, 71, 0},   {0x1EDF, 87, 72, 0},
    {0x1AA9, 87, 73, 0},   {0x174E, 72, 74, 0},   {0x1424, 72, 75, 0},   {0x119C, 74, 76, 0},
    {0x0F6B, 74, 77, 0},   {0x0D51, 75, 78, 0},   {0x0BB6, 77, 79, 0},   {0x0A40, 77, 48, 0},
    {0x5832, 80, 81, 1},   {0x4D1C, 88, 82, 0},   {0x438E, 89, 83, 0},   {0x3BDD, 90, 84, 0},
    {0x34EE, 91, 85, 0},   {0x2EAE, 92, 86, 0},   {0x299A, 93, 87, 0},   {0x2516, 86, 71, 0},
    {0x5570, 88, 89, 1},   {0x4CA9, 95, 90, 0},   {0x44D9, 96, 91, 0},   {0x3E22, 97, 92, 0},
    {0x3824, 99, 93, 0},   {0x32B4, 99, 94, 0},   {0x2E17, 93, 86, 0},   {0x56A8, 95, 96, 1},
    {0x4F46, 101, 97, 0},  {0x47E5, 102, 98, 0},  {0x41CF, 103, 99, 0},  {0x3C3D, 104, 100, 0},
    {0x375E, 99, 93, 0},   {0x5231, 105, 102, 0}, {0x4C0F, 106, 103, 0}, {0x4639, 107, 104, 0},
    {0x415E, 103, 99, 0},  {0x5627, 105, 106, 1}, {0x50E7, 108, 107, 0}, {0x4B85, 109, 103, 0},
    {0x5597, 110, 109, 0}, {0x504F, 111, 107, 0}, {0x5A10, 110, 111, 1}, {0x5522, 112, 109, 0},
    {0x59EB, 112, 111, 1}, {0x5A1D, 113, 113, 0}};

// A scan's statistics: DC ones of each table, AC ones of each, and the fixed bin. Each is a
// state of kQe, with the more probable symbol in its top bit.
constexpr size_t kDcStats = 0, kAcStats = 4 * 64, kFixedBin = kAcStats + 4 * 256;
constexpr size_t kStatistics = kFixedBin + 1;

// A sample row's taps along one side: the two samples a pixel is drawn from and the weight of
// the second, out of `denominator`. Colour at half resolution is spread as the JPEG library
// spreads it (three quarters of the nearer sample, a quarter of the other); at other fractions
// each sample covers its pixels.
struct Taps {
  std::vector<int> lo, hi, weight;
  int denominator = 1;
};

void TapOf(int i, int ratio, int count, int* lo, int* hi, int* weight) {
  if (ratio == 2) {
    const int num = 2 * i - 1;
    const int low = num >= 0 ? num / 4 : -1;
    *weight = num - 4 * low;
    *lo = std::clamp(low, 0, count - 1);
    *hi = std::clamp(low + 1, 0, count - 1);
  } else {
    *lo = *hi = std::min(i / ratio, count - 1);
    *weight = 0;
  }
}

Taps TapsOf(int size, int ratio, int count) {
  Taps t;
  t.denominator = ratio == 2 ? 4 : 1;
  t.lo.resize(static_cast<size_t>(size));
  t.hi.resize(static_cast<size_t>(size));
  t.weight.resize(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) TapOf(i, ratio, count, &t.lo[i], &t.hi[i], &t.weight[i]);
  return t;
}

// YCbCr to RGB in the JPEG library's fixed point, so its colours are the library's.
struct YccTables {
  int cr_r[256], cb_b[256], cr_g[256], cb_g[256];
  YccTables() {
    constexpr int kShift = 16;
    constexpr long kHalf = 1L << (kShift - 1);
    const auto fix = [](double x) { return static_cast<long>(x * (1L << kShift) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const long x = i - 128;
      cr_r[i] = static_cast<int>((fix(1.40200) * x + kHalf) >> kShift);
      cb_b[i] = static_cast<int>((fix(1.77200) * x + kHalf) >> kShift);
      cr_g[i] = static_cast<int>(-fix(0.71414) * x);
      cb_g[i] = static_cast<int>(-fix(0.34414) * x + kHalf);
    }
  }
};

const YccTables& Ycc() {
  static const YccTables tables;
  return tables;
}

uint32_t Clamp255(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

class CoefficientReader {
 public:
  CoefficientReader(const JpegLayout& l, const unsigned char* p, size_t n, int k, Pieces* pieces)
      : l_(l), p_(p), n_(n), k_(k), pieces_(pieces) {
    for (const JpegComponent& c : l.comps) {
      // Colour kept at a fraction of the picture's resolution is drawn from more of its
      // coefficients, up to all 8: what the picture at k/8 shows of it (the JPEG library draws
      // it so too, where the fractions divide).
      int kc = k;
      const int hr = l.hmax / c.h, vr = l.vmax / c.v;
      while (kc * 2 <= 8 && hr % (kc / k * 2) == 0 && vr % (kc / k * 2) == 0) kc *= 2;
      Side side(kc);
      side.ratio_h = hr * k / kc;
      side.ratio_v = vr * k / kc;
      for (int i = 0; i < 64; ++i) {
        const int row = kJpegNatural[i] / 8, col = kJpegNatural[i] % 8;
        side.keep[i] = row < kc && col < kc ? static_cast<int8_t>(row * kc + col) : -1;
      }
      sides_.push_back(side);
    }
    out_w_ = static_cast<int>((static_cast<long long>(l.width) * k + 7) / 8);
    out_h_ = static_cast<int>((static_cast<long long>(l.height) * k + 7) / 8);
  }

  int width() const { return out_w_; }
  int height() const { return out_h_; }

  bool Run(PictureShrinker* shrinker) {
    shrinker_ = shrinker;
    const size_t count = l_.comps.size();
    // A band's height in rows of MCUs, by what a row of them holds.
    size_t row_bytes = 0;
    for (const JpegComponent& c : l_.comps) {
      const size_t blocks = static_cast<size_t>(c.blocks_w) * c.v;
      const size_t kk = static_cast<size_t>(sides_[&c - l_.comps.data()].kk);
      row_bytes += blocks * (3 * kk + (l_.progressive ? 8 : 0));
    }
    band_ = static_cast<int>(std::clamp<size_t>(kBandBytes / std::max<size_t>(row_bytes, 1), 1,
                                                static_cast<size_t>(l_.mcus_h)));
    coef_.resize(count);
    mask_.resize(count);
    plane_.resize(count);
    taps_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const JpegComponent& c = l_.comps[i];
      Side& side = sides_[i];
      const int kc = side.idct.k();
      const size_t blocks = static_cast<size_t>(c.blocks_w) * c.v * band_;
      coef_[i].resize(blocks * side.kk);
      if (masks_needed(i)) mask_[i].resize(blocks);
      plane_[i].resize(static_cast<size_t>(c.blocks_w) * kc * (1 + c.v * band_ * kc));
      const long long samples_w =
          (static_cast<long long>(l_.width) * c.h * kc + 8 * l_.hmax - 1) / (8 * l_.hmax);
      side.samples_h = static_cast<int>(
          (static_cast<long long>(l_.height) * c.v * kc + 8 * l_.vmax - 1) / (8 * l_.vmax));
      taps_[i] = TapsOf(out_w_, side.ratio_h, static_cast<int>(samples_w));
    }
    cursors_.resize(l_.scans.size());
    for (size_t s = 0; s < l_.scans.size(); ++s) {
      cursors_[s].at = l_.scans[s].begin;
      cursors_[s].end = l_.scans[s].end;
      cursors_[s].to_restart = l_.scans[s].restart;
      if (l_.arithmetic) {
        statistics_.emplace_back(kStatistics, 0);
        statistics_.back()[kFixedBin] = 113;
      }
    }
    words_.resize(static_cast<size_t>(out_w_));
    spread_.resize(count);
    for (int m0 = 0; m0 < l_.mcus_h; m0 += band_) {
      const int m1 = std::min(m0 + band_, l_.mcus_h);
      for (size_t i = 0; i < count; ++i) {
        std::fill(coef_[i].begin(), coef_[i].end(), 0);
        std::fill(mask_[i].begin(), mask_[i].end(), 0);
      }
      for (size_t s = 0; s < l_.scans.size(); ++s) {
        if (!ScanBand(s, m0, m1)) return false;
        if (!pieces_->GoOn()) return false;
      }
      DrawBand(m0, m1);
    }
    return next_y_ == out_h_;
  }

 private:
  // Only a progressive file's refining scans ask which coefficients are already nonzero; a
  // picture drawn from the blocks' means needs none of its AC scans.
  bool masks_needed(size_t comp) const { return l_.progressive && sides_[comp].kk > 1; }

  // ---- bits ----

  void Fill() {
    while (cur_.bits <= 56) {
      unsigned byte = 0;
      if (cur_.at < cur_.end &&
          !(p_[cur_.at] == 0xFF && (cur_.at + 1 >= cur_.end || p_[cur_.at + 1] != 0))) {
        byte = p_[cur_.at];
        cur_.at += byte == 0xFF ? 2 : 1;
      } else {
        cur_.fake += 8;  // a marker or the data's end: zeros from here, as decoders read
      }
      cur_.acc = cur_.acc << 8 | byte;
      cur_.bits += 8;
    }
  }
  void Consume(int n) {
    cur_.bits -= n;
    if (cur_.bits < cur_.fake) {
      cur_.overrun = true;
      cur_.fake = cur_.bits;
    }
  }
  int Bits(int n) {
    if (n == 0) return 0;
    if (cur_.bits < n) Fill();
    const int v = static_cast<int>((cur_.acc >> (cur_.bits - n)) & ((1u << n) - 1));
    Consume(n);
    return v;
  }
  int Bit() { return Bits(1); }
  static int Extend(int v, int size) {
    return size == 0 ? 0 : v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
  }
  // The next symbol, or -1 for a code the table does not have.
  int Decode(const JpegHuffmanTable& t) {
    if (cur_.bits < 16) Fill();
    const uint16_t e =
        t.fast[(cur_.acc >> (cur_.bits - kJpegFastBits)) & ((1 << kJpegFastBits) - 1)];
    if (e != 0) {
      Consume(e >> 8);
      return e & 0xFF;
    }
    for (int length = kJpegFastBits + 1; length <= 16; ++length) {
      const int code = static_cast<int>((cur_.acc >> (cur_.bits - length)) & ((1u << length) - 1));
      if (code <= t.max_code[length]) {
        Consume(length);
        return t.symbols[t.offset[length] + code];
      }
    }
    return -1;
  }

  // ---- arithmetic decoding ----

  // The next byte of the data: a stuffed 0xFF's zero dropped, zeros from a marker on (the
  // decoder may ask for more than an interval holds).
  int ArithmeticByte() {
    if (cur_.at >= cur_.end) return 0;
    const int byte = p_[cur_.at];
    if (byte != 0xFF) {
      ++cur_.at;
      return byte;
    }
    size_t next = cur_.at + 1;
    while (next < cur_.end && p_[next] == 0xFF) ++next;
    if (next < cur_.end && p_[next] == 0) {
      cur_.at = next + 1;
      return 0xFF;
    }
    return 0;
  }

  // One binary decision with the statistics at `st`, which learn from it.
  int Arithmetic(uint8_t* st) {
    while (cur_.a < 0x8000) {
      if (--cur_.ct < 0) {
        cur_.c = (cur_.c << 8) | ArithmeticByte();
        if ((cur_.ct += 8) < 0 && ++cur_.ct == 0) cur_.a = 0x8000;  // the first two bytes in
      }
      cur_.a <<= 1;
    }
    int sv = *st;
    const QeState& q = kQe[sv & 0x7F];
    const int64_t qe = q.qe;
    const int after_lps = q.next_lps | q.exchange << 7, after_mps = q.next_mps;
    cur_.a -= qe;
    const int64_t bound = cur_.a << cur_.ct;
    if (cur_.c >= bound) {
      cur_.c -= bound;
      if (cur_.a < qe) {
        *st = static_cast<uint8_t>((sv & 0x80) ^ after_mps);
      } else {
        *st = static_cast<uint8_t>((sv & 0x80) ^ after_lps);
        sv ^= 0x80;
      }
      cur_.a = qe;
    } else if (cur_.a < 0x8000) {
      if (cur_.a < qe) {
        *st = static_cast<uint8_t>((sv & 0x80) ^ after_lps);
        sv ^= 0x80;
      } else {
        *st = static_cast<uint8_t>((sv & 0x80) ^ after_mps);
      }
    }
    return sv >> 7;
  }

  // A nonzero AC value's magnitude, from the statistics at `st` (its category's first bin) and
  // at `wide` (where larger categories go on); false for a category no coefficient has.
  bool ArithmeticMagnitude(uint8_t* st, uint8_t* wide, int* value) {
    int m = Arithmetic(st);
    if (m != 0 && Arithmetic(st)) {
      m <<= 1;
      st = wide;
      while (Arithmetic(st)) {
        if ((m <<= 1) == 0x8000) return false;
        ++st;
      }
    }
    int v = m;
    st += 14;
    while (m >>= 1)
      if (Arithmetic(st)) v |= m;
    *value = v + 1;
    return true;
  }

  bool ArithmeticDc(const JpegScan& s, int i, int* diff) {
    uint8_t* stats = statistics_now_ + kDcStats + 64 * s.dc_id[i];
    uint8_t* st = stats + cur_.dc_context[i];
    if (Arithmetic(st) == 0) {
      cur_.dc_context[i] = 0;
      *diff = 0;
      return true;
    }
    const int sign = Arithmetic(st + 1);
    st += 2 + sign;
    int m = Arithmetic(st);
    if (m != 0) {
      st = stats + 20;
      while (Arithmetic(st)) {
        if ((m <<= 1) == 0x8000) return false;
        ++st;
      }
    }
    if (m < (1 << s.dc_l[i]) >> 1)
      cur_.dc_context[i] = 0;
    else if (m > (1 << s.dc_u[i]) >> 1)
      cur_.dc_context[i] = 12 + sign * 4;
    else
      cur_.dc_context[i] = 4 + sign * 4;
    int v = m;
    st += 14;
    while (m >>= 1)
      if (Arithmetic(st)) v |= m;
    *diff = sign ? -(v + 1) : v + 1;
    return true;
  }

  // The AC coefficients ss..se of a block (a sequential scan's, or a progressive first one's).
  bool ArithmeticAc(const JpegScan& s, int i, int ss, int16_t* block, uint64_t* mask) {
    uint8_t* stats = statistics_now_ + kAcStats + 256 * s.ac_id[i];
    for (int k = ss; k <= s.se; ++k) {
      uint8_t* st = stats + 3 * (k - 1);
      if (Arithmetic(st)) break;  // the end of the block
      while (Arithmetic(st + 1) == 0) {
        st += 3;
        if (++k > s.se) return false;
      }
      const int sign = Arithmetic(statistics_now_ + kFixedBin);
      int v = 0;
      if (!ArithmeticMagnitude(st + 2, stats + (k <= s.ac_k[i] ? 189 : 217), &v)) return false;
      if (sign) v = -v;
      if (mask != nullptr) *mask |= uint64_t{1} << k;
      Put(block, k, static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(v) << s.al)));
    }
    return true;
  }

  bool ArithmeticAcRefine(const JpegScan& s, int16_t* block, uint64_t* mask) {
    uint8_t* stats = statistics_now_ + kAcStats + 256 * s.ac_id[0];
    const int p1 = 1 << s.al;
    // The end of the block as the scans before left it.
    const uint64_t before =
        *mask & (s.se == 63 ? ~uint64_t{0} : (uint64_t{1} << (s.se + 1)) - 1) & ~uint64_t{1};
    const int end = before == 0 ? 0 : 63 - std::countl_zero(before);
    for (int k = s.ss; k <= s.se; ++k) {
      uint8_t* st = stats + 3 * (k - 1);
      if (k > end && Arithmetic(st)) break;
      for (;;) {
        if (*mask >> k & 1) {
          if (Arithmetic(st + 2) && keep_[k] >= 0) {
            int16_t& c = block[keep_[k]];
            c = static_cast<int16_t>(c < 0 ? c - p1 : c + p1);
          }
          break;
        }
        if (Arithmetic(st + 1)) {
          *mask |= uint64_t{1} << k;
          Put(block, k, Arithmetic(statistics_now_ + kFixedBin) ? -p1 : p1);
          break;
        }
        st += 3;
        if (++k > s.se) return false;
      }
    }
    return true;
  }

  bool ArithmeticBlock(const JpegScan& s, int i, int16_t* block, uint64_t* mask) {
    int diff = 0;
    switch (s.kind) {
      case JpegScanKind::kSequential:
        if (!ArithmeticDc(s, i, &diff)) return false;
        cur_.pred[i] = (cur_.pred[i] + diff) & 0xFFFF;
        block[0] = static_cast<int16_t>(static_cast<uint16_t>(cur_.pred[i]));
        return ArithmeticAc(s, i, 1, block, nullptr);
      case JpegScanKind::kDcFirst:
        if (!ArithmeticDc(s, i, &diff)) return false;
        cur_.pred[i] = (cur_.pred[i] + diff) & 0xFFFF;
        block[0] = static_cast<int16_t>(static_cast<uint16_t>(cur_.pred[i] << s.al));
        return true;
      case JpegScanKind::kDcRefine:
        if (Arithmetic(statistics_now_ + kFixedBin))
          block[0] = static_cast<int16_t>(block[0] | (1 << s.al));
        return true;
      case JpegScanKind::kAcFirst:
        return ArithmeticAc(s, 0, s.ss, block, mask);
      case JpegScanKind::kAcRefine:
        return mask != nullptr && ArithmeticAcRefine(s, block, mask);
    }
    return false;
  }

  // At a restart: the interval's last bits dropped, its marker passed (bytes before it that the
  // interval did not use passed over, as the library does), predictors and runs back to zero.
  // Without its marker the scan ends there (`overrun`).
  bool Restart(const JpegScan& s) {
    cur_.acc = 0;
    cur_.bits = cur_.fake = 0;
    while (cur_.at + 1 < cur_.end && !(p_[cur_.at] == 0xFF && p_[cur_.at + 1] != 0))
      cur_.at += p_[cur_.at] == 0xFF ? 2 : 1;
    if (cur_.at + 1 >= cur_.end || p_[cur_.at + 1] != 0xD0 + cur_.next_restart) {
      // The data ended, or went on otherwise than the interval said: nothing after it is read.
      cur_.overrun = true;
      return true;
    }
    cur_.at += 2;
    cur_.next_restart = (cur_.next_restart + 1) & 7;
    std::fill(cur_.pred, cur_.pred + 4, 0);
    cur_.eobrun = 0;
    cur_.to_restart = s.restart;
    if (l_.arithmetic) {
      std::fill(statistics_now_, statistics_now_ + kFixedBin, 0);
      std::fill(cur_.dc_context, cur_.dc_context + 4, 0);
      cur_.c = cur_.a = 0;
      cur_.ct = -16;
    }
    return true;
  }

  // ---- blocks ----

  void Put(int16_t* block, int k, int value) {
    if (keep_[k] >= 0) block[keep_[k]] = static_cast<int16_t>(value);
  }

  bool Sequential(const JpegScan& s, int i, int16_t* block) {
    const int size = Decode(l_.tables[static_cast<size_t>(s.dc[i])]);
    if (size < 0) return false;
    cur_.pred[i] = std::clamp(cur_.pred[i] + Extend(Bits(size), size), -32768, 32767);
    block[0] = static_cast<int16_t>(cur_.pred[i]);
    const JpegHuffmanTable& ac = l_.tables[static_cast<size_t>(s.ac[i])];
    for (int k = 1; k < 64; ++k) {
      const int rs = Decode(ac);
      if (rs < 0) return false;
      const int r = rs >> 4, size_ac = rs & 15;
      if (size_ac == 0) {
        if (r != 15) break;
        k += 15;
        continue;
      }
      k += r;
      if (k > 63) return false;
      Put(block, k, Extend(Bits(size_ac), size_ac));
    }
    return true;
  }

  bool DcFirst(const JpegScan& s, int i, int16_t* block) {
    const int size = Decode(l_.tables[static_cast<size_t>(s.dc[i])]);
    if (size < 0) return false;
    cur_.pred[i] = std::clamp(cur_.pred[i] + Extend(Bits(size), size), -32768, 32767);
    block[0] = static_cast<int16_t>(cur_.pred[i] * (1 << s.al));
    return true;
  }

  bool AcFirst(const JpegScan& s, int16_t* block, uint64_t* mask) {
    if (cur_.eobrun > 0) {
      --cur_.eobrun;
      return true;
    }
    const JpegHuffmanTable& ac = l_.tables[static_cast<size_t>(s.ac[0])];
    for (int k = s.ss; k <= s.se; ++k) {
      const int rs = Decode(ac);
      if (rs < 0) return false;
      const int r = rs >> 4, size = rs & 15;
      if (size == 0) {
        if (r == 15) {
          k += 15;
          continue;
        }
        cur_.eobrun = (1 << r) + Bits(r) - 1;
        break;
      }
      k += r;
      if (k > s.se) return false;
      *mask |= uint64_t{1} << k;
      Put(block, k, Extend(Bits(size), size) * (1 << s.al));
    }
    return true;
  }

  // A coefficient already nonzero takes one more bit of its size from a refining scan.
  void Correct(int16_t* block, int k, int bit) {
    if (bit == 0 || keep_[k] < 0) return;
    int16_t& c = block[keep_[k]];
    if ((c & bit) == 0) c = static_cast<int16_t>(c >= 0 ? c + bit : c - bit);
  }

  bool AcRefine(const JpegScan& s, int16_t* block, uint64_t* mask) {
    const int p1 = 1 << s.al;
    int k = s.ss;
    if (cur_.eobrun == 0) {
      const JpegHuffmanTable& ac = l_.tables[static_cast<size_t>(s.ac[0])];
      for (; k <= s.se; ++k) {
        const int rs = Decode(ac);
        if (rs < 0) return false;
        int r = rs >> 4;
        const int size = rs & 15;
        int value = 0;
        if (size != 0) {
          if (size != 1) return false;
          value = Bit() ? p1 : -p1;
        } else if (r != 15) {
          cur_.eobrun = (1 << r) + Bits(r);
          break;
        }
        // Past r coefficients still zero (each nonzero one met takes its correction bit) to
        // the place of the new one.
        for (; k <= s.se; ++k) {
          if (*mask >> k & 1) {
            if (Bit()) Correct(block, k, p1);
          } else if (--r < 0) {
            break;
          }
        }
        if (value != 0) {
          if (k > s.se) return false;
          *mask |= uint64_t{1} << k;
          Put(block, k, value);
        }
      }
    }
    if (cur_.eobrun > 0) {
      for (; k <= s.se; ++k)
        if ((*mask >> k & 1) && Bit()) Correct(block, k, p1);
      --cur_.eobrun;
    }
    return true;
  }

  bool Block(const JpegScan& s, int i, size_t index) {
    const size_t comp = static_cast<size_t>(s.comp[i]);
    keep_ = sides_[comp].keep;
    int16_t* block = coef_[comp].data() + index * static_cast<size_t>(sides_[comp].kk);
    uint64_t* mask = masks_needed(comp) ? &mask_[comp][index] : nullptr;
    if (l_.arithmetic) return ArithmeticBlock(s, i, block, mask);
    switch (s.kind) {
      case JpegScanKind::kSequential:
        return Sequential(s, i, block);
      case JpegScanKind::kDcFirst:
        return DcFirst(s, i, block);
      case JpegScanKind::kDcRefine:
        if (Bit()) block[0] = static_cast<int16_t>(block[0] | (1 << s.al));
        return true;
      case JpegScanKind::kAcFirst:
        return AcFirst(s, block, mask);
      case JpegScanKind::kAcRefine:
        return AcRefine(s, block, mask);
    }
    return false;
  }

  bool Unit(const JpegScan& s) {
    if (s.restart == 0) return true;
    if (cur_.to_restart == 0 && !Restart(s)) return false;
    --cur_.to_restart;
    return true;
  }

  // The scan's blocks in MCU rows m0 to m1, from where its last band left it.
  bool ScanBand(size_t index, int m0, int m1) {
    const JpegScan& s = l_.scans[index];
    if ((s.kind == JpegScanKind::kAcFirst || s.kind == JpegScanKind::kAcRefine) &&
        sides_[static_cast<size_t>(s.comp[0])].kk == 1)
      return true;
    cur_ = cursors_[index];
    // Huffman data that ended (a file cut short, or a marker met early) before its blocks did:
    // the blocks after it keep what the scans before gave them, and the picture is drawn, as
    // the JPEG library draws such a file. Arithmetic data reads as zeros past its end.
    if (cur_.overrun) return true;
    if (l_.arithmetic) statistics_now_ = statistics_[index].data();
    if (s.count > 1) {
      for (int my = m0; my < m1 && !cur_.overrun; ++my)
        for (int mx = 0; mx < l_.mcus_w && !cur_.overrun; ++mx) {
          if (!Unit(s)) return false;
          if (cur_.overrun) break;
          for (int i = 0; i < s.count; ++i) {
            const JpegComponent& c = l_.comps[static_cast<size_t>(s.comp[i])];
            for (int by = 0; by < c.v; ++by)
              for (int bx = 0; bx < c.h; ++bx) {
                const size_t at = static_cast<size_t>((my - m0) * c.v + by) * c.blocks_w +
                                  static_cast<size_t>(mx * c.h + bx);
                if (!Block(s, i, at)) return false;
              }
          }
        }
    } else {
      const JpegComponent& c = l_.comps[static_cast<size_t>(s.comp[0])];
      for (int y = m0 * c.v; y < std::min(m1 * c.v, c.scan_h) && !cur_.overrun; ++y)
        for (int x = 0; x < c.scan_w && !cur_.overrun; ++x) {
          if (!Unit(s)) return false;
          if (cur_.overrun) break;
          if (!Block(s, 0, static_cast<size_t>(y - m0 * c.v) * c.blocks_w + x)) return false;
        }
    }
    cursors_[index] = cur_;
    return true;
  }

  // ---- pixels ----

  // The band's blocks drawn into each component's samples (below the band before's last row,
  // kept), then every picture row whose samples are all there, to the shrinker.
  void DrawBand(int m0, int m1) {
    const size_t count = l_.comps.size();
    for (size_t i = 0; i < count; ++i) {
      const JpegComponent& c = l_.comps[i];
      const JpegScaledIdct& idct = sides_[i].idct;
      const int kc = idct.k();
      const size_t stride = static_cast<size_t>(c.blocks_w) * kc;
      std::vector<uint8_t>& plane = plane_[i];
      if (m0 > 0) {
        const size_t last = static_cast<size_t>(c.v * band_ * kc);
        std::copy(plane.begin() + last * stride, plane.begin() + (last + 1) * stride,
                  plane.begin());
      }
      for (int by = 0; by < (m1 - m0) * c.v; ++by)
        for (int bx = 0; bx < c.blocks_w; ++bx)
          idct.Draw(coef_[i].data() + (static_cast<size_t>(by) * c.blocks_w + bx) * sides_[i].kk,
                    c.quant,
                    plane.data() + (1 + static_cast<size_t>(by) * kc) * stride +
                        static_cast<size_t>(bx) * kc,
                    stride);
    }
    const bool last = m1 >= l_.mcus_h;
    while (next_y_ < out_h_) {
      bool ready = true;
      for (size_t i = 0; i < count && ready; ++i) {
        const Side& side = sides_[i];
        int lo, hi, weight;
        TapOf(next_y_, side.ratio_v, side.samples_h, &lo, &hi, &weight);
        ready = last || hi < m1 * l_.comps[i].v * side.idct.k();
      }
      if (!ready) break;
      for (size_t i = 0; i < count; ++i) Row(i, m0, next_y_);
      Colours();
      shrinker_->AddRow(next_y_, words_.data(), out_w_);
      ++next_y_;
    }
  }

  // Component i's samples spread over picture row y, rounded: spread_[i].
  void Row(size_t i, int m0, int y) {
    const JpegComponent& c = l_.comps[i];
    const Side& side = sides_[i];
    const int kc = side.idct.k();
    const size_t stride = static_cast<size_t>(c.blocks_w) * kc;
    const int first = m0 * c.v * kc - 1;  // the plane's row 0 in the component's rows
    int lo, hi, wy;
    const int ratio = side.ratio_v;
    TapOf(y, ratio, side.samples_h, &lo, &hi, &wy);
    const int dy = ratio == 2 ? 4 : 1;
    const uint8_t* a = plane_[i].data() + static_cast<size_t>(lo - first) * stride;
    const uint8_t* b = plane_[i].data() + static_cast<size_t>(hi - first) * stride;
    const Taps& t = taps_[i];
    const int denominator = dy * t.denominator;
    std::vector<uint8_t>& out = spread_[i];
    out.resize(static_cast<size_t>(out_w_));
    for (int x = 0; x < out_w_; ++x) {
      const int l = t.lo[x], h = t.hi[x], wx = t.weight[x];
      const int top = a[l] * (t.denominator - wx) + a[h] * wx;
      const int bottom = b[l] * (t.denominator - wx) + b[h] * wx;
      const int sum = top * (dy - wy) + bottom * wy;
      out[x] = static_cast<uint8_t>((sum + denominator / 2) / denominator);
    }
  }

  void Colours() {
    const YccTables& t = Ycc();
    const uint8_t* c0 = spread_[0].data();
    for (int x = 0; x < out_w_; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      switch (l_.colour) {
        case JpegColour::kGrey:
          r = g = b = c0[x];
          break;
        case JpegColour::kRgb:
          r = c0[x];
          g = spread_[1][x];
          b = spread_[2][x];
          break;
        case JpegColour::kYcc:
        case JpegColour::kYcck: {
          const int y = c0[x], cb = spread_[1][x], cr = spread_[2][x];
          r = Clamp255(y + t.cr_r[cr]);
          g = Clamp255(y + ((t.cb_g[cb] + t.cr_g[cr]) >> 16));
          b = Clamp255(y + t.cb_b[cb]);
          if (l_.colour == JpegColour::kYcck) {
            // The inverted CMYK the library gives from YCCK, then as a CMYK file's.
            const uint32_t key = spread_[3][x];
            r = key * (255 - r) / 255;
            g = key * (255 - g) / 255;
            b = key * (255 - b) / 255;
          }
          break;
        }
        case JpegColour::kCmyk: {
          // Stored inverted, as the programs that write CMYK files store it.
          const uint32_t key = spread_[3][x];
          r = key * c0[x] / 255;
          g = key * spread_[1][x] / 255;
          b = key * spread_[2][x] / 255;
          break;
        }
      }
      words_[static_cast<size_t>(x)] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }

  const JpegLayout& l_;
  const unsigned char* p_;
  size_t n_;
  // A component's blocks as they are kept and drawn: kc x kc coefficients (`kk`), where each
  // coefficient in the file's order is kept (-1: it is not), and the fraction of the picture's
  // resolution left to spread its samples over.
  struct Side {
    explicit Side(int kc) : kk(kc * kc), idct(kc) {}
    int kk;
    JpegScaledIdct idct;
    int8_t keep[64] = {};
    int ratio_h = 1, ratio_v = 1, samples_h = 0;
  };

  int k_;
  Pieces* pieces_;
  std::vector<Side> sides_;
  const int8_t* keep_ = nullptr;  // the side of the block being read
  int out_w_ = 0, out_h_ = 0, band_ = 1, next_y_ = 0;
  std::vector<Cursor> cursors_;
  std::vector<std::vector<uint8_t>> statistics_;  // arithmetic coding: each scan's
  uint8_t* statistics_now_ = nullptr;
  Cursor cur_;
  std::vector<std::vector<int16_t>> coef_;
  std::vector<std::vector<uint64_t>> mask_;
  std::vector<std::vector<uint8_t>> plane_;
  std::vector<Taps> taps_;
  std::vector<std::vector<uint8_t>> spread_;
  std::vector<uint32_t> words_;
  PictureShrinker* shrinker_ = nullptr;
};

}  // namespace

bool JpegCoefficientReaderReads(const unsigned char* bytes, size_t length) {
  JpegLayout l;
  return ReadJpegLayout(bytes, length, &l) && (l.progressive || l.scans.size() > 1);
}

int JpegBlockSide(long long width, long long height, int to_width, int to_height) {
  const long long w = std::min<long long>(to_width, width),
                  h = std::min<long long>(to_height, height);
  for (int k = 1; k < 8; ++k)
    if ((width * k + 7) / 8 >= w && (height * k + 7) / 8 >= h) return k;
  return 8;
}

bool DecodeJpegCoefficients(const DecodePlan& plan, const PictureBounds& bounds, Pieces* pieces,
                            DecodedPicture* out) {
  JpegLayout l;
  if (!ReadJpegLayout(plan.feed, plan.feed_length, &l) || !bounds.Allow(l.width, l.height))
    return false;
  CountGiven(1, plan.feed_length);
  const int k = JpegBlockSide(l.width, l.height, bounds.scale_width, bounds.scale_height);
  CoefficientReader reader(l, plan.feed, plan.feed_length, k, pieces);
  PictureShrinker shrinker(reader.width(), reader.height(), bounds.scale_width,
                           bounds.scale_height);
  if (!reader.Run(&shrinker)) return false;
  *out = shrinker.Take();
  return true;
}

}  // namespace platform::gdi
