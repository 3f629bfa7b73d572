// Receive procedures and the receive switch.
#include "kycom/core/usys_log.h"
#include "kycom/gep/gep_header.h"
#include "kycom/gep/gep_result.h"
#include "kycom/kycom_pimpl.h"
#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_msg_type_table.h"
#include "kycom/msg/gep_prot_servant.h"
#include "kycom/msg/kycom_deliverers.h"

template <uint16_t N>
int gep_prot_servant::proc_request_tpl(usys_smartptr<gep_packet_context>& context,
                                       kycom::Pimpl& pimpl, usys_data_block_ptr& block) {
  using R = typename gep_msg_type<N>::record;
  if (!context) return -1;
  // A time-out has no block; a message of 76 bytes has an empty body.
  const uint8_t* body = nullptr;
  int32_t length = 0;
  if (block && block->length() > GEP_HEADER_SIZE) {
    body = block->rd_ptr() + GEP_HEADER_SIZE;
    length = block->length() - GEP_HEADER_SIZE;
  }
  R record{};
  const int32_t rc = gep_body_decode(length, body, record);
  if (context->request_flag == 1) {
    if (rc < 0) {
      usys_log("kycom", 93, "gep_prot_servant::proc_request_tpl unpack msg %d failed\n", N);
      return GEP_E_DECODE;
    }
    usys_smartptr<gep_request_context> request = usys_smartptr_cast<gep_request_context>(context);
    pimpl.deliver_request<N>(record, request);
    return 0;
  }
  usys_smartptr<gep_response_context> response = usys_smartptr_cast<gep_response_context>(context);
  if (rc < 0 && response && response->status == gep_response_context::PENDING) {
    usys_log("kycom", 105, "gep_prot_servant::proc_request_tpl unpack msg %d failed\n", N);
    response->status = gep_response_context::UNDECODABLE;
  }
  pimpl.deliver_response<N>(response, record);
  return 0;
}

int gep_prot_servant::dispatch_receive(kycom::Pimpl& pimpl,
                                       usys_smartptr<gep_packet_context>& context,
                                       usys_data_block_ptr& block) {
  if (!context) return -1;
  switch (context->msg_type) {
#define GEP_RECEIVE_CASE(N, R, IN, OUT, C)                       \
  case N:                                                        \
    if constexpr (IN) return proc_request_tpl<N>(context, pimpl, block); \
    return -1;
    GEP_MSG_TYPES(GEP_RECEIVE_CASE)
#undef GEP_RECEIVE_CASE
    default:
      return -1;
  }
}
