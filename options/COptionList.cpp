/*
 * Shows the page names with their icons and turns a click into a page request. OnCreate fills
 * m_items from the row table; the mouse handlers then only change the selected and hovered row,
 * which DrawItem reads to choose background and text colour. A click posts a pointer into m_items
 * to the parent, so the items must stay where they are while the list lives.
 */
#include "options/COptionList.h"

#include "client/OptionMessages.h"
#include "platform/wnd/input.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/SkinPaths.h"

namespace {

struct ListRow {
  int page;
  UINT name_id;
  const char16_t* icon;
};

// Row 0 has to be page 1, since ResetSelection marks row 0 when the dialog returns to page 1. The
// page numbers must match the dialog's page table.
constexpr ListRow kRows[] = {
    {1, 10106, u"basicicon.bmp"},     {2, 10564, u"myfoldicon.bmp"},  {3, 10107, u"sysicon.bmp"},
    {4, 10108, u"soundicon.bmp"},     {5, 10109, u"micicon.bmp"},     {6, 10110, u"videoicon.bmp"},
    {7, 10111, u"pwdmodifyicon.bmp"}, {8, 10112, u"pwdsaveicon.bmp"},
};

constexpr int kMaxNameLength = 31;

}  // namespace

BEGIN_MESSAGE_MAP(COptionList, CSkinList)
ON_WM_CREATE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

COptionList::COptionList() : CSkinList(TRUE, FALSE) {}

COptionList::~COptionList() = default;

BOOL COptionList::CreateList(CWnd* parent, UINT id) {
  const CRect none(0, 0, 0, 0);
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, parent, id);
}

int COptionList::OnCreate(LPCREATESTRUCT) {
  Default();
  m_strSkinRoot = GetSkinRootFolder();
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, u"optionitembg.bmp"), m_bmpSelected);
  // The table is filled once: the posted item pointers rely on it never moving.
  m_items.reserve(std::size(kRows));
  for (const ListRow& row : kRows)
    AddItem(row.page, row.page, LoadResString(row.name_id), row.icon);
  return 0;
}

void COptionList::AddItem(int id, int page, const CString& name, const CString& icon_file) {
  OptionListItem item;
  item.id = id;
  item.page = page;
  item.name = name.Left(kMaxNameLength);
  item.icon = std::make_shared<CBitmapEx>();
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, icon_file), *item.icon);
  // Growing past the reserved room would move the items and break pointers still waiting in the
  // message queue.
  m_items.push_back(std::move(item));
  m_nItemCount = static_cast<int>(m_items.size());
}

// Moves the highlight without posting a page request, so ShowPage can call it without being called
// again in turn.
void COptionList::ResetSelection() {
  m_nSelected = 0;
  Invalidate();
}

void COptionList::DrawBackground(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, GetTypeColor(15));
}

void COptionList::DrawItem(CDC* dc, int index, const CRect& rect) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  const OptionListItem& item = m_items[static_cast<size_t>(index)];
  const CRect inner(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
  if (index == m_nSelected && m_bmpSelected.GetSafeHandle() != nullptr) {
    // Left half, the middle column stretched, right half: the picture fits any row width.
    const CSize size = GetBitmapSize(&m_bmpSelected);
    const HBITMAP bmp = static_cast<HBITMAP>(m_bmpSelected.GetSafeHandle());
    const int half = size.cx / 2;
    const int y = inner.top + (inner.Height() - size.cy) / 2;
    // With a 21 pixel picture and 108 pixels inside the row, half is 10 and middle 88. The right
    // part is 11 wide and overlaps the middle by one column, so an odd width leaves no gap.
    const int middle = inner.Width() - 2 * half;
    DrawBitmapTransparent(dc, inner.left, y, half, size.cy, bmp, 0, 0, kSkinKeyColor);
    if (middle > 0) {
      CBitmap column;
      CDC memory;
      memory.CreateCompatibleDC(dc);
      // Made compatible with dc, not memory: a new memory DC holds a monochrome bitmap, and the
      // column would lose its colours.
      column.CreateCompatibleBitmap(dc, middle, size.cy);
      CBitmap* old = memory.SelectObject(&column);
      StretchDrawBitmap(&memory, 0, 0, middle, size.cy, bmp, half, 0, 1, size.cy);
      // A bitmap can be selected into only one DC at a time, so the column is released before it
      // is drawn from.
      memory.SelectObject(old);
      DrawBitmapTransparent(dc, inner.left + half, y, middle, size.cy,
                            static_cast<HBITMAP>(column.GetSafeHandle()), 0, 0, kSkinKeyColor);
    }
    DrawBitmapTransparent(dc, inner.right - (size.cx - half), y, size.cx - half, size.cy, bmp, half,
                          0, kSkinKeyColor);
  }
  if (item.icon && item.icon->GetSafeHandle() != nullptr) {
    const CSize size = GetBitmapSize(item.icon.get());
    // The icon starts 6 pixels into the row and the text 30, which leaves room for an icon 24
    // pixels wide.
    DrawBitmapTransparent(dc, inner.left + 5, inner.top + (inner.Height() - size.cy) / 2, size.cx,
                          size.cy, static_cast<HBITMAP>(item.icon->GetSafeHandle()), 0, 0,
                          kSkinKeyColor);
  }
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc->m_hDC, font) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  COLORREF colour = RGB(0, 0, 0);
  // Selection wins over hover, so a row just clicked, which is both, gets white text.
  if (index == m_nSelected)
    colour = RGB(255, 255, 255);
  else if (index == m_nHover)
    colour = RGB(0, 0, 255);
  dc->SetTextColor(colour);
  dc->TextOut(rect.left + 30, rect.top + 6, item.name);
  if (old_font != nullptr) ::SelectObject(dc->m_hDC, old_font);
}

void COptionList::OnLButtonDown(UINT, CPoint point) {
  int row = HitTest(point.x, point.y);
  // A hit below the last item, such as row 8 of 8 items, counts as no row: the highlight goes, but
  // nothing is posted and the page stays.
  if (row >= static_cast<int>(m_items.size())) row = -1;
  m_nSelected = row;
  m_nHover = row;
  if (row >= 0) {
    GetParent()->PostMessage(WM_OPTION_PAGE_SELECT, reinterpret_cast<WPARAM>(m_hWnd),
                             reinterpret_cast<LPARAM>(&m_items[static_cast<size_t>(row)]));
  }
  Invalidate();
  Default();
}

void COptionList::OnMouseMove(UINT, CPoint point) {
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    // Windows reports the leave once per request. If the request fails, the flag stays 0 and the
    // next move tries again.
    m_bTracking = ::TrackMouseEvent(&track) ? 1 : 0;
  }
  const int row = HitTest(point.x, point.y);
  if (row == m_nHover) return;
  m_nHover = row;
  if (row >= 0) Invalidate();
}

void COptionList::OnMouseLeave() {
  // The request is used up, so the next mouse move has to make a new one.
  m_bTracking = 0;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::ScreenToClient(m_hWnd, &cursor);
  m_nHover = HitTest(cursor.x, cursor.y);
  Invalidate();
}
