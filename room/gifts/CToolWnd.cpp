/*
 * Drives the room's gift panel: a tabbed grid of gifts with a recipient box and a count box.
 * OnCreate fills the layout table and makes the controls; OnSize and OnPaint place and draw from
 * the same table. LoadGiftXml, a separate call, sorts the catalogue into m_groups for the grid and
 * m_gifts for lookups, then shows group 0. A tab click goes through OnTab to ShowGiftGroup. A
 * picked gift comes to OnUseItem, which adds the count and forwards the record to the room with
 * the selected recipient. The room may be absent, so calls to it go through helpers that check.
 */
#include "room/gifts/CToolWnd.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "client/ResourceFolders.h"
#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/wnd/CWndDC.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/GiftCatalogue.h"
#include "room/gifts/GiftCountBox.h"
#include "room/gifts/GiftSendRules.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "shell/Singleton.h"
#include "shell/WindowRegion.h"
#include "ui/CSkinDC.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CToolWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_COMMAND_RANGE(CToolWnd::kFirstTabId, CToolWnd::kFirstTabId + CToolWnd::kTabCount - 1, OnTab)
ON_COMMAND(CToolWnd::kDetailId, OnDetail)
ON_COMMAND(CToolWnd::kExchangeId, OnExchange)
ON_MESSAGE(WM_ROOM_USE_ITEM, OnUseItem)
END_MESSAGE_MAP()

namespace {

// These three gifts stay out of the grid unless LoadGiftXml is told to show them; FindGift finds
// them either way.
bool IsRestricted(const GiftItem& item) {
  const int64_t id = GiftNumber64(CString(item.id));
  return id == 321 || id == 322 || id == 323;
}

CString Decimal(int64_t value) {
  CString text;
  text.Format(u"%lld", static_cast<long long>(value));
  return text;
}

}  // namespace

CToolWnd::CToolWnd() = default;
CToolWnd::~CToolWnd() {
  // The panel object can go while its window still stands and no destroy message reaches it
  // any more (its owner is being torn down): the grid is unwrapped here, or the scroll frame
  // would outlive everything that could delete it.
  ReleaseScrollFrame();
  // Done while the child controls still exist as members. OnDestroy calls ReleaseScrollFrame
  // again, which by then has nothing left to release.
  if (m_hWnd != nullptr) DestroyWindow();
}

void CToolWnd::ReleaseScrollFrame() {
  // Put the grid back and delete its frame while both windows still exist.
  if (m_giftPage.m_hWnd != nullptr && m_pScrollFrame != nullptr) UnskinWndScroll(m_giftPage.m_hWnd);
  m_pScrollFrame = nullptr;
  // The frame was made with this bitmap, so the bitmap goes after the frame. The null fields make
  // a second call harmless.
  if (m_hScrollBitmap != nullptr) ::DeleteObject(m_hScrollBitmap);
  m_hScrollBitmap = nullptr;
}

