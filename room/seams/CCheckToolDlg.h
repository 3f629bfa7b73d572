// CCheckToolDlg: the cheque dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "room/gifts/GiftItem.h"
#include "room/seams/SeamCallLog.h"

class CCheckToolDlg : public CWnd, public SeamCallLog {
 public:
  CCheckToolDlg();
  ~CCheckToolDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The cheque item the dialog sends.
  void SetItem(const GiftItem& item);
};
