// CMediaDlg: the audio and video settings dialog.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class CMediaDlg : public CWnd, public SeamCallLog {
 public:
  CMediaDlg();
  ~CMediaDlg() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // Sets the state of both device kinds of the dialog's pages.
  void SetDeviceState(int state);
};
