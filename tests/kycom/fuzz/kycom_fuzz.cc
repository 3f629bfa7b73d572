// Fuzz target over everything kycom reads from the network: the gep framing of a byte stream
// (header checks, length limits, bzip2/snappy bodies) followed by the body decoder of the
// message's type, the body decoder of any table type picked by the first byte, and the
// site-query datagram. A body that decodes must encode again to exactly its measured size and
// decode to the same record. Built as a libFuzzer target with clang, and with any compiler as
// the replay program of the seed corpus (kycom_fuzz_replay.cc).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kycom/gep/gep_header.h"
#include "kycom/gep/gep_session_context.h"
#include "kycom/gep/gep_transceiver_tcp.h"
#include "kycom/kyudp_frame.h"
#include "kycom/kyudp_responder.h"
#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_msg_type_table.h"

namespace {

[[noreturn]] void Fail(const char* what, unsigned type) {
  std::fprintf(stderr, "kycom fuzz: %s (type %u)\n", what, type);
  std::abort();
}

template <class R>
void DecodeBody(unsigned type, const uint8_t* body, int32_t length) {
  R record{};
  if (gep_body_decode(length, body, record) < 0) return;
  // What decoded is within every limit, so it must encode again, to exactly its size.
  const int32_t size = gep_body_size(record);
  if (size < 0) Fail("decoded record has no size", type);
  std::vector<uint8_t> again(static_cast<size_t>(size) + 1);
  if (gep_body_encode(size, again.data(), record) != size) Fail("re-encode size", type);
  R back{};
  if (gep_body_decode(size, again.data(), back) != size) Fail("re-decode", type);
  if (!(back == record)) Fail("re-decoded record differs", type);
}

void DecodeAsType(unsigned type, const uint8_t* body, int32_t length) {
  switch (type) {
#define FUZZ_CASE(N, R, IN, OUT, C)              \
  case N:                                        \
    DecodeBody<gep_msg_##R>(N, body, length);    \
    break;
    GEP_MSG_TYPES(FUZZ_CASE)
#undef FUZZ_CASE
    default:
      break;
  }
}

// Cuts the input into gep messages as the transceiver does and decodes each one.
void Framing(const uint8_t* data, size_t size) {
  static gep_transceiver_tcp* framer = [] {
    auto* t = new gep_transceiver_tcp(nullptr, 1, 2048);
    t->add_ref();  // lives for the process
    return t;
  }();
  usys_data_block_ptr stream = usys_data_block::create(static_cast<int64_t>(size));
  if (!stream || (size > 0 && !stream->append(data, static_cast<int32_t>(size)))) return;
  for (int messages = 0; messages < 64; ++messages) {
    const int n = framer->message_length(stream.get());
    if (n <= 0 || n > GEP_MAX_MESSAGE || stream->length() < n) return;
    usys_data_block_ptr message = usys_data_block::create(n);
    message->append(stream->rd_ptr(), n);
    stream->rd_advance(n);
    gep_header h;
    if (gep_header_read(message->length(), message->rd_ptr(), &h) < 0) return;
    if (h.magic != GEP_MAGIC && h.magic != GEP_MAGIC_YK) return;
    usys_data_block_ptr plain;
    if (gep_session_context::decompress_block(h, message, &plain) < 0) continue;
    DecodeAsType(h.msg_type, plain->rd_ptr() + GEP_HEADER_SIZE,
                 plain->length() - GEP_HEADER_SIZE);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > GEP_MAX_MESSAGE) return 0;
  Framing(data, size);
  if (size > 0) {
    const auto& type = gep_msg_table_detail::kTypes[data[0] % GEP_MSG_TYPE_COUNT];
    DecodeAsType(type.type, data + 1, static_cast<int32_t>(size - 1));
  }
  uint16_t type = 0;
  std::vector<uint8_t> payload;
  kyudp_frame_parse(data, size, &type, &payload);
  gep_msg_128 query;
  kyudp_parse_query(data, size, &query);
  return 0;
}
