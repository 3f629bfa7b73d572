/*
 * Paints a tree control entirely in its own code and reports clicks as posted records. OnSize
 * works out how far the rows extend and how far they are scrolled, and OnMouseMove tracks the
 * hovered item; OnPaint then draws the background and passes the visible items to PaintItem, which
 * combines that state with each item's record in m_itemData. OnLButtonDown posts a copy of the
 * record, so what the receiver gets does not depend on the control's own record staying alive.
 */
#include "ui/CTreeCtrlEx.h"

#include "platform/ctl/scroll.h"
#include "platform/wnd/CWndDC.h"
#include "ui/CSkinDC.h"

namespace {

// The copy leaves out the icon, so the receiver gets the colour key but no bitmap; owner_data is
// copied as a pointer, so both records refer to the same owner object.
TreeItemData* CopyForMessage(const TreeItemData& from) {
  auto* copy = new TreeItemData;
  copy->value = from.value;
  copy->icon_key = from.icon_key;
  copy->text1 = from.text1;
  copy->text2 = from.text2;
  copy->text3 = from.text3;
  copy->owner_data = from.owner_data;
  copy->count = from.count;
  copy->flags = from.flags;
  copy->link_kind = from.link_kind;
  return copy;
}

void FillRow(CDC& dc, const RECT& row, COLORREF color) {
  // A two-colour gradient of one colour is a plain fill.
  dc.FillSolidRect(&row, color);
}

}  // namespace

// The returned pointer deletes the record when it goes out of scope, so call this once per
// message; a second call on the same lParam would free it twice.
std::unique_ptr<TreeItemData> TakeTreeItemClick(LPARAM lparam) {
  return std::unique_ptr<TreeItemData>(reinterpret_cast<TreeItemData*>(lparam));
}

void FreeQueuedTreeItemClick(UINT, WPARAM, LPARAM item) { TakeTreeItemClick(item); }

BEGIN_MESSAGE_MAP(CTreeCtrlEx, CTreeCtrl)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CTreeCtrlEx::CTreeCtrlEx() {
  LOGFONTW lf{};
  lf.lfHeight = 12;
  lf.lfCharSet = 134;
  std::u16string face = u"宋体";
  // lf was zeroed, so the copied characters stay null-terminated.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  lf.lfWeight = 700;
  m_boldFont.CreateFontIndirect(&lf);
  lf.lfWeight = 400;
  m_normalFont.CreateFontIndirect(&lf);
}

CTreeCtrlEx::~CTreeCtrlEx() {
  for (auto& [item, data] : m_itemData) delete data;
  m_itemData.clear();
}

void CTreeCtrlEx::OnSize(UINT type, int cx, int cy) {
  CTreeCtrl::OnSize(type, cx, cy);
  SetItemHeight(kItemHeight);
  CRect client;
  GetClientRect(&client);
  m_contentX = client.left;
  m_contentWidth = client.Width();
  m_contentY = client.top;
  m_contentHeight = client.Height();
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  if (::GetScrollInfo(m_hWnd, SB_HORZ, &info) && info.nMax > info.nMin) {
    // nMax is inclusive, hence the + 1 below: with a 200-pixel client, nMax 299 and nPos 40, rows
    // start at x -40 and are 300 wide.
    m_contentX = -info.nPos;
    m_contentWidth = std::max(client.Width(), info.nMax + 1);
  }
  info = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  if (::GetScrollInfo(m_hWnd, SB_VERT, &info)) {
    int max_pos = info.nMax;
    if (info.nMin == 0 && info.nMax == 100) max_pos = 0;  // the untouched default range
    if (max_pos > info.nMin) {
      const int height = GetItemHeight();
      // Vertical positions count rows, so the row height turns them into pixels: 20-pixel rows at
      // position 4 give -80.
      m_contentY = -(height * info.nPos);
      m_contentHeight = std::max(client.Height(), (height + 1) * (max_pos + 2));
    }
  }
}

void CTreeCtrlEx::OnMouseMove(UINT flags, CPoint point) {
  CTreeCtrl::OnMouseMove(flags, point);
  m_lastMouse = point;
  HTREEITEM item = HitTest(point);
  if (item != m_hoverItem) {
    m_hoverItem = item;
    Invalidate(FALSE);
  }
}

// Reports the background as erased because OnPaint covers the whole client area itself, which
// avoids a flash between erasing and painting.
BOOL CTreeCtrlEx::OnEraseBkgnd(CDC*) { return TRUE; }

