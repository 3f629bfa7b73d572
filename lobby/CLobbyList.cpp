/*
 * Keeps and paints the zone rows, and repaints as little as it can when their data changes. Zones
 * come in through AddZone and new counts through ApplyCounts, which only starts a timer. Each
 * paint stores a hash of the list's overall state and of each row it showed in full; the timer
 * tick hashes the current data again and invalidates what differs. Mouse handlers turn a point
 * into a row index, and that index drives the hover picture, the clicked picture and the message
 * to the owner.
 */
#include "lobby/CLobbyList.h"

#include <functional>
#include <string_view>

#include "client/CheckedFormat.h"
#include "lobby/LobbyListMessages.h"
#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/wnd/input.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/SkinPaths.h"

namespace {

constexpr COLORREF kInfoTextColor = 0x979592;
constexpr int kMiddleColumnWidth = 4;

// The returned CBitmap owns the loaded handle; null means the file gave no picture, which lets
// LoadZoneIcon go on to its default.
std::unique_ptr<CBitmap> LoadOwnedPicture(const CString& path) {
  const HBITMAP handle = platform::gdi::LoadImageFile(platform::NativePath(path));
  if (handle == nullptr) return nullptr;
  auto picture = std::make_unique<CBitmap>();
  picture->Attach(handle);
  return picture;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLobbyList, CSkinList)
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_TIMER()
END_MESSAGE_MAP()

CLobbyList::CLobbyList() : CSkinList(TRUE, FALSE) {
  m_paintExtent = CSkinDC::Extent::kTargetClipOnly;
  m_nRowHeight = kRowHeight;
  m_nLineStep = kRowHeight;
}

CLobbyList::~CLobbyList() = default;

BOOL CLobbyList::CreateList(const RECT& rect, CWnd* parent, HWND owner, UINT id) {
  m_hOwner = owner;
  const CString root = GetSkinRootFolder();
  LoadPoolBitmap(GetSkinImagePath(root, u"ListItemNor.bmp"), m_bmpNormal);
  LoadPoolBitmap(GetSkinImagePath(root, u"ListItemFocus.bmp"), m_bmpFocus);
  LoadPoolBitmap(GetSkinImagePath(root, u"ListItemDown.bmp"), m_bmpDown);
  // Attached only while the font is empty, so a second CreateList keeps the handle it already has.
  if (m_nameFont.GetSafeHandle() == nullptr) m_nameFont.Attach(CreateUIFont(12, FW_BOLD, 0, false));
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent, id);
}

void CLobbyList::OnDestroy() {
  KillTimer(kRepaintTimer);
  // The flag must fall together with the timer; left set, it would make RepaintSoon refuse to
  // start a timer for a window created later.
  m_bRepaintPending = false;
  CSkinList::OnDestroy();
}

int CLobbyList::ApplyCounts(const gep_msg_29& answer) {
  const int changed = m_zones.ApplyCounts(answer);
  if (changed > 0) RepaintSoon();
  return changed;
}

// Calls made while a tick is pending merge into that tick. The flag takes SetTimer's result, so
// after a failed start the next call tries again.
void CLobbyList::RepaintSoon() {
  if (m_hWnd == nullptr || m_bRepaintPending) return;
  m_bRepaintPending = SetTimer(kRepaintTimer, kRepaintMs, nullptr) != 0;
}

std::unique_ptr<CBitmap> CLobbyList::LoadZoneIcon(const CString& icon_name) {
  const CString root = GetSkinRootFolder();
  const CString file = ZoneIconFileName(icon_name);
  if (!file.IsEmpty()) {
    const CString skin = Singleton<CEnvConfig>::Instance()->GetSkinPath();
    if (auto icon = LoadOwnedPicture(root + u"/" + skin + u"/icon/" + file)) return icon;
  }
  return LoadOwnedPicture(root + u"/" + GetSeriesName() + u"\\" + GetSiteId() + u"/icon/0.bmp");
}

ZoneItem* CLobbyList::AddZone(uint32_t id, ZoneItem zone) {
  // The duplicate test comes first, so a zone that is already listed costs no icon load.
  if (m_zones.FindZone(id) != nullptr) return nullptr;
  zone.icon = LoadZoneIcon(zone.iconName);
  ZoneItem* added = m_zones.Add(id, std::move(zone));
  m_nItemCount = m_zones.size();
  // Posted rather than sent, so a caller that adds zones in a loop finishes before the list
  // handles the new size message.
  if (m_hWnd != nullptr) PostMessage(WM_SIZE, SIZE_RESTORED, 0);
  return added;
}

