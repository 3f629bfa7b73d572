// CLobby: the lobby plug-in. It creates the lobby window (CLobbyWnd) inside its host, the main
// window, and delivers host messages to it by posting, so every host message to the lobby is
// asynchronous.
//
// Process-wide values of the lobby side: g_CurrentLobbyWnd, the one lobby window (null before
// the plug-in made it, and still set after the window is gone), and g_LobbyHostCallback, which
// the lobby window calls for every message to the host. UI thread only.
#pragma once

#include "client/IplugIns.h"

class CLobbyWnd;
class CWnd;

extern CLobbyWnd* g_CurrentLobbyWnd;
extern HostCallback g_LobbyHostCallback;

class CLobby : public IplugIns {
 public:
  explicit CLobby(CWnd* host);
  ~CLobby() override;

  void MoveWindow(const RECT& rect, BOOL repaint) override;
  void ShowWindow(int show_command) override;
  void Destroy() override;
  // Posts the message to the lobby window: nonzero when it was queued.
  LRESULT SendCommand(UINT message, WPARAM wparam, LPARAM lparam) override;
  void SetHostCallback(HostCallback callback) override;

  CLobbyWnd* window() const { return m_pWnd; }

 private:
  CLobbyWnd* m_pWnd = nullptr;
};

// The lobby's factory: a CLobby for type 0, null for any other type.
IplugIns* CreateLobbyPlugin(int type, CWnd* host);
