// One room of the test site as its server keeps it: who is inside (people on a connection and
// scripted members), the mike slots and the mike queue, the settings word, the posts (welcome
// text, bulletins) and the room's name. Plain data with the small operations the room server's
// handlers share; the rank rules a real site applies to administrative requests are below.
//
// Threads: none of its own. The room server keeps every model under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "kycom/msg/gep_sub_records.h"

namespace sitesim {

// Index 0..23 of a level value (or a room rank value) on the site's threshold table.
int LevelIndex(uint32_t value);
// The threshold of an index (the value a role request carries for it); 0 outside 0..23.
uint32_t LevelThreshold(int index);
// The higher of a user's level index and room rank index: what the site's rank checks compare.
int RankIndex(const gep_room_user& user);

// Rank indexes the site's checks use.
constexpr int kManagerIndex = 11;    // temporary manager and up: kick, mute, mikes of others
constexpr int kRoomAdminIndex = 15;  // room manager and up: settings, posts, appointments
constexpr int kSiteAdminIndex = 20;  // site manager and up: kicks out of the hall

// The plain rank check of administrative requests: `actor` is a manager and ranks above
// `target` (a user never passes it on himself).
bool Outranks(const gep_room_user& actor, const gep_room_user& target);

struct RoomMember {
  gep_room_user user;
  int connection = -1;  // -1: a scripted member
};

// Mutes or frees a user's public chat (bit 0 of his flags).
void SetMuted(gep_room_user& user, bool muted);

// A mike slot: 0..2 public, 3..12 private, 13 acting.
struct MikeSlot {
  int64_t user_id = 0;  // 0: free
  uint32_t stream_id = 0;
  uint32_t kind = 0;  // 0 public, 1 private with confirmation, 2 private for VIPs, 3 acting
  uint16_t value = 0;
  uint8_t flags = 0;  // 0x2 video off, 0x4 audio off
};

struct RoomPost {
  uint32_t kind = 0;  // 0 welcome, 1 and 2 other texts, 3..999 bulletins, 1000..1999 second list
  int64_t sender = 0;
  gep_text text;
};

class RoomModel {
 public:
  static constexpr int kSlots = 14;
  static constexpr int kActingSlot = 13;

  int64_t id = 0;
  gep_text name;
  uint32_t settings = 0;  // the settings word (0x1 public chat blocked, 0x1000 mike queue...)
  gep_text settings_text;
  std::vector<RoomPost> posts;
  std::vector<int64_t> queue;  // users waiting for a mike, in order
  std::array<MikeSlot, kSlots> slots{};
  std::unordered_map<int64_t, uint32_t> ranks;  // room rank values the room gives by user id
  uint32_t next_stream = 1;                     // stream ids handed out with the mikes
  uint16_t heart_time = 30;                     // seconds, as the login answer gives it
  int64_t gmt = 0;                              // the login answer's clock; 0: the real one
  std::vector<gep_entry_record> server_texts;   // at most one
  // Pieces given so far in the room, by (sender, receiver, prop): the gift series' numbers.
  std::map<std::tuple<int64_t, int64_t, uint32_t>, int64_t> gift_tallies;

  // Members in the order they entered.
  const std::vector<RoomMember>& members() const { return members_; }
  RoomMember* Find(int64_t user_id);
  const RoomMember* Find(int64_t user_id) const;
  RoomMember* FindByConnection(int connection);
  // False when the user is already inside.
  bool Add(const RoomMember& member);
  std::optional<RoomMember> Remove(int64_t user_id);
  // Connections of the people inside, but `except`.
  std::vector<int> Connections(int except = -1) const;

  // The first free slot of a mike kind, or -1.
  int FreeSlot(uint32_t kind) const;
  // The slot the user is on, or -1.
  int SlotOf(int64_t user_id) const;
  // Whether `slot` may carry a mike of `kind`.
  static bool SlotFits(int slot, uint32_t kind);
  // Frees the user's slot and queue place; true when he was on a mike.
  bool LeaveMike(int64_t user_id);
  void Unqueue(int64_t user_id);
  // Gives a member a room rank value: on his entry and in `ranks`.
  void SetRank(RoomMember& member, uint32_t value);
  // A user's entry with the room rank `ranks` gives him, if any.
  gep_room_user EntryOf(gep_room_user user) const;

  // The slot list the client reads by position (channel = position): every slot up to the last
  // occupied one, free ones with user 0.
  std::vector<gep_slot_record> SlotList() const;

 private:
  void Reindex(size_t from);

  std::vector<RoomMember> members_;
  std::unordered_map<int64_t, size_t> index_;  // user id -> position in members_
};

}  // namespace sitesim
