// CGroupGiftDlg: the group gift dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <vector>

#include "app/RoomUser.h"
#include "platform/wnd/CWnd.h"
#include "room/gifts/GiftItem.h"
#include "room/seams/SeamCallLog.h"

class CGroupGiftDlg : public CWnd, public SeamCallLog {
 public:
  CGroupGiftDlg();
  ~CGroupGiftDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  void SetGiftList(const std::vector<GiftItem>& gifts);
  void SetMembers(const std::vector<RoomUser>& users);
};
