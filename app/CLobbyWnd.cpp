/*
 * Keeps an empty, window-coloured child window in the host and frees the heap texts sent to it.
 * Three messages share one handler, so each text is released unread whichever of them brought it.
 */
#include "app/CLobbyWnd.h"

#include "app/HostMessages.h"
#include "app/HostText.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/system_metrics.h"

BEGIN_MESSAGE_MAP(CLobbyWnd, CWnd)
ON_MESSAGE(WM_LOBBY_CHANGE_SCORE, OnOwnedText)
ON_MESSAGE(WM_HOST_ROOM_REQUEST, OnOwnedText)
ON_MESSAGE(WM_LOBBY_LAUNCH_TEXT, OnOwnedText)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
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

// TRUE stops default erasing; OnPaint fills the whole client area itself.
BOOL CLobbyWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CLobbyWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
}
