// CLobbyWnd: the lobby window, the lobby plug-in's child inside the main window (control id
// 2000). For now an empty child window; the lobby's start-up, login, server discovery and room
// directory live here as they are built.
//
// Ownership: created and destroyed by its plug-in (CLobby); the object outlives its window
// until the plug-in deletes it. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"

class CLobbyWnd : public CWnd {
 public:
  static constexpr UINT kControlId = 2000;
  static constexpr DWORD kStyle = 0x56000000;  // child, visible, clip siblings and children

  CLobbyWnd();
  ~CLobbyWnd() override;

  // Creates the window as a child of `host` with an empty rectangle.
  BOOL CreateInHost(CWnd* host);

 protected:
  // Messages whose lParam is a heap text the lobby owns once it is queued here; the lobby frees
  // each text when it has handled it.
  afx_msg LRESULT OnOwnedText(WPARAM wparam, LPARAM lparam);
  // Until the lobby's own face is built, the window shows the system's window colour.
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};
