// The member panel's update message: the room tells the panel (CMemberWnd) who came, changed
// and went. ADD, CHANGE and REMOVE carry a heap RoomUser made by NewMemberUpdateUser and are
// posted with FreeQueuedMemberUpdate as their freer; whoever handles the message last frees it
// with FreeMemberUpdateUser (the panel, or the queue when the panel's window is gone before the
// message is handled). RELOAD and QUEUE are sent, never
// posted: they lend the room's own list (a std::vector<RoomUser>, or a std::vector<RoomUser*> in
// queue order) for the duration of the call only. A big room's list is handed over in parts
// instead, so that no one call holds the thread long: RELOAD_BEGIN empties the panel (its
// lParam is a MemberReloadBegin: the number of records that will follow, at least 1, and the
// room's queue that frees the panel's old items a part at a time) and each RELOAD_PART lends a
// MemberSpan of the records that follow, also sent, never posted. BATCH lends a MemberBatch of
// changes (ADD, CHANGE or REMOVE each, of the room's own records), sent, never posted: a burst of
// members entering or leaving is one change of the panel.
#pragma once

#include "client/RoomUser.h"
#include "platform/base/release_queue.h"
#include "platform/base/win_types.h"

constexpr UINT WM_MEMBER_UPDATE = 0x471;

enum MemberUpdateOp : int {
  MEMBER_OP_RELOAD = 0,
  MEMBER_OP_ADD = 1,
  MEMBER_OP_CHANGE = 2,
  MEMBER_OP_REMOVE = 3,
  MEMBER_OP_QUEUE = 4,
  MEMBER_OP_RELOAD_BEGIN = 5,
  MEMBER_OP_RELOAD_PART = 6,
  MEMBER_OP_BATCH = 7,
};

// One change of a BATCH: the record as the room lists it, and the title mark the panel's item
// shows (the listed record keeps its own).
struct MemberChange {
  int op = MEMBER_OP_ADD;
  const RoomUser* user = nullptr;
  int titleMark = 0;
};

// What a BATCH lends: its changes in order, at most one per member.
struct MemberBatch {
  const MemberChange* first = nullptr;
  size_t count = 0;
};

// What a RELOAD_BEGIN lends.
struct MemberReloadBegin {
  size_t expected = 0;
  platform::ReleaseQueue* leftovers = nullptr;  // null: the old items are freed at once
};

// The records of a RELOAD_PART: `count` records of the room's list from `first`, in list order.
struct MemberSpan {
  const RoomUserList* list = nullptr;
  size_t first = 0;
  size_t count = 0;
};

// True for the operations whose lParam is a heap RoomUser.
inline bool MemberUpdateCarriesUser(WPARAM op) {
  return op == MEMBER_OP_ADD || op == MEMBER_OP_CHANGE || op == MEMBER_OP_REMOVE;
}
LPARAM NewMemberUpdateUser(const RoomUser& user);
// Null is allowed.
void FreeMemberUpdateUser(LPARAM user);
// Frees what a WM_MEMBER_UPDATE carries (nothing for the lent lists).
void FreeMemberUpdate(WPARAM op, LPARAM value);
// The queue's freer of a posted WM_MEMBER_UPDATE (platform/wnd/posted_records.h).
void FreeQueuedMemberUpdate(UINT message, WPARAM op, LPARAM value);
