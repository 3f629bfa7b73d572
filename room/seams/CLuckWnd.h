// CLuckWnd: the luck message window.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include <cstdint>

#include "platform/base/CString.h"
#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

// One lucky-gift payout for the luck window. Texts are kept as received.
struct LuckMessage {
  CString who;
  CString propName;
  CString rate;
  CString coin;
  int32_t bigWin = 0;
  CWnd* owner = nullptr;
};

class CLuckWnd : public CWnd, public SeamCallLog {
 public:
  CLuckWnd();
  ~CLuckWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // Shows the strip when it holds an entry and `show` is set (the host is not minimised).
  void ShowIfAny(bool show);
  // Shows the window with the entry (a big win starts its highlight at once).
  void AddLuckMessage(const LuckMessage& message);
};
