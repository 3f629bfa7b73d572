/*
 * Cuts the byte stream of one connection into messages by the length in each header, then hands
 * messages, connects, writability and closes to the session that owns the transceiver. The
 * forwarding methods take a reference to the transceiver and to the session first, so neither is
 * destroyed while the session's handler runs. Once the owner is cleared, a message gives -1 and
 * the other events are dropped.
 */
#include "kycom/gep/gep_transceiver_tcp.h"

#include "kycom/core/usys_log.h"
#include "kycom/gep/gep_header.h"
#include "kycom/gep/gep_session_context.h"

usys_smartptr<gep_session_context> gep_transceiver_tcp::session() const {
  return usys_smartptr_cast<gep_session_context>(owner_);
}

int gep_transceiver_tcp::message_length(usys_data_block* block) {
  if (block == nullptr) return -1;
  if (block->length() < GEP_HEADER_SIZE) return 0;
  gep_header h;
  if (gep_header_read(block->length(), block->rd_ptr(), &h) < 0) return -1;
  // The sum is taken in 64 bits, so a huge body length cannot wrap round to a small total.
  const int64_t total = int64_t{h.body_length} + GEP_HEADER_SIZE;
  if (h.body_length >= 0x80000000u || total > GEP_MAX_MESSAGE) return -1;
  return static_cast<int>(total);
}

int gep_transceiver_tcp::on_message(usys_data_block_ptr& block) {
  usys_smartptr<gep_transceiver_tcp> hold(this);
  usys_smartptr<gep_session_context> s = session();
  if (!s) return -1;
  return s->process_block(block, this);
}

int gep_transceiver_tcp::accept() {
  usys_log(__FILE__, __LINE__, "USYS_ASSERT: assertion failed for '%s'.\n", "false");
  return -1;
}

int gep_transceiver_tcp::on_connected() {
  usys_smartptr<gep_transceiver_tcp> hold(this);
  usys_smartptr<gep_session_context> s = session();
  return s ? s->handle_connect(this) : 0;
}

int gep_transceiver_tcp::on_writable() {
  usys_smartptr<gep_transceiver_tcp> hold(this);
  usys_smartptr<gep_session_context> s = session();
  return s ? s->handle_writable(this) : 0;
}

void gep_transceiver_tcp::on_closed() {
  usys_smartptr<gep_transceiver_tcp> hold(this);
  usys_smartptr<gep_session_context> s = session();
  if (s) s->handle_close(this);
}
