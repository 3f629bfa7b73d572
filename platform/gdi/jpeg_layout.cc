/*
 * Walks a JPEG's segments in file order and fills a JpegLayout, skipping over the coded data
 * without decoding it. The reader carries the tables, restart interval and conditioning in force
 * at each point, and a scan header takes down those that hold when it is met, since a later
 * segment may redefine them. The frame must come before its scans. Colour is chosen last, once the
 * JFIF and Adobe segments have had their chance to appear. A false from a step ends the reading
 * and leaves the layout partly filled.
 */
#include "platform/gdi/jpeg_layout.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/image.h"

namespace platform::gdi {
namespace {

uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Where the coded data that starts at `at` ends: the first marker that is not a restart.
size_t DataEnd(const unsigned char* p, size_t n, size_t at) {
  for (;;) {
    const void* ff = at < n ? std::memchr(p + at, 0xFF, n - at) : nullptr;
    if (ff == nullptr) return n;
    const size_t i = static_cast<size_t>(static_cast<const unsigned char*>(ff) - p);
    // An 0xFF as the very last byte has no second byte to make it a marker; the data ends before
    // it.
    if (i + 1 >= n) return i;
    const unsigned char next = p[i + 1];
    // 0xFF 0x00 stands for a data byte of 0xFF, and 0xD0 to 0xD7 are restarts: both belong to the
    // scan.
    if (next != 0 && !(next >= 0xD0 && next <= 0xD7)) return i;
    at = i + 2;
  }
}

class LayoutReader {
 public:
  // Borrows the bytes and the layout. The layout must be fresh: Frame refuses one that has
  // components, and hmax and vmax only grow.
  LayoutReader(const unsigned char* p, size_t n, JpegLayout* l) : p_(p), n_(n), l_(l) {}

  bool Read() {
    if (n_ < 4 || p_[0] != 0xFF || p_[1] != 0xD8) return false;
    size_t at = 2;
    while (at < n_) {
      if (p_[at] != 0xFF) return false;
      while (at < n_ && p_[at] == 0xFF) ++at;  // fill bytes
      if (at >= n_) break;
      const int marker = p_[at++];
      // The end marker is not required: running out of bytes between segments ends the loop the
      // same way, and the check after it decides.
      if (marker == 0xD9) break;
      if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
      if (at + 2 > n_) return false;
      const size_t length = Be16(p_ + at);
      // The length counts its own two bytes, so less than 2 is impossible and the body starts 2
      // further on. Past this check the handlers may read anywhere in [body, end).
      if (length < 2 || at + length > n_) return false;
      const size_t body = at + 2, end = at + length;
      bool ok = true;
      if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA) {
        l_->arithmetic = marker == 0xC9 || marker == 0xCA;
        ok = Frame(body, end, marker == 0xC2 || marker == 0xCA);
      } else if (marker == 0xCC) {
        ok = Conditioning(body, end);
      } else if (marker == 0xC4) {
        ok = Huffman(body, end);
      } else if (marker == 0xDB) {
        ok = Quantisation(body, end);
      } else if (marker == 0xDD) {
        // The comma stores the interval and yields true, so an interval of 0, which turns restarts
        // off, is not taken for a failure.
        ok = length == 4 && (restart_ = Be16(p_ + body), true);
      } else if (marker == 0xDA) {
        ok = ScanHeader(body, end);
      } else if (marker == 0xE0) {
        if (end - body >= 14 && std::memcmp(p_ + body, "JFIF\0", 5) == 0) jfif_ = true;
      } else if (marker == 0xEE) {
        if (end - body >= 12 && std::memcmp(p_ + body, "Adobe", 5) == 0) {
          adobe_ = true;
          transform_ = p_[body + 11];
        }
      } else if (!(marker >= 0xE1 && marker <= 0xEF) && marker != 0xFE) {
        ok = false;  // another coding (arithmetic, lossless, hierarchical) or a marker unknown
      }
      if (!ok) return false;
      at = end;
      if (marker == 0xDA) {
        // ScanHeader has just pushed this scan; its end is known only by searching the data, and
        // the walk resumes there at the next marker.
        l_->scans.back().end = at = DataEnd(p_, n_, at);
      }
    }
    return !l_->comps.empty() && !l_->scans.empty() && ChooseColour();
  }

