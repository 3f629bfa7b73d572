// Send procedures: each encodes its record into one block and takes the session's request or
// answer road (gep_session_context::post_request_block / post_answer_block); and the send switch.
#include <type_traits>

#include "kycom/gep/gep_header.h"
#include "kycom/gep/gep_result.h"
#include "kycom/gep/gep_session_context.h"
#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_msg_type_table.h"
#include "kycom/msg/gep_prot_servant.h"

namespace {

// One exactly sized block: 76 bytes of header room, then the encoded body.
template <class R>
int encode_block(const R& record, usys_data_block_ptr* out, int32_t* body_length) {
  // The size pass comes first because it also reports a record that can't be encoded, before
  // anything is allocated. `*out` and `*body_length` are written only on success. A 20-byte body
  // gives a 96-byte block with the body at offset 76 and a length of 20.
  const int32_t size = gep_body_size(record);
  if (size < 0) return GEP_E_ENCODE;
  usys_data_block_ptr block = usys_data_block::create(int64_t{GEP_HEADER_SIZE} + size);
  if (!block) return GEP_E_NO_MEMORY;
  int32_t written = 0;
  // An empty record skips the encoder and yields a block of header room alone, with length 0.
  if (size > 0) {
    written = gep_body_encode(size, block->wr_ptr() + GEP_HEADER_SIZE, record);
    if (written < 0) return GEP_E_ENCODE;
  }
  *out = block;
  *body_length = written;
  return 0;
}

}  // namespace

// Only the body is filled in here. The element count comes from the record and the compress
// setting from the type's table row; the session gets both beside the block.
template <uint16_t N, class R>
int gep_prot_servant::post_request_tpl(gep_session_context& session, const R& record,
                                       usys_smartptr<gep_response_context>& context) {
  usys_data_block_ptr block;
  int32_t length = 0;
  const int rc = encode_block(record, &block, &length);
  if (rc < 0) return rc;
  return session.post_request_block(block, length, N, gep_body_ie_count(record),
                                    gep_msg_type<N>::compress, context.get());
}

// The session is found through the connection the request came in on, so an answer goes back on
// that connection. A context without a connection, or one whose owner is not a session, gives -1.
template <uint16_t N, class R>
int gep_prot_servant::post_answer_tpl(usys_smartptr<gep_request_context>& context,
                                      const R& record) {
  if (!context->connection) return -1;
  usys_smartptr<usys_smartptr_mtbase> owner(context->connection->owner());
  usys_smartptr<gep_session_context> session = usys_smartptr_cast<gep_session_context>(owner);
  if (!session) return -1;
  // Swapped in a copy: `address` keeps the ends as they were received.
  context->answer_address = context->address;
  gep_header::swap_ends(context->answer_address);
  usys_data_block_ptr block;
  int32_t length = 0;
  const int rc = encode_block(record, &block, &length);
  if (rc < 0) return rc;
  return session->post_answer_block(block, length, N, gep_body_ie_count(record), context.get());
}

template <uint16_t N>
int gep_prot_servant::proc_send_tpl(gep_session_context& session, const void* record,
                                    usys_smartptr<gep_packet_context>& context) {
  using R = typename gep_msg_type<N>::record;
  // The empty records are never read: any non-null pointer sends an empty body.
  static const R kEmpty{};
  const R& r = std::is_empty_v<R> ? kEmpty : *static_cast<const R*>(record);
  // The kind of type decides which context the caller must bring: the received request's own
  // context for an answer, a response context for a request. The wrong kind casts to null and
  // returns -1 before anything is encoded.
  if (session.is_response(N)) {
    usys_smartptr<gep_request_context> request = usys_smartptr_cast<gep_request_context>(context);
    if (!request) return -1;
    return post_answer_tpl<N>(request, r);
  }
  usys_smartptr<gep_response_context> response = usys_smartptr_cast<gep_response_context>(context);
  if (!response) return -1;
  return post_request_tpl<N>(session, r, response);
}

// `type` alone selects the procedure, and bits above the low 16 are ignored: 0x1010E selects 270
// as 0x010E does. `record` must point to the record type of that row, since the cast in
// proc_send_tpl can't check it.
int gep_prot_servant::dispatch_send(gep_session_context& session, const void* record,
                                    usys_smartptr<gep_packet_context>& context, uint32_t type) {
  if (record == nullptr || !context) return -1;
  switch (type & 0xFFFFu) {
#define GEP_SEND_CASE(N, R, IN, OUT, C)                                   \
  case N:                                                                 \
    if constexpr (OUT) return proc_send_tpl<N>(session, record, context); \
    return -1;
    GEP_MSG_TYPES(GEP_SEND_CASE)
#undef GEP_SEND_CASE
    default:
      return -1;
  }
}
