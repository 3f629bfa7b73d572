// Pictures that declare far more pixels than their bytes hold ("decompression bombs"), built in
// memory: a 35-byte GIF of 16000 × 16000 and a PNG of 20000 × 20000 one-bit pixels whose
// compressed rows (all zero, written as fixed-Huffman deflate runs) take about 300 KB. Both
// are well formed, so a decoder that does not check the size first decodes them whole.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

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

// What refusing a picture cost: CPU time of the calling thread and how far the process's peak
// resident memory grew (the peak is reset first, so earlier work does not hide the growth).
struct RefusalCost {
  double cpu_ms = 0;
  long peak_growth_kb = 0;
};

inline long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

inline long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

template <typename F>
RefusalCost MeasureRefusal(F refuse) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present size
  const long before = ResidentKb();
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  refuse();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  RefusalCost cost;
  cost.cpu_ms = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
  cost.peak_growth_kb = PeakResidentKb() - before;
  return cost;
}

}  // namespace plinovo_test
