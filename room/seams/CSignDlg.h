// CSignDlg: the seal dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class CSignDlg : public CWnd, public SeamCallLog {
 public:
  CSignDlg();
  ~CSignDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // Points the dialog at the user the seal goes to.
  void ShowForUser(const CString& idText, const CString& nick);
  const CString& GetTargetIdText() const { return m_targetIdText; }
  CString m_targetIdText;
};