// Hover, click and scroll position refer to rows that are now gone, so they are reset before the
// layout is worked out again.
void CLobbyList::RemoveAllZones() {
  m_zones.Clear();
  m_nHover = -1;
  m_nClicked = -1;
  m_nVertPos = 0;
  Relayout();
}

void CLobbyList::Relayout() {
  m_nItemCount = m_zones.size();
  if (m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  Invalidate();
}

namespace {

// Folds one value into a running hash. The old state is shifted into the sum, so the result
// depends on the order of the values as well as on the values themselves.
void Mix(size_t& state, size_t value) {
  state ^= value + 0x9e3779b97f4a7c15ull + (state << 6) + (state >> 2);
}

void MixText(size_t& state, const CString& value) {
  Mix(state,
      std::hash<std::u16string_view>{}(std::u16string_view(value.GetString(), value.GetLength())));
}

}  // namespace

size_t CLobbyList::ShownState() const {
  size_t state = 0;
  // An unset hover or click is -1, which becomes the largest size_t in the cast and so stays
  // distinct from row 0.
  for (int value : {m_zones.size(), m_nItemCount, m_nHover, m_nClicked, m_nVertPos, m_nHorzPos})
    Mix(state, static_cast<size_t>(value));
  return state;
}

size_t CLobbyList::RowState(int index) const {
  const ZoneItem* zone = m_zones.at(index);
  if (zone == nullptr) return 0;
  size_t state = 0;
  MixText(state, zone->name);
  MixText(state, zone->description);
  Mix(state, static_cast<size_t>(zone->onlineCount));
  // The icon counts by its address, not its pixels: putting another bitmap object in its place
  // marks the row as changed.
  Mix(state, reinterpret_cast<size_t>(zone->icon.get()));
  return state;
}

void CLobbyList::DrawBackground(CDC* dc) {
  m_paintedState = ShownState();
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, GetTypeColor(4));
}

void CLobbyList::DrawRowBack(CDC* dc, CBitmap& picture, const CRect& rect) {
  const HBITMAP bitmap = static_cast<HBITMAP>(picture.GetSafeHandle());
  if (bitmap == nullptr) return;
  const CSize size = GetBitmapSize(&picture);
  const int half = size.cx / 2;
  DrawBitmap(dc, rect.left, rect.top, half, size.cy, bitmap, 0, 0);
  // The filler may run up to three pixels too far, and the right half, drawn last, covers that.
  // With a 100-pixel picture on a 302-pixel row the gap is 202: the last strip starts at offset
  // 200 and ends at 204, two pixels under the right half. With an odd picture width the right half
  // gets the extra pixel.
  for (int offset = 0; offset < rect.Width() - size.cx; offset += kMiddleColumnWidth)
    DrawBitmap(dc, rect.left + half + offset, rect.top, kMiddleColumnWidth, size.cy, bitmap, half,
               0);
  DrawBitmap(dc, rect.right - (size.cx - half), rect.top, size.cx - half, size.cy, bitmap, half, 0);
}

