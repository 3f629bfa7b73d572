/*
 * Paints an owner-drawn button from a strip of state pictures laid side by side, then its caption
 * and, when it has the focus, a dotted mark. SetBitmap takes the strip from the shared pool and
 * records its size and state count; DrawItem asks SourceX which part to copy. The pool's bitmap is
 * only borrowed, so DropStrip detaches it before deleting the wrapper.
 */
#include "ui/CSkinButton.h"

#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"

namespace {
// The dotted focus mark runs this far inside the button's edge, clear of the skin's border.
constexpr int kFocusMarkInset = 3;
}  // namespace

BEGIN_MESSAGE_MAP(CSkinButton, CButtonEx)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinButton::CSkinButton() = default;

CSkinButton::~CSkinButton() { DropStrip(); }

void CSkinButton::DropStrip() {
  if (!m_pStrip) return;
  m_pStrip->Detach();
  delete m_pStrip;
  m_pStrip = nullptr;
}

BOOL CSkinButton::SetBitmap(const CString& path, int states) {
  DropStrip();
  m_pStrip = new CBitmapEx();
  HBITMAP bitmap = nullptr;
  // When the pool has no bitmap the wrapper stays empty and DrawItem fills the button with a flat
  // colour; the result is TRUE either way.
  if (BitmapPool::Instance()->GetBitmap(path, bitmap)) m_pStrip->Attach(bitmap);
  m_nStates = states;
  const CSize size = GetBitmapSize(m_pStrip);
  m_nStripWidth = size.cx;
  m_nStripHeight = size.cy;
  return TRUE;
}

// With four states and a strip 400 wide, draw state 3 gives 300; in the other states a locked
// press gives 200. A count other than 1 or 4 gives -1, for which DrawItem draws no picture.
int CSkinButton::SourceX(int draw_state) const {
  const unsigned w = static_cast<unsigned>(m_nStripWidth);
  if (m_nStates == 1) return 0;
  if (m_nStates != 4) return -1;
  unsigned quarter = 0;
  if (draw_state == 3)
    quarter = 3;
  else if (m_bPressedLock)
    quarter = 2;
  else if (draw_state == 1)
    quarter = 1;
  else if (draw_state == 2)
    quarter = 2;
  return static_cast<int>((w * quarter) >> 2);
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis || !dis->hDC) return;
  const CRect item(dis->rcItem);
  CSkinDC dc(CDC::FromHandle(dis->hDC), item);
  if (m_pStrip && m_pStrip->GetSafeHandle()) {
    const int x = SourceX(GetDrawState());
    if (x >= 0)
      DrawBitmapEx(m_pStrip, &dc, item.left, item.top, item.Width(), item.Height(), x, 0, 0, 0);
  } else {
    dc.FillSolidRect(&item, IsWindowEnabled() ? GetSysColor(COLOR_BTNFACE) : RGB(233, 233, 233));
  }
  CString caption;
  GetWindowText(caption);
  if (!caption.IsEmpty()) {
    dc.SetBkMode(TRANSPARENT);
    CRect text = item;
    text.DeflateRect(2, 2);
    // The strip's disabled picture alone leaves a caption that reads as a live button.
    const COLORREF old_colour =
        dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old_font = dc.SelectObject(CFontCreator::Instance()->GetFont());
    dc.DrawText(caption, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old_font);
    dc.SetTextColor(old_colour);
  }
  if ((dis->itemState & ODS_FOCUS) && ShowsFocusMark()) {
    CRect mark = item;
    mark.DeflateRect(kFocusMarkInset, kFocusMarkInset);
    if (mark.Width() > 0 && mark.Height() > 0) dc.DrawFocusRect(&mark);
  }
}

bool CSkinButton::ShowsFocusMark() const {
  if (!m_hWnd || !IsWindowEnabled() || !(GetStyle() & WS_TABSTOP)) return false;
  // This is null while another thread's window is active, so the mark is hidden then.
  const HWND active = ::GetActiveWindow();
  return active != nullptr && ::GetAncestor(m_hWnd, GA_ROOT) == active;
}

void CSkinButton::OnDestroy() {
  DropStrip();
  CButtonEx::OnDestroy();
}
