/*
 * Implements the rank arithmetic and one room's bookkeeping of members, mikes and queue. Members
 * sit in a vector in order of entry, with a map from user id to position beside it; Add and Remove
 * must change both together. Leaving the room also gives up the mike and the queue place, while
 * room ranks stay in their own map and can be applied again through EntryOf.
 */
#include "tools/sitesim/room_model.h"

#include <algorithm>

namespace sitesim {

namespace {
constexpr uint32_t kThresholds[24] = {0,    100,  200,  210,  230,  300,  400,  500,
                                      600,  700,  800,  900,  1000, 1010, 1100, 1200,
                                      1300, 1400, 1500, 1600, 1700, 1750, 1800, 1850};
}  // namespace

// Picks the last threshold not above the value, which relies on the table ascending: 250 passes
// 230 (index 4) but not 300, so the result is 4. Values above 1850 stay at 23.
int LevelIndex(uint32_t value) {
  int index = 0;
  for (int i = 0; i < 24; ++i)
    if (value >= kThresholds[i]) index = i;
  return index;
}

uint32_t LevelThreshold(int index) { return index >= 0 && index < 24 ? kThresholds[index] : 0; }

int RankIndex(const gep_room_user& user) {
  return std::max(LevelIndex(user.level_value), LevelIndex(user.role_value));
}

bool Outranks(const gep_room_user& actor, const gep_room_user& target) {
  const int a = RankIndex(actor);
  // The comparison is strict, so two managers of equal rank cannot act on each other.
  return actor.id != target.id && a >= kManagerIndex && a > RankIndex(target);
}

// The pointer goes into the members_ vector; a later Add or Remove may invalidate it.
RoomMember* RoomModel::Find(int64_t user_id) {
  auto it = index_.find(user_id);
  return it == index_.end() ? nullptr : &members_[it->second];
}

const RoomMember* RoomModel::Find(int64_t user_id) const {
  auto it = index_.find(user_id);
  return it == index_.end() ? nullptr : &members_[it->second];
}

RoomMember* RoomModel::FindByConnection(int connection) {
  // Scripted members all carry -1, so searching for it would return an arbitrary one of them.
  if (connection < 0) return nullptr;
  for (RoomMember& m : members_)
    if (m.connection == connection) return &m;
  return nullptr;
}

bool RoomModel::Add(const RoomMember& member) {
  if (index_.count(member.user.id)) return false;
  // Must run before push_back: the size at this moment is the position the new member will get.
  index_[member.user.id] = members_.size();
  members_.push_back(member);
  return true;
}

std::optional<RoomMember> RoomModel::Remove(int64_t user_id) {
  auto it = index_.find(user_id);
  if (it == index_.end()) return std::nullopt;
  const size_t at = it->second;
  RoomMember gone = std::move(members_[at]);
  index_.erase(it);
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(at));
  // Erasing moves everyone behind the gap one place forward. With four members and position 1
  // removed, the entries for old positions 2 and 3 become 1 and 2; without this, Find would return
  // the wrong member.
  Reindex(at);
  LeaveMike(user_id);
  return gone;
}

void RoomModel::Reindex(size_t from) {
  for (size_t i = from; i < members_.size(); ++i) index_[members_[i].user.id] = i;
}

std::vector<int> RoomModel::Connections(int except) const {
  std::vector<int> out;
  for (const RoomMember& m : members_)
    if (m.connection >= 0 && m.connection != except) out.push_back(m.connection);
  return out;
}

bool RoomModel::SlotFits(int slot, uint32_t kind) {
  switch (kind) {
    case 0:
      return slot >= 0 && slot <= 2;
    case 1:
    case 2:
      return slot >= 3 && slot <= 12;
    case 3:
      return slot == kActingSlot;
    default:
      return false;
  }
}

int RoomModel::FreeSlot(uint32_t kind) const {
  for (int s = 0; s < kSlots; ++s)
    if (SlotFits(s, kind) && slots[static_cast<size_t>(s)].user_id == 0) return s;
  return -1;
}

int RoomModel::SlotOf(int64_t user_id) const {
  // User 0 marks a free slot, so without the test a lookup of id 0 would report the first free
  // slot as occupied by him.
  for (int s = 0; s < kSlots; ++s)
    if (user_id != 0 && slots[static_cast<size_t>(s)].user_id == user_id) return s;
  return -1;
}

bool RoomModel::LeaveMike(int64_t user_id) {
  // Comes before the slot check because a user who only waits in the queue returns early below.
  Unqueue(user_id);
  const int s = SlotOf(user_id);
  if (s < 0) return false;
  slots[static_cast<size_t>(s)] = MikeSlot{};
  return true;
}

void RoomModel::Unqueue(int64_t user_id) {
  queue.erase(std::remove(queue.begin(), queue.end(), user_id), queue.end());
}

void RoomModel::SetRank(RoomMember& member, uint32_t value) {
  member.user.role_value = value;
  // Kept by user id apart from the member entry, so the rank outlasts Remove.
  ranks[member.user.id] = value;
}

gep_room_user RoomModel::EntryOf(gep_room_user user) const {
  auto rank = ranks.find(user.id);
  if (rank != ranks.end()) user.role_value = rank->second;
  return user;
}

void SetMuted(gep_room_user& user, bool muted) {
  if (muted)
    user.flags |= 1u;
  else
    user.flags &= ~1u;
}

std::vector<gep_slot_record> RoomModel::SlotList() const {
  // Free slots before the last occupied one must stay in the list to keep positions right: with
  // only slot 3 taken, four records go out, the first three with user 0.
  int last = -1;
  for (int s = 0; s < kSlots; ++s)
    if (slots[static_cast<size_t>(s)].user_id != 0) last = s;
  std::vector<gep_slot_record> out;
  for (int s = 0; s <= last; ++s) {
    const MikeSlot& m = slots[static_cast<size_t>(s)];
    gep_slot_record r;
    r.user_id = m.user_id;
    r.value1 = m.stream_id;
    r.mic_type = m.kind;
    r.value2 = m.value;
    r.value3 = m.flags;
    out.push_back(r);
  }
  return out;
}

}  // namespace sitesim
