#include "room/core/CChatRoom.h"

#include <new>

#include "client/HostPayloads.h"
#include "client/IplugIns.h"
#include "room/core/CChatRoomWnd.h"

CChatRoomWnd* g_CurrentRoomWnd = nullptr;
HostCallback g_RoomHostCallback = nullptr;

CChatRoom::CChatRoom(CWnd* host) {
  m_pWnd = new (std::nothrow) CChatRoomWnd;
  if (m_pWnd == nullptr) {
    g_CurrentRoomWnd = nullptr;
    return;
  }
  m_pWnd->CreateInHost(host);  // a failed creation shows as a missing handle later
  g_CurrentRoomWnd = m_pWnd;
}

CChatRoom::~CChatRoom() = default;

bool CChatRoom::HasWindow() const { return m_pWnd != nullptr && m_pWnd->m_hWnd != nullptr; }

void CChatRoom::MoveWindow(const RECT& rect, BOOL repaint) {
  if (!HasWindow()) return;
  m_pWnd->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

void CChatRoom::ShowWindow(int show_command) {
  if (HasWindow()) m_pWnd->ShowWindow(show_command);
}

void CChatRoom::Destroy() {
  if (m_pWnd == nullptr) return;
  if (m_pWnd->m_hWnd != nullptr) {
    m_pWnd->ShutDown();
    m_pWnd->DestroyWindow();
  }
  delete m_pWnd;
  m_pWnd = nullptr;
}

LRESULT CChatRoom::SendCommand(UINT message, WPARAM wparam, LPARAM lparam) {
  if (!HasWindow()) return 0;
  // The host acts on these answers at once: the leave's, and whether a timed-out entry was over.
  if (message == WM_ROOM_LEAVE || message == WM_ROOM_STATUS_TIMEOUT)
    return m_pWnd->SendMessage(message, wparam, lparam);
  // The message's records are taken either way: a refused post frees them.
  PostHostMessage(m_pWnd->m_hWnd, message, wparam, lparam);
  return 1;
}

void CChatRoom::SetHostCallback(HostCallback callback) {
  if (HasWindow()) g_RoomHostCallback = callback;
}

IplugIns* CreateChatRoomPlugin(int type, CWnd* host) {
  if (type != kChatRoomPluginType) return nullptr;
  return new (std::nothrow) CChatRoom(host);
}
