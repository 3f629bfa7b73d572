// The client's receive switch: the receive procedures of the types the client receives.
#include "kycom/core/usys_log.h"
#include "kycom/gep/gep_header.h"
#include "kycom/gep/gep_result.h"
#include "kycom/kycom_pimpl.h"
#include "kycom/msg/gep_body_codec.h"
#include "kycom/msg/gep_msg_type_table.h"
#include "kycom/msg/gep_prot_receive_tpl.h"
#include "kycom/msg/gep_prot_servant.h"
#include "kycom/msg/kycom_deliverers.h"

// Turns the run-time msg_type into the compile-time N that proc_request_tpl needs: the table
// expands to one case per row. A row whose IN is false still gets a case, but it returns -1 with
// the block undecoded, as for a type outside the table.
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
