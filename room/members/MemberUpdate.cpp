#include "room/members/MemberUpdate.h"

#include "platform/wnd/posted_records.h"

LPARAM NewMemberUpdateUser(const RoomUser& user) {
  return reinterpret_cast<LPARAM>(new RoomUser(user));
}

void FreeMemberUpdateUser(LPARAM user) { delete reinterpret_cast<RoomUser*>(user); }

void FreeMemberUpdate(WPARAM op, LPARAM value) {
  if (MemberUpdateCarriesUser(op)) FreeMemberUpdateUser(value);
}

void RegisterMemberUpdateFreer() {
  static const bool registered = [] {
    platform::wnd::RegisterPostedRecordFreer(
        WM_MEMBER_UPDATE, WM_MEMBER_UPDATE,
        [](UINT, WPARAM op, LPARAM value) { FreeMemberUpdate(op, value); });
    return true;
  }();
  (void)registered;
}
