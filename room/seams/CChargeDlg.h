// CChargeDlg: the points exchange dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <cstdint>

#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class CChargeDlg : public CWnd, public SeamCallLog {
 public:
  CChargeDlg();
  ~CChargeDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // The own points and the window the exchange reports to.
  void SetPoints(int64_t points, HWND host);
};
