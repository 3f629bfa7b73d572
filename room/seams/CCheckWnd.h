// CCheckWnd: the lucky-user picker.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <vector>

#include "app/RoomUser.h"
#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class CCheckWnd : public CWnd, public SeamCallLog {
 public:
  CCheckWnd();
  ~CCheckWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The real panel creates its window here; the stand-in makes none.
  BOOL Create(CWnd* parent, UINT id);
  // The lucky-user picker: its candidates, and whether a draw is running.
  void SetCandidates(const std::vector<RoomUser>& users, int group);
  bool IsRunning() const { return m_running; }
  bool m_running = false;
};