void CTreeCtrlEx::OnLButtonDown(UINT flags, CPoint point) {
  HTREEITEM item = HitTest(point);
  if (item) {
    auto it = m_itemData.find(item);
    if (it != m_itemData.end() && it->second && m_hNotifyWnd) {
      platform::wnd::PostRecordMessage(
          m_hNotifyWnd, WM_TREE_ITEM_CLICK, reinterpret_cast<WPARAM>(m_hWnd),
          reinterpret_cast<LPARAM>(CopyForMessage(*it->second)), &FreeQueuedTreeItemClick);
    }
    if (ItemHasChildren(item)) {
      Expand(item, (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND);
    }
    SelectItem(item);
    Invalidate(FALSE);
  }
  CTreeCtrl::OnLButtonDown(flags, point);
}

void CTreeCtrlEx::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  // Declared after paint, so it is destroyed first and can still use paint while it finishes.
  CSkinDC dc(&paint, client);
  if (m_background.m_hObject) {
    BITMAP bm{};
    m_background.GetBitmap(&bm);
    CDC src;
    src.CreateCompatibleDC(&dc);
    CBitmap* old = src.SelectObject(&m_background);
    dc.SetStretchBltMode(COLORONCOLOR);
    dc.StretchBlt(0, 0, client.Width(), client.Height(), &src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    src.SelectObject(old);
  } else {
    dc.FillSolidRect(&client, RGB(252, 252, 252));
  }
  const bool show_selection = GetFocus() == this || (GetStyle() & TVS_SHOWSELALWAYS);
  for (HTREEITEM item = GetFirstVisibleItem(); item; item = GetNextVisibleItem(item)) {
    CRect text;
    if (!GetItemRect(item, &text, TRUE)) break;
    // Visible here means not hidden under a collapsed parent, so without this stop the walk would
    // go on through items below the window.
    if (text.top >= client.bottom) break;
    PaintItem(dc, item, client, show_selection);
  }
  m_pCurData = nullptr;
}

void CTreeCtrlEx::PaintItem(CDC& dc, HTREEITEM item, const RECT&, bool show_selection) {
  CRect text;
  GetItemRect(item, &text, TRUE);
  auto it = m_itemData.find(item);
  m_pCurData = it == m_itemData.end() ? nullptr : it->second;
  const bool selected = (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) && show_selection;
  // Leaving off the last pixel row protects the separator: for text from 50 to 75 the fill covers
  // 50 to 73 and the line sits at 74.
  const CRect row(m_contentX, text.top, m_contentX + m_contentWidth, text.bottom - 1);

  if (m_rowLines) {
    CPen pen(PS_SOLID, 1, RGB(250, 250, 250));
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(row.left, row.bottom);
    dc.LineTo(row.right, row.bottom);
    dc.SelectObject(old);
  }
  if (selected) {
    FillRow(dc, row, RGB(11, 111, 222));
  } else if (item == m_hoverItem) {
    FillRow(dc, row, RGB(248, 248, 248));
  }

  if (ItemHasChildren(item) && m_glyphs.m_hImageList) {
    const bool open = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    const int y = text.top + (text.Height() - m_glyphHeight) / 2;
    m_glyphs.Draw(&dc, open ? 1 : 0, CPoint(text.left + m_indent, y), ILD_TRANSPARENT);
  }

  // Space for the glyph is kept even for childless items, so texts line up: left 40, glyph width 9
  // and indent 4 give 57, and a 16-pixel icon moves the text on to 77.
  int x = text.left + m_glyphWidth + 2 * m_indent;
  if (m_pCurData && m_pCurData->icon.m_hObject) {
    BITMAP bm{};
    m_pCurData->icon.GetBitmap(&bm);
    CDC src;
    src.CreateCompatibleDC(&dc);
    CBitmap* old = src.SelectObject(&m_pCurData->icon);
    const int y = text.top + (text.Height() - bm.bmHeight) / 2;
    dc.TransparentBlt(x, y, bm.bmWidth, bm.bmHeight, &src, 0, 0, bm.bmWidth, bm.bmHeight,
                      m_pCurData->icon_key);
    src.SelectObject(old);
    x += m_indent + bm.bmWidth;
  }

  dc.SetBkMode(TRANSPARENT);
  const bool top_level = GetParentItem(item) == nullptr;
  CFont* old_font = dc.SelectObject(top_level ? &m_boldFont : &m_normalFont);
  COLORREF color = top_level ? m_topTextColor : m_childTextColor;
  if (selected) color = m_selectedTextColor;
  // Tested last, so red wins over the selected colour too.
  if (m_pCurData && (m_pCurData->flags & kTreeItemRedText)) color = RGB(255, 0, 0);
  dc.SetTextColor(color);
  CRect text_rect(x, row.top, row.right, row.bottom);
  dc.DrawText(GetItemText(item), &text_rect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  // Zero is shown as a count; only a negative value hides it.
  if (m_pCurData && m_pCurData->count >= 0) {
    CString count;
    count.Format(u"%d人", m_pCurData->count);
    CRect count_rect(x, row.top, row.right - 30, row.bottom);
    dc.DrawText(count, &count_rect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  }
  dc.SelectObject(old_font);
}