 private:
  bool Frame(size_t at, size_t end, bool progressive) {
    // A second frame is refused: scans already read would point at the wrong components.
    if (!l_->comps.empty() || end - at < 6 || p_[at] != 8) return false;
    l_->progressive = progressive;
    l_->height = Be16(p_ + at + 1);
    l_->width = Be16(p_ + at + 3);
    const int count = p_[at + 5];
    if (l_->width == 0 || l_->height == 0 || (count != 1 && count != 3 && count != 4) ||
        end - at != 6 + 3 * static_cast<size_t>(count))
      return false;
    for (int i = 0; i < count; ++i) {
      const unsigned char* d = p_ + at + 6 + 3 * i;
      JpegComponent c;
      c.id = d[0];
      c.h = d[1] >> 4;
      c.v = d[1] & 15;
      c.quant_id = d[2];
      if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant_id > 3) return false;
      for (const JpegComponent& other : l_->comps)
        if (other.id == c.id) return false;
      l_->hmax = std::max(l_->hmax, c.h);
      l_->vmax = std::max(l_->vmax, c.v);
      l_->comps.push_back(c);
    }
    // Rounded up to whole MCUs: a width of 100 with hmax 2 gives (100 + 15) / 16 = 7.
    l_->mcus_w = (l_->width + 8 * l_->hmax - 1) / (8 * l_->hmax);
    l_->mcus_h = (l_->height + 8 * l_->vmax - 1) / (8 * l_->vmax);
    // A second pass, because hmax and vmax are final only when every component has been read.
    for (JpegComponent& c : l_->comps) {
      // Colour drawn at a fraction of the picture's resolution is spread over whole pixels.
      if (l_->hmax % c.h != 0 || l_->vmax % c.v != 0) return false;
      c.blocks_w = l_->mcus_w * c.h;
      // A scan of one component leaves out the blocks that merely pad the last MCU. At width 100
      // and hmax 2, a component with h 2 has blocks_w 14 but scan_w (100 + 7) / 8 = 13.
      c.scan_w = ((l_->width * c.h + l_->hmax - 1) / l_->hmax + 7) / 8;
      c.scan_h = ((l_->height * c.v + l_->vmax - 1) / l_->vmax + 7) / 8;
    }
    return true;
  }

  bool Huffman(size_t at, size_t end) {
    while (at < end) {
      // One byte of class and id, then 16 counts, before the symbols.
      if (end - at < 17) return false;
      const int kind = p_[at] >> 4, id = p_[at] & 15;
      if (kind > 1 || id > 3) return false;
      int total = 0;
      for (int i = 1; i <= 16; ++i) total += p_[at + i];
      if (total > 256 || end - at - 17 < static_cast<size_t>(total)) return false;
      JpegHuffmanTable table;
      if (!table.Build(p_ + at + 1, p_ + at + 17, total, kind == 0)) return false;
      if (l_->tables.size() >= 64) return false;
      // Appended, never overwritten: earlier scans hold indices into this list, and a redefined id
      // only moves current_ on.
      l_->tables.push_back(table);
      current_[kind][id] = static_cast<int>(l_->tables.size()) - 1;
      at += 17 + static_cast<size_t>(total);
    }
    return true;
  }

  // Arithmetic coding's conditioning: of DC statistics by the size of the differences, of AC
  // ones by where in the block a coefficient is.
  bool Conditioning(size_t at, size_t end) {
    if ((end - at) % 2 != 0) return false;
    for (; at < end; at += 2) {
      const int kind = p_[at] >> 4, id = p_[at] & 15, value = p_[at + 1];
      if (kind > 1 || id > 3) return false;
      if (kind == 0) {
        if ((value & 15) > (value >> 4)) return false;
        dac_l_[id] = value & 15;
        dac_u_[id] = value >> 4;
      } else {
        if (value < 1 || value > 63) return false;
        dac_k_[id] = value;
      }
    }
    return true;
  }

