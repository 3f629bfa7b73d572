/*
 * Paints the header in place of the control and sets its height when the list lays it out.
 * CSmpList attaches this object to its real header and supplies the titles, the height and the
 * resizable flag. Painting uses the control's own item rectangles, so dragged widths need no
 * bookkeeping here.
 */
#include "ui/CSmpListHead.h"

#include <algorithm>

#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/wnd/CWndDC.h"
#include "shell/CFontCreator.h"
#include "ui/CSkinDC.h"

namespace {
constexpr int kSampleSize = 20;  // the corner of the picture that is stretched
constexpr COLORREF kDividerColor = RGB(120, 120, 120);
constexpr COLORREF kTitleColor = RGB(32, 45, 50);
}  // namespace

BEGIN_MESSAGE_MAP(CSmpListHead, CHeaderCtrl)
  ON_WM_PAINT()
  ON_MESSAGE(HDM_LAYOUT, OnLayout)
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CSmpListHead::CSmpListHead() = default;
CSmpListHead::~CSmpListHead() = default;

bool CSmpListHead::LoadBackground(const CString& path) {
  if (path.IsEmpty()) return false;
  // The new picture is loaded before the old one is deleted, so a failed load keeps the current
  // background and path.
  HBITMAP bitmap = platform::gdi::LoadImageFile(platform::NativePath(path.GetString()));
  if (!bitmap) return false;
  m_background.DeleteObject();
  m_background.Attach(bitmap);
  m_strPicture = path;
  return true;
}

void CSmpListHead::OnPaint() {
  CPaintDC paint(this);
  CRect rc;
  GetClientRect(&rc);
  CSkinDC dc(&paint, rc);
  if (m_background.m_hObject) {
    BITMAP bm{};
    m_background.GetBitmap(&bm);
    CDC src;
    src.CreateCompatibleDC(&dc);
    CBitmap* old = src.SelectObject(&m_background);
    // One column from the middle of the sample: the picture's edge marks (a divider line at
    // its right edge) would otherwise be stretched into a block as wide as a column.
    const int column = std::min<int>(kSampleSize, bm.bmWidth) / 2;
    // The source column is 10 for a picture at least 20 pixels wide and 4 for one 8 wide; at most
    // 20 rows are used.
    dc.StretchBlt(0, 0, rc.Width(), rc.Height(), &src, column, 0, 1,
                  std::min<int>(kSampleSize, bm.bmHeight), SRCCOPY);
    src.SelectObject(old);
  } else {
    dc.FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
  }
  CPen pen(PS_SOLID, 1, kDividerColor);
  CPen* old_pen = dc.SelectObject(&pen);
  HGDIOBJ old_font = dc.SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kTitleColor);
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    CRect item;
    if (!GetItemRect(i, &item)) continue;
    dc.MoveTo(item.right - 1, item.top);
    dc.LineTo(item.right - 1, item.bottom);
    // An item without a title still gets its divider line.
    if (i < static_cast<int>(m_titles.size())) {
      CRect text = item;
      // Single-line text without vertical centring starts at the top, so the shift of 5 sets its
      // distance from the edge.
      text.OffsetRect(1, 5);
      const CString& title = m_titles[static_cast<size_t>(i)];
      dc.DrawText(title.GetString(), title.GetLength(), &text, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  // The pen is a local object and must leave the DC before it is destroyed.
  dc.SelectObject(old_font);
  dc.SelectObject(old_pen);
}

LRESULT CSmpListHead::OnLayout(WPARAM, LPARAM lparam) {
  // The control fills in the layout first; then only the height is replaced. With y at 0 and a
  // height of 30, the header takes 30 pixels and the rows start at 30.
  const LRESULT result = Default();
  auto* layout = reinterpret_cast<HDLAYOUT*>(lparam);
  if (result && layout && layout->prc && layout->pwpos) {
    const int height = static_cast<int>(m_fHeight);
    layout->pwpos->cy = height;
    layout->prc->top = layout->pwpos->y + height;
  }
  return result;
}

BOOL CSmpListHead::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  // Exactly 1 is needed here; any other value suppresses the divider cursor.
  if (m_bResizable == 1) return CHeaderCtrl::OnSetCursor(wnd, hit, message);
  return TRUE;  // no divider cursor
}
