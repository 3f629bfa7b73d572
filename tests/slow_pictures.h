// Small pictures that are slow to decode, generated in the test: a progressive JPEG whose scans
// each take a few bytes, and for each of which a decoder may draw the whole picture again.
#pragma once

#include <cstdint>
#include <string>

#include "tests/picture_bombs.h"

namespace plinovo_test {

// A progressive grey JPEG of side x side: one DC scan, then `ac_scans` spectral scans of the
// whole picture, each a few end-of-block runs over every block (about 30 bytes a scan).
inline std::string ManyScanJpeg(uint16_t side, int ac_scans) {
  std::string j = GreyJpegHead(side, 0xC2, '\xE0');  // progressive; AC "0" is EOB14
  const long long blocks = (static_cast<long long>(side) + 7) / 8 * ((side + 7) / 8);
  // The DC scan: no difference in any block, a bit each.
  AppendJpegSegment(j, 0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
  j += std::string(static_cast<size_t>((blocks + 7) / 8), '\0');
  // An AC scan: runs of 16384 + 0b10101010101010 blocks (bits that make no 0xFF byte).
  std::string bits;
  for (long long done = 0; done < blocks; done += 16384 + 0x2AAA) bits += "010101010101010";
  while (bits.size() % 8) bits += '1';
  std::string ac;
  for (size_t i = 0; i < bits.size(); i += 8) {
    unsigned v = 0;
    for (size_t b = 0; b < 8; ++b) v = v * 2 + (bits[i + b] == '1');
    ac.push_back(static_cast<char>(v));
  }
  for (int s = 0; s < ac_scans; ++s) {
    AppendJpegSegment(j, 0xDA, std::string("\x01\x01\x00\x01\x3F\x00", 6));
    j += ac;
  }
  return j + "\xFF\xD9";
}

}  // namespace plinovo_test