  bool Quantisation(size_t at, size_t end) {
    while (at < end) {
      const int precision = p_[at] >> 4, id = p_[at] & 15;
      if (precision > 1 || id > 3) return false;
      const size_t size = precision ? 128 : 64;
      if (end - at - 1 < size) return false;
      // The file gives the values in zigzag order; they are stored in natural order.
      for (int i = 0; i < 64; ++i)
        quant_[id][kJpegNatural[i]] =
            precision ? Be16(p_ + at + 1 + 2 * i) : static_cast<uint16_t>(p_[at + 1 + i]);
      quant_set_[id] = true;
      at += 1 + size;
    }
    return true;
  }

  bool ScanHeader(size_t at, size_t end) {
    if (l_->comps.empty() || l_->scans.size() >= kMaxJpegScans || end - at < 1) return false;
    JpegScan s;
    s.count = p_[at];
    if (s.count < 1 || s.count > 4 || end - at != 4 + 2 * static_cast<size_t>(s.count))
      return false;
    int blocks = 0;
    for (int i = 0; i < s.count; ++i) {
      const int id = p_[at + 1 + 2 * i], tables = p_[at + 2 + 2 * i];
      int found = -1;
      for (size_t c = 0; c < l_->comps.size(); ++c)
        if (l_->comps[c].id == id) found = static_cast<int>(c);
      if (found < 0) return false;
      // A component named twice in one scan is refused.
      for (int j = 0; j < i; ++j)
        if (s.comp[j] == found) return false;
      if ((tables >> 4) > 3 || (tables & 15) > 3) return false;
      s.comp[i] = found;
      // May be -1 here; whether that matters depends on the kind of scan, settled below.
      s.dc[i] = current_[0][tables >> 4];
      s.ac[i] = current_[1][tables & 15];
      s.dc_id[i] = tables >> 4;
      s.ac_id[i] = tables & 15;
      s.dc_l[i] = dac_l_[tables >> 4];
      s.dc_u[i] = dac_u_[tables >> 4];
      s.ac_k[i] = dac_k_[tables & 15];
      blocks += l_->comps[static_cast<size_t>(found)].h * l_->comps[static_cast<size_t>(found)].v;
    }
    // The limit is on blocks in an interleaved MCU; a scan of one component codes its blocks
    // singly, so its sampling factors do not count.
    if (s.count > 1 && blocks > 10) return false;
    const size_t q = at + 1 + 2 * static_cast<size_t>(s.count);
    s.ss = p_[q];
    s.se = p_[q + 1];
    const int ah = p_[q + 2] >> 4;
    s.al = p_[q + 2] & 15;
    if (l_->progressive) {
      const bool dc = s.ss == 0;
      // Progressive scans never mix DC with AC, and AC scans take one component at a time.
      if (dc ? s.se != 0 : (s.ss > s.se || s.se > 63 || s.count != 1)) return false;
      // A refining scan adds exactly one bit: after ah 2, al must be 1.
      if ((ah != 0 && s.al != ah - 1) || s.al > 13) return false;
      s.kind = dc ? (ah == 0 ? JpegScanKind::kDcFirst : JpegScanKind::kDcRefine)
                  : (ah == 0 ? JpegScanKind::kAcFirst : JpegScanKind::kAcRefine);
    } else if (s.ss != 0 || s.se != 63 || ah != 0 || s.al != 0) {
      return false;
    }
    const bool needs_dc = s.kind == JpegScanKind::kSequential || s.kind == JpegScanKind::kDcFirst;
    const bool needs_ac = s.kind == JpegScanKind::kSequential || s.kind == JpegScanKind::kAcFirst ||
                          s.kind == JpegScanKind::kAcRefine;
    for (int i = 0; i < s.count; ++i) {
      // A DC refining scan reads plain bits and needs no Huffman table; arithmetic coding uses
      // none at all.
      if (!l_->arithmetic && ((needs_dc && s.dc[i] < 0) || (needs_ac && s.ac[i] < 0))) return false;
      // A component's quantisation table is the one defined when its first scan starts.
      JpegComponent& c = l_->comps[static_cast<size_t>(s.comp[i])];
      if (!c.latched) {
        if (!quant_set_[c.quant_id]) return false;
        std::copy(quant_[c.quant_id], quant_[c.quant_id] + 64, c.quant);
        c.latched = true;
      }
    }
    s.restart = restart_;
    s.begin = end;
    l_->scans.push_back(s);
    return true;
  }

