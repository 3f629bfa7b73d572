// IplugIns: a plug-in (the lobby, the chat room) as its host window sees it. A plug-in owns one
// child window inside its host; every operation does nothing (SendCommand returns 0) once that
// window object is gone.
//
// Ownership: the host keeps the plug-in pointer and releases it through its registry entry's
// deleter (Destroy, then delete). Deleting a plug-in frees the object only; it does not
// destroy the window. UI thread only.
#pragma once

#include "client/HostMessages.h"
#include "platform/gdi/geometry.h"

class IplugIns {
 public:
  // Places the plug-in's window at `rect` (host client coordinates, right and bottom
  // exclusive).
  virtual void MoveWindow(const RECT& rect, BOOL repaint) = 0;
  virtual void ShowWindow(int show_command) = 0;
  // Destroys the window and deletes the window object.
  virtual void Destroy() = 0;
  // Delivers a host message to the plug-in's window: nonzero when the plug-in took it (posted
  // with PostHostMessage, whose refused post frees what it carried; or the window's answer where
  // the plug-in sends). When it returns 0 the message's heap arguments were not taken and stay
  // the caller's.
  virtual LRESULT SendCommand(UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual void SetHostCallback(HostCallback callback) = 0;
  virtual ~IplugIns() = default;
};

class CWnd;

// How the program makes and releases a plug-in of a type.
using PluginFactory = IplugIns* (*)(int type, CWnd* host);
using PluginDeleter = void (*)(IplugIns* plugin);

// The plug-in types the program knows.
constexpr int kLobbyPluginType = 0;
constexpr int kChatRoomPluginType = 1;
constexpr int kTenSeatRoomPluginType = 2;
