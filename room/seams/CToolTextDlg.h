// CToolTextDlg: the greeting-gift dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <vector>

#include "platform/wnd/CWnd.h"
#include "room/gifts/GiftItem.h"
#include "room/seams/SeamCallLog.h"

class CToolTextDlg : public CWnd, public SeamCallLog {
 public:
  CToolTextDlg();
  ~CToolTextDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The greeting gifts offered, and the user they go to.
  void SetGifts(const std::vector<GiftItem>& gifts);
  void SetTexts(const CString& idText, const CString& nick);
};
