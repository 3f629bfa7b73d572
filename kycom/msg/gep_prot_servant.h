// The per-type procedures of the message layer, generated from the message type table
// (gep_msg_type_table.h), and the two switches that select them.
//
//   proc_request_tpl<N>  receive procedure: decodes the body of a received message (or the empty
//                        body of a time-out) into the type's record and delivers it through its
//                        owner's deliver_request<N> / deliver_response<N>: kycom::Pimpl on the
//                        client, gep_server_session on the server side (same code both ways).
//   proc_send_tpl<N>     send procedure: the request road for an even type, the answer road for
//                        an odd one.
//   post_request_tpl<N>  encodes into one exactly sized block and takes the session's request
//                        road (compression, header with a new serial, pending request, queueing,
//                        the 30-second answer time-out).
//   post_answer_tpl<N>   encodes likewise, addresses the answer back to the request's sender and
//                        takes the session's answer road (the request's serial).
//
// The families are instantiated only inside gep_prot_receive.cc, gep_prot_send.cc and
// gep_server_session.cc through the switches. No state; receive procedures run on the connection's
// reactor thread, send procedures on the sending thread.
#pragma once

#include <cstdint>

#include "kycom/core/usys_data_block.h"
#include "kycom/gep/gep_packet_context.h"
#include "kycom/kycom.h"

class gep_session_context;

class gep_prot_servant {
 public:
  // The receive switch: the receive procedure of the context's type, or -1 for a type without one.
  static int dispatch_receive(kycom::Pimpl& pimpl, usys_smartptr<gep_packet_context>& context,
                              usys_data_block_ptr& block);
  // The send switch, on the low 16 bits of the type: the send procedure, or -1 for a type without.
  static int dispatch_send(gep_session_context& session, const void* record,
                           usys_smartptr<gep_packet_context>& context, uint32_t type);

  // Owner: kycom::Pimpl or gep_server_session (defined in gep_prot_receive_tpl.h).
  template <uint16_t N, class Owner>
  static int proc_request_tpl(usys_smartptr<gep_packet_context>& context, Owner& owner,
                              usys_data_block_ptr& block);
  template <uint16_t N>
  static int proc_send_tpl(gep_session_context& session, const void* record,
                           usys_smartptr<gep_packet_context>& context);
  template <uint16_t N, class R>
  static int post_request_tpl(gep_session_context& session, const R& record,
                              usys_smartptr<gep_response_context>& context);
  template <uint16_t N, class R>
  static int post_answer_tpl(usys_smartptr<gep_request_context>& context, const R& record);
};
