#include "ui/CComBoxEx.h"

#include <cstdlib>

#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "ui/CSkinDC.h"
#include "ui/GiftCountPhrases.h"

namespace {

constexpr COLORREF kPhraseColor = RGB(180, 180, 180);
constexpr COLORREF kDisabledFill = RGB(240, 240, 240);
constexpr COLORREF kDisabledText = RGB(109, 109, 109);

// The item text read as a decimal number, 0 when it is not one.
int CountOf(const CString& text) {
  if (text.IsEmpty() || text.GetLength() > 9) return 0;
  int n = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 0;
    n = n * 10 + (text[i] - u'0');
  }
  return n;
}

}  // namespace

BEGIN_MESSAGE_MAP(CComBoxEx, CComboBox)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_CONTROL_REFLECT_EX(CBN_CLOSEUP, OnCloseUp)
  ON_CONTROL_REFLECT_EX(CBN_DROPDOWN, OnDropDown)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CComBoxEx::CComBoxEx() = default;

CComBoxEx::~CComBoxEx() {
  if (m_pStrip) m_pStrip->Detach();
}

void CComBoxEx::SetBitmap(LPCWSTR strip_path, COLORREF border) {
  if (m_pStrip) m_pStrip->Detach();
  m_pStrip = std::make_unique<CBitmapEx>();
  HBITMAP pooled = nullptr;
  m_nStripWidth = m_nStripHeight = 0;
  if (strip_path && Singleton<BitmapPool>::Instance()->GetBitmap(CString(strip_path), pooled)) {
    m_pStrip->Attach(pooled);
    BITMAP bm{};
    m_pStrip->GetBitmap(&bm);
    m_nStripWidth = bm.bmWidth;
    m_nStripHeight = bm.bmHeight;
  }
  m_crBorder = border;
  if (m_hWnd) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(Singleton<CFontCreator>::Instance()->GetFont()), TRUE);
    SetMinVisibleItems(5);
  }
}

BOOL CComBoxEx::DrawBackground(CDC*) { return FALSE; }

int CComBoxEx::ArrowFrameX() const {
  const int a = m_nStripWidth / 4;
  if (m_bDropped) return 2 * a;
  if (!IsWindowEnabled()) return 3 * a;
  if (m_bHover) return a;
  return 0;
}

void CComBoxEx::OnPaint() {
  CPaintDC paint(this);
  CRect rc;
  GetClientRect(&rc);
  CSkinDC dc(&paint, rc);
  const bool enabled = IsWindowEnabled() != FALSE;
  if (!DrawBackground(&dc)) dc.FillSolidRect(&rc, enabled ? RGB(255, 255, 255) : kDisabledFill);
  dc.SetTextColor(enabled ? RGB(0, 0, 0) : kDisabledText);
  const int a = m_nStripWidth / 4;
  if (m_pStrip && m_pStrip->m_hObject && a > 0) {
    CDC src;
    src.CreateCompatibleDC(&dc);
    CBitmap* old = src.SelectObject(m_pStrip.get());
    dc.BitBlt(rc.right - a - 1, rc.top + 1, a, m_nStripHeight, &src, ArrowFrameX(), 0, SRCCOPY);
    src.SelectObject(old);
  }
  CPen pen(PS_SOLID, 1, m_crBorder);
  CPen* old_pen = dc.SelectObject(&pen);
  dc.MoveTo(rc.left, rc.top);
  dc.LineTo(rc.right - 1, rc.top);
  dc.LineTo(rc.right - 1, rc.bottom - 1);
  dc.LineTo(rc.left, rc.bottom - 1);
  dc.LineTo(rc.left, rc.top);
  dc.SelectObject(old_pen);
  // A chosen item shows its text; a box with an edit field shows what was typed into it.
  const int sel = GetCurSel();
  CString text;
  if (sel >= 0) GetLBText(sel, text);
  else if ((GetStyle() & 3) == CBS_DROPDOWN) GetWindowText(text);
  if (!text.IsEmpty()) {
    HGDIOBJ old_font = dc.SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
    dc.SetBkMode(TRANSPARENT);
    CRect box(rc.left + 4, rc.top + 2, rc.right - a - 2, rc.bottom - 2);
    dc.DrawText(text.GetString(), text.GetLength(), &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old_font);
  }
}

BOOL CComBoxEx::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CComBoxEx::OnCloseUp() {
  m_bDropped = FALSE;
  Invalidate();
  return FALSE;  // the parent gets the notification too
}

BOOL CComBoxEx::OnDropDown() {
  m_bDropped = TRUE;
  Invalidate();
  return FALSE;
}

void CComBoxEx::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    m_bTracking = TRUE;
    m_bHover = TRUE;
    Invalidate();
  }
  CComboBox::OnMouseMove(flags, point);
}

void CComBoxEx::OnMouseLeave() {
  m_bTracking = FALSE;
  m_bHover = FALSE;
  Invalidate();
}

void CComBoxEx::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CComBoxEx::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  const COLORREF old_text = dc->GetTextColor();
  const COLORREF old_bk = dc->GetBkColor();
  CRect item(dis->rcItem);
  if (dis->itemState & ODS_SELECTED) {
    dc->SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
    dc->SetBkColor(::GetSysColor(COLOR_HIGHLIGHT));
    dc->FillSolidRect(&item, ::GetSysColor(COLOR_HIGHLIGHT));
  } else {
    dc->FillSolidRect(&item, old_bk);
  }
  if (dis->itemID != static_cast<UINT>(-1)) {
    CString text;
    GetLBText(static_cast<int>(dis->itemID), text);
    CRect measured(item);
    dc->DrawText(text.GetString(), text.GetLength(), &measured, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    CRect box(item);
    box.left += 2;
    dc->DrawText(text.GetString(), text.GetLength(), &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (const char16_t* phrase = LookupCountPhrase(CountOf(text))) {
      dc->SetTextColor(kPhraseColor);
      CRect after(box.left + measured.Width(), item.top, item.right, item.bottom);
      dc->DrawText(phrase, -1, &after, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  dc->SetTextColor(old_text);
  dc->SetBkColor(old_bk);
}
