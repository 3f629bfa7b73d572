/*
 * Reduces a PCM block to nine level cells and carries them through one LPARAM. ComputeMikeLevels
 * fills the cells, PackMikeLevels squeezes them into 7-bit fields and UnpackMikeLevels reverses
 * that with the same shift and mask, so the two must change together.
 */
#include "room/media/AvAudioLevels.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kFullScale = 32767;
constexpr int kMaxLevel = 100;
// Seven bits hold 0..127, enough for 100, and nine such fields take 63 of the 64 bits.
constexpr int kLevelBits = 7;
constexpr uint64_t kLevelMask = (1u << kLevelBits) - 1;

int Sample16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

MikeLevels ComputeMikeLevels(const uint8_t* pcm, size_t count, const WAVEFORMATEX& format) {
  MikeLevels cells{};
  const int width = format.wBitsPerSample / 8;
  const int channels = format.nChannels;
  if (pcm == nullptr || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) ||
      (channels != 1 && channels != 2))
    return cells;
  const size_t frame = static_cast<size_t>(width * channels);
  int loudest = 0;
  size_t cell = 0;
  // Testing `count >= frame` first keeps the unsigned `count - frame` from wrapping on a short
  // block.
  for (size_t p = 0; count >= frame && p <= count - frame; p += frame) {
    int amplitude = 0;
    if (channels == 1)
      amplitude = width == 1 ? pcm[p] : std::abs(Sample16(pcm + p));
    else if (width == 1)
      amplitude = (pcm[p] + pcm[p + 1]) / 2;
    else
      amplitude = (std::abs(Sample16(pcm + p)) + std::abs(Sample16(pcm + p + 2))) / 2;
    const int level = std::min(amplitude * kMaxLevel / kFullScale, kMaxLevel);
    // Levels 10, 5, 20 leave 10 in cell 0, 0 in cell 1 and 20 in cell 2.
    if (level > loudest) {
      loudest = level;
      cells[cell] = level;
    }
    cell = cell == 8 ? 1 : cell + 1;
  }
  return cells;
}

LPARAM PackMikeLevels(const MikeLevels& levels) {
  uint64_t packed = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    const auto level = static_cast<uint64_t>(std::clamp(levels[i], 0, kMaxLevel));
    packed |= level << (i * kLevelBits);
  }
  return static_cast<LPARAM>(packed);
}

MikeLevels UnpackMikeLevels(LPARAM packed) {
  MikeLevels levels{};
  const auto bits = static_cast<uint64_t>(packed);
  for (size_t i = 0; i < levels.size(); ++i)
    levels[i] = static_cast<int>((bits >> (i * kLevelBits)) & kLevelMask);
  return levels;
}