BOOL CToolWnd::Create(CWnd* parent, UINT id) {
  const RECT rect{0, 0, 0, 0};
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

CString CToolWnd::SkinPath(const CString& name) const {
  return GetSkinImagePath(m_strBaseDir, name);
}

int CToolWnd::OnCreate(LPCREATESTRUCT create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  m_strBaseDir = GetSkinRootFolder();
  // Each entry is x, y, width, height and picture names. The grid's width is 0 because OnSize
  // takes it from the client area.
  m_layout[kBackground] = {0, 0, 4, 230, {u"giftwndbg1.bmp"}};
  m_layout[kSplitter] = {0, 0, 2, 12, {u"gifttabsplite.bmp"}};
  m_layout[kGrid] = {0, 26, 0, 156, {}};
  m_layout[kTarget] = {38, 185, 83, 80, {u"Arrowhead.bmp"}};
  m_layout[kCount] = {38, 207, 83, 80, {}};
  m_layout[kTabs] = {3, 1, 33, 24, {u"btnToolTab.bmp"}};
  LoadPoolBitmap(SkinPath(m_layout[kBackground].images[0]), m_bmpBackground);
  LoadPoolBitmap(SkinPath(m_layout[kSplitter].images[0]), m_bmpSplitter);

  const RECT none{0, 0, 0, 0};
  m_giftPage.m_nColumnWidth = 46;
  m_giftPage.m_nRowHeight = 52;
  m_giftPage.m_nLineStep = 52;
  m_giftPage.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kGridId);
  m_giftPage.SetOwner(this);
  m_targetCombo.Create(
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
      none, this, kTargetId);
  m_countCombo.Create(kGiftCountBoxStyle, none, this, kCountId);
  m_btnDetail.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, none, this, kDetailId);
  m_btnExchange.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, none, this, kExchangeId);

  const CString arrow = SkinPath(m_layout[kTarget].images[0]);
  m_targetCombo.SetBitmap(arrow.GetString(), GetTypeColor(14));
  SetUpGiftCountBox(m_countCombo, arrow);

  // Their layout entries carry no picture and no rectangle: created, but taking no room.
  if (!m_layout[kDetail].images[0].IsEmpty())
    m_btnDetail.SetBitmap(SkinPath(m_layout[kDetail].images[0]), 4);
  if (!m_layout[kExchange].images[0].IsEmpty())
    m_btnExchange.SetBitmap(SkinPath(m_layout[kExchange].images[0]), 4);

  m_hScrollBitmap = platform::gdi::LoadImageFile(platform::NativePath(
      m_strBaseDir + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"/skin/scroll.bmp"));
  m_pScrollFrame = SkinWndScroll(&m_giftPage, m_hScrollBitmap);
  m_giftPage.m_bScroll = TRUE;
  return 0;
}

void CToolWnd::OnDestroy() {
  // A parent gets WM_DESTROY before its child windows go, so the grid window still exists here.
  ReleaseScrollFrame();
  CWnd::OnDestroy();
}

// Returns 0 and keeps the old gifts when the catalogue cannot be read. A successful reload
// replaces both containers, so pointers handed out earlier by FindGift and GetGiftVector must not
// be used after it.
int CToolWnd::LoadGiftXml(int show_restricted) {
  std::optional<std::vector<GiftGroup>> catalogue =
      ReadGiftCatalogue(FindResourceFolder(u"gift") + u"\\gift.xml");
  if (!catalogue) return 0;
  m_groups.clear();
  m_gifts.clear();
  int p = 0;
  for (const GiftGroup& group : *catalogue) {
    std::vector<GiftItem> shown;
    for (const GiftItem& item : group.items) {
      // The full list keeps restricted gifts too, so that lookups do not depend on what the grid
      // shows.
      m_gifts.push_back(item);
      if (show_restricted != 0 || !IsRestricted(item)) shown.push_back(item);
    }
    m_groups[group.index] = std::move(shown);
    // Captions go by position in the catalogue, while OnTab looks its group up by key: tab 2 shows
    // group "2". The two agree when the groups come in the order 0, 1, 2 and so on.
    if (p < kTabCount) {
      CSkinButton& button = m_tabs[static_cast<size_t>(p)];
      // Buttons are made once and reused on a reload. Without a panel window none are made, but
      // the groups are filled all the same.
      if (m_hWnd != nullptr && button.m_hWnd == nullptr) {
        const RECT none{0, 0, 0, 0};
        button.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, none, this,
                      kFirstTabId + static_cast<UINT>(p));
      }
      if (button.m_hWnd != nullptr) button.SetWindowText(group.type.GetString());
      ++p;
    }
  }
  // Gives the tabs their picture. SetTabState first releases all tabs, so a press on tab 0 is
  // lifted by the next pass; ShowGiftGroup below presses the tab of the group it shows.
  for (int k = 0; k < kTabCount; ++k)
    SetTabState(&m_tabs[static_cast<size_t>(k)], m_layout[kTabs], k == 0 ? 1 : 0);
  ShowGiftGroup(u"0");
  if (m_hWnd != nullptr) PostMessage(WM_SIZE, 0, 0);
  return 1;
}

// Returns the first match in catalogue order, compared by id, or by propid when by_id is 0; null
// when there is none.
const GiftItem* CToolWnd::FindGift(int64_t number, int by_id) const {
  for (const GiftItem& gift : m_gifts)
    if (GiftNumber64(CString(by_id != 0 ? gift.id : gift.propid)) == number) return &gift;
  return nullptr;
}

const GiftItem* CToolWnd::FindGift(const CString& number, int by_id) const {
  return FindGift(GiftNumber64(number), by_id);
}

