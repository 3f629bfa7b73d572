/*
 * Builds a mono 16-bit WAV file in memory and writes it out in one go. The helpers append
 * little-endian bytes to one vector, so the order of the calls in WriteToneWav is the file's
 * layout: 44 header bytes, then the samples.
 */
#include "tools/skingen/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace skingen {
namespace {

constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool WriteToneWav(const std::string& native_path, int hertz, int milliseconds) {
  // 800 ms gives 22050 * 800 / 1000 = 17,640 samples; zero or a negative length gives the header
  // alone.
  const uint32_t samples = kRate * static_cast<uint32_t>(std::max(0, milliseconds)) / 1000;
  const uint32_t data_bytes = samples * 2;
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36.
  Put32(out, 36 + data_bytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, data_bytes);
  const uint32_t fade = kRate / 50;  // 20 ms
  for (uint32_t i = 0; i < samples; ++i) {
    // Each ramp spans 441 samples and is 0 at the outermost one; in a tone under 40 ms the ramps
    // meet before full level.
    const double edge =
        std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(samples - 1 - i) / fade});
    const double value = std::sin(2 * kPi * hertz * i / kRate) * edge * 0.5;
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767))));
  }
  std::ofstream file(native_path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace skingen
