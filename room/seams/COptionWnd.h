// COptionWnd: the option strip under the mike slots.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class COptionWnd : public CWnd, public SeamCallLog {
 public:
  COptionWnd();
  ~COptionWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The real panel creates its window here; the stand-in makes none.
  BOOL Create(CWnd* parent, UINT id);
  // 0 while on the mike or queued, 1 off.
  void SetMicButton(int state);
  // Shows or hides a control group (group 2: the private-mike controls).
  void ShowPart(int group, bool show);
};