const std::vector<GiftItem>* CToolWnd::GetGiftVector() const {
  // This is the group as the grid shows it, so restricted gifts may be left out. Null means no
  // such group has been loaded.
  const auto found = m_groups.find(u"5");
  return found == m_groups.end() ? nullptr : &found->second;
}

// Adds, renews or removes a recipient; the numeric id is kept as the entry's item data. A known
// user is first deleted and added again with the current nickname, which puts the entry last
// because the box is unsorted. After that, add 0 removes it and select 1 selects it. An unknown
// user with add 0 changes nothing.
void CToolWnd::UpdateTargetList(const RoomUser& user, int add, int select) {
  if (m_targetCombo.m_hWnd == nullptr) return;
  const int64_t key = GiftNumber64(user.idText);
  const int n = m_targetCombo.GetCount();
  CString text;
  text.Format(u"%s(%s)", user.nick.GetString(), user.idText.GetString());
  auto find = [&]() {
    for (int i = 0; i < n && i < m_targetCombo.GetCount(); ++i)
      if (static_cast<int64_t>(m_targetCombo.GetItemData(i)) == key) return i;
    return -1;
  };
  if (const int at = find(); at >= 0) {
    m_targetCombo.DeleteString(static_cast<UINT>(at));
    const int added = m_targetCombo.AddString(text.GetString());
    m_targetCombo.SetItemData(added, static_cast<DWORD_PTR>(key));
  }
  // A renewed entry moved to the end, still among the first n.
  const int found = TargetIndex(key);
  if (found >= 0) {
    if (add == 0)
      m_targetCombo.DeleteString(static_cast<UINT>(found));
    else if (select == 1)
      m_targetCombo.SetCurSel(found);
  } else if (add != 0) {
    const int added = m_targetCombo.AddString(text.GetString());
    m_targetCombo.SetItemData(added, static_cast<DWORD_PTR>(key));
    if (select == 1) m_targetCombo.SetCurSel(added);
  }
  m_targetCombo.Invalidate();
}

int CToolWnd::TargetIndex(int64_t id) const {
  if (m_targetCombo.m_hWnd == nullptr) return -1;
  for (int i = 0; i < m_targetCombo.GetCount(); ++i)
    if (static_cast<int64_t>(m_targetCombo.GetItemData(i)) == id) return i;
  return -1;
}

int64_t CToolWnd::SelectedTarget() const {
  if (m_targetCombo.m_hWnd == nullptr) return 0;
  const int selected = m_targetCombo.GetCurSel();
  return selected < 0 ? 0 : static_cast<int64_t>(m_targetCombo.GetItemData(selected));
}

void CToolWnd::ShowGiftGroup(const CString& index) {
  if (m_giftPage.m_hWnd == nullptr) return;
  // Saved under the old index before that changes, so a return to the old group finds its place
  // again.
  m_scrollPos[m_strShowIndex] = m_giftPage.m_nVertPos;
  m_strShowIndex = index;
  const auto group = m_groups.find(index);
  if (group == m_groups.end()) return;
  m_giftPage.ClearItems();
  for (const GiftItem& item : group->second) m_giftPage.AddItem(item);
  // WM_SIZE is posted before WM_VSCROLL so that the grid handles its size first and the position
  // second. A group without a remembered position starts at 0. SB_THUMBTRACK carries the position
  // in 16 bits.
  m_giftPage.PostMessage(WM_SIZE, 0, 0);
  const auto remembered = m_scrollPos.find(index);
  const int pos = remembered == m_scrollPos.end() ? 0 : remembered->second;
  m_giftPage.PostMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
  m_giftPage.Invalidate();
  const int64_t k = GiftNumber64(index);
  if (k >= 0 && k < kTabCount) SetTabState(&m_tabs[static_cast<size_t>(k)], m_layout[kTabs], 1);
}

void CToolWnd::SetTabState(CSkinButton* tab, const LayoutEntry& entry, int pressed) {
  // Releasing all tabs first keeps at most one of them pressed.
  for (CSkinButton& each : m_tabs) each.SetPressed(FALSE);
  if (tab == nullptr) return;
  if (pressed == 1) tab->SetPressed(TRUE);
  if (tab->m_hWnd != nullptr && !entry.images[0].IsEmpty())
    tab->SetBitmap(SkinPath(entry.images[0]), 4);
  for (CSkinButton& each : m_tabs)
    if (each.m_hWnd != nullptr) each.Invalidate();
}

