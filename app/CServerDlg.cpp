/*
 * Shows a status text over a background picture that is loaded lazily, and counts timer ticks to
 * decide when to give up. Setting the text resets the count and, once the window exists, restarts
 * the timer; the timer hook then either counts on or hides the window and posts the stored mode to
 * the main window. A skin change only replaces the pending path, so the new picture is read at its
 * next use.
 */
#include "app/CServerDlg.h"

#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/MainWindowHandle.h"
#include "shell/CEnvConfig.h"
#include "shell/DrawUtil.h"
#include "ui/SkinPaths.h"

namespace {
constexpr const char16_t* kPictureName = u"ServerInfo.jpg";
void PostToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
  PostHostMessage(MainWindowHandle(), message, wparam, lparam);
}

}  // namespace

BEGIN_MESSAGE_MAP(CServerDlg, CKtvBaseDlg)
ON_MESSAGE(WM_HOST_STATUS_TIMEOUT, OnHide)
ON_MESSAGE(WM_HOST_SKIN_CHANGED, OnSkinChanged)
END_MESSAGE_MAP()

CServerDlg::CServerDlg(CWnd* parent) : CKtvBaseDlg(parent, kWidth, kHeight, FALSE) {}

CServerDlg::~CServerDlg() = default;

BOOL CServerDlg::OnInitDialog() {
  CKtvBaseDlg::OnInitDialog();
  LoadPicture(GetSiteIconPath(skin_root(), kPictureName));
  // No taskbar button for the popup.
  ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
  return TRUE;
}

void CServerDlg::LoadPicture(const CString& path) {
  m_bmpBack.DeleteObject();
  m_strPicture = path;
}

CBitmap& CServerDlg::Picture() {
  if (!m_strPicture.IsEmpty()) {
    m_bmpBack.LoadBitmap(m_strPicture);
    // Emptying the path after the attempt means that a picture which fails to load is tried once,
    // not on every paint.
    m_strPicture.Empty();
  }
  return m_bmpBack;
}

void CServerDlg::SetText(LPCWSTR text, int mode) {
  m_nMode = mode;
  m_strText = text != nullptr ? text : u"";
  m_nTicks = 0;
  // The text may be set before the window is made: it is kept, but no timer runs until a later
  // call.
  if (m_hWnd == nullptr) return;
  KillTimer(kTimeoutTimer);
  SetTimer(kTimeoutTimer, kTickMs, nullptr);
  Invalidate(FALSE);
}

void CServerDlg::DrawContent(CDC* dc) {
  if (CBitmap& picture = Picture(); picture.m_hObject != nullptr) {
    const CSize size = GetBitmapSize(&picture);
    DrawBitmap(dc, 0, 0, size.cx, size.cy, static_cast<HBITMAP>(picture.m_hObject), 0, 0);
  }
  dc->TextOut(kTextOrigin.x, kTextOrigin.y, m_strText);
}

void CServerDlg::OnTimerHook(UINT_PTR id) {
  if (id != kTimeoutTimer) return;
  // With kTicks at 10, ticks 1 to 10 return here and the 11th goes on to hide the popup.
  if (++m_nTicks <= kTicks) return;
  KillTimer(kTimeoutTimer);
  m_nTicks = 0;
  ShowWindow(SW_HIDE);
  PostToMainWindow(WM_HOST_STATUS_TIMEOUT, 0, m_nMode);
}

LRESULT CServerDlg::OnHide(WPARAM, LPARAM) {
  // Stopping the timer is what keeps a popup that was hidden early from reporting a time-out
  // later.
  KillTimer(kTimeoutTimer);
  m_nTicks = 0;
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CServerDlg::OnSkinChanged(WPARAM, LPARAM) {
  LoadPicture(skin_root() + u"/common/" + GetSiteId() + u"_" + kPictureName);
  Invalidate(FALSE);
  return 0;
}
