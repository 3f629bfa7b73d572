// The framing layer of one gep connection: cuts the byte stream into messages (76-byte header +
// body) and passes every event to its owner session. Runs on the reactor thread (see
// usys_transceiver_tcp for the threads).
#pragma once

#include "kycom/core/usys_transceiver.h"

class gep_session_context;

class gep_transceiver_tcp : public usys_transceiver_tcp {
 public:
  gep_transceiver_tcp(usys_reactor* reactor, int send_limit, int receive_size)
      : usys_transceiver_tcp(reactor, send_limit, receive_size) {}

  // Length of the next whole message, 0 when more bytes are needed, -1 for a bad header.
  int message_length(usys_data_block* block) override;
  int on_message(usys_data_block_ptr& block) override;
  void on_sent(usys_data_block*) override {}
  int accept() override;
  int on_connected() override;
  int on_writable() override;
  void on_closed() override;

  usys_smartptr<gep_session_context> session() const;
};
