// CUserInfoDlg: the user information dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class CUserInfoDlg : public CWnd, public SeamCallLog {
 public:
  CUserInfoDlg();
  ~CUserInfoDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // Shows the user page at `url`.
  void Navigate(const CString& url);
};
