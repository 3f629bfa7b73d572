// How a room of the test site is filled when it first opens: its name and managers from the site
// file, then what the scenario's "room" rule asks for (scripted members by the thousand, ids past
// 32 bits, ranks, posts, the mike queue, the settings word, hostile texts).
//
// Threads: none; called by the room server under its lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/sitesim/room_model.h"
#include "tools/sitesim/scenario.h"
#include "tools/sitesim/site_file.h"

namespace sitesim {

// Markup and link commands that a client must show as text, never run.
extern const char kHostileNick[];
extern const char kHostileText[];

// Scripted member number `n` (0, 1, ...) of a populated room: levels, ranks, head pictures,
// titles and seals spread over the members so that every kind of entry occurs.
gep_room_user ScriptedMember(int n, int64_t id, int64_t gmt, bool hostile);

// `room` is the site file's room (null for an unknown id); `rule` the scenario's.
void PopulateRoom(RoomModel* model, const Room* room, const std::optional<RoomRule>& rule,
                  const std::string& site_name);

// The clock the room gives its members: the rule's, or now.
int64_t RoomClock(const RoomModel& model);

}  // namespace sitesim
