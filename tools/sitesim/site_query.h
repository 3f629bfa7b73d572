// The site-query responder of the test site: answers the client's UDP query (type 128) on
// 127.0.0.1 with the site's configuration: the HTTP interface (item 1), the lobby server lines
// (item 11) and one address record per lobby server whose id is its line. The scenario can keep
// it silent, make it answer twice or late, list N servers or give one server a port nobody
// listens on.
#pragma once

#include <cstdint>
#include <vector>

#include "kycom/kyudp_responder.h"
#include "tools/sitesim/site_context.h"

namespace sitesim {

class SiteQuery {
 public:
  SiteQuery(SiteContext& site, std::vector<uint16_t> lobby_ports);
  ~SiteQuery() { Stop(); }

  int Start(uint16_t port = 0);  // 0: a port the system chooses
  void Stop() { responder_.stop(); }
  uint16_t port() const { return responder_.port(); }
  // The configuration with `servers` lobby servers (0: one per lobby server); the lobby ports
  // repeat when more are asked than run.
  gep_msg_129 Config(int servers, bool closed_port) const;

 private:
  bool OnQuery(const gep_msg_128& query, const sockaddr_in& from, gep_msg_129* answer);

  SiteContext& site_;
  std::vector<uint16_t> lobby_ports_;
  uint16_t closed_port_ = 0;
  kyudp_responder responder_;
};

// A loopback TCP port that nothing listens on (bound once by the system, then released).
uint16_t ClosedLoopbackPort();

}  // namespace sitesim
