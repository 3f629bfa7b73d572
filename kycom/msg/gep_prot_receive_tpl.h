// Private to kycom/msg: the receive procedure family, shared by the client's receive switch
// (gep_prot_receive.cc) and the server side's (gep_server_session.cc), so both ends decode every
// record through one road. Include only from those .cc files.
#pragma once

#include "kycom/core/usys_log.h"
#include "kycom/gep/gep_header.h"
#include "kycom/gep/gep_result.h"
#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_msg_type_table.h"
#include "kycom/msg/gep_prot_servant.h"

template <uint16_t N, class Owner>
int gep_prot_servant::proc_request_tpl(usys_smartptr<gep_packet_context>& context, Owner& owner,
                                       usys_data_block_ptr& block) {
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
    owner.template deliver_request<N>(record, request);
    return 0;
  }
  usys_smartptr<gep_response_context> response = usys_smartptr_cast<gep_response_context>(context);
  if (rc < 0 && response && response->status == gep_response_context::PENDING) {
    usys_log("kycom", 105, "gep_prot_servant::proc_request_tpl unpack msg %d failed\n", N);
    response->status = gep_response_context::UNDECODABLE;
  }
  owner.template deliver_response<N>(response, record);
  return 0;
}
