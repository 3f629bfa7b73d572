#include "lobby/CComListDlg.h"

#include "client/HostText.h"
#include "lobby/LobbyMessages.h"
#include "platform/wnd/CWndDC.h"

namespace {
void RegisterPopupTemplate() {
  static const bool done = [] {
    DialogTemplate tmpl;
    tmpl.style = WS_POPUP;
    tmpl.ex_style = WS_EX_TOOLWINDOW;
    tmpl.cx = 0;
    tmpl.cy = 0;
    RegisterDialogTemplate(CComListDlg::kTemplateId, tmpl);
    return true;
  }();
  (void)done;
}
}  // namespace

BEGIN_MESSAGE_MAP(CComListDlg, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_ACTIVATE()
ON_MESSAGE(WM_ACCOUNT_LIST_NOTIFY, OnPageNotify)
END_MESSAGE_MAP()

CComListDlg::CComListDlg() { RegisterPopupTemplate(); }

CComListDlg::~CComListDlg() = default;

BOOL CComListDlg::CreatePopup(CWnd* owner) {
  m_pOwner = owner;
  return Create(kTemplateId, owner);
}

BOOL CComListDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_page.CreatePage(CRect(1, 1, 1, 1), this, m_hWnd, kPageId);
  return TRUE;
}

BOOL CComListDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CComListDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kBorderColour);
}

void CComListDlg::OnSize(UINT, int cx, int cy) {
  Default();
  if (m_page.m_hWnd == nullptr) return;
  m_page.MoveWindow(1, 1, std::max(0, cx - 2), std::max(0, cy - 2), TRUE);
}

void CComListDlg::OnActivate(UINT state, CWnd*, BOOL) {
  Default();
  if (state == WA_INACTIVE) ShowWindow(SW_HIDE);
}

LRESULT CComListDlg::OnPageNotify(WPARAM wparam, LPARAM lparam) {
  ShowWindow(SW_HIDE);
  if (m_pOwner == nullptr || m_pOwner->m_hWnd == nullptr ||
      !::PostMessageW(m_pOwner->m_hWnd, WM_ACCOUNT_LIST_NOTIFY, wparam, lparam))
    FreeHostText(lparam);
  return 0;
}
