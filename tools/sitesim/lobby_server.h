// One lobby server of the test site: the gep conversation of the login session and of the
// client's probes (hello and its negotiation, the login challenge, keep-alive, user information,
// zones, room entry, password and profile changes) and the scenario's pushes (129, 32, 296).
//
// Threads: see GepReplier. Connection state is kept under `lock_`.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sitesim/gep_replier.h"

namespace sitesim {

// Builds the site's server configuration (the site-query answer and the 129 push).
using ServerConfigBuilder = std::function<gep_msg_129(int servers)>;

class LobbyServer : public GepReplier {
 public:
  // `line` is the server's id in the site query (1, 2...).
  LobbyServer(SiteContext& site, int line, ServerConfigBuilder config);
  int line() const { return line_; }

  // Names of the hello answer's extensions, in order, with the path each points at below the
  // site's HTTP server ("loginurl" is the guest account page).
  static const std::vector<std::pair<const char*, const char*>>& Extensions();

 private:
  struct Connection {
    std::string account;  // from the hello; empty for a probe
    std::vector<uint8_t> server_id, seed;
    bool hello_ok = false;
    int64_t user_id = 0;
    std::vector<uint8_t> sid;
  };

  bool OnFirstMessage(int connection) override;
  nlohmann::json Describe(const Received& r) override;

  void OnHello(const Received& r);
  void OnLogin(const Received& r);
  void OnKeepAlive(const Received& r);
  void OnUserInfo(const Received& r);
  void OnList(const Received& r);
  void OnEnterRoom(const Received& r);
  void OnPasswordChange(const Received& r);
  void OnProfileChange(const Received& r);

  void SchedulePushes(int connection, const std::string& after);
  void Push(int connection, const PushRule& rule);
  int64_t LoggedInUser(int connection);

  int line_;
  ServerConfigBuilder config_;
  std::mutex lock_;
  std::map<int, Connection> connections_;
};

}  // namespace sitesim
