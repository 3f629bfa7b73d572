// Pictures that declare far more pixels than their bytes hold ("decompression bombs"), built in
// memory: a 35-byte GIF of 16000 × 16000 and a PNG of 20000 × 20000 one-bit pixels whose
// compressed rows (all zero, written as fixed-Huffman deflate runs) take about 300 KB. Both
// are well formed, so a decoder that does not check the size first decodes them whole. Beside
// them, the other hostile files a picture reader meets (foreign formats, small files of the
// largest sizes allowed, paths that are no regular file), all generated here.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/decoder_watch.h"
#include "tests/resident_memory.h"

namespace plinovo_test {

// The same builders with a small side make ordinary pictures (a test decodes one of each first,
// so that loading the decoders is not counted as refusing).
inline std::string GifBomb(unsigned side = 16000) {
  std::string g = "GIF89a";
  auto u16 = [&](unsigned v) {
    g.push_back(static_cast<char>(v & 0xFF));
    g.push_back(static_cast<char>(v >> 8));
  };
  u16(side);
  u16(side);
  g += std::string("\x80\x00\x00", 3);              // a two-colour table follows
  g += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);  // black, white
  g.push_back('\x2C');                              // the one frame covers the whole screen
  u16(0);
  u16(0);
  u16(side);
  u16(side);
  g.push_back('\x00');
  g += std::string("\x02\x02\x44\x01\x00", 5);  // LZW: clear, one black pixel, end
  g.push_back('\x3B');
  return g;
}

inline uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string PngBomb(uint32_t side = 20000) {
  // The rows: a filter byte and side/8 bytes each, all zero.
  const uint64_t zeros = uint64_t(side) * (1 + (side + 7) / 8);
  std::string deflate = "\x78\x01";
  uint32_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t value, int n) {  // LSB first
    bits |= value << count;
    count += n;
    while (count >= 8) {
      deflate.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  auto code = [&](uint32_t value, int n) {  // Huffman codes go most significant bit first
    for (int i = n - 1; i >= 0; --i) put((value >> i) & 1u, 1);
  };
  put(1, 1);      // the last block
  put(1, 2);      // fixed codes
  code(0x30, 8);  // literal 0
  uint64_t left = zeros - 1;
  for (; left >= 258; left -= 258) {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  for (; left > 0; --left) code(0x30, 8);
  code(0, 7);  // end of block
  if (count > 0) put(0, 8 - count);
  const uint32_t adler = uint32_t(zeros % 65521) << 16 | 1u;
  for (int i = 3; i >= 0; --i) deflate.push_back(static_cast<char>((adler >> (8 * i)) & 0xFF));

  auto be32 = [](uint32_t v) {
    std::string s;
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(uint32_t(data.size())) + type + data + be32(Crc32(type + data));
  };
  std::string header = be32(side) + be32(side);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // one bit, grey, no interlace
  return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflate) +
         chunk("IEND", "");
}

// Files in formats the program never uses, each of which some picture library decodes for a
// long time or whole before it tells the size: an SVG of 8000 × 2000 with a blur and a dilate
// filter, an SVG whose <use> elements fan out ten ways on each of six levels, an XPM of
// 16000 × 480, a TGA of 4096 × 4096 in four bytes of run-length data.
inline std::string SvgBlurBomb() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8000\" height=\"2000\"><filter "
         "id=\"f\"><feGaussianBlur stdDeviation=\"900\"/><feMorphology operator=\"dilate\" "
         "radius=\"900\"/></filter><rect width=\"8000\" height=\"2000\" "
         "filter=\"url(#f)\"/></svg>";
}

inline std::string SvgUseFanOut() {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"4000\" height=\"4000\"><defs><circle id=\"l0\" r=\"9\"/>";
  for (int level = 1; level <= 6; ++level) {
    s += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i)
      s += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\" x=\"" + std::to_string(i) +
           "\"/>";
    s += "</g>";
  }
  return s + "</defs><use xlink:href=\"#l6\"/></svg>";
}

inline std::string XpmWide(int width = 16000, int height = 480) {
  std::string s = "/* XPM */\nstatic char *x[] = {\n\"" + std::to_string(width) + " " +
                  std::to_string(height) + " 1 1\",\n\"a c #FF0000\",\n";
  const std::string row = "\"" + std::string(static_cast<size_t>(width), 'a') + "\",\n";
  for (int y = 0; y < height; ++y) s += row;
  return s + "};\n";
}

inline std::string TgaRunBomb() {
  std::string t(18, '\0');
  t[2] = 10;  // run-length true colour
  t[12] = t[14] = '\x00';
  t[13] = t[15] = '\x10';  // 4096 × 4096
  t[16] = 24;
  return t + std::string("\xFF\x00\x00\xFF", 4);  // one run of 128 red pixels
}

