// CMemberWnd: the member panel: members, managers and the mike queue.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/RoomUser.h"
#include "platform/wnd/CWnd.h"
#include "room/members/MemberPanelContent.h"
#include "room/seams/MemberItem.h"
#include "room/seams/SeamCallLog.h"

class CMemberWnd : public CWnd, public SeamCallLog {
 public:
  CMemberWnd();
  ~CMemberWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The real panel creates its window here; the stand-in makes none.
  BOOL Create(CWnd* parent, UINT id);
  // WM_MEMBER_UPDATE (MemberUpdate.h): applied to m_content and logged as
  // "MemberUpdate <op> <id text>" (the count for the lent lists); the heap copies are freed here.
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  // A member list entry for `user`.
  void FillMemberItem(const RoomUser& user, MemberItem& item) const;
  // The badge shown for a level code, or null.
  struct Badge {
    int code = 0;
    CString longPicture;  // full path of the badge's long picture
  };
  const Badge* FindBadge(int code, int kind) const;
  std::vector<Badge> m_badges;
  // Selects the user in the member list.
  void LocateUser(int64_t id);
  // The members of a picker group (0 all, 1 VIP and up, 2 star hosts and up, 3 tycoons and up),
  // appended to `users`. The stand-in hands out m_pickerMembers whatever the group.
  void InsertUser(int group, std::vector<RoomUser>& users);
  std::vector<RoomUser> m_pickerMembers;
  // The three lists, kept up to date by WM_MEMBER_UPDATE.
  MemberPanelContent m_content;
};
