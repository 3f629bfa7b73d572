/*
 * Lays out and paints the panel around the zone list, and passes what the user does on to the
 * parent window. OnCreate builds the children, OnSize places them, and OnPaint draws only the
 * header, search bar and frame. List clicks, link clicks and searches all end in PostToLobby,
 * which takes over a heap payload. Counts that arrive before their zones are remembered and
 * applied once SetZones has added the rows. One flag tells the grey hint in the search box from
 * typed text, and the focus, blur and search code all depend on it.
 */
#include "lobby/CLobbyListWnd.h"

#include <algorithm>

#include "client/CheckedFormat.h"
#include "client/HostText.h"
#include "lobby/LobbyListMessages.h"
#include "platform/ctl/richedit.h"
#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "shell/WindowRegion.h"
#include "ui/CSkinDC.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/SkinPaths.h"

namespace {

constexpr int kOnlineBackHeight = 56;
constexpr int kSearchBackX = 5;
constexpr int kSearchBackY = 24;
constexpr int kSearchBoxX = 30;
constexpr int kSearchBoxY = 30;
// Taken off the panel's width, so it includes the space left of the box: on a 200-pixel panel the
// box is 138 wide and runs from 30 to 168.
constexpr int kSearchBoxRightMargin = 62;
constexpr int kSearchBoxHeight = 15;
// Measured from the panel's right edge to the button's left edge: on a 200-pixel panel the button
// runs from 167 to 186.
constexpr int kSearchButtonRight = 33;
constexpr int kSearchButtonY = 27;
constexpr int kSearchButtonSize = 19;

}  // namespace

BEGIN_MESSAGE_MAP(CLobbyListWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_BN_CLICKED(CLobbyListWnd::kSearchButtonId, OnSearchButton)
ON_EN_SETFOCUS(CLobbyListWnd::kSearchBoxId, OnSearchBoxFocus)
ON_EN_KILLFOCUS(CLobbyListWnd::kSearchBoxId, OnSearchBoxBlur)
ON_MESSAGE(WM_LOBBY_LIST, OnListClick)
ON_MESSAGE(WM_TREE_ITEM_CLICK, OnLinkClick)
END_MESSAGE_MAP()

CLobbyListWnd::CLobbyListWnd() = default;

CLobbyListWnd::~CLobbyListWnd() {
  // The panel object can go while its window still stands (its owner deletes it first); the
  // scroll frame would then outlive everything that could delete it.
  if (m_list.m_hWnd != nullptr) UnskinWndScroll(m_list.m_hWnd);
}

BOOL CLobbyListWnd::Create(CWnd* parent, UINT id) {
  // The rectangle is empty because OnSize does the layout once the parent gives the panel a size.
  // WS_CLIPCHILDREN keeps OnPaint's full fill from painting over the children.
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0),
                      parent, id);
}

int CLobbyListWnd::OnCreate(LPCREATESTRUCT create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  const CString root = GetSkinRootFolder();
  LoadPoolBitmap(GetSkinImagePath(root, u"onlineback.bmp"), m_bmpOnlineBack);
  LoadPoolBitmap(GetSkinImagePath(root, u"searchroom.bmp"), m_bmpSearchBack);
  m_font.Attach(CreateUIFont(14, FW_NORMAL, 0, false));

  const CRect none(0, 0, 0, 0);
  // The panel passes itself as the owner, so row clicks come to OnListClick even after the scroll
  // frame becomes the list's parent. Returning -1 makes the creation of the whole panel fail.
  if (!m_list.CreateList(none, this, m_hWnd, kListId)) return -1;
  // The link tree is never shown or laid out; it only passes its clicks on.
  m_linkTree.Create(WS_CHILD, none, this, kLinkTreeId);
  m_linkTree.m_hNotifyWnd = m_hWnd;
  m_searchBox.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, none, this, kSearchBoxId);
  m_searchBox.SetFont(&m_font);
  m_searchButton.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kSearchButtonId);
  m_searchButton.SetBitmap(GetSkinImagePath(root, u"btnSearchroom.bmp"), 4);

  // The skin's scroll picture is the pool's, shared with the other skinned lists.
  HBITMAP scroll_skin = nullptr;
  // Without the scroll picture the list simply stays unframed, and OnSize handles both cases.
  if (Singleton<BitmapPool>::Instance()->GetBitmap(GetSkinImagePath(root, u"scroll.bmp"),
                                                   scroll_skin))
    SkinWndScroll(&m_list, scroll_skin);
  ResetSearchBox();
  return 0;
}

void CLobbyListWnd::OnDestroy() {
  // A parent gets WM_DESTROY before its children are destroyed, so the list window still exists
  // here and its frame can be removed.
  if (m_list.m_hWnd != nullptr) UnskinWndScroll(m_list.m_hWnd);
  CWnd::OnDestroy();
}

void CLobbyListWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // Without a list window there is nothing to lay out yet.
  if (m_list.m_hWnd == nullptr) return;
  const int list_width = std::max(0, cx - 4);
  // A 200 by 400 panel gives the list 196 by 343; the clamps keep a tiny panel from producing
  // negative sizes.
  const int list_height = std::max(0, cy - kListTop - 2);
  if (CSkinScrollWnd* frame = CSkinScrollWnd::FromControl(m_list.m_hWnd)) {
    // The frame holds the list at its inner window's origin and only clips it; the list keeps
    // the panel's size for it.
    frame->MoveWindow(2, kListTop, list_width, std::max(0, list_height - 1), TRUE);
    m_list.MoveWindow(0, 0, list_width, list_height, TRUE);
  } else {
    m_list.MoveWindow(2, kListTop, list_width, list_height, TRUE);
  }
  m_searchBox.MoveWindow(kSearchBoxX, kSearchBoxY, std::max(0, cx - kSearchBoxRightMargin),
                         kSearchBoxHeight, TRUE);
  m_searchButton.MoveWindow(cx - kSearchButtonRight, kSearchButtonY, kSearchButtonSize,
                            kSearchButtonSize, TRUE);
  Invalidate();
}

// Reports the background as erased, since OnPaint fills the whole area itself; erasing first would
// flicker.
BOOL CLobbyListWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CLobbyListWnd::DrawThreeSlice(CDC* dc, CBitmap& picture, int left, int right, int y) {
  const HBITMAP bitmap = static_cast<HBITMAP>(picture.GetSafeHandle());
  if (bitmap == nullptr) return;
  const CSize size = GetBitmapSize(&picture);
  const int half = size.cx / 2;
  const int rest = size.cx - half;
  DrawBitmap(dc, left, y, half, size.cy, bitmap, 0, 0);
  // A 101-pixel picture between 5 and 195 splits into 50 and 51: the left part covers 5 to 55, the
  // stretched column 55 to 144, the right part 144 to 195. In a range narrower than the picture
  // the middle is left out and the right part overlaps the left.
  const int middle = right - left - size.cx;
  if (middle > 0)
    StretchDrawBitmap(dc, left + half, y, middle, size.cy, bitmap, half, 0, 1, size.cy);
  DrawBitmap(dc, right - rest, y, rest, size.cy, bitmap, half, 0);
}

void CLobbyListWnd::OnPaint() {
  CPaintDC paint(this);
  CRect rc;
  GetClientRect(&rc);
  // A change of the total repaints only the header line: the buffer holds what is repainted.
  CSkinDC dc(&paint, rc, CSkinDC::Extent::kTargetClipOnly);
  dc.FillSolidRect(&rc, GetTypeColor(4));

  DrawThreeSlice(&dc, m_bmpOnlineBack, rc.left, rc.right, rc.top);
  if (const HBITMAP back = static_cast<HBITMAP>(m_bmpOnlineBack.GetSafeHandle())) {
    // The header's edge pixels carry on as the panel's frame down to its bottom.
    const CSize size = GetBitmapSize(&m_bmpOnlineBack);
    const int top = rc.top + size.cy;
    const int height = rc.bottom - top;
    // A panel no taller than the header has no room for a frame, and an empty picture would put
    // the source pixel at -1.
    if (height > 0 && size.cx > 0 && size.cy > 0) {
      StretchDrawBitmap(&dc, rc.left, top, 1, height, back, 0, size.cy - 1, 1, 1);
      StretchDrawBitmap(&dc, rc.right - 1, top, 1, height, back, size.cx - 1, size.cy - 1, 1, 1);
      StretchDrawBitmap(&dc, rc.left, rc.bottom - 1, rc.Width(), 1, back, 0, size.cy - 1, 1, 1);
    }
  }
  DrawThreeSlice(&dc, m_bmpSearchBack, rc.left + kSearchBackX, rc.right - kSearchBackX,
                 rc.top + kSearchBackY);

  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  HGDIOBJ old_font = nullptr;
  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
    old_font = ::SelectObject(dc.m_hDC, font);
  dc.TextOut(rc.left + 10, rc.top + 8,
             FormatChecked(LoadResString(10082), {zones().TotalOnline()}));
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
}

void CLobbyListWnd::SetZones(const gep_msg_39& answer) {
  // An answer without directories leaves the present zones alone; front() below needs at least
  // one.
  if (answer.directories.empty()) return;
  for (const gep_dir_branch& branch : answer.directories.front().branches)
    m_list.AddZone(branch.entry.id, ZoneItem::FromEntry(branch.entry));
  // Painted with the rest of the panel now, not a heartbeat later.
  if (m_lastCounts) m_list.ApplyCounts(*m_lastCounts);
  Invalidate();
}

void CLobbyListWnd::ClearZones() {
  m_list.RemoveAllZones();
  // Otherwise the next SetZones would apply the old counts to a new set of zones.
  m_lastCounts.reset();
}

