// The server side of the UDP site query, for the test site and the tests (kycom_core, never
// exported): opening a client's query datagram, building the answer datagram with the site's
// server address records, and a responder that answers queries on 127.0.0.1.
//
// kyudp_responder owns a UDP socket, a reactor and its thread. Every well-formed query (type 128)
// is decoded and handed to the handler on that thread; the gep_msg_129 the handler fills is
// framed and sent back to the query's sender (a handler returning false sends nothing). Broken
// datagrams and other types are dropped. `stop` (or the destructor) ends the thread first and
// then closes the socket; it must not be called from the handler.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "kycom/core/usys_reactor_select.h"
#include "kycom/core/usys_thread.h"
#include "kycom/msg/gep_body_codec.h"

// Opens a query datagram: 0 with its record, KYUDP_E_TYPE for another type, KYUDP_E_DECODE for a
// body that does not decode, or the frame's own error.
int kyudp_parse_query(const uint8_t* data, size_t length, gep_msg_128* query);
// The answer datagram (type 129) of `answer` with a random filler; empty when the record breaks a
// limit or does not fit one datagram of KYUDP_ANSWER_MAX bytes (what the client receives, more
// than a query may take).
std::vector<uint8_t> kyudp_build_answer(const gep_msg_129& answer);

class kyudp_responder {
 public:
  using handler = std::function<bool(const gep_msg_128& query, const sockaddr_in& from,
                                     gep_msg_129* answer)>;

  kyudp_responder();
  ~kyudp_responder();
  kyudp_responder(const kyudp_responder&) = delete;
  kyudp_responder& operator=(const kyudp_responder&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port) and starts answering. 0 or -1.
  int start(handler h, uint16_t port = 0);
  void stop();
  uint16_t port() const { return port_; }
  // Queries answered so far.
  int answered() const;
  // Sends a datagram from the responder's socket (a repeated answer, for instance). 0 or -1.
  int send_to(const std::vector<uint8_t>& datagram, const sockaddr_in& to);

 private:
  class endpoint;
  usys_smartptr<usys_reactor_select> reactor_;
  usys_smartptr<usys_reactor_thread> thread_;
  usys_smartptr<endpoint> endpoint_;
  uint16_t port_ = 0;
};
