// Instantiates the body operations of the lobby and site records and of the shared records.
#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_msg_bodies.h"

namespace gep_codec_detail {

uint16_t find_out_of_order(const uint8_t* p, int64_t n, const BodyKinds& kinds) {
  int64_t pos = 0;
  while (n - pos >= 6) {
    uint16_t tag = 0;
    uint32_t length = 0;
    gep_read_u16(p + pos, &tag);
    gep_read_u32(p + pos + 2, &length);
    if (kinds.has(tag)) return tag;
    if (static_cast<int64_t>(length) > n - pos - 6) break;  // not an element: stray bytes
    pos += 6 + static_cast<int64_t>(length);
  }
  return 0;
}

}  // namespace gep_codec_detail
#define GEP_LOBBY_RECORDS(X) \
  X(empty) X(result) X(16) X(17) X(18) X(19) X(20) X(22) X(24) X(26) X(29) X(32) X(35) X(36) \
  X(37) X(38) X(39) X(40) X(41) X(42) X(45) X(128) X(129)

#define GEP_DEFINE(N) GEP_DEFINE_BODY_OPS(gep_msg_##N)
GEP_LOBBY_RECORDS(GEP_DEFINE)