  // The colours as the JPEG library takes them; a file whose segments it may read another way
  // is left to it.
  bool ChooseColour() {
    const size_t count = l_->comps.size();
    if (count == 1) {
      l_->colour = JpegColour::kGrey;
      return true;
    }
    if (count == 4) {
      if (adobe_ && transform_ != 0 && transform_ != 2) return false;
      l_->colour = adobe_ && transform_ == 2 ? JpegColour::kYcck : JpegColour::kCmyk;
      return true;
    }
    const int a = l_->comps[0].id, b = l_->comps[1].id, c = l_->comps[2].id;
    const bool named_rgb = a == 'R' && b == 'G' && c == 'B';
    if (jfif_) {
      // Segments or names that contradict JFIF's YCbCr are refused rather than one of them being
      // picked.
      if ((adobe_ && transform_ != 1) || named_rgb) return false;
      l_->colour = JpegColour::kYcc;
    } else if (adobe_) {
      if (transform_ > 1) return false;
      l_->colour = transform_ == 0 ? JpegColour::kRgb : JpegColour::kYcc;
    } else {
      l_->colour = named_rgb ? JpegColour::kRgb : JpegColour::kYcc;
    }
    return true;
  }

  const unsigned char* p_;
  size_t n_;
  JpegLayout* l_;
  // By class (0 DC, 1 AC) and id, the index in the layout's tables; -1 until one is defined.
  int current_[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
  uint16_t quant_[4][64] = {};
  bool quant_set_[4] = {};
  int restart_ = 0;
  // The standard's conditioning, in force until a segment changes it.
  int dac_l_[4] = {0, 0, 0, 0}, dac_u_[4] = {1, 1, 1, 1}, dac_k_[4] = {5, 5, 5, 5};
  bool jfif_ = false, adobe_ = false;
  int transform_ = 0;
};

}  // namespace

// Codes are numbered in order within a length, and doubled on moving to the next. The counts must
// add up to `total`, at most 256, which Huffman ensures.
bool JpegHuffmanTable::Build(const unsigned char* counts, const unsigned char* values, int total,
                             bool dc) {
  std::copy(values, values + total, symbols);
  int code = 0, index = 0;
  for (int length = 1; length <= 16; ++length) {
    // With two codes of length 2 (00 and 01), length 3 starts at code 4 and index 2, so its offset
    // is -2 and code 4 finds symbol 2.
    offset[length] = index - code;
    for (int i = 0; i < counts[length - 1]; ++i, ++code, ++index) {
      if (code >= 1 << length || (dc && symbols[index] > 15)) return false;
      if (length <= kJpegFastBits) {
        const int shift = kJpegFastBits - length;
        // Every 9-bit window that begins with the code gets its entry: 01 of length 2 fills 128 to
        // 255. As the length is at least 1, no filled entry is 0.
        for (int f = code << shift; f < (code + 1) << shift; ++f)
          fast[f] = static_cast<uint16_t>(length << 8 | symbols[index]);
      }
    }
    max_code[length] = counts[length - 1] > 0 ? code - 1 : -1;
    // Refuses a code of all ones, which JPEG reserves: two codes of length 1 leave code at 2,
    // equal to 1 << 1.
    if (code >= 1 << length) return false;
    code <<= 1;
  }
  return true;
}

bool ReadJpegLayout(const unsigned char* bytes, size_t length, JpegLayout* layout) {
  *layout = JpegLayout();
  // The reader lives for this call only; the layout keeps offsets into the bytes, so decoding its
  // scans needs the same bytes again.
  return LayoutReader(bytes, length, layout).Read();
}

}  // namespace platform::gdi
