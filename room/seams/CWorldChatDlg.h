// CWorldChatDlg: the short message dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <vector>

#include "platform/wnd/CWnd.h"
#include "room/core/PlatformItem.h"
#include "room/seams/SeamCallLog.h"

class CWorldChatDlg : public CWnd, public SeamCallLog {
 public:
  CWorldChatDlg();
  ~CWorldChatDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  void SetTargetUser(const CString& idText, int flag);
  void SetPlatforms(const std::vector<PlatformItem>& platforms);
  // The answer to the dialog's lookup: state 1 failed, 0 done; the user's name and whether the
  // user is online.
  void OnOnlineCheck(int state, const CString& name, int online);
  // The id of the user the message is for.
  CString m_typedIdText;
  // The nickname of the last online answer (that user's).
  CString m_targetNick;
};
