// CChatRoom: the chat-room plug-in (type 1). It creates the room window (CChatRoomWnd) inside
// its host, the room host window, and is the only way the host talks to the room; the room
// answers through the stored host callback (g_RoomHostCallback) and by posting to the host.
//
// Every operation does nothing (SendCommand returns 0) while the window object or its window
// is missing, in particular after Destroy. UI thread only.
#pragma once

#include "client/IplugIns.h"

class CChatRoomWnd;
class CWnd;

class CChatRoom : public IplugIns {
 public:
  // Creates the room window as child 2001 of `host` and makes it g_CurrentRoomWnd.
  explicit CChatRoom(CWnd* host);
  ~CChatRoom() override;

  void MoveWindow(const RECT& rect, BOOL repaint) override;
  void ShowWindow(int show_command) override;
  // Shuts the room down (media, session, queued records), destroys the window and deletes the
  // object; g_CurrentRoomWnd is cleared by the window object's destruction.
  void Destroy() override;
  // WM_ROOM_LEAVE (1204) and WM_ROOM_STATUS_TIMEOUT (1139) are sent and the room's answer
  // returned; every other message is posted (nonzero when queued).
  LRESULT SendCommand(UINT message, WPARAM wparam, LPARAM lparam) override;
  void SetHostCallback(HostCallback callback) override;

  CChatRoomWnd* window() const { return m_pWnd; }

 private:
  bool HasWindow() const;

  CChatRoomWnd* m_pWnd = nullptr;
};

// The chat room's factory: a CChatRoom for type 1, null for any other type.
IplugIns* CreateChatRoomPlugin(int type, CWnd* host);
