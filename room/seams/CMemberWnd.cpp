#include "room/seams/CMemberWnd.h"

#include <string>

CMemberWnd::CMemberWnd() = default;
CMemberWnd::~CMemberWnd() = default;

void CMemberWnd::FillMemberItem(const RoomUser& user, MemberItem& item) const {
  item.idText = user.idText;
  item.nick = user.nick;
  item.checked = 0;
}

const CMemberWnd::Badge* CMemberWnd::FindBadge(int code, int) const {
  for (const Badge& badge : m_badges)
    if (badge.code == code) return &badge;
  return nullptr;
}

void CMemberWnd::LocateUser(int64_t id) { LogCall("LocateUser " + std::to_string(id)); }
