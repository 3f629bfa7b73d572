/*
 * Packs a typed payload into one compressed datagram and opens such datagrams again. Building lays
 * out the plain block, fills its unused bytes and compresses it behind a 6-byte head; parsing
 * checks the head, then the sizes, then the trailer, and writes its outputs only when everything
 * fits. Both sides must agree on the trailer's offsets, which count back from the block's end.
 */
#include "kycom/kyudp_frame.h"

#include <snappy.h>

#include <cstdlib>
#include <cstring>

#include "kycom/gep/gep_codec.h"
#include "kycom/gep/gep_result.h"

namespace {

// Counts the set bits from the bottom up to the first zero: 0x07 gives 3, 0xFF gives 8.
int low_ones(uint8_t b) {
  int n = 0;
  while (n < 8 && (b & (1u << n))) ++n;
  return n;
}

uint8_t rand_byte() { return static_cast<uint8_t>(std::rand()); }

}  // namespace

// The value 8 is rare: only 32767 yields it, while 32766 * 8 / 32767 is 7.
int kyudp_random_filler() {
  // Scaled from a 15-bit value so the result stays 0..8 for any RAND_MAX.
  return static_cast<int>(static_cast<int64_t>(std::rand() % 32768) * 8 / 32767);
}

std::vector<uint8_t> kyudp_frame_build(uint16_t type, const std::vector<uint8_t>& payload,
                                       int filler, int max_datagram) {
  if (filler < 0 || filler > 8 || payload.size() > 0xFFFF) return {};
  const size_t p = payload.size();
  // Filler and gap share 8 bytes and the trailer takes 8, so filler 3 leaves a gap of 5.
  const size_t e = p + 16;
  std::vector<uint8_t> inner(e);
  for (int i = 0; i + 4 <= filler; i += 4) gep_write_u32(static_cast<uint32_t>(std::rand()), &inner[i]);
  if (p > 0) std::memcpy(&inner[static_cast<size_t>(filler)], payload.data(), p);
  for (size_t i = static_cast<size_t>(filler) + p; i < e - 8; ++i) inner[i] = rand_byte();
  gep_write_u16(static_cast<uint16_t>(p), &inner[e - 8]);
  gep_write_u16(type, &inner[e - 6]);
  inner[e - 4] = rand_byte();
  // The inverted shift leaves exactly `filler` low ones below a zero bit, which low_ones reads
  // back; filler 3 gives binary xxxx0111.
  inner[e - 3] = static_cast<uint8_t>(~((static_cast<unsigned>(std::rand()) | 1u) << filler));
  inner[e - 2] = rand_byte();
  inner[e - 1] = static_cast<uint8_t>(~((static_cast<unsigned>(std::rand()) | 1u) * 2u));
  // snappy's largest output for e bytes, behind the 6-byte head.
  if (max_datagram < 6 || 32 + e + e / 6 >= static_cast<size_t>(max_datagram) - 6 || e > 0xFFFF)
    return {};
  // By default the largest payload is 829 bytes: e is 845 and 32 + 845 + 140 = 1017, under 1018.
  std::vector<uint8_t> out(6 + snappy::MaxCompressedLength(e));
  size_t packed = 0;
  snappy::RawCompress(reinterpret_cast<const char*>(inner.data()), e,
                      reinterpret_cast<char*>(out.data() + 6), &packed);
  out.resize(6 + packed);
  out[0] = 'Q';
  out[1] = 'J';
  gep_write_u16(static_cast<uint16_t>(6 + packed), &out[2]);
  gep_write_u16(static_cast<uint16_t>(e), &out[4]);
  return out;
}

int kyudp_frame_parse(const uint8_t* data, size_t length, uint16_t* type,
                      std::vector<uint8_t>* payload) {
  if (length < 6 || data[0] != 'Q' || data[1] != 'J') return KYUDP_E_FRAME;
  uint16_t total = 0, plain = 0;
  gep_read_u16(data + 2, &total);
  gep_read_u16(data + 4, &plain);
  if (total != length || plain == 0) return KYUDP_E_FRAME;
  const char* packed = reinterpret_cast<const char*>(data + 6);
  size_t announced = 0;
  if (!snappy::GetUncompressedLength(packed, length - 6, &announced)) return GEP_E_DECOMPRESS;
  // Must precede the decompression, which writes `announced` bytes into a buffer of `plain` bytes.
  if (announced > plain) return GEP_E_LENGTH_MISMATCH;
  std::vector<uint8_t> inner(plain);
  if (!snappy::RawUncompress(packed, length - 6, reinterpret_cast<char*>(inner.data())))
    return GEP_E_DECOMPRESS;
  if (announced != plain) return GEP_E_LENGTH_MISMATCH;
  const size_t e = plain;
  if (low_ones(inner[e - 1]) != 1) return KYUDP_E_TRAILER;
  if (e < 16) return KYUDP_E_SHORT;
  uint16_t p = 0, t = 0;
  gep_read_u16(&inner[e - 8], &p);
  gep_read_u16(&inner[e - 6], &t);
  const size_t f = static_cast<size_t>(low_ones(inner[e - 3]));
  // Keeps filler and payload clear of the trailer, so the copy below stays inside the block.
  if (e < size_t{p} + f + 8) return KYUDP_E_LENGTH;
  *type = t;
  payload->assign(inner.begin() + static_cast<std::ptrdiff_t>(f),
                  inner.begin() + static_cast<std::ptrdiff_t>(f + p));
  return 0;
}
