// The room's user records: filling them from the server's entries, looking them up, and the
// rights questions the room asks about them.
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomRights.h"

namespace {

// The administration role of a rank index: 11 temporary manager, 15 manager, 16 deputy owner,
// 17 owner, 18 agent.
int AdminRoleOfRank(int rank) {
  switch (rank) {
    case 11:
      return 2;
    case 15:
      return 1;
    case 16:
      return 3;
    case 17:
      return 4;
    case 18:
      return 5;
    default:
      return 0;
  }
}

}  // namespace

void CChatRoomWnd::FillRoomUser(RoomUser& user, const gep_room_user& entry) {
  // The whole 64-bit id: a 32-bit text would show ids above 2^31 - 1 negative and make two
  // users whose ids differ by 2^32 one. Below 2^31 the text is the same.
  user.idText = FormatUserId(entry.id);
  user.nick = CString(entry.nick);
  const int32_t level_value = static_cast<int32_t>(entry.level_value);
  const int32_t rank_value = static_cast<int32_t>(entry.role_value);
  user.rank = UserLevel::IndexOf(rank_value);
  user.level = UserLevel::IndexOf(level_value);
  if (level_value & 1) user.levelOdd = 1;
  user.flagBit = static_cast<int>(entry.flags & 1);
  user.visible = 1;
  user.headIndex = static_cast<int16_t>(entry.value4);
  user.kind = entry.value5;
  if (m_pOwnUser != nullptr && m_pOwnUser->idText == user.idText) {
    user.visible = m_pOwnUser->visible;
    user.headIndex = m_pOwnUser->headIndex;
    m_pOwnUser->level = user.level;
    m_pOwnUser->rank = user.rank;
  }
  if (user.headIndex < 1) user.headIndex = 1;
  user.adminRole = AdminRoleOfRank(user.rank);
  if (user.rank == 11 || user.rank == 15) {
    user.levelValue = level_value;
    user.level = UserLevel::IndexOf(user.levelValue);
  }
  user.coins = entry.value1;
  user.balance2 = entry.value2;
  user.entryFlag = entry.value8 != 0 ? 1 : 0;
}

bool CChatRoomWnd::CheckRight(int action, const RoomUser* target) const {
  if (m_pOwnUser == nullptr || target == nullptr) return false;
  return RoomRights::Check(action, m_pOwnUser->level, m_pOwnUser->rank, target->level,
                           target->rank);
}

int CChatRoomWnd::GetEffectiveLevel(const RoomUser* user) const {
  if (user == nullptr) return 0;
  const int level = user->level;
  switch (user->adminRole) {
    case 1:
      if (level < 15) return 15;
      break;
    case 2:
      if (level < 11) return 11;
      break;
    case 3:
      if (level < 16) return 16;
      break;
    case 4:
      if (level < 17) return 17;
      break;
    case 5:
      if (level < 18) return 18;
      break;
    default:
      break;
  }
  return level == 10 ? 11 : level;
}

bool CChatRoomWnd::CanOpenPrivateMike() const {
  return m_pOwnUser != nullptr && m_pOwnUser->lobbyValue1 != 1 && m_pOwnUser->rank >= 2;
}

RoomUser* CChatRoomWnd::FindUserById(int64_t id) {
  const int at = FindUserIndex(id);
  return at >= 0 ? &m_users[at] : nullptr;
}

RoomUser* CChatRoomWnd::FindUserByIdText(const CString& idText) {
  RoomUser* user = FindUserById(ParseUserId(idText));
  return user != nullptr && user->idText == idText ? user : nullptr;
}
