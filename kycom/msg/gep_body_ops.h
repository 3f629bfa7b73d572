// Private to kycom/msg: the body operations of one record, driven by its body description
// (`body(B&, R&)` of gep_msg_bodies.h) through the visitors of gep_body_visitors.h. Include this
// only from the few .cc files that instantiate the bodies.
#pragma once

#include <cstdint>

#include "kycom/msg/gep_body_visitors.h"

namespace gep_codec_detail {

// Bytes consumed (what follows the last field read is not counted), or the first error.
template <class R>
int32_t decode_body(int32_t length, const uint8_t* data, R& record) {
  if (length < 0) return kInvalid;
  if (length > 0 && data == nullptr) return kShort;
  BodyDecoder d(data, length);
  body(d, record);
  if (d.err) return d.err;
  return static_cast<int32_t>(d.pos);
}

// A body that could not follow a 76-byte header within a 32-bit message length is refused.
template <class R>
int32_t size_body(const R& record) {
  BodySizer s;
  body(s, const_cast<R&>(record));
  if (s.size > 0x7fffffff - 76) return kInvalid;
  return static_cast<int32_t>(s.size);
}

template <class R>
int32_t encode_body(int32_t capacity, uint8_t* out, const R& record) {
  if (capacity < 0) return kShort;
  BodyEncoder e(out, capacity);
  body(e, const_cast<R&>(record));
  if (e.err) return e.err;
  return static_cast<int32_t>(e.pos);
}

// The header's 16-bit element count.
template <class R>
uint16_t count_body(const R& record) {
  BodyCounter c;
  body(c, const_cast<R&>(record));
  return static_cast<uint16_t>(c.count & 0xffff);
}

}  // namespace gep_codec_detail

// Defines the three body operations and the element count of one record R (body(B&, R&) must be
// declared before). Used once per record in the instantiating .cc files.
#define GEP_DEFINE_BODY_OPS(R)                                                           \
  int32_t gep_body_decode(int32_t length, const uint8_t* data, R& record) {              \
    return gep_codec_detail::decode_body(length, data, record);                          \
  }                                                                                      \
  int32_t gep_body_encode(int32_t capacity, uint8_t* out, const R& record) {             \
    return gep_codec_detail::encode_body(capacity, out, record);                         \
  }                                                                                      \
  int32_t gep_body_size(const R& record) { return gep_codec_detail::size_body(record); } \
  uint16_t gep_body_ie_count(const R& record) { return gep_codec_detail::count_body(record); }
