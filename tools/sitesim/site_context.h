// What every server of the test site shares: the site file, the running state, the log, the
// scenario and the scheduler, and the ports the answers point at. Owned by Site; the servers keep
// a reference for their lifetime.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tools/sitesim/exchange_log.h"
#include "tools/sitesim/registry.h"
#include "tools/sitesim/scenario.h"
#include "tools/sitesim/scheduler.h"
#include "tools/sitesim/site_file.h"

namespace sitesim {

struct SiteContext {
  SiteContext(const SiteData& d, Registry& r, ExchangeLog& l, Scenario& s, Scheduler& t)
      : data(d), registry(r), log(l), scenario(s), scheduler(t) {}

  const SiteData& data;
  Registry& registry;
  ExchangeLog& log;
  Scenario& scenario;
  Scheduler& scheduler;
  std::atomic<uint16_t> http_port{0};
  std::atomic<uint16_t> room_port{0};
  // A site that hangs: every gep server (lobby and room) still takes connections and requests
  // but answers none of them and pushes nothing, until a test clears it.
  std::atomic<bool> silent{false};
  // A series folder whose "gift" and "face" folders make the good resource pack; empty: the
  // small built-in pack.
  std::string pack_from;

  // "http://127.0.0.1:<port>/"
  std::string HttpBase() const {
    return "http://127.0.0.1:" + std::to_string(http_port.load()) + "/";
  }
};

}  // namespace sitesim
