// Body codec of every payload record: decode (body bytes to record), encode (record to body
// bytes), size (exact bytes the encoder writes) and element count (the header's ie_count).
//
// Every record encodes and decodes in both directions, also where the client only reads or only
// writes it, so a server side can speak the other half. Results follow gep_codec.h: bytes
// consumed or written, or GEP_CODEC_E_SHORT / _STRING / _INVALID. A failed decode leaves the
// record partly filled; a failed encode leaves a partly written buffer. Limit violations and
// missing elements also print their diagnostic line on the standard output.
//
// Decoding takes the record's fields in order: a single field must be present, a repeated run
// ends at the first element of another kind, and an at-most-one run holding two items fails.
// Reading stops after the last field: an element the record does not expect at that point ends
// the decoding there, and the fields read so far are delivered with success (newer peers add
// elements). The result then counts only the bytes read. Two consecutive runs of the same kind
// (gep_msg_326's relays and relays2, gep_msg_286's two byte vectors) cannot be told apart on the
// wire: a decoded record holds the whole run in the first field.
//
// Stateless; any thread.
#pragma once

#include <cstdint>

#include "kycom/msg/gep_msg_records.h"

// Every record type, by the N of its name.
#define GEP_MSG_RECORDS(X)                                                                     \
  X(empty) X(result) X(16) X(17) X(18) X(19) X(20) X(22) X(24) X(26) X(29) X(32) X(35) X(36)   \
  X(37) X(38) X(39) X(40) X(41) X(42) X(45) X(128) X(129) X(256) X(257) X(258) X(259) X(260)   \
  X(261) X(262) X(264) X(266) X(270) X(272) X(273) X(274) X(276) X(278) X(279) X(280) X(282)   \
  X(284) X(285) X(286) X(287) X(290) X(292) X(296) X(298) X(300) X(302) X(303) X(305) X(306)   \
  X(307) X(308) X(310) X(312) X(314) X(315) X(316) X(317) X(322) X(324) X(326) X(328) X(329)   \
  X(330) X(332) X(334) X(335) X(336) X(337) X(338) X(339) X(340) X(341) X(342) X(1280)         \
  X(1281) X(1282) X(1284) X(1286) X(1290)

#define GEP_DECLARE_BODY_OPS(N)                                                                \
  int32_t gep_body_decode(int32_t length, const uint8_t* data, gep_msg_##N& record);           \
  int32_t gep_body_encode(int32_t capacity, uint8_t* out, const gep_msg_##N& record);          \
  int32_t gep_body_size(const gep_msg_##N& record);                                            \
  uint16_t gep_body_ie_count(const gep_msg_##N& record);                                       \
  inline int32_t gep_body_decode_##N(int32_t length, const uint8_t* data, gep_msg_##N& record) { \
    return gep_body_decode(length, data, record);                                              \
  }                                                                                            \
  inline int32_t gep_body_encode_##N(int32_t capacity, uint8_t* out, const gep_msg_##N& record) { \
    return gep_body_encode(capacity, out, record);                                             \
  }                                                                                            \
  inline int32_t gep_body_size_##N(const gep_msg_##N& record) { return gep_body_size(record); }

GEP_MSG_RECORDS(GEP_DECLARE_BODY_OPS)

#undef GEP_DECLARE_BODY_OPS

// Element count of a type-326 body: 3 plus the items of its six repeated fields.
inline uint16_t gep_msg_326_ie_count(const gep_msg_326& record) {
  return gep_body_ie_count(record);
}
