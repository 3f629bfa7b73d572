// Scripted users: each one enters its room, says one of its lines now and then and leaves again
// for a while, on the scheduler's timer, so that a room is alive when a person opens it.
//
// Threads: every turn runs on the scheduler's thread. Stop before the room server goes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/sitesim/room_server.h"

namespace sitesim {

class Bots {
 public:
  // One turn of every scripted user every `period` (with some jitter).
  Bots(SiteContext& site, RoomServer& rooms, std::chrono::milliseconds period);
  void Start();
  void Stop() { running_ = false; }

 private:
  void Turn(size_t index);

  SiteContext& site_;
  RoomServer& rooms_;
  std::chrono::milliseconds period_;
  std::atomic<bool> running_{false};
  std::vector<bool> inside_;  // scheduler thread only
  std::vector<size_t> next_line_;
  std::mt19937 random_{12345};
};

}  // namespace sitesim
