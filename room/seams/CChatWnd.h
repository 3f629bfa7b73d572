// CChatWnd: the chat input strip.
// Stand-in: keeps the name and the operations the room calls, logs each call (SeamCallLog)
// and otherwise does nothing; it has no window until its real version creates one, so the
// room's "when it has a window" guards skip it. UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/CWnd.h"
#include "room/seams/SeamCallLog.h"

class CChatWnd : public CWnd, public SeamCallLog {
 public:
  CChatWnd();
  ~CChatWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  void InsertFace(const CString& face, int index);
  void SetInputFont(const LOGFONTW& font);
  void SetInputColor(COLORREF color);
};
