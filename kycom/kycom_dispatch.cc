// The two switches over the message type table. The per-type receive procedures
// (gep_prot_servant::proc_request_tpl<N>) and send procedures (proc_send_tpl<N>) are selected
// here; a type without a procedure is refused with -1.
#include "kycom/kycom_pimpl.h"
#include "kycom/msg/gep_prot_servant.h"

template <>
int ky::gep_session_tpl<kycom::Pimpl>::dispatch(usys_smartptr<gep_packet_context>& context,
                                                usys_data_block_ptr& block) {
  kycom::Pimpl& self = static_cast<kycom::Pimpl&>(*this);
  if (self.raw_receive_) return self.raw_receive_(self, context, block);
  return gep_prot_servant::dispatch_receive(self, context, block);
}

int kycom::Pimpl::dispatch_send(gep_session_context*, const void* record,
                                usys_smartptr<gep_packet_context>& context, uint32_t type) {
  if (raw_send_) return raw_send_(*this, record, context, type);
  return gep_prot_servant::dispatch_send(*this, record, context, type);
}
