#include "lobby/CComListDlg.h"

#include "client/HostText.h"
#include "lobby/LobbyMessages.h"
#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/Singleton.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/SkinPaths.h"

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
ON_WM_DESTROY()
END_MESSAGE_MAP()

CComListDlg::CComListDlg() { RegisterPopupTemplate(); }

CComListDlg::~CComListDlg() {
  // The popup object can go before its window (its owner is being torn down): the page is
  // unwrapped here, or the frame would outlive everything that could delete it.
  ReleaseScrollFrame();
}

void CComListDlg::ReleaseScrollFrame() {
  if (m_page.m_hWnd != nullptr && m_pScrollFrame != nullptr) UnskinWndScroll(m_page.m_hWnd);
  m_pScrollFrame = nullptr;
}

void CComListDlg::OnDestroy() {
  ReleaseScrollFrame();
  CDialog::OnDestroy();
}

BOOL CComListDlg::CreatePopup(CWnd* owner) {
  m_pOwner = owner;
  return Create(kTemplateId, owner);
}

BOOL CComListDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_page.CreatePage(CRect(1, 1, 1, 1), this, m_hWnd, kPageId);
  // The skin's scroll picture is the pool's, shared with the other skinned lists.
  HBITMAP scroll_skin = nullptr;
  Singleton<BitmapPool>::Instance()->GetBitmap(GetSkinImagePath(GetSkinRootFolder(), u"scroll.bmp"),
                                               scroll_skin);
  m_pScrollFrame = SkinWndScroll(&m_page, scroll_skin);
  if (m_pScrollFrame != nullptr) m_pScrollFrame->ShowWindow(SW_SHOW);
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
  const int width = std::max(0, cx - 2), height = std::max(0, cy - 2);
  if (m_pScrollFrame != nullptr && m_pScrollFrame->m_hWnd != nullptr) {
    // The frame takes the page's place; the page fills the frame and the frame lays out its bar.
    m_pScrollFrame->MoveWindow(1, 1, width, height, TRUE);
    m_page.MoveWindow(0, 0, width, height, TRUE);
    m_pScrollFrame->SendMessage(WM_SIZE, 0, MAKELPARAM(width, height));
  } else {
    m_page.MoveWindow(1, 1, width, height, TRUE);
  }
}

void CComListDlg::OnActivate(UINT state, CWnd*, BOOL) {
  Default();
  if (state == WA_INACTIVE) ShowWindow(SW_HIDE);
}

void CComListDlg::Close() {
  const HWND focus = ::GetFocus();
  const bool focused = focus != nullptr && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
  ShowWindow(SW_HIDE);
  if (focused && m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr) m_pOwner->SetFocus();
}

LRESULT CComListDlg::OnPageNotify(WPARAM wparam, LPARAM lparam) {
  Close();
  // The page's text goes on to the owner by the same rule.
  if (m_pOwner == nullptr || m_pOwner->m_hWnd == nullptr) {
    FreeHostText(lparam);
    return 0;
  }
  platform::wnd::PostRecordMessage(m_pOwner->m_hWnd, WM_ACCOUNT_LIST_NOTIFY, wparam, lparam,
                                   &FreeQueuedHostText);
  return 0;
}
