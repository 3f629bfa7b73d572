/*
 * Start reads the site file, the optional scenario and the ports of an earlier run, then brings up
 * the listeners in an order that makes ports known before the parts that need them are built. The
 * servers share one context, which refers to objects kept in Parts. Stop takes a snapshot with
 * State, stops what was started and writes the snapshot to the state file. A later Start given
 * that file as ports_from gets back the same ports and the changed balances.
 */
#include "tools/sitesim/site.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tools/sitesim/bots.h"
#include "tools/sitesim/http_site.h"
#include "tools/sitesim/lobby_server.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/site_query.h"

namespace sitesim {

// Members are destroyed in reverse order, so their order here matters: the context holds
// references to the data, registry, log, scenario and scheduler above it, and the servers below
// are built on the context.
struct Site::Parts {
  SiteData data;
  std::unique_ptr<Registry> registry;
  ExchangeLog log;
  Scenario scenario;
  Scheduler scheduler;
  std::unique_ptr<SiteContext> context;
  MediaRelay relay;  // outlives the room server
  std::unique_ptr<RoomServer> room;
  std::unique_ptr<HttpSite> http;
  std::vector<std::unique_ptr<LobbyServer>> lobbies;
  std::unique_ptr<SiteQuery> query;
  std::unique_ptr<Bots> bots;
  bool started = false;
  bool state_written = false;
};

// Building Parts already starts the scheduler's thread, before Start is called. Stop does nothing
// on a site that never started, so in that case the scheduler's own destructor ends the thread.
Site::Site(SiteOptions options) : options_(std::move(options)), parts_(new Parts) {}

Site::~Site() { Stop(); }

// Both references come from pointers that Start fills, so these two calls are valid only once
// Start has succeeded.
SiteContext& Site::context() { return *parts_->context; }
RoomServer& Site::room_server() { return *parts_->room; }

std::vector<LobbyServer*> Site::lobby_servers() {
  std::vector<LobbyServer*> out;
  for (const std::unique_ptr<LobbyServer>& lobby : parts_->lobbies) out.push_back(lobby.get());
  return out;
}
MediaRelay& Site::media_relay() { return parts_->relay; }

void Site::Hold(Servers servers) {
  Parts& p = *parts_;
  p.log.Write({{"dir", "hold"}, {"server", servers == Servers::kRoom ? "room" : "lobby"}});
  if (servers == Servers::kRoom) {
    p.room->Hold();
  } else {
    for (auto& l : p.lobbies) l->Hold();
  }
}

void Site::Resume(Servers servers) {
  Parts& p = *parts_;
  p.log.Write({{"dir", "resume"}, {"server", servers == Servers::kRoom ? "room" : "lobby"}});
  if (servers == Servers::kRoom) {
    p.room->Resume();
  } else {
    for (auto& l : p.lobbies) l->Resume();
  }
}

void Site::ResumeRoom(const std::function<void(std::vector<int>&)>& arrange) {
  Parts& p = *parts_;
  p.log.Write({{"dir", "resume"}, {"server", "room"}});
  p.room->Resume(arrange);
}

namespace {

// The ports of an earlier run, all zero without one.
struct Ports {
  uint16_t media = 0, room = 0, http = 0, site_query = 0;
  std::vector<uint16_t> lobbies;
};

// Takes decimal text from 1 to 65535 and writes `out` only on success. Checking where strtol
// stopped rejects "80x"; a number too large for a long comes back as LONG_MAX and fails the range
// test.
bool PortNumber(const std::string& text, uint16_t* out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v <= 0 || v > 65535) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

bool ReadPorts(const std::string& path, int lobby_servers, Ports* out, std::string* error) {
  const StateValues state = ReadStateFile(path);
  if (state.empty()) {
    *error = path + ": no state file to take the ports from";
    return false;
  }
  const std::pair<const char*, uint16_t*> singles[] = {{"media_port", &out->media},
                                                       {"room_port", &out->room},
                                                       {"http_port", &out->http},
                                                       {"site_query_port", &out->site_query}};
  for (const auto& [key, port] : singles) {
    if (!PortNumber(StateValue(state, key), port)) {
      *error = path + ": no " + key;
      return false;
    }
  }
  const std::string list = StateValue(state, "lobby_ports");
  size_t at = 0;
  // With "4001,4002" the first pass takes characters 0 to 3 and moves to 5; the second finds no
  // comma, uses the length 9 as the end and moves to 10, which ends the loop. Comparing with <=
  // gives a trailing comma one more pass, whose empty entry is refused.
  while (at <= list.size() && !list.empty()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    uint16_t port = 0;
    if (!PortNumber(list.substr(at, comma - at), &port)) {
      *error = path + ": bad lobby_ports";
      return false;
    }
    out->lobbies.push_back(port);
    at = comma + 1;
  }
  // Start picks each lobby server's port by its position in this list, so the counts must agree.
  // An empty list is refused here too.
  if (static_cast<int>(out->lobbies.size()) != lobby_servers) {
    *error = path + ": " + std::to_string(out->lobbies.size()) + " lobby ports for " +
             std::to_string(lobby_servers) + " lobby servers";
    return false;
  }
  return true;
}

}  // namespace

bool Site::Start(std::string* error) {
  Parts& p = *parts_;
  if (!LoadSiteFile(options_.site_file, &p.data, error)) return false;
  // Must come before ReadPorts, which compares the number of stored lobby ports with this count.
  if (options_.lobby_servers > 0) p.data.lobby_servers = options_.lobby_servers;
  if (!options_.scenario_file.empty() && !p.scenario.Load(options_.scenario_file, error))
    return false;
  Ports ports;
  const bool again = !options_.ports_from.empty();
  if (again && !ReadPorts(options_.ports_from, p.data.lobby_servers, &ports, error)) return false;
  if (!p.log.Open(options_.log_file, again)) {
    *error = options_.log_file + ": cannot be written";
    return false;
  }
  p.registry.reset(new Registry(p.data));
  if (again)
    for (const auto& [key, value] : ReadStateFile(options_.ports_from)) {
      // For example, "coins_1001" with the value "420" sets account 1001 to 420. Stray text after
      // either number makes the entry be skipped; it does not fail the start.
      if (key.rfind("coins_", 0) != 0) continue;
      char* end = nullptr;
      const long long id = std::strtoll(key.c_str() + 6, &end, 10);
      if (*end != '\0') continue;
      const long long coins = std::strtoll(value.c_str(), &end, 10);
      if (!value.empty() && *end == '\0') p.registry->SetCoins(id, coins);
    }
  p.context.reset(new SiteContext(p.data, *p.registry, p.log, p.scenario, p.scheduler));
  // Set before the first listener starts, so that Stop also takes down a start that fails halfway.
  p.started = true;

  // Answers point at the room and web servers: those listen first.
  if (p.relay.Start(ports.media) != 0) {
    *error = "the media relay cannot listen";
    return false;
  }
  p.room.reset(new RoomServer(*p.context));
  p.room->set_media_relay(&p.relay);
  p.room->set_media_port(p.relay.port());
  if (p.room->StartRoom(ports.room) != 0) {
    *error = "the room server cannot listen";
    return false;
  }
  p.context->room_port = p.room->port();
  p.context->pack_from = options_.pack_from;
  p.http.reset(new HttpSite(*p.context, options_.files_dir));
  if (p.http->Start(ports.http) != 0) {
    *error = "the web server cannot listen";
    return false;
  }
  // Collected for the site-query responder, which is built from the full list and so has to follow
  // the lobby servers.
  std::vector<uint16_t> lobby_ports;
  for (int line = 1; line <= p.data.lobby_servers; ++line) {
    auto lobby = std::make_unique<LobbyServer>(
        *p.context, line, [this](int servers) { return parts_->query->Config(servers, false); });
    const uint16_t wanted = again ? ports.lobbies[static_cast<size_t>(line - 1)] : 0;
    if (lobby->Start(wanted) != 0) {
      *error = "lobby server " + std::to_string(line) + " cannot listen";
      return false;
    }
    lobby_ports.push_back(lobby->port());
    p.lobbies.push_back(std::move(lobby));
  }
  p.query.reset(new SiteQuery(*p.context, lobby_ports));
  if (p.query->Start(ports.site_query) != 0) {
    *error = "the site-query responder cannot listen";
    return false;
  }
  if (options_.bots) {
    p.bots.reset(new Bots(*p.context, *p.room, options_.bot_period));
    p.bots->Start();
  }
  // Logged before the state file says ready: whoever waits for "ready=1" reads the log next.
  p.log.Write({{"dir", "started"}, {"http_port", p.http->port()}, {"again", again}});
  // The earlier state file has been read in full by now, so state_file and ports_from may name the
  // same path.
  if (!options_.state_file.empty() && !WriteStateFile(options_.state_file, State())) {
    *error = options_.state_file + ": cannot be written";
    return false;
  }
  p.state_written = !options_.state_file.empty();
  return true;
}

void Site::Stop() {
  Parts& p = *parts_;
  if (!p.started) return;
  p.started = false;
  // Taken while every listener still has its port; written once they are closed.
  const StateValues last = State();
  if (p.bots) p.bots->Stop();
  // Jobs may send through every server: the scheduler ends first.
  p.scheduler.Stop();
  if (p.query) p.query->Stop();
  for (auto& l : p.lobbies) l->Stop();
  if (p.http) p.http->Stop();
  if (p.room) p.room->StopRoom();
  p.relay.Stop();
  // Only a site that wrote its state file as ready marks it stopped: one that failed to start
  // leaves the file of an earlier run as it was.
  if (p.state_written) WriteStateFile(options_.state_file, last, false);
}

// Also runs on a half-started site, because Stop calls it after a listener failed to start:
// servers not built yet give port 0 here.
StateValues Site::State() const {
  const Parts& p = *parts_;
  StateValues v;
  v.emplace_back("pid", std::to_string(::getpid()));
  v.emplace_back("host", "127.0.0.1");
  v.emplace_back("site_query_port", std::to_string(p.query ? p.query->port() : 0));
  v.emplace_back("http_port", std::to_string(p.http ? p.http->port() : 0));
  v.emplace_back("http_base", p.context ? p.context->HttpBase() : "");
  std::string ports;
  for (const auto& l : p.lobbies) ports += (ports.empty() ? "" : ",") + std::to_string(l->port());
  v.emplace_back("lobby_ports", ports);
  v.emplace_back("room_port", std::to_string(p.room ? p.room->port() : 0));
  v.emplace_back("media_port", std::to_string(p.relay.port()));
  v.emplace_back("log", options_.log_file);
  // The accounts' balances, so that a site started again from this file keeps what was spent:
  // a site's accounts outlive a restart of its servers.
  if (p.registry) {
    // Only balances that differ from the site file are stored: with 500 there and 420 now, account
    // 1001 gets a coins_1001 entry of 420. An id missing from the site file is compared with 0,
    // since the map lookup creates it.
    std::map<int64_t, int64_t> filed;
    for (const Account& a : p.data.accounts) filed[a.user_id] = a.coins;
    for (const auto& [id, coins] : p.registry->AllCoins())
      if (filed[id] != coins) v.emplace_back("coins_" + std::to_string(id), std::to_string(coins));
  }
  return v;
}

}  // namespace sitesim
