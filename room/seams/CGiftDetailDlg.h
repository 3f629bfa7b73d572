// CGiftDetailDlg: the gift details dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <cstdint>

#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class CGiftDetailDlg : public CWnd, public SeamCallLog {
 public:
  CGiftDetailDlg();
  ~CGiftDetailDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // Records a gift in list `list` (0 sent, 1 received).
  void AddGift(const CString& name, const CString& nick, int64_t id, int64_t price, int count,
               int list);
};
