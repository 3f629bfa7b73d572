/*
 * Keeps text entries in a vector and draws them as numbered rows of a skinned list. The inherited
 * item count is a copy of the vector's size, renewed by each method here that changes that size;
 * owners that edit the vector through its accessor renew it with Relayout. A mouse press is
 * hit-tested, stored as the selection and posted to the parent. The selection is a plain index
 * that can outlast its row, so it is checked against the vector before it is used to reach an
 * entry.
 */
#include "room/chat/CBulletinList.h"

#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CBulletinList, CSkinList)
ON_WM_CREATE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CBulletinList::CBulletinList() : CSkinList(TRUE, FALSE) {}
CBulletinList::~CBulletinList() = default;

// The row height is set before the window exists, so messages that arrive during creation already
// find it.
BOOL CBulletinList::CreateList(const RECT& rect, CWnd* parent, UINT id, int row_height) {
  m_nRowHeight = row_height;
  m_nLineStep = row_height;
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int CBulletinList::OnCreate(LPCREATESTRUCT create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  LoadPoolBitmap(GetSkinImagePath(GetSkinRootFolder(), u"textBG.bmp"), m_bmpSelection);
  return 0;
}

void CBulletinList::AddItem(const CString& text) {
  m_items.push_back(text);
  m_nItemCount = static_cast<int>(m_items.size());
}

void CBulletinList::DeleteItem(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  m_items.erase(m_items.begin() + index);
  if (m_nSelected >= 0) --m_nSelected;
  m_nItemCount = static_cast<int>(m_items.size());
}

void CBulletinList::DeleteAll() {
  m_items.clear();
  m_nItemCount = 0;
}

// The pointer leads into the vector, so adding or erasing entries ends its use. After DeleteAll
// the kept index lies past the end, which the range check turns into null.
CString* CBulletinList::GetSelectedItem() {
  if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_items.size())) return nullptr;
  return &m_items[static_cast<size_t>(m_nSelected)];
}

// Without a window only the count is taken over. Otherwise OnSize is called directly with the
// present client size, because a changed count alone brings no size message.
void CBulletinList::Relayout() {
  m_nItemCount = static_cast<int>(m_items.size());
  if (m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  Invalidate();
}

// Matches do not overlap, since each search starts behind the last match: "aa" in "aaa" gives 0,
// not 1.
int CBulletinList::FindLastMarker(const CString& text, const CString& marker) {
  if (marker.IsEmpty()) return -1;
  int last = -1;
  for (int at = text.Find(marker, 0); at >= 0; at = text.Find(marker, at + marker.GetLength())) {
    last = at;
    // A match that ends the text stops the loop, so Find is not started at the text's end.
    if (at + marker.GetLength() >= text.GetLength()) break;
  }
  return last;
}

CString CBulletinList::AutoDisplayMarker() { return GetConfigText(u"IDS_VERSION_BROAD_GUID"); }

// Row 0 with "Hello", the marker and "x" gives " 1  Hello"; an entry that starts with the marker
// shows its number only. `marked` may be null.
CString CBulletinList::RowText(int row, const CString& entry, const CString& marker, bool* marked) {
  const int at = FindLastMarker(entry, marker);
  if (marked != nullptr) *marked = at >= 0;
  CString number;
  number.Format(u" %d  ", row + 1);
  return number + (at >= 0 ? entry.Left(at) : entry);
}

void CBulletinList::DrawBackground(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(255, 255, 255));
}

void CBulletinList::DrawItem(CDC* dc, int index, const CRect& rect) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  bool marked = false;
  const CString text =
      RowText(index, m_items[static_cast<size_t>(index)], AutoDisplayMarker(), &marked);
  const bool selected = index == m_nSelected;
  const HBITMAP picture = static_cast<HBITMAP>(m_bmpSelection.GetSafeHandle());
  if (selected && picture != nullptr) {
    const CSize size = GetBitmapSize(&m_bmpSelection);
    const int cap = kSelectionCaps / 2;
    const int top = rect.top + kSelectionTop;
    DrawBitmapTransparent(dc, rect.left + kSelectionInset, top, cap, kSelectionHeight, picture, 0,
                          0, kSkinKeyColor);
    // The picture's outer 3 pixels on each side are drawn unscaled and only the part between them
    // is stretched. A row 200 wide from 0 has its left cap at 2, a middle of 200 - 4 - 6 = 190
    // from 5, and its right cap at 195.
    const int middle = rect.Width() - 2 * kSelectionInset - kSelectionCaps;
    if (middle > 0 && size.cx > kSelectionCaps)
      StretchDrawBitmap(dc->m_hDC, rect.left + kSelectionInset + cap, top, middle, kSelectionHeight,
                        picture, cap, 0, size.cx - kSelectionCaps, kSelectionHeight);
    DrawBitmapTransparent(dc, rect.right - kSelectionInset - cap, top, cap, kSelectionHeight,
                          picture, size.cx - cap, 0, kSkinKeyColor);
  }
  CRect area = rect;
  area.DeflateRect(5, 1, 5, 1);
  HGDIOBJ old_font = nullptr;
  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
    old_font = ::SelectObject(dc->m_hDC, font);
  dc->SetBkMode(TRANSPARENT);
  // The marker's red wins over the white of a selected row.
  dc->SetTextColor(marked ? RGB(255, 0, 0) : selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  dc->DrawText(text.GetString(), text.GetLength(), &area, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  if (old_font != nullptr) ::SelectObject(dc->m_hDC, old_font);
}

// The message is posted, not sent, so the parent handles the click only after this handler and the
// default handling have returned.
void CBulletinList::OnClick(CPoint point, int button) {
  m_nSelected = HitTest(point.x, point.y);
  if (CWnd* parent = GetParent())
    ::PostMessageW(parent->m_hWnd, WM_LIST_ITEM_CLICK, static_cast<WPARAM>(button),
                   static_cast<LPARAM>(m_nSelected));
  SetFocus();
  Invalidate();
}

void CBulletinList::OnLButtonDown(UINT, CPoint point) {
  OnClick(point, 0);
  Default();
}

void CBulletinList::OnRButtonDown(UINT, CPoint point) {
  OnClick(point, 1);
  Default();
}
