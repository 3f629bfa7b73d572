// The UDP site query: finds the lobby servers of a site before login.
//
// A `kyudp` owns a UDP socket, a reactor and its thread. `query_bysite` posts a query that the
// reactor thread sends to the three numbered query hosts; every well-formed answer (type 129,
// record gep_msg_129) reaches the callback on that thread, with the sender's address; record and
// address are valid only during the call. Deleting the object from inside its own callback is
// allowed: it then closes without waiting for its own thread.
#pragma once

#include <cstdint>

#include "kycom/kycom_export.h"

struct sockaddr_in;
class kyudp;

// Sets the query hosts: a pattern with at most one %d (0, 1, 2) and the UDP port. Null keeps
// the pattern, 0 the port. Until set, the environment (PLINOVO_SITE_QUERY_HOSTS and
// PLINOVO_SITE_QUERY_PORT) or the local test site (127.0.0.1, port 3210) is used. Any thread.
KYCOM_API void kyudp_set_query_hosts(const char* pattern, uint16_t port);

using kyudp_callback = void (*)(kyudp* udp, void* user, unsigned int type, const void* record,
                                const sockaddr_in* from);

class KYCOM_API kyudp {
 public:
  class Pimpl;

  kyudp(kyudp_callback on_answer, void* user);
  ~kyudp();
  kyudp(const kyudp&) = delete;
  kyudp& operator=(const kyudp&) = delete;

  // Posts a query for (series name, site id); 0 once posted. Nothing about the query itself is
  // reported: a string too long or hosts that do not resolve mean that nothing is sent.
  int query_bysite(const char16_t* series, const char16_t* site);
  // sendto on the object's socket; its result.
  int send(const void* data, int length, const sockaddr_in* to);

  Pimpl* pimpl() const { return pimpl_; }

 private:
  Pimpl* pimpl_;  // holds one reference
};
