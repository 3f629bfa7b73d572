/*
 * Answers a site query with a configuration built on the spot from the lobby ports given at
 * construction and the HTTP port held in the shared context. A query is logged, then checked for a
 * loopback sender, then put to the scenario's current rule, which picks silence, an immediate
 * answer, a late one or a repeated one. An immediate answer goes back to the responder through the
 * output parameter and a true return. Late and repeated ones are turned into bytes here and sent
 * from the scheduler.
 */
#include "tools/sitesim/site_query.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tools/sitesim/text.h"

namespace sitesim {

// The address starts zeroed, so bind asks for port 0 and the system picks a free one, which
// getsockname reads back. Returns 0 when a call fails.
uint16_t ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// The closed port is chosen once here, so every answer that uses it names the same number.
SiteQuery::SiteQuery(SiteContext& site, std::vector<uint16_t> lobby_ports)
    : site_(site), lobby_ports_(std::move(lobby_ports)), closed_port_(ClosedLoopbackPort()) {}

int SiteQuery::Start(uint16_t port) {
  return responder_.start([this](const gep_msg_128& q, const sockaddr_in& from,
                                 gep_msg_129* a) { return OnQuery(q, from, a); },
                          port);
}

gep_msg_129 SiteQuery::Config(int servers, bool closed_port) const {
  gep_msg_129 a;
  if (servers <= 0) servers = static_cast<int>(lobby_ports_.size());
  std::string lines;
  for (int i = 0; i < servers && !lobby_ports_.empty(); ++i) {
    const int line = i + 1;
    uint16_t port = lobby_ports_[static_cast<size_t>(i) % lobby_ports_.size()];
    // Only the last line gets the closed port; with one server that is the sole line.
    if (closed_port && i == servers - 1) port = closed_port_;
    lines += "127.0.0.1:" + std::to_string(port) + ":" + std::to_string(line) + ":0;";
    a.servers.push_back({0, static_cast<uint8_t>(line), port, u"127.0.0.1"});
  }
  gep_site_record site;
  site.items.push_back({1, Wide("127.0.0.1:" + std::to_string(site_.http_port.load()))});
  site.items.push_back({11, Wide(lines)});
  a.sites.push_back(site);
  return a;
}

bool SiteQuery::OnQuery(const gep_msg_128& query, const sockaddr_in& from, gep_msg_129* answer) {
  nlohmann::json in = {{"dir", "in"},
                       {"server", "sitequery"},
                       {"type", 128},
                       {"series", Narrow(query.series)},
                       {"site", Narrow(query.site)},
                       {"from_port", ntohs(from.sin_port)}};
  site_.log.Write(in);
  // The socket is bound to loopback; a datagram from elsewhere is never answered.
  if (ntohl(from.sin_addr.s_addr) >> 24 != 127) return false;
  const SiteQueryRule rule = site_.scenario.site_query();
  if (rule.answer == SiteQueryRule::Answer::kNone) {
    site_.log.Write({{"dir", "withheld"}, {"server", "sitequery"}, {"type", 128}});
    return false;
  }
  *answer = Config(rule.servers, rule.closed_port);
  // Index 1 is the lobby line text because Config pushes item 1 first and item 11 second.
  const nlohmann::json out = {{"dir", "out"},
                              {"server", "sitequery"},
                              {"type", 129},
                              {"servers", answer->servers.size()},
                              {"lines", Narrow(answer->sites[0].items[1].value)}};
  // The delay is in seconds, so 0.25 becomes 250 ms. The bytes and the sender are captured by
  // value because the task runs after this call has returned; false keeps the responder from
  // answering at once as well.
  if (rule.delay > 0) {
    const std::vector<uint8_t> late = kyudp_build_answer(*answer);
    site_.scheduler.After(std::chrono::milliseconds(static_cast<int64_t>(rule.delay * 1000)),
                          [this, late, from, out] {
                            responder_.send_to(late, from);
                            site_.log.Write(out);
                          });
    return false;
  }
  site_.log.Write(out);
  // The first copy leaves through the true return below, the second 20 ms later from the
  // scheduler.
  if (rule.answer == SiteQueryRule::Answer::kTwice) {
    const std::vector<uint8_t> again = kyudp_build_answer(*answer);
    site_.scheduler.After(std::chrono::milliseconds(20), [this, again, from] {
      responder_.send_to(again, from);
      site_.log.Write({{"dir", "out"}, {"server", "sitequery"}, {"type", 129}, {"repeat", true}});
    });
  }
  return true;
}

}  // namespace sitesim