void CToolWnd::SelectFirstCount() {
  if (m_countCombo.m_hWnd != nullptr) m_countCombo.SetCurSel(0);
}

void CToolWnd::OnTab(UINT id) {
  const int k = static_cast<int>(id - kFirstTabId);
  ShowGiftGroup(Decimal(k));
  // Tabs 0 to 3 leave the chosen count alone; later ones go back to the first entry.
  if (k >= 4) SelectFirstCount();
}

bool CToolWnd::HasRoom() const {
  return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr;
}

// Waits until the room has handled the message, so a pointer in lparam has to live only for the
// call. The result is also 0 when there is no room.
LRESULT CToolWnd::SendToRoom(UINT message, WPARAM wparam, LPARAM lparam) {
  return HasRoom() ? g_CurrentRoomWnd->SendMessage(message, wparam, lparam) : 0;
}

// Returns before the room handles the message, so pass plain numbers here, as OnDetail and
// OnExchange do, and no pointer to a short-lived object.
void CToolWnd::PostToRoom(UINT message, WPARAM wparam, LPARAM lparam) {
  if (HasRoom()) g_CurrentRoomWnd->PostMessage(message, wparam, lparam);
}

void CToolWnd::ShowRoomLine(const CString& html) {
  if (HasRoom()) g_CurrentRoomWnd->AppendHtml(html, 1, CChatRoomWnd::LineKind::kOwnUser);
}

void CToolWnd::OnDetail() { PostToRoom(WM_ROOM_SHOW_GIFT_DETAIL, 0, 0); }

void CToolWnd::OnExchange() { PostToRoom(WM_ROOM_OPEN_PAGE, 1, 3); }

LRESULT CToolWnd::OnUseItem(WPARAM, LPARAM lparam) {
  GiftItem* item = reinterpret_cast<GiftItem*>(lparam);
  if (!HasRoom() || item == nullptr) return 0;
  const int64_t id = GiftNumber64(CString(item->id));
  // For these gifts the box is reset before it is read, so a count typed earlier is not used for
  // them.
  if (id == 511 || id == 653 || id == 654) SelectFirstCount();
  CString count_text;
  m_countCombo.GetWindowText(count_text);
  // Only a count the record can hold is sent; anything else is refused with its own line.
  const int32_t count = GiftCountOf(count_text);
  if (count < 1) {
    ShowRoomLine(kGiftCountRefusedLine);
    return 0;
  }
  item->count = count;
  // Without a selected recipient the gift still goes to the room, with 0 as the recipient.
  if (m_targetCombo.GetCurSel() < 0) {
    SendToRoom(WM_ROOM_USE_ITEM, 0, lparam);
    return 0;
  }
  const int64_t target = SelectedTarget();
  SendToRoom(WM_ROOM_USE_ITEM, static_cast<WPARAM>(target), lparam);
  // Here the reset follows the send: the chosen count applies to this gift, and the next one
  // starts from the first entry.
  if (item->index == 5 || item->index == 6) SelectFirstCount();
  return 0;
}

