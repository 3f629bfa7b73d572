/*
 * Pairs the allocation of a member update's heap record with its release, so both sides of the
 * message agree on ownership.
 */
#include "room/members/MemberUpdate.h"

LPARAM NewMemberUpdateUser(const RoomUser& user) {
  return reinterpret_cast<LPARAM>(new RoomUser(user));
}

void FreeMemberUpdateUser(LPARAM user) { delete reinterpret_cast<RoomUser*>(user); }

// The op decides whether value is owned; lent lists pass through untouched.
void FreeMemberUpdate(WPARAM op, LPARAM value) {
  if (MemberUpdateCarriesUser(op)) FreeMemberUpdateUser(value);
}

void FreeQueuedMemberUpdate(UINT, WPARAM op, LPARAM value) { FreeMemberUpdate(op, value); }