int CLobbyListWnd::ApplyCounts(const gep_msg_29& answer) {
  // Stored even when no zone matches yet, because SetZones applies it later.
  m_lastCounts = answer;
  const int64_t total_before = m_list.zones().TotalOnline();
  const int changed = m_list.ApplyCounts(answer);
  // Zones can change while the sum stays the same, as when 5 and 3 become 3 and 5 or only a name
  // differs; the header is then left alone.
  if (changed > 0 && m_hWnd != nullptr && m_list.zones().TotalOnline() != total_before) {
    // Only the total above the search box changes on the panel itself.
    CRect total;
    GetClientRect(&total);
    // The strip ends where the search bar begins, or at the panel's bottom if that is higher.
    total.bottom = std::min<LONG>(total.bottom, kSearchBackY);
    InvalidateRect(&total, FALSE);
  }
  return changed;
}

void CLobbyListWnd::SetSearchBoxColor(COLORREF color) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  // Only the colour is marked as valid, so the box keeps its font and other attributes.
  format.dwMask = CFM_COLOR;
  format.crTextColor = color;
  m_searchBox.SetDefaultCharFormat(format);
}

void CLobbyListWnd::ResetSearchBox() {
  if (m_searchBox.m_hWnd == nullptr) return;
  SetSearchBoxColor(kHintColor);
  m_searchBox.SetWindowText(LoadResString(10081));
  // Search and the focus handlers go by this flag and not by the text, so a user who types the
  // very words of the hint can still search for them.
  m_bHintShown = true;
}

void CLobbyListWnd::OnSearchBoxFocus() {
  // With typed text in the box the focus changes nothing; only the hint is cleared.
  if (!m_bHintShown) return;
  m_bHintShown = false;
  m_searchBox.SetWindowText(u"");
  SetSearchBoxColor(RGB(0, 0, 0));
}

void CLobbyListWnd::OnSearchBoxBlur() {
  if (m_bHintShown) return;
  CString text;
  m_searchBox.GetWindowText(text);
  // A box holding nothing but spaces counts as empty and gets the hint back. Trim works on the
  // local copy, so other text stays as typed.
  if (text.Trim().IsEmpty()) ResetSearchBox();
}

void CLobbyListWnd::CollapseMarkedLinks() {
  if (m_linkTree.m_hWnd == nullptr) return;
  for (HTREEITEM item = m_linkTree.GetRootItem(); item != nullptr;
       item = m_linkTree.GetNextSiblingItem(item))
    if (m_linkTree.GetItemState(item, 2) & 2) m_linkTree.Expand(item, TVE_COLLAPSE);
}

BOOL CLobbyListWnd::PreTranslateMessage(MSG* msg) {
  // Enter searches only while the search box has the focus.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_searchBox.m_hWnd != nullptr &&
      msg->hwnd == m_searchBox.m_hWnd) {
    Search();
    // TRUE marks the key as handled, so it is not translated or dispatched and the box never
    // receives the Enter.
    return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

void CLobbyListWnd::OnSearchButton() { Search(); }

void CLobbyListWnd::Search() {
  // The grey hint is not something the user typed.
  if (m_bHintShown) return;
  CString text;
  m_searchBox.GetWindowText(text);
  if (text.IsEmpty()) return;
  PostToLobby(kLobbyListSearch, NewHostText(text));
}

// Takes the payload over in every case: it is either freed or handed to the message, so callers
// must not touch it after the call.
void CLobbyListWnd::PostToLobby(WPARAM kind, LPARAM payload) {
  const HWND lobby = ::GetParent(m_hWnd);
  if (lobby == nullptr) {
    FreeLobbyListPayload(kind, payload);
    return;
  }
  platform::wnd::PostRecordMessage(lobby, WM_LOBBY_LIST, kind, payload, &FreeQueuedLobbyList);
}

// This handler owns what it receives. A zone's record travels on under the same pointer, and any
// other kind is freed here because nobody else would do it.
LRESULT CLobbyListWnd::OnListClick(WPARAM kind, LPARAM payload) {
  if (kind != kLobbyListZone) {
    FreeLobbyListPayload(kind, payload);
    return 0;
  }
  PostToLobby(kind, payload);
  return 0;
}

LRESULT CLobbyListWnd::OnLinkClick(WPARAM, LPARAM item) {
  // The received record is freed when this handler returns, so the message to the lobby needs an
  // object of its own. A null record posts nothing.
  const std::unique_ptr<TreeItemData> clicked = TakeTreeItemClick(item);
  if (!clicked) return 0;
  // What the lobby opens: the link's id number, how it opens and its address.
  auto* link = new TreeItemData;
  link->value = clicked->value;
  link->link_kind = clicked->link_kind;
  link->text3 = clicked->text3;
  PostToLobby(kLobbyListTreeLink, reinterpret_cast<LPARAM>(link));
  return 0;
}