// Small files in the formats the program does use that decode to pictures of the largest size
// allowed or near it: a JPEG whose frame header says 4096 × 4096 and whose scan stops after a
// few bytes (the decoder fills in the rest), an RLE8 BMP of 8000 × 2000 that ends at once, and
// a 24-bit BMP of 8192 × 2048 cut off after its headers. (PngBomb(4096) is the PNG of them.)
inline void AppendJpegSegment(std::string& j, unsigned char marker, const std::string& body) {
  const size_t n = body.size() + 2;
  j += "\xFF";
  j.push_back(static_cast<char>(marker));
  j.push_back(static_cast<char>(n >> 8));
  j.push_back(static_cast<char>(n & 0xFF));
  j += body;
}

// The start of a grey JPEG of side x side: one quantisation table, the frame header (`frame`
// 0xC0 baseline, 0xC2 progressive) and DC and AC tables of one code each, "0"; the DC code
// means no difference, the AC code means `ac_symbol` (0: end of block).
inline std::string GreyJpegHead(uint16_t side, unsigned char frame, char ac_symbol) {
  std::string j = "\xFF\xD8";
  AppendJpegSegment(j, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  std::string header = "\x08";
  header.push_back(static_cast<char>(side >> 8));
  header.push_back(static_cast<char>(side & 0xFF));
  header.push_back(static_cast<char>(side >> 8));
  header.push_back(static_cast<char>(side & 0xFF));
  header += std::string("\x01\x01\x11\x00", 4);  // one grey component
  AppendJpegSegment(j, frame, header);
  std::string one_code(16, '\0');
  one_code[0] = 1;
  AppendJpegSegment(j, 0xC4, std::string(1, '\x00') + one_code + std::string(1, '\0'));
  AppendJpegSegment(j, 0xC4, std::string(1, '\x10') + one_code + std::string(1, ac_symbol));
  return j;
}

inline std::string JpegHeaderBomb(uint16_t side = 4096) {
  std::string j = GreyJpegHead(side, 0xC0, '\0');
  AppendJpegSegment(j, 0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  return j + std::string(16, '\0') + "\xFF\xD9";
}

inline std::string BmpHeaders(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                              uint32_t palette_entries) {
  std::string b(54 + palette_entries * 4, '\0');
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(10, static_cast<uint32_t>(b.size()));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<char>(bits);
  put32(30, compression);
  put32(46, palette_entries);
  for (uint32_t i = 0; i < palette_entries; ++i) b[54 + 4 * i + 2] = static_cast<char>(0xFF * i);
  return b;
}

inline std::string BmpRle8Bomb() {
  std::string b = BmpHeaders(8000, 2000, 8, 1, 2);
  std::string runs;
  for (int i = 0; i < 32; ++i) runs += std::string("\xFA\x01", 2);  // 250 pixels of red
  return b + runs + std::string("\x00\x01", 2);                     // the end of the picture
}

inline std::string BmpTruncated24() { return BmpHeaders(8192, 2048, 24, 0, 0) + "\x01\x02\x03"; }

// Files small enough for every limit whose decoding is long work: a GIF of many 1 × 1 frames
// on a larger screen (each frame is a frame of the animation), a progressive JPEG of many scans
// (each scan can be a pass over the whole picture), a PNG of many empty chunks before its
// pixels. Each is well formed.
inline std::string GifManyFrames(unsigned frames, unsigned screen = 256, bool delays = true) {
  std::string g = "GIF89a";
  auto u16 = [&](unsigned v) {
    g.push_back(static_cast<char>(v & 0xFF));
    g.push_back(static_cast<char>(v >> 8));
  };
  u16(screen);
  u16(screen);
  g += std::string("\x80\x00\x00", 3);
  g += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
  for (unsigned i = 0; i < frames; ++i) {
    if (delays) g += std::string("\x21\xF9\x04\x00\x01\x00\x00\x00", 8);  // 10 ms
    g.push_back('\x2C');
    u16(i % screen);
    u16((i / screen) % screen);
    u16(1);
    u16(1);
    g.push_back('\x00');
    g += std::string("\x02\x02\x44\x01\x00", 5);
  }
  g.push_back('\x3B');
  return g;
}

// A grey progressive JPEG: one DC scan (every block flat) and `scans - 1` AC scans over the
// whole band, each written as runs of "end of band" (a few bytes a scan, whatever the size).
inline std::string JpegManyScans(uint16_t side, unsigned scans) {
  std::string j = "\xFF\xD8";
  auto segment = [&](unsigned char marker, const std::string& body) {
    const size_t n = body.size() + 2;
    j += "\xFF";
    j.push_back(static_cast<char>(marker));
    j.push_back(static_cast<char>(n >> 8));
    j.push_back(static_cast<char>(n & 0xFF));
    j += body;
  };
  segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  std::string frame = "\x08";
  for (int i = 0; i < 2; ++i) {
    frame.push_back(static_cast<char>(side >> 8));
    frame.push_back(static_cast<char>(side & 0xFF));
  }
  frame += std::string("\x01\x01\x11\x00", 4);
  segment(0xC2, frame);
  std::string dc_counts(16, '\0');
  dc_counts[0] = 1;  // one code of one bit: no difference
  segment(0xC4, std::string(1, '\x00') + dc_counts + std::string(1, '\0'));
  std::string ac_counts(16, '\0');
  ac_counts[3] = 15;  // fifteen codes of four bits: end-of-band runs of 2^0 .. 2^14 blocks
  std::string ac_symbols;
  for (int r = 0; r < 15; ++r) ac_symbols.push_back(static_cast<char>(r << 4));
  segment(0xC4, std::string(1, '\x10') + ac_counts + ac_symbols);

  const unsigned blocks = ((side + 7u) / 8u) * ((side + 7u) / 8u);
  auto scan_data = [&](bool dc) {
    std::string out;
    uint32_t acc = 0;
    int count = 0;
    auto put = [&](uint32_t value, int n) {  // most significant bit first
      for (int i = n - 1; i >= 0; --i) {
        acc = (acc << 1) | ((value >> i) & 1u);
        if (++count == 8) {
          out.push_back(static_cast<char>(acc));
          if (static_cast<unsigned char>(acc) == 0xFF) out.push_back('\0');
          acc = 0;
          count = 0;
        }
      }
    };
    if (dc) {
      for (unsigned b = 0; b < blocks; ++b) put(0, 1);
    } else {
      for (unsigned left = blocks; left > 0;) {
        int r = 0;
        while (r < 14 && (2u << r) <= left) ++r;
        const unsigned run = std::min(left, (2u << r) - 1);
        put(static_cast<uint32_t>(r), 4);
        put(run - (1u << r), r);
        left -= run;
      }
    }
    if (count > 0) put((1u << (8 - count)) - 1, 8 - count);
    return out;
  };
  segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
  j += scan_data(true);
  const std::string ac = scan_data(false);
  for (unsigned s = 1; s < scans; ++s) {
    segment(0xDA, std::string("\x01\x01\x00\x01\x3F\x00", 6));
    j += ac;
  }
  return j + "\xFF\xD9";
}

inline std::string PngEmptyChunks(size_t chunks, uint32_t side = 8) {
  const std::string picture = PngBomb(side);
  const size_t ihdr_end = 8 + 12 + 13;
  std::string empty = std::string("\0\0\0\0prVt", 8);
  const uint32_t crc = Crc32("prVt");
  for (int i = 3; i >= 0; --i) empty.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  std::string p = picture.substr(0, ihdr_end);
  p.reserve(picture.size() + chunks * empty.size());
  for (size_t i = 0; i < chunks; ++i) p += empty;
  return p + picture.substr(ihdr_end);
}

// PngBomb's picture after `chunks` empty IDAT chunks: data that draws nothing and costs its
// decoder little (unlike ancillary chunks it is part of what the decoder is given), so that a
// feed whose pieces grow while each costs little ends with the whole picture in one write.
inline std::string PngCheapLead(size_t chunks, uint32_t side = 1024) {
  const std::string picture = PngBomb(side);
  const size_t ihdr_end = 8 + 12 + 13;
  std::string empty = std::string("\0\0\0\0IDAT", 8);
  const uint32_t crc = Crc32("IDAT");
  for (int i = 3; i >= 0; --i) empty.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  std::string p = picture.substr(0, ihdr_end);
  p.reserve(picture.size() + chunks * empty.size());
  for (size_t i = 0; i < chunks; ++i) p += empty;
  return p + picture.substr(ihdr_end);
}

// A grey JPEG of side x side (JpegHeaderBomb's) whose quantisation table is defined again and
// again before its scan, about `bytes` of tables in all: the JPEG library parses them all in
// its header read.
inline std::string JpegManyTables(size_t bytes, uint16_t side = 64) {
  std::string j = GreyJpegHead(side, 0xC0, '\0');
  const std::string table = std::string(1, '\0') + std::string(64, '\x01');
  for (size_t n = 0; n < bytes; n += table.size()) AppendJpegSegment(j, 0xDB, table);
  AppendJpegSegment(j, 0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  return j + std::string(16, '\0') + "\xFF\xD9";
}

// The files above with one byte that starts no block where a block should start: a 0x00
// after a GIF's first frame, before a JPEG's first start of scan. The picture library passes
// over such a byte and reads on.
inline size_t GifFirstFrameEnd(const std::string& g) {
  auto at = [&](size_t i) { return i < g.size() ? static_cast<unsigned char>(g[i]) : 0u; };
  auto skip_sub_blocks = [&](size_t i) {
    while (at(i) != 0) i += 1 + at(i);
    return i + 1;
  };
  size_t i = 13 + ((at(10) & 0x80) ? 3u << ((at(10) & 7) + 1) : 0u);
  while (at(i) == 0x21) i = skip_sub_blocks(i + 2);
  return skip_sub_blocks(i + 11);  // the introducer, the descriptor, the code size
}
inline constexpr size_t kGifManyFramesFirstFrameEnd = 13 + 6 + 8 + 10 + 5;
inline std::string WithStrayByte(std::string bytes) {
  const size_t at = bytes.rfind("GIF", 0) == 0 ? GifFirstFrameEnd(bytes) : bytes.find("\xFF\xDA");
  return bytes.insert(std::min(at, bytes.size()), 1, '\0');
}

// The files above by name; `fits` marks those within the picture limits (a worker may decode
// them; the window thread's readers refuse them as too large for it).
struct HostilePicture {
  const char* name;
  std::string bytes;
  bool fits;
};
inline std::vector<HostilePicture> HostilePictures() {
  return {
      {"svg-blur.svg", SvgBlurBomb(), false},
      {"svg-use.svg", SvgUseFanOut(), false},
      {"wide.xpm", XpmWide(), false},
      {"run.tga", TgaRunBomb(), false},
      {"one-bit-4096.png", PngBomb(4096), true},
      {"header-4096.jpg", JpegHeaderBomb(), true},
      {"rle8-8000x2000.bmp", BmpRle8Bomb(), true},
      {"cut-8192x2048.bmp", BmpTruncated24(), false},
  };
}

// The four small files of the formats the program uses, each declaring a large picture.
struct SmallBomb {
  const char* name;  // a file name with the format's extension
  std::string bytes;
};
inline std::vector<SmallBomb> SmallPictureBombs() {
  return {{"png4096.png", PngBomb(4096)},
          {"jpeg4096.jpg", JpegHeaderBomb(4096)},
          {"rle8000.bmp", BmpRle8Bomb()},
          {"bmp8192.bmp", BmpTruncated24()}};
}

// Paths that are no regular file, where a blocking read waits for ever: a FIFO nobody writes
// to, the read end of a pipe the process holds (by its /proc/self/fd name, with one byte in it,
// as a stop-signal pipe has), and an endless device.
class HostilePaths {
 public:
  explicit HostilePaths(const std::string& folder) : fifo_(folder + "/fifo.png") {
    mkfifo(fifo_.c_str(), 0600);
    if (pipe(pipe_) == 0) (void)!write(pipe_[1], "x", 1);
  }
  ~HostilePaths() {
    close(pipe_[0]);
    close(pipe_[1]);
    unlink(fifo_.c_str());
  }
  HostilePaths(const HostilePaths&) = delete;
  HostilePaths& operator=(const HostilePaths&) = delete;
  std::vector<std::pair<std::string, std::string>> All() const {  // name, path
    return {{"fifo", fifo_},
            {"pipe", "/proc/self/fd/" + std::to_string(pipe_[0])},
            {"device", "/dev/zero"}};
  }
  // Whether the pipe's byte is still there (nobody read it), left in place.
  bool PipeKeptItsByte() const {
    pollfd p{pipe_[0], POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
  }

 private:
  std::string fifo_;
  int pipe_[2] = {-1, -1};
};

// What refusing a picture did: the decoders the calling thread started and the bytes it fed
// them, and how far the process's peak resident memory grew (the peak is reset first, so
// earlier work does not hide the growth). A refusal from the header starts no decoder. The CPU
// time of the calling thread is kept for the figures a test prints: what it costs depends on
// the machine, so no test asserts it.
struct RefusalCost {
  DecoderActivity decoders;
  long peak_growth_kb = 0;
  double cpu_ms = 0;
};

template <typename F>
RefusalCost MeasureRefusal(F refuse) {
  ResetPeakResident();
  const long before = ResidentKb();
  const DecoderActivity decoders = DecoderActivityOnThisThread();
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  refuse();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  RefusalCost cost;
  cost.decoders = DecoderActivityOnThisThread() - decoders;
  cost.cpu_ms = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
  cost.peak_growth_kb = PeakResidentKb() - before;
  return cost;
}

}  // namespace plinovo_test
