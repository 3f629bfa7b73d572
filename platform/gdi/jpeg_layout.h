// A JPEG's segments as its decoders need them: the frame and its components, each scan with
// its tables, spectral range and place in the file, the colours as the JPEG library takes
// them. Every value is bounded as it is read (the file is outside input): anything out of
// bounds, and any coding but Huffman and arithmetic (sequential or progressive), is refused.
// Internal to platform/gdi; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gdi {

// The natural (row-major) place of each coefficient in the order the file gives them.
constexpr uint8_t kJpegNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A Huffman table: codes of up to kJpegFastBits found in one look, longer ones by length.
constexpr int kJpegFastBits = 9;
struct JpegHuffmanTable {
  uint16_t fast[1 << kJpegFastBits] = {};  // length << 8 | symbol; 0: a longer code
  int32_t max_code[17] = {};               // the last code of each length, -1 when none
  int32_t offset[17] = {};                 // a code's symbol index less the code
  uint8_t symbols[256] = {};

  // False for a table whose codes do not fit their lengths (or a DC table with a size over 15,
  // which no coefficient has).
  bool Build(const unsigned char* counts, const unsigned char* values, int total, bool dc);
};

enum class JpegColour { kGrey, kYcc, kRgb, kCmyk, kYcck };
enum class JpegScanKind { kSequential, kDcFirst, kDcRefine, kAcFirst, kAcRefine };

struct JpegComponent {
  int id = 0, h = 1, v = 1, quant_id = 0;
  int blocks_w = 0;            // blocks in a row of MCUs
  int scan_w = 0, scan_h = 0;  // blocks of the component's own picture (a scan of it alone)
  uint16_t quant[64] = {};     // natural order, as its first scan found its table
  bool latched = false;
};

struct JpegScan {
  JpegScanKind kind = JpegScanKind::kSequential;
  int count = 0;
  int comp[4] = {}, dc[4] = {-1, -1, -1, -1}, ac[4] = {-1, -1, -1, -1};  // tables: `tables` index
  // Arithmetic coding: the statistics' tables of each component, and their conditioning.
  int dc_id[4] = {}, ac_id[4] = {}, dc_l[4] = {}, dc_u[4] = {}, ac_k[4] = {};
  int ss = 0, se = 63, al = 0;
  int restart = 0;
  size_t begin = 0, end = 0;  // the coded data, up to the marker after it
};

// Everything the segments say, bounded as it is read.
struct JpegLayout {
  bool progressive = false;
  bool arithmetic = false;
  int width = 0, height = 0, hmax = 1, vmax = 1, mcus_w = 0, mcus_h = 0;
  std::vector<JpegComponent> comps;
  std::vector<JpegScan> scans;
  std::vector<JpegHuffmanTable> tables;  // every table the file defined, in order
  JpegColour colour = JpegColour::kGrey;
};

// The layout of the `length` bytes; false when they are refused.
bool ReadJpegLayout(const unsigned char* bytes, size_t length, JpegLayout* layout);

}  // namespace platform::gdi
