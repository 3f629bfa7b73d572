// The 76-byte big-endian header in front of every gep message, and the address block from which
// outgoing headers are filled. Plain values; any thread.
#pragma once

#include <cstdint>

constexpr int GEP_HEADER_SIZE = 76;
constexpr uint16_t GEP_MAGIC = 0x4745;     // "GE"
constexpr uint16_t GEP_MAGIC_YK = 0x594B;  // "YK", accepted on receipt
constexpr uint8_t GEP_VERSION = 2;
// Largest framed message (header included). A receiver also refuses a compressed message whose
// plain form (header and body) is larger, so a sender compares the plain form with it.
constexpr int64_t GEP_MAX_MESSAGE = 0x800000;

// True when a plain body of `body_length` bytes fits in one message behind its header.
constexpr bool gep_body_fits(int64_t body_length) {
  return body_length >= 0 && body_length <= GEP_MAX_MESSAGE - GEP_HEADER_SIZE;
}

// Addressing of one message, always in the order (source, destination) of the message that it
// describes. A session of 0 means "the sending session's own id".
struct gep_address {
  uint64_t src_id = 0;
  uint64_t dst_id = 0;
  uint8_t src_sid[16] = {};
  uint8_t dst_sid[16] = {};
  uint32_t version = GEP_VERSION;
  uint32_t session = 0;
};

struct gep_header {
  uint16_t magic = GEP_MAGIC;
  uint8_t version = GEP_VERSION;
  uint8_t reserved1 = 0;
  uint16_t compress_flag = 0;
  uint16_t msg_type = 0;
  uint16_t reserved2 = 0;
  uint16_t ie_count = 0;
  uint32_t serial = 0;
  uint32_t session = 0;
  uint64_t dst_id = 0;
  uint64_t src_id = 0;
  uint8_t dst_sid[16] = {};
  uint8_t src_sid[16] = {};
  uint32_t body_length = 0;
  uint32_t reserved3 = 0;

  // Exchanges the two ids and the two sids; version and session stay.
  static void swap_ends(gep_address& address);
};

// Writes the wire form; returns 76.
int gep_header_write(const gep_header& header, uint8_t* dst);
// Reads the wire form; 76, or GEP_CODEC_E_SHORT when fewer than 76 bytes are available.
int gep_header_read(int64_t available, const uint8_t* src, gep_header* out);

// The address block of a received message: its source as source, its destination as destination,
// its version, session 0.
gep_address gep_address_from_header(const gep_header& header);

// The header of an outgoing message: magic "GE", version and ids from `address`, the address's
// session when not 0, else `own_session`.
gep_header gep_header_from_address(const gep_address& address, uint32_t own_session,
                                   uint16_t compress_flag, uint16_t msg_type, uint32_t serial,
                                   uint16_t ie_count, uint32_t body_length);