void CToolWnd::OnSize(UINT, int, int) {
  CRect client;
  GetClientRect(&client);
  const LayoutEntry& grid = m_layout[kGrid];
  // One pixel stays free on each side: a client area 300 wide gives a grid 298 wide at x 1.
  const int width = client.Width() - 2;
  if (m_pScrollFrame != nullptr && m_pScrollFrame->m_hWnd != nullptr) {
    m_pScrollFrame->MoveWindow(client.left + 1, client.top + grid.y, width, grid.height);
    // The frame only clips the grid at its inner window's origin: the grid is sized here, or
    // it keeps the empty size it was made with and shows nothing.
    m_giftPage.MoveWindow(0, 0, std::max(0, width), grid.height);
    // A client width of 0 would make width -2, and as MAKELPARAM keeps 16 bits the frame would be
    // told 65534.
    if (!client.IsRectEmpty())
      m_pScrollFrame->SendMessage(WM_SIZE, 0, MAKELPARAM(width, grid.height));
  } else if (m_giftPage.m_hWnd != nullptr) {
    m_giftPage.MoveWindow(client.left + 1, client.top + grid.y, width, grid.height);
  }
  const LayoutEntry& tabs = m_layout[kTabs];
  // Tabs stand 35 pixels apart, 33 for the tab and 2 for the gap: x 3, 38, 73 and so on.
  for (int k = 0; k < kTabCount; ++k)
    if (m_tabs[static_cast<size_t>(k)].m_hWnd != nullptr)
      m_tabs[static_cast<size_t>(k)].MoveWindow(client.left + tabs.x + k * (tabs.width + 2),
                                                client.top + tabs.y, tabs.width, tabs.height);
  auto place = [](CWnd& wnd, const LayoutEntry& at) {
    if (wnd.m_hWnd != nullptr) wnd.MoveWindow(at.x, at.y, at.width, at.height);
  };
  // The boxes' heights hold their dropped lists too.
  place(m_targetCombo, m_layout[kTarget]);
  place(m_countCombo, m_layout[kCount]);
  place(m_btnDetail, m_layout[kDetail]);
  place(m_btnExchange, m_layout[kExchange]);
}

void CToolWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  const HBITMAP background = static_cast<HBITMAP>(m_bmpBackground.GetSafeHandle());
  const int height = m_layout[kBackground].height;
  // The background is drawn as left edge, stretched middle and right edge: a width of 300 gives 2
  // + 296 + 2 pixels, the middle taken from a single column of the picture. At 4 or less no middle
  // would be left.
  if (background != nullptr && client.Width() > 4) {
    StretchDrawBitmap(dc.m_hDC, 0, 0, 2, height, background, 0, 0, 2, height);
    StretchDrawBitmap(dc.m_hDC, 2, 0, client.Width() - 4, height, background, 2, 0, 1, height);
    StretchDrawBitmap(dc.m_hDC, client.Width() - 2, 0, 2, height, background, 2, 0, 2, height);
  }
  const HBITMAP splitter = static_cast<HBITMAP>(m_bmpSplitter.GetSafeHandle());
  int tabs = 0;
  for (const CSkinButton& each : m_tabs)
    if (each.m_hWnd != nullptr) ++tabs;
  const LayoutEntry& t = m_layout[kTabs];
  const LayoutEntry& s = m_layout[kSplitter];
  // A splitter fills the gap after each existing tab but the last: x 36 after tab 0, x 71 after
  // tab 1.
  if (splitter != nullptr)
    for (int i = 0; i + 1 < tabs; ++i)
      StretchDrawBitmap(dc.m_hDC, t.x + t.width + i * (t.width + 2), 6, s.width, s.height, splitter,
                        0, 0, s.width, s.height);

  HGDIOBJ old_font = nullptr;
  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
    old_font = ::SelectObject(dc.m_hDC, font);
  dc.SetBkMode(TRANSPARENT);
  const LayoutEntry& r = m_layout[kTarget];
  const LayoutEntry& c = m_layout[kCount];
  auto text = [&](const CString& value, COLORREF colour, int x, int y) {
    dc.SetTextColor(colour);
    dc.TextOut(x, y, value.GetString(), value.GetLength());
  };
  // Labels left of the boxes start at x 6 (38 - 32), those right of them at 131 (38 + 83 + 10),
  // and the amounts below at 163.
  text(LoadResString(10510), RGB(0, 0, 255), r.x - 32, r.y + 5);
  text(LoadResString(10507), RGB(0, 0, 255), c.x - 32, c.y + 5);
  text(LoadResString(10373), RGB(0, 0, 255), c.x + c.width + 10, c.y + 5);
  text(LoadResString(10372) + u"：", RGB(255, 0, 0), r.x + r.width + 10, r.y + 5);
  // The amounts are read from the own user at paint time, so a changed balance shows with the next
  // repaint of the panel.
  if (g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_pOwnUser != nullptr) {
    const RoomUser& own = *g_CurrentRoomWnd->m_pOwnUser;
    text(Decimal(own.coins), RGB(0, 0, 0), r.x + r.width + 42, r.y + 5);
    text(Decimal(own.balance2), RGB(0, 0, 0), c.x + c.width + 42, c.y + 5);
  }
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
}
