#include "tools/sitesim/site.h"

#include <unistd.h>

#include "tools/sitesim/bots.h"
#include "tools/sitesim/http_site.h"
#include "tools/sitesim/lobby_server.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/site_query.h"

namespace sitesim {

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
};

Site::Site(SiteOptions options) : options_(std::move(options)), parts_(new Parts) {}

Site::~Site() { Stop(); }

SiteContext& Site::context() { return *parts_->context; }
RoomServer& Site::room_server() { return *parts_->room; }
MediaRelay& Site::media_relay() { return parts_->relay; }

bool Site::Start(std::string* error) {
  Parts& p = *parts_;
  if (!LoadSiteFile(options_.site_file, &p.data, error)) return false;
  if (options_.lobby_servers > 0) p.data.lobby_servers = options_.lobby_servers;
  if (!options_.scenario_file.empty() && !p.scenario.Load(options_.scenario_file, error))
    return false;
  if (!p.log.Open(options_.log_file)) {
    *error = options_.log_file + ": cannot be written";
    return false;
  }
  p.registry.reset(new Registry(p.data));
  p.context.reset(new SiteContext(p.data, *p.registry, p.log, p.scenario, p.scheduler));
  p.started = true;

  // Answers point at the room and web servers: those listen first.
  if (p.relay.Start() != 0) {
    *error = "the media relay cannot listen";
    return false;
  }
  p.room.reset(new RoomServer(*p.context));
  p.room->set_media_relay(&p.relay);
  p.room->set_media_port(p.relay.port());
  if (p.room->StartRoom() != 0) {
    *error = "the room server cannot listen";
    return false;
  }
  p.context->room_port = p.room->port();
  p.http.reset(new HttpSite(*p.context, options_.files_dir));
  if (p.http->Start() != 0) {
    *error = "the web server cannot listen";
    return false;
  }
  std::vector<uint16_t> ports;
  for (int line = 1; line <= p.data.lobby_servers; ++line) {
    auto lobby = std::make_unique<LobbyServer>(
        *p.context, line, [this](int servers) { return parts_->query->Config(servers, false); });
    if (lobby->Start() != 0) {
      *error = "lobby server " + std::to_string(line) + " cannot listen";
      return false;
    }
    ports.push_back(lobby->port());
    p.lobbies.push_back(std::move(lobby));
  }
  p.query.reset(new SiteQuery(*p.context, ports));
  if (p.query->Start() != 0) {
    *error = "the site-query responder cannot listen";
    return false;
  }
  if (options_.bots) {
    p.bots.reset(new Bots(*p.context, *p.room, options_.bot_period));
    p.bots->Start();
  }
  if (!options_.state_file.empty() && !WriteStateFile(options_.state_file, State())) {
    *error = options_.state_file + ": cannot be written";
    return false;
  }
  p.log.Write({{"dir", "started"}, {"http_port", p.http->port()}});
  return true;
}

void Site::Stop() {
  Parts& p = *parts_;
  if (!p.started) return;
  p.started = false;
  if (p.bots) p.bots->Stop();
  // Jobs may send through every server: the scheduler ends first.
  p.scheduler.Stop();
  if (p.query) p.query->Stop();
  for (auto& l : p.lobbies) l->Stop();
  if (p.http) p.http->Stop();
  if (p.room) p.room->StopRoom();
  p.relay.Stop();
}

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
  return v;
}

}  // namespace sitesim
