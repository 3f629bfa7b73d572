/*
 * Maps the message header to and from its fixed wire layout, and moves addressing between headers
 * and address blocks. For a reply, the block taken from a received header can be turned round with
 * swap_ends and passed to gep_header_from_address.
 */
#include "kycom/gep/gep_header.h"

#include <algorithm>
#include <cstring>

#include "kycom/gep/gep_codec.h"

void gep_header::swap_ends(gep_address& a) {
  std::swap(a.src_id, a.dst_id);
  uint8_t tmp[16];
  std::memcpy(tmp, a.src_sid, 16);
  std::memcpy(a.src_sid, a.dst_sid, 16);
  std::memcpy(a.dst_sid, tmp, 16);
}

// Fields go out one by one at fixed offsets, as the struct may hold padding and host-order
// integers. dst must have room for all 76 bytes. On the wire the destination comes before the
// source, the reverse of gep_address; gep_header_read must use the same offsets.
int gep_header_write(const gep_header& h, uint8_t* d) {
  gep_write_u16(h.magic, d + 0);
  d[2] = h.version;
  d[3] = h.reserved1;
  gep_write_u16(h.compress_flag, d + 4);
  gep_write_u16(h.msg_type, d + 6);
  gep_write_u16(h.reserved2, d + 8);
  gep_write_u16(h.ie_count, d + 10);
  gep_write_u32(h.serial, d + 12);
  gep_write_u32(h.session, d + 16);
  gep_write_u64(h.dst_id, d + 20);
  gep_write_u64(h.src_id, d + 28);
  std::memcpy(d + 36, h.dst_sid, 16);
  std::memcpy(d + 52, h.src_sid, 16);
  gep_write_u32(h.body_length, d + 68);
  gep_write_u32(h.reserved3, d + 72);
  return GEP_HEADER_SIZE;
}

// Values are taken as they stand: magic and body_length are not judged here, so a "YK" header
// reads as well as a "GE" one.
int gep_header_read(int64_t available, const uint8_t* s, gep_header* h) {
  if (available < GEP_HEADER_SIZE) return GEP_CODEC_E_SHORT;
  gep_read_u16(s + 0, &h->magic);
  h->version = s[2];
  h->reserved1 = s[3];
  gep_read_u16(s + 4, &h->compress_flag);
  gep_read_u16(s + 6, &h->msg_type);
  gep_read_u16(s + 8, &h->reserved2);
  gep_read_u16(s + 10, &h->ie_count);
  gep_read_u32(s + 12, &h->serial);
  gep_read_u32(s + 16, &h->session);
  gep_read_u64(s + 20, &h->dst_id);
  gep_read_u64(s + 28, &h->src_id);
  std::memcpy(h->dst_sid, s + 36, 16);
  std::memcpy(h->src_sid, s + 52, 16);
  gep_read_u32(s + 68, &h->body_length);
  gep_read_u32(s + 72, &h->reserved3);
  return GEP_HEADER_SIZE;
}

gep_address gep_address_from_header(const gep_header& h) {
  gep_address a;
  a.src_id = h.src_id;
  a.dst_id = h.dst_id;
  std::memcpy(a.src_sid, h.src_sid, 16);
  std::memcpy(a.dst_sid, h.dst_sid, 16);
  a.version = h.version;
  // Not copied from the header, so a header built from this block carries the sender's own
  // session.
  a.session = 0;
  return a;
}

gep_header gep_header_from_address(const gep_address& a, uint32_t own_session,
                                   uint16_t compress_flag, uint16_t msg_type, uint32_t serial,
                                   uint16_t ie_count, uint32_t body_length) {
  gep_header h;
  h.magic = GEP_MAGIC;
  h.version = static_cast<uint8_t>(a.version);
  h.compress_flag = compress_flag;
  h.msg_type = msg_type;
  h.ie_count = ie_count;
  h.serial = serial;
  // With own_session 7, an address session of 0 gives 7 and one of 9 gives 9. The reserved fields
  // keep their zero defaults.
  h.session = a.session != 0 ? a.session : own_session;
  h.dst_id = a.dst_id;
  h.src_id = a.src_id;
  std::memcpy(h.dst_sid, a.dst_sid, 16);
  std::memcpy(h.src_sid, a.src_sid, 16);
  h.body_length = body_length;
  return h;
}
