/*
 * Hosts an HTML view inside a skinned dialog and routes its commands to the derived class.
 * OnInitDialog creates the view with an empty rectangle; the resize made by PlaceWindow then
 * reaches OnSize, which fits the view to the client area. Derived classes override OnPageCommand
 * and pick values out of its text with CutPageValue.
 */
#include "lobby/CWebPageDlg.h"

BEGIN_MESSAGE_MAP(CWebPageDlg, CBaseDlg)
ON_WM_SIZE()
ON_MESSAGE(WM_HTML_COMMAND, OnHtmlCommand)
END_MESSAGE_MAP()

CWebPageDlg::CWebPageDlg(CWnd* parent, UINT browser_id, Element element, const CString& caption)
    : CBaseDlg(parent, 1), m_nBrowserId(browser_id), m_element(element) {
  m_strCaption = caption;
}

CWebPageDlg::~CWebPageDlg() = default;

void CWebPageDlg::Navigate(const CString& address) {
  if (address.IsEmpty() || m_html.m_hWnd == nullptr) return;
  m_html.Navigate2(address);
}

BOOL CWebPageDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // Must come before PlaceWindow, because OnSize does nothing while the view has no window.
  m_html.CreateControl(CRect(0, 0, 0, 0), this, m_nBrowserId,
                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  SetWindowText(m_strCaption);
  PlaceWindow();
  return TRUE;
}

RECT CWebPageDlg::BrowserRect(const RECT& rc) const {
  // For Element{2, 28, 4, 30} and a client area of 470 x 385 this gives {2, 28, 466, 355}.
  return RECT{rc.left + m_element.x, rc.top + m_element.y, rc.right - m_element.right,
              rc.bottom - m_element.bottom};
}

void CWebPageDlg::OnSize(UINT type, int cx, int cy) {
  CBaseDlg::OnSize(type, cx, cy);
  if (m_html.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const RECT r = BrowserRect(client);
  m_html.MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

LRESULT CWebPageDlg::OnHtmlCommand(WPARAM wparam, LPARAM lparam) {
  const CString text = HtmlMessageText(lparam);
  // Freed before the handler runs, so an override may return early and must not free anything.
  FreeHtmlMessageText(lparam);
  OnPageCommand(static_cast<int>(wparam), text);
  return 0;
}

void CWebPageDlg::OnPageCommand(int, const CString&) {}

void CWebPageDlg::CentreOnParent(int width, int height) {
  SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
}

bool CutPageValue(const CString& text, const CString& key, CString& value) {
  // With "name=12&pwd=ab&" and the key "pwd=", start is 8, from is 12 and end is 14, giving "ab".
  // A key followed directly by "&" succeeds with an empty value; on failure `value` is untouched.
  const int start = text.Find(key);
  if (start < 0) return false;
  const int from = start + key.GetLength();
  const int end = text.Find(u'&', from);
  if (end < 0) return false;
  value = text.Mid(from, end - from);
  return true;
}
