/*
 * Bridges a CWnd and the browser child window inside it, in both directions. OnCreate makes the
 * child and registers this object as its client; after that the public calls are passed down, and
 * BeforeNavigate, ContextMenu and DocumentComplete turn the browser's callbacks into the
 * overridable On... members. Calls that need the browser test m_pBrowserApp first, so before
 * creation or after WM_DESTROY they do nothing or return an empty value.
 */
#include "platform/ctl/html/CHtmlView.h"

BEGIN_MESSAGE_MAP(CHtmlView, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() = default;

CHtmlView::~CHtmlView() {
  // Needed when the object dies without OnDestroy having run; otherwise the pointer is already
  // null here.
  if (m_pBrowserApp) m_pBrowserApp->SetClient(nullptr);
  m_pBrowserApp = nullptr;
}

BOOL CHtmlView::Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect,
                       CWnd* parent, UINT id, void* context) {
  return CWnd::Create(class_name, window_name, style, rect, parent, id, context);
}

int CHtmlView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  platform::ctl::RegisterHtmlViewClass();
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  m_wndBrowser = CreateWindowExW(
      0, platform::ctl::kHtmlViewClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
      client.bottom, m_hWnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(AFX_IDW_PANE_FIRST)),
      nullptr, nullptr);
  m_pBrowserApp = platform::ctl::HtmlView::FromHandle(m_wndBrowser);
  // Returning -1 from WM_CREATE makes Windows destroy the new window, so creation fails as a
  // whole.
  if (!m_pBrowserApp) return -1;
  m_pBrowserApp->SetClient(this);
  return 0;
}

void CHtmlView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (::IsWindow(m_wndBrowser)) ::MoveWindow(m_wndBrowser, 0, 0, cx, cy, TRUE);
}

void CHtmlView::OnDestroy() {
  // A parent gets WM_DESTROY before its children do, so the browser still exists here and can be
  // told to stop calling back.
  if (m_pBrowserApp) m_pBrowserApp->SetClient(nullptr);
  m_pBrowserApp = nullptr;
  CWnd::OnDestroy();
}

void CHtmlView::PostNcDestroy() { delete this; }

void CHtmlView::Navigate2(LPCTSTR url, DWORD, LPCTSTR, LPCTSTR, const void*, DWORD) {
  if (m_pBrowserApp && url) m_pBrowserApp->Navigate(CString(url));
}

void CHtmlView::Refresh() {
  if (m_pBrowserApp) m_pBrowserApp->Reload();
}

CString CHtmlView::GetLocationURL() const {
  return m_pBrowserApp ? m_pBrowserApp->url() : CString();
}

void CHtmlView::ExecWB(int command, int) {
  if (m_pBrowserApp && command == OLECMDID_COPY) m_pBrowserApp->Copy();
}

void CHtmlView::OnBeforeNavigate2(LPCTSTR, DWORD, LPCTSTR, LPCTSTR, BOOL*) {}

HRESULT CHtmlView::OnShowContextMenu(DWORD, LPPOINT, void*, void*) { return S_FALSE; }

HRESULT CHtmlView::OnGetHostInfo(void*) { return S_OK; }

void CHtmlView::OnDocumentComplete(LPCTSTR) {}

bool CHtmlView::BeforeNavigate(const CString& url) {
  BOOL cancel = FALSE;
  // The base handler leaves `cancel` FALSE; an override that sets it makes this return true.
  OnBeforeNavigate2(url.GetString(), 0, nullptr, nullptr, &cancel);
  return cancel != FALSE;
}

void CHtmlView::ContextMenu(int kind, POINT screen_point) {
  OnShowContextMenu(static_cast<DWORD>(kind), &screen_point, nullptr, nullptr);
}

void CHtmlView::DocumentComplete(const CString& url) { OnDocumentComplete(url.GetString()); }
