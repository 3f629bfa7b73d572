/*
 * Wraps the lobby window behind the plug-in interface: the constructor creates it inside the host,
 * calls reach it only while the pointer is set, and Destroy, not the destructor, takes it down and
 * clears the pointer, after which they do nothing.
 */
#include "lobby/CLobby.h"

#include <new>

#include "client/HostPayloads.h"
#include "client/IplugIns.h"
#include "lobby/CLobbyWnd.h"

CLobbyWnd* g_CurrentLobbyWnd = nullptr;
HostCallback g_LobbyHostCallback = nullptr;

CLobby::CLobby(CWnd* host) {
  m_pWnd = new (std::nothrow) CLobbyWnd;
  if (m_pWnd != nullptr) m_pWnd->CreateInHost(host);
  g_CurrentLobbyWnd = m_pWnd;
}

CLobby::~CLobby() = default;

void CLobby::MoveWindow(const RECT& rect, BOOL repaint) {
  if (m_pWnd == nullptr) return;
  // CWnd::MoveWindow wants a size, not corners: left 10 and right 110 give a width of 100.
  m_pWnd->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

void CLobby::ShowWindow(int show_command) {
  if (m_pWnd != nullptr) m_pWnd->ShowWindow(show_command);
}

void CLobby::Destroy() {
  if (m_pWnd == nullptr) return;
  if (m_pWnd->m_hWnd != nullptr) m_pWnd->DestroyWindow();
  delete m_pWnd;
  m_pWnd = nullptr;
}

LRESULT CLobby::SendCommand(UINT message, WPARAM wparam, LPARAM lparam) {
  if (m_pWnd == nullptr || m_pWnd->m_hWnd == nullptr) return 0;
  // The message's records are taken either way: a refused post frees them.
  PostHostMessage(m_pWnd->m_hWnd, message, wparam, lparam);
  return 1;
}

void CLobby::SetHostCallback(HostCallback callback) {
  if (m_pWnd != nullptr) g_LobbyHostCallback = callback;
}

IplugIns* CreateLobbyPlugin(int type, CWnd* host) {
  if (type != kLobbyPluginType) return nullptr;
  return new CLobby(host);
}
