// Private to kycom/msg: the deliverers, the last step of receiving a message. They hand the
// decoded record to the application's message callback with the result, the caller's context
// value and the addressing header, on the connection's reactor thread.
//
// deliver_request<N>: a request or notification of the peer; result 0, no context value, the
// header as received (destination in peer_*, source in self_*), so that passing it back to
// kycom::send with the answer type answers that request.
// deliver_response<N>: the answer to (or the time-out of) one of our requests; result 0, -1 for
// an undecodable body (the fields read so far are delivered) or -2 for a time-out (an empty
// record); the header repeats the request as it was sent.
// The login answers 19 and 261 also start the 20-second keep-alive, but only for an answer that
// decoded and whose result is 0: a timed-out login carries an empty record whose result reads 0,
// and a keep-alive on a connection that never logged in would only hide the failure.
#pragma once

#include <type_traits>

#include "kycom/kycom_pimpl.h"

template <uint16_t N, class R>
void kycom::Pimpl::deliver_request(const R& record, usys_smartptr<gep_request_context>& context) {
  if (!context) return;
  kycom_context_header header;
  header_from_request(*context, &header);
  deliver(KYCOM_RESULT_OK, N, &record, nullptr, header);
}

template <uint16_t N, class R>
void kycom::Pimpl::deliver_response(usys_smartptr<gep_response_context>& context,
                                    const R& record) {
  int result = KYCOM_RESULT_FAILED;
  void* value = nullptr;
  kycom_context_header header;
  if (context) {
    if (context->status == gep_response_context::PENDING)
      result = KYCOM_RESULT_OK;
    else if (context->status == gep_response_context::TIMED_OUT)
      result = KYCOM_RESULT_TIMEOUT;
    if (auto sent = usys_smartptr_cast<kycom_response_context>(context)) value = sent->context_value;
    header_from_response(*context, &header);
    if constexpr (N == 19 || N == 261) {
      if (result == KYCOM_RESULT_OK && record.result == 0) start_keepalive();
    }
  }
  deliver(result, N, &record, value, header);
}