void CLobbyList::DrawItem(CDC* dc, int index, const CRect& rect) {
  const ZoneItem* zone = m_zones.at(index);
  if (zone == nullptr) return;
  // When the number of zones changes, the old hashes may belong to other rows, so all start again
  // at 0, meaning not yet painted.
  if (m_paintedRows.size() != static_cast<size_t>(m_zones.size()))
    m_paintedRows.assign(static_cast<size_t>(m_zones.size()), 0);
  // The buffer holds only what this paint shows: a row counts as painted when it lies wholly
  // inside that part.
  RECT shown{}, both{};
  // A row cut by the clip keeps its old hash. If row 64 to 128 is painted only from 100 down, a
  // changed count still differs at the next tick and the whole row is invalidated.
  if (dc->GetClipBox(&shown) != NULLREGION && ::IntersectRect(&both, &shown, &rect) &&
      ::EqualRect(&both, &rect))
    m_paintedRows[static_cast<size_t>(index)] = RowState(index);
  // The pictures are layered in this order, so on a row that is both hovered and clicked the
  // clicked picture ends up on top.
  DrawRowBack(dc, m_bmpNormal, rect);
  if (index == m_nHover) DrawRowBack(dc, m_bmpFocus, rect);
  if (index == m_nClicked) DrawRowBack(dc, m_bmpDown, rect);

  CSize icon(0, 0);
  if (zone->icon) {
    icon = GetBitmapSize(zone->icon.get());
    DrawBitmapTransparent(dc, rect.left + icon.cx / 3, rect.top + (rect.Height() - icon.cy) / 2,
                          icon.cx, icon.cy, static_cast<HBITMAP>(zone->icon->GetSafeHandle()), 0, 0,
                          kSkinKeyColor);
  }
  // The text starts 10 pixels right of the icon: a 48-pixel icon stands at 16 to 64 and the text
  // at 74. Without an icon the size is 0, so the text starts at 10, halfway down the row.
  const int x0 = rect.left + (4 * icon.cx) / 3 + 10;
  const int y0 = rect.top + (rect.Height() - icon.cy) / 2;

  dc->SetBkMode(TRANSPARENT);
  HGDIOBJ old_font = ::SelectObject(dc->m_hDC, m_nameFont.GetSafeHandle());
  dc->SetTextColor(GetTypeColor(7));
  dc->TextOut(x0, y0, zone->name);

  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont()) ::SelectObject(dc->m_hDC, font);
  dc->SetTextColor(kInfoTextColor);
  const CString description = FormatChecked(LoadResString(10080), {zone->description});
  // A count of -1 means there is no number to show, and the description moves up into the count's
  // line.
  if (zone->onlineCount == -1) {
    dc->TextOut(x0, y0 + 20, description);
  } else {
    dc->TextOut(x0, y0 + 20, FormatChecked(LoadResString(10079), {zone->onlineCount}));
    CRect line(x0, y0 + 35, rect.right, rect.bottom);
    dc->DrawText(description.GetString(), description.GetLength(), &line,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // The old font goes back in because a GDI font must not be deleted while it is selected into a
  // device context.
  if (old_font != nullptr) ::SelectObject(dc->m_hDC, old_font);
}

void CLobbyList::SetHover(int row) {
  if (row == m_nHover) return;
  m_nHover = row;
  SetFocus();
  Invalidate();
}

void CLobbyList::OnMouseMove(UINT, CPoint point) {
  SetHover(HitTest(point.x, point.y));
  if (!m_bTracking) {
    // Windows reports a leave once per request, so tracking is asked for again on the first move
    // after each leave.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 1};
    m_bTracking = ::TrackMouseEvent(&track) != FALSE;
  }
}

// Tests the real cursor position instead of assuming no row. It sets the hover field itself, since
// SetHover would also pull the keyboard focus to the list as the mouse leaves.
void CLobbyList::OnMouseLeave() {
  m_bTracking = false;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  const int row = HitTest(cursor.x, cursor.y);
  if (row != m_nHover) {
    m_nHover = row;
    Invalidate();
  }
}

void CLobbyList::OnLButtonDown(UINT, CPoint point) {
  const int row = HitTest(point.x, point.y);
  m_nHover = row;
  m_nClicked = row;
  SetFocus();
  const ZoneItem* zone = m_zones.at(row);
  // A press outside the rows finds no zone: it clears the click mark and posts nothing.
  if (zone != nullptr && m_hOwner != nullptr) {
    auto* link = new ZoneLink;
    link->id = zone->idNumber;
    link->address = zone->address;
    platform::wnd::PostRecordMessage(m_hOwner, WM_LOBBY_LIST, kLobbyListZone,
                                     reinterpret_cast<LPARAM>(link), &FreeQueuedLobbyList);
  }
  Invalidate();
}

BOOL CLobbyList::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursorW(nullptr, m_nHover >= 0 ? IDC_HAND : IDC_ARROW));
  // TRUE ends the handling here; the default handler would put the class cursor back.
  return TRUE;
}

void CLobbyList::OnTimer(UINT_PTR id) {
  if (id != kRepaintTimer) return;
  KillTimer(kRepaintTimer);
  m_bRepaintPending = false;
  // A different row count, scroll position, hover or click makes a comparison row by row
  // pointless, so everything is repainted. Past this test the hash table has one entry per zone,
  // which keeps the index below in range.
  if (ShownState() != m_paintedState ||
      m_paintedRows.size() != static_cast<size_t>(m_zones.size())) {
    Invalidate();
    return;
  }
  // Starts at the row UpdateScroll returns and stops at the first one below the client area, so
  // rows further down are not hashed.
  for (int i = UpdateScroll(); i < m_nItemCount && i < m_zones.size(); ++i) {
    const CRect row = ItemRect(i, true);
    if (row.top >= m_rcClient.bottom) break;
    if (RowState(i) != m_paintedRows[static_cast<size_t>(i)]) InvalidateRect(&row, FALSE);
  }
}
