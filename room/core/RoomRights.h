// RoomRights: who may do what to whom in a room. One fixed table answers, for an action (invite
// to a mike, kick, mute, appoint a manager, ...), an actor's level index and a target's level
// index, whether the action is allowed. Indexes are UserLevel indexes 0..23; the actor's index
// picks one of 14 rows. Pure computation, no state.
#pragma once

#include <cstdint>

namespace RoomRights {

inline constexpr int kActions = 15;
inline constexpr int kRows = 14;
inline constexpr int kTargets = 24;

// The actions, by their table index.
enum Action : int {
  kInvitePublicMike = 0,
  kTakeOffPublicMike = 1,
  kWatchPrivateMike = 2,  // without the owner's consent
  kInvitePrivateMike = 3,
  kTakeOffPrivateMike = 4,  // also the acting mike
  kSeeIp = 5,
  kKick = 6,
  kBlackList = 7,
  kHallKick = 8,
  kAppointManager = 9,       // level 15
  kAppointTempManager = 10,  // level 11
  kMute = 11,
  kUnmute = 12,
};

// The table row of an actor's level index; -1 outside 0..23.
int RowOf(int actor_index);
// The table byte itself (1 allowed); false outside the table.
bool TableAllows(int action, int row, int target_index);
// The table with its three special rules: action 2 by index 10 is always allowed; action 10 on
// index 1 is always allowed; nobody below 23 may invite, take off, kick, black-list,
// hall-kick, mute or un-mute index 13. False for any index outside its range.
bool Allowed(int action, int actor_index, int target_index);
// Each user has two indexes (A = `level`, B = `rank`): true when some actor index may act on
// each target index. A target B of 0 is read as target A.
bool Check(int action, int actor_a, int actor_b, int target_a, int target_b);

}  // namespace RoomRights
