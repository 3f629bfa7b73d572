#include "ui/CHyperlinkStatic.h"

#include <algorithm>

#include "platform/wnd/CWndDC.h"

CString TakeHyperlinkTarget(LPARAM lparam) {
  auto* text = reinterpret_cast<WCHAR*>(lparam);
  CString out(text);
  delete[] text;
  return out;
}

void ReleaseHyperlinkTarget(LPARAM lparam) { delete[] reinterpret_cast<WCHAR*>(lparam); }

namespace {
LPARAM CopyForMessage(const CString& text) {
  auto* copy = new WCHAR[static_cast<size_t>(text.GetLength()) + 1];
  std::copy_n(text.GetString(), text.GetLength() + 1, copy);
  return reinterpret_cast<LPARAM>(copy);
}
}  // namespace

BEGIN_MESSAGE_MAP(CHyperlinkStatic, CStatic)
  ON_WM_LBUTTONDOWN()
  ON_WM_PAINT()
  ON_WM_DESTROY()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CHyperlinkStatic::CHyperlinkStatic()
    : m_hHand(::LoadCursorW(nullptr, IDC_HAND)), m_hArrow(::LoadCursorW(nullptr, IDC_ARROW)) {}

CHyperlinkStatic::~CHyperlinkStatic() = default;

void CHyperlinkStatic::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  ModifyStyle(0, SS_NOTIFY);
  // Its text is drawn over the parent's background, which must be painted again under it first.
  ModifyStyleEx(0, WS_EX_TRANSPARENT);
  GetWindowText(m_strText);
  m_bMeasured = 0;
}

void CHyperlinkStatic::SetText(LPCTSTR text) {
  m_strText = text ? text : u"";
  m_bMeasured = 0;
  if (m_hWnd) Invalidate(TRUE);
}

void CHyperlinkStatic::SetUrl(LPCTSTR target) { m_strUrl = target ? target : u""; }

void CHyperlinkStatic::Measure() {
  if (m_bMeasured || !m_bFontMade || !m_hWnd) return;
  CClientDC dc(this);
  CFont* old = dc.SelectObject(&m_LinkFont);
  const CSize size = dc.GetTextExtent(m_strText);
  dc.SelectObject(old);
  m_nTextWidth = size.cx;
  m_nTextHeight = size.cy;
  m_bMeasured = 1;
}

bool CHyperlinkStatic::InText(CPoint p) const {
  return m_bMeasured && p.x >= 0 && p.x < m_nTextWidth && p.y >= 0 && p.y < m_nTextHeight;
}

void CHyperlinkStatic::OnPaint() {
  if (!m_bFontMade && m_hBaseFont) {
    LOGFONTW lf{};
    if (::GetObjectW(m_hBaseFont, sizeof(lf), &lf)) {
      lf.lfUnderline = TRUE;
      m_bFontMade = m_LinkFont.CreateFontIndirect(&lf) ? 1 : 0;
    }
  }
  CPaintDC dc(this);
  CFont* old = m_bFontMade ? dc.SelectObject(&m_LinkFont) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_clrText);
  dc.TextOut(0, 0, m_strText);
  if (old) dc.SelectObject(old);
}

void CHyperlinkStatic::OnMouseMove(UINT, CPoint point) {
  if (!m_strUrl.IsEmpty()) {
    if (!m_bTracking) {
      TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
      ::TrackMouseEvent(&tme);
      m_bTracking = 1;
    } else {
      Measure();
      ::SetCursor(InText(point) ? m_hHand : m_hArrow);
    }
  }
  Default();
}

LRESULT CHyperlinkStatic::OnMouseLeave(WPARAM, LPARAM) {
  if (!m_strUrl.IsEmpty()) {
    m_bTracking = 0;
    ::SetCursor(m_hArrow);
  }
  return 0;
}

void CHyperlinkStatic::OnLButtonDown(UINT, CPoint point) {
  if (!m_strUrl.IsEmpty()) {
    Measure();
    HWND parent = ::GetParent(m_hWnd);
    if (InText(point) && parent) {
      platform::wnd::PostRecordMessage(
          parent, WM_HYPERLINK_CLICK, reinterpret_cast<WPARAM>(m_hWnd), CopyForMessage(m_strUrl),
          [](UINT, WPARAM, LPARAM text) { ReleaseHyperlinkTarget(text); });
    }
  }
  Default();
}

void CHyperlinkStatic::OnDestroy() {
  Default();
  m_LinkFont.DeleteObject();
  m_bFontMade = 0;
}
