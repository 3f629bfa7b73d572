// Writes small GIF files for tests: frames of palette indexes (4 colours), each shown for the
// given delay. The LZW stream sends a clear code before every second pixel, so every code
// stays 3 bits wide: valid, if not small.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace giftest {

struct Rgb {
  uint8_t r, g, b;
};

inline bool WriteGif(const std::string& path, int w, int h, const Rgb (&palette)[4],
                     const std::vector<std::vector<uint8_t>>& frames, int delay_cs) {
  std::vector<uint8_t> out;
  auto u16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  for (char c : std::string("GIF89a")) out.push_back(static_cast<uint8_t>(c));
  u16(w);
  u16(h);
  out.insert(out.end(), {0xF1, 0, 0});
  for (const Rgb& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
  if (frames.size() > 1) {
    out.insert(out.end(), {0x21, 0xFF, 0x0B});
    for (char c : std::string("NETSCAPE2.0")) out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
  }
  for (const auto& frame : frames) {
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x04});
    u16(delay_cs);
    out.insert(out.end(), {0x00, 0x00, 0x2C});
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    out.push_back(0x00);
    out.push_back(0x02);  // minimum code size
    std::vector<uint8_t> data;
    uint32_t acc = 0;
    int bits = 0;
    auto emit = [&](int code) {
      acc |= static_cast<uint32_t>(code) << bits;
      bits += 3;
      while (bits >= 8) {
        data.push_back(static_cast<uint8_t>(acc & 0xFF));
        acc >>= 8;
        bits -= 8;
      }
    };
    for (size_t i = 0; i < frame.size(); ++i) {
      if (i % 2 == 0) emit(4);  // clear
      emit(frame[i] & 3);
    }
    emit(5);  // end of information
    if (bits > 0) data.push_back(static_cast<uint8_t>(acc & 0xFF));
    for (size_t i = 0; i < data.size(); i += 255) {
      const size_t n = std::min<size_t>(255, data.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
    }
    out.push_back(0x00);
  }
  out.push_back(0x3B);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

// A w x h picture of one palette colour per frame.
inline std::vector<std::vector<uint8_t>> SolidFrames(int w, int h, std::initializer_list<uint8_t> colours) {
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t c : colours) frames.emplace_back(static_cast<size_t>(w * h), c);
  return frames;
}

}  // namespace giftest
