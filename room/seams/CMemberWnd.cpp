/*
 * Receives the room's member updates, applies them to m_content and logs a short summary, then
 * releases what the message owned. The other methods answer from m_content, m_badges and
 * m_pickerMembers, or just log.
 */
#include "room/seams/CMemberWnd.h"

#include <string>
#include <vector>

#include "room/seams/MemberUpdate.h"

CMemberWnd::CMemberWnd() = default;
CMemberWnd::~CMemberWnd() = default;

LRESULT CMemberWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_MEMBER_UPDATE) return CWnd::WindowProc(message, wparam, lparam);
  std::string what;
  if (MemberUpdateCarriesUser(wparam)) {
    // A null record changes nothing, but the message is still logged, with an empty text after the
    // op.
    if (const auto* user = reinterpret_cast<const RoomUser*>(lparam)) {
      // The id text is copied now because the record is gone by the time a later reader sees the
      // log. An ADD for id text 100 logs "MemberUpdate 1 100".
      what = Utf8(user->idText);
      if (wparam == MEMBER_OP_ADD) m_content.Add(*user);
      if (wparam == MEMBER_OP_CHANGE) m_content.Change(*user);
      if (wparam == MEMBER_OP_REMOVE) m_content.Remove(*user);
    }
  } else if (wparam == MEMBER_OP_RELOAD && lparam != 0) {
    // Borrowed from the sender for this call, so it is read here and not freed. Three users log
    // "MemberUpdate 0 3".
    const auto& users = *reinterpret_cast<const std::vector<RoomUser>*>(lparam);
    what = std::to_string(users.size());
    m_content.Reload(users);
  } else if (wparam == MEMBER_OP_QUEUE && lparam != 0) {
    const auto& queue = *reinterpret_cast<const std::vector<RoomUser*>*>(lparam);
    what = std::to_string(queue.size());
    m_content.Queue(queue);
  }
  LogCall("MemberUpdate " + std::to_string(static_cast<int>(wparam)) + " " + what);
  // Must stay last: for ADD, CHANGE and REMOVE it deletes the record that user pointed to.
  FreeMemberUpdate(wparam, lparam);
  return 0;
}

void CMemberWnd::FillMemberItem(const RoomUser& user, MemberItem& item) const {
  item = m_content.FillMemberItem(user);
}

// The first badge with the code wins and the kind is ignored. The pointer goes into m_badges, so
// changing that vector can invalidate it.
const CMemberWnd::Badge* CMemberWnd::FindBadge(int code, int) const {
  for (const Badge& badge : m_badges)
    if (badge.code == code) return &badge;
  return nullptr;
}

void CMemberWnd::LocateUser(int64_t id) { LogCall("LocateUser " + std::to_string(id)); }

void CMemberWnd::InsertUser(int group, std::vector<RoomUser>& users) {
  users.insert(users.end(), m_pickerMembers.begin(), m_pickerMembers.end());
  LogCall("InsertUser " + std::to_string(group));
}

BOOL CMemberWnd::Create(CWnd*, UINT) { return FALSE; }
