// The whole test site: loads the site file and the scenario, starts the room server, the web
// server, the lobby servers, the site-query responder and the scripted users on 127.0.0.1 with
// ports chosen by the system, and writes the state file. Used by the sitesim program and by
// tests that run the site in their own process.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/sitesim/state_file.h"

namespace sitesim {

struct SiteOptions {
  std::string site_file;
  std::string state_file;     // empty: none written
  std::string log_file;       // empty: no exchange log
  std::string scenario_file;  // empty: ordinary behaviour
  std::string files_dir;      // static files; empty: none
  // A series folder whose "gift" and "face" folders (letter case ignored) the good resource
  // pack carries, as a site's pack carries its whole gift catalogue with its pictures. Empty:
  // a small built-in pack of two gift pictures and two faces.
  std::string pack_from;
  // A state file of an earlier run of the site: listen on its ports again (so a client that
  // knows them finds the site after a restart), continue its exchange log and keep the
  // accounts' coins as they were when it stopped. Empty: ports chosen by the system, a new log.
  std::string ports_from;
  int lobby_servers = 0;  // 0: as the site file says
  bool bots = true;
  std::chrono::milliseconds bot_period{4000};
};

class LobbyServer;
class MediaRelay;
class RoomServer;
struct SiteContext;

class Site {
 public:
  explicit Site(SiteOptions options);
  ~Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  // False with a message when a file is bad or a listener cannot start.
  bool Start(std::string* error);
  void Stop();

  // Holds the lobby servers' or the room server's conversation as if their process were
  // stopped (see gep_server_session::hold): connections are still taken, nothing is handled nor
  // sent, and on `Resume` whatever came meanwhile is handled in the order it came.
  enum class Servers { kLobby, kRoom };
  void Hold(Servers servers);
  void Resume(Servers servers);
  // The room server resumed with its waiting connections read in the order `arrange` puts them
  // in (given in the order each first sent while held).
  void ResumeRoom(const std::function<void(std::vector<int>& connections)>& arrange);

  // What the state file holds.
  StateValues State() const;
  SiteContext& context();
  RoomServer& room_server();
  // The lobby servers by line (the first is line 1); empty before Start.
  std::vector<LobbyServer*> lobby_servers();
  MediaRelay& media_relay();

 private:
  struct Parts;
  SiteOptions options_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace sitesim
