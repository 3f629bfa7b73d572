#include "app/CLobbyWnd.h"

#include "app/HostMessages.h"
#include "app/HostText.h"

BEGIN_MESSAGE_MAP(CLobbyWnd, CWnd)
ON_MESSAGE(WM_LOBBY_CHANGE_SCORE, OnOwnedText)
ON_MESSAGE(WM_HOST_ROOM_REQUEST, OnOwnedText)
ON_MESSAGE(WM_LOBBY_LAUNCH_TEXT, OnOwnedText)
END_MESSAGE_MAP()

CLobbyWnd::CLobbyWnd() = default;

CLobbyWnd::~CLobbyWnd() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CLobbyWnd::CreateInHost(CWnd* host) {
  return Create(nullptr, nullptr, kStyle, CRect(0, 0, 0, 0), host, kControlId);
}

LRESULT CLobbyWnd::OnOwnedText(WPARAM, LPARAM lparam) {
  FreeHostText(lparam);
  return 0;
}
