// CToolBarWnd: the room's tool bar: chat target list and tool buttons.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include "app/RoomUser.h"
#include "platform/base/CString.h"
#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class CToolBarWnd : public CWnd, public SeamCallLog {
 public:
  CToolBarWnd();
  ~CToolBarWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  void HideToolButton5();
  // Adds (add 1) or removes (add 0) the user in the chat target list.
  void UpdateTargetList(const RoomUser& user, int add, int flag, int select);
  // 1 in private mode.
  int GetMode() const { return m_mode; }
  // The automatic reply text.
  CString GetHostedText() const { return m_hostedText; }

  int m_mode = 0;
  CString m_hostedText;
};
