/*
 * Runs the member panel: three tabs over three list pages, with a search bar and a few buttons.
 * The lists belong to m_content, and OnCreate attaches one page to each. Changes arrive as
 * WM_MEMBER_UPDATE; the payload is applied to the content and the pages refreshed, then it is
 * freed and the tab captions are counted again. Choosing a tab empties the search and slides the
 * new page in by timer. While m_slidePage is set, SlideStep and not OnSize places that page.
 */
#include "room/members/CMemberWnd.h"

#include <algorithm>
#include <string>

#include "client/UserId.h"
#include "platform/wnd/CWndDC.h"
#include "room/core/CChatRoomWnd.h"
#include "room/members/CMemberBmpMgr.h"
#include "room/members/MemberUpdate.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "shell/Singleton.h"
#include "ui/CSkinDC.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/SkinPaths.h"

// The three tabs share one handler through an id range, so their ids must stay consecutive.
// WM_MEMBER_UPDATE is not listed because WindowProc takes it first.
BEGIN_MESSAGE_MAP(CMemberWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_COMMAND_RANGE(CMemberWnd::kManagersTabId, CMemberWnd::kMembersTabId, OnTab)
ON_EN_CHANGE(CMemberWnd::kSearchEditId, OnSearchChange)
ON_COMMAND(CMemberWnd::kFindMyselfId, OnFindMyself)
ON_COMMAND(CMemberWnd::kSearchToggleId, OnSearchToggle)
ON_COMMAND(CMemberWnd::kGroupGiftId, OnGroupGift)
END_MESSAGE_MAP()

namespace {

constexpr int kTabBarHeight = 25;
// The search bar fills the 28 pixels from 25 to 53. When it is closed, the lists start at 25.
constexpr int kSearchBarBottom = 53;
// Tabs are 55 wide and start 57 apart, which leaves 2 pixel gaps at 58 and 115, where OnPaint
// draws the splitters.
constexpr int kTabX[] = {3, 60, 117};
constexpr int kTabWidth = 55, kTabHeight = 24;

bool HasRoom() { return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->GetSafeHwnd() != nullptr; }

HBITMAP Handle(const CBitmapEx& bitmap) { return static_cast<HBITMAP>(bitmap.GetSafeHandle()); }

}  // namespace

CMemberWnd::CMemberWnd() = default;

CMemberWnd::~CMemberWnd() {
  // Done here, while this is still a CMemberWnd and the pages and lists are alive, so that
  // OnDestroy runs and the child windows go before their objects.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CMemberWnd::Create(CWnd* parent, UINT id) {
  // The window starts empty. The owner has to size it, and OnSize then places the children.
  const RECT rect{0, 0, 0, 0};
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

CString CMemberWnd::SkinImage(const CString& name) const {
  return GetSkinImagePath(GetSkinRootFolder(), name);
}

int CMemberWnd::OnCreate(LPCREATESTRUCT create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  // Brings the image cache up together with the panel; OnDestroy takes it down again.
  CMemberBmpMgr::Instance();
  m_baseFolder = GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath();
  m_content.LoadBadges(m_baseFolder + u"/head/head.xml", m_baseFolder);
  m_content.LoadHeads(m_baseFolder + u"/imageheader/imageheader.xml", m_baseFolder);
  LoadPoolBitmap(SkinImage(u"giftwndbg.bmp"), m_background);
  LoadPoolBitmap(SkinImage(u"gifttabsplite.bmp"), m_splitter);
  LoadPoolBitmap(SkinImage(u"findUser.bmp"), m_searchIcon);

  // Children are created without a size because OnSize alone decides where they go.
  const RECT none{0, 0, 0, 0};
  const DWORD button = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
  for (int n = 1; n <= 3; ++n) {
    // Tab n gets the id kManagersTabId + n - 1, which OnTab turns back into n.
    TabButton(n).Create(u"", button, none, this, kManagersTabId + static_cast<UINT>(n - 1));
    TabButton(n).SetBitmap(SkinImage(u"btnMemberTab.bmp"), 4);
  }
  m_groupGiftButton.Create(u"", button, none, this, kGroupGiftId);
  m_groupGiftButton.SetBitmap(SkinImage(u"btnbatbrush.bmp"), 4);
  m_searchToggleButton.Create(u"", button, none, this, kSearchToggleId);
  m_searchToggleButton.SetBitmap(SkinImage(u"btnfind.bmp"), 4);
  m_findMyselfButton.Create(u"", button, none, this, kFindMyselfId);
  m_findMyselfButton.SetBitmap(SkinImage(u"btnFindmyself.bmp"), 4);
  if (m_tooltip.Create(this)) {
    m_tooltip.AddTool(&m_findMyselfButton, LoadResString(10444).GetString());
    m_tooltip.Activate(TRUE);
  }

  struct PageSlot {
    CMemberPage* page;
    MemberList* list;
    UINT id;
  } pages[] = {{&m_membersPage, &m_content.members, kMembersPageId},
               {&m_micOrderPage, &m_content.micOrder, kMicOrderPageId},
               {&m_managersPage, &m_content.managers, kManagersPageId}};
  for (const PageSlot& slot : pages) {
    // The order matters. The page reads its folder while Create is still running, so the folder
    // comes first; the list is attached afterwards, when there is a window to measure for the
    // scroll range.
    slot.page->SetSkinFolder(m_baseFolder);
    slot.page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                      none, this, slot.id);
    slot.page->AttachList(slot.list);
  }
  m_searchEdit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_NOHIDESEL, none, this,
                      kSearchEditId);
  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
    m_searchEdit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ShowTab(3);
  SetTimer(kResizeTimer, 5000, nullptr);
  return 0;
}

void CMemberWnd::OnDestroy() {
  KillTimer(kResizeTimer);
  KillTimer(kSlideTimer);
  // A slide tick may still be waiting in the queue after KillTimer. With no slide page, SlideStep
  // does nothing with it.
  m_slidePage = nullptr;
  CWnd::OnDestroy();
  // Items copied out of the panel hold shared references to their pictures, so emptying the
  // cache here leaves them drawable.
  CMemberBmpMgr::DestroyInstance();
}

// Tabs count from 1. Loops over 1 to 3 can use the result unchecked, while other numbers give
// null.
CMemberPage* CMemberWnd::Page(int n) {
  switch (n) {
    case 1:
      return &m_managersPage;
    case 2:
      return &m_micOrderPage;
    case 3:
      return &m_membersPage;
    default:
      return nullptr;
  }
}

void CMemberWnd::FillMemberItem(const RoomUser& user, MemberItem& item) const {
  item = m_content.FillMemberItem(user);
}

std::optional<HeadItem> CMemberWnd::FindBadge(int type, int kind) const {
  return m_content.FindBadge(type, kind);
}

void CMemberWnd::LocateUser(int64_t id) {
  // Searches the open tab only; a user listed on another tab is not found and the tab does not
  // change.
  if (CMemberPage* page = Page(m_currentTab)) page->Locate(id);
}

void CMemberWnd::ShowTab(int n) {
  // The window and the visible flag are switched together, because the flag also governs the
  // page's scroll frame and its animation. m_currentTab is not touched here; OnTab sets it.
  for (int k = 1; k <= 3; ++k) {
    CMemberPage* page = Page(k);
    if (page->GetSafeHwnd() != nullptr) page->ShowWindow(SW_HIDE);
    page->SetVisibleFlag(0);
  }
  if (CMemberPage* page = Page(n)) {
    for (int k = 1; k <= 3; ++k) TabButton(k).SetPressed(k == n ? TRUE : FALSE);
    if (page->GetSafeHwnd() != nullptr) page->ShowWindow(SW_SHOW);
    page->SetVisibleFlag(1);
  }
  const UINT texts[] = {10445, 10446, 10447};
  for (int k = 1; k <= 3; ++k) {
    CString text;
    // Only the members tab adds m_unlisted to its count: with 300 items in the list and m_unlisted
    // at 20, the caption gets 320.
    const size_t unlisted = k == 3 ? m_unlisted : 0;
    text.Format(LoadResString(texts[k - 1]).GetString(),
                Page(k)->GetMemberCount() + static_cast<int>(unlisted));
    if (TabButton(k).GetSafeHwnd() != nullptr) {
      TabButton(k).SetWindowText(text.GetString());
      TabButton(k).Invalidate();
    }
  }
}

void CMemberWnd::RefreshPages() {
  for (int k = 1; k <= 3; ++k) Page(k)->Refresh();
}

// op alone decides what value points to, so each operation must be posted with exactly the type
// cast to here. The payload is only borrowed: WindowProc frees it after this returns.
void CMemberWnd::ApplyUpdate(WPARAM op, LPARAM value) {
  // A null payload changes nothing and does not refresh the pages either.
  if (value == 0) return;
  if (MemberUpdateCarriesUser(op)) {
    const auto* user = reinterpret_cast<const RoomUser*>(value);
    if (op == MEMBER_OP_ADD) m_content.Add(*user);
    if (op == MEMBER_OP_CHANGE) m_content.Change(*user);
    if (op == MEMBER_OP_REMOVE) m_content.Remove(*user);
  } else if (op == MEMBER_OP_RELOAD) {
    m_content.Reload(*reinterpret_cast<const std::vector<RoomUser>*>(value));
  } else if (op == MEMBER_OP_QUEUE) {
    m_content.Queue(*reinterpret_cast<const std::vector<RoomUser*>*>(value));
  } else if (op == MEMBER_OP_RELOAD_BEGIN) {
    const auto* begin = reinterpret_cast<const MemberReloadBegin*>(value);
    m_content.BeginReload(begin->expected, begin->leftovers);
  } else if (op == MEMBER_OP_RELOAD_PART) {
    const auto* span = reinterpret_cast<const MemberSpan*>(value);
    // A part without a list adds nothing, but the pages are still refreshed below.
    if (span->list != nullptr) m_content.ReloadPart(*span->list, span->first, span->count);
  } else if (op == MEMBER_OP_BATCH) {
    const auto* batch = reinterpret_cast<const MemberBatch*>(value);
    m_content.ApplyBatch(batch->first, batch->count);
  }
  // All three pages are refreshed, since one update may touch more than one list and each page
  // must match its row count.
  RefreshPages();
}

LRESULT CMemberWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_MEMBER_UPDATE) return CWnd::WindowProc(message, wparam, lparam);
  ApplyUpdate(wparam, lparam);
  // Comes after the content has taken what it needs; lparam must not be used past this line.
  FreeMemberUpdate(wparam, lparam);
  // Called for its captions: the member counts may have changed although the tab has not.
  ShowTab(m_currentTab);
  if (CMemberPage* page = Page(m_currentTab); page != nullptr && m_searchEdit.GetSafeHwnd()) {
    CString filter;
    m_searchEdit.GetWindowText(filter);
    // The lists applied the filter already; only a changed text is passed on.
    if (filter.MakeLower() != page->List().Filter()) page->SetFilter(filter);
  }
  return 0;
}

void CMemberWnd::OnTab(UINT id) {
  // The third tab has the id kManagersTabId + 2, which gives 3.
  const int n = static_cast<int>(id - kManagersTabId) + 1;
  for (int k = 1; k <= 3; ++k) TabButton(k).SetPressed(k == n ? TRUE : FALSE);
  TabButton(n).SetBitmap(SkinImage(u"btnMemberTab.bmp"), 4);
  for (int k = 1; k <= 3; ++k) TabButton(k).Invalidate();
  // A click on the open tab only repaints the buttons. Going on would empty the search and slide
  // the page in again.
  if (n == m_currentTab) return;
  // Must be set before the edit is emptied: the change handler filters the page of m_currentTab,
  // which has to be the new one by then.
  m_currentTab = n;
  // Emptying the edit clears the new page's filter through the change notification.
  if (m_searchEdit.GetSafeHwnd() != nullptr) m_searchEdit.SetWindowText(u"");
  // Clears a filter that is still on the new page when the edit did not report a change.
  if (CMemberPage* page = Page(n); page != nullptr && !page->List().Filter().IsEmpty())
    page->SetFilter(CString());
  ShowTab(n);
  m_slidePage = Page(n);
  m_slideWidth = 0;
  // Tab 1 opens from the left edge and tab 3 from the right. The middle tab takes the opposite of
  // the last direction, so it opens from the right after tab 1 and from the left after tab 3.
  m_slideDirection = n == 1 ? 0 : n == 3 ? 1 : 1 - m_slideDirection;
  KillTimer(kSlideTimer);
  SetTimer(kSlideTimer, 10, nullptr);
}

void CMemberWnd::PlacePage(CMemberPage& page, const CRect& rect) {
  CSkinScrollWnd* frame = page.ScrollFrame();
  // When a scroll frame exists, it is the frame that has its place in the panel, so the frame is
  // moved and the page only resized.
  if (frame != nullptr && frame->GetSafeHwnd() != nullptr) {
    frame->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height() + 1);
    // MoveWindow sends no WM_SIZE when the size stays the same. Sending it here makes the frame
    // lay itself out in that case too.
    frame->SendMessage(WM_SIZE, 0, MAKELPARAM(rect.Width(), rect.Height() + 1));
    // The frame keeps the page where it is; the page takes the frame's size.
    if (page.GetSafeHwnd() != nullptr)
      ::SetWindowPos(page.GetSafeHwnd(), nullptr, 0, 0, rect.Width(), rect.Height() + 1,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (page.GetSafeHwnd() != nullptr) {
    page.MoveWindow(rect.left, rect.top, rect.Width(), rect.Height());
  }
}

void CMemberWnd::SlideStep() {
  if (m_slidePage == nullptr) {
    KillTimer(kSlideTimer);
    return;
  }
  const int full = m_listArea.Width();
  m_slideWidth += kSlideStep;
  bool done = false;
  // The last step jumps to the full width instead of passing it. With an area of 200 and a step of
  // 30, the widths are 30, 60, 90, 120 and 150; the sixth step reaches 180, which is above 170,
  // and becomes 200.
  if (m_slideWidth > full - kSlideStep) {
    m_slideWidth = full;
    done = true;
  }
  // m_listArea is read anew on every step, so a panel resized during the slide still ends with the
  // page in the right place.
  CRect rect = m_listArea;
  if (m_slideDirection == 1)
    rect.left = m_listArea.right - m_slideWidth;
  else
    rect.right = m_listArea.left + m_slideWidth;
  if (rect.Width() < 0) rect.right = rect.left;
  PlacePage(*m_slidePage, rect);
  if (done) {
    KillTimer(kSlideTimer);
    // From now on OnSize places this page again together with the others.
    m_slidePage = nullptr;
  }
}

void CMemberWnd::OnTimer(UINT_PTR id) {
  if (id == kResizeTimer) {
    // Prompts the pages to lay themselves out again every five seconds; the zeros are not a real
    // size.
    for (int k = 1; k <= 3; ++k)
      if (Page(k)->GetSafeHwnd() != nullptr) Page(k)->PostMessage(WM_SIZE, 0, 0);
  } else if (id == kSlideTimer) {
    SlideStep();
  }
}

void CMemberWnd::OnSearchChange() {
  if (CMemberPage* page = Page(m_currentTab)) {
    CString text;
    // Runs for typed text and also when OnTab or OnFindMyself empties the edit.
    m_searchEdit.GetWindowText(text);
    page->SetFilter(text);
  }
}

void CMemberWnd::OnFindMyself() {
  // Filters go first, because Locate searches only the rows shown and would miss an own row hidden
  // by the filter.
  if (m_searchEdit.GetSafeHwnd() != nullptr) m_searchEdit.SetWindowText(u"");
  if (CMemberPage* page = Page(m_currentTab); page != nullptr && !page->List().Filter().IsEmpty())
    page->SetFilter(CString());
  // The members page is cleared even when another tab is open.
  if (!m_membersPage.List().Filter().IsEmpty()) m_membersPage.SetFilter(CString());
  if (g_CurrentRoomWnd == nullptr || g_CurrentRoomWnd->m_pOwnUser == nullptr) return;
  LocateUser(ParseUserId(g_CurrentRoomWnd->m_pOwnUser->idText));
}

void CMemberWnd::OnSearchToggle() {
  m_searchBar = !m_searchBar;
  // OnSize ignores its arguments and measures the client area itself, so zeros are enough to start
  // a new layout.
  PostMessage(WM_SIZE, 0, 0);
  Invalidate();
}

void CMemberWnd::OnGroupGift() {
  if (HasRoom()) g_CurrentRoomWnd->ShowGroupGiftDlg();
}

void CMemberWnd::OnSize(UINT, int, int) {
  CRect client;
  GetClientRect(&client);
  // A client area of 250 x 400 gives a list area from (2, 53) to (248, 398) with the search bar
  // open; with it closed the top is 25.
  m_listArea.SetRect(client.left + 2, client.top + (m_searchBar ? kSearchBarBottom : kTabBarHeight),
                     client.right - 2, client.bottom - 2);
  // A panel that is very small, or still without a size, would give a negative width or height. It
  // becomes an empty area instead.
  if (m_listArea.right < m_listArea.left) m_listArea.right = m_listArea.left;
  if (m_listArea.bottom < m_listArea.top) m_listArea.bottom = m_listArea.top;
  for (int k = 1; k <= 3; ++k)
    if (TabButton(k).GetSafeHwnd() != nullptr)
      TabButton(k).MoveWindow(kTabX[k - 1], 1, kTabWidth, kTabHeight);
  if (m_groupGiftButton.GetSafeHwnd() != nullptr) m_groupGiftButton.MoveWindow(172, 2, 38, 21);
  if (m_searchToggleButton.GetSafeHwnd() != nullptr)
    m_searchToggleButton.MoveWindow(211, 2, 38, 21);
  if (m_searchEdit.GetSafeHwnd() != nullptr) {
    // The closed bar shrinks its controls to nothing but keeps the text, so a filter stays in
    // force while the bar is closed.
    if (m_searchBar)
      m_searchEdit.MoveWindow(85, 30, 120, 18);
    else
      m_searchEdit.MoveWindow(0, 0, 0, 0);
  }
  if (m_findMyselfButton.GetSafeHwnd() != nullptr) {
    if (m_searchBar)
      m_findMyselfButton.MoveWindow(client.right - 28, 30, 18, 18);
    else
      m_findMyselfButton.MoveWindow(0, 0, 0, 0);
  }
  // A sliding page is left out, or a resize would show it at full width in the middle of its
  // slide.
  for (int k = 1; k <= 3; ++k)
    if (Page(k) != m_slidePage) PlacePage(*Page(k), m_listArea);
}

void CMemberWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, RGB(0xF0, 0xF7, 0xFD));
  // The background as a nine-part frame: 2 x 88 corners of the 4 x 176 picture.
  auto frame = [&](const CRect& r) {
    const HBITMAP back = Handle(m_background);
    // The left and right borders take 2 pixels each, so a frame narrower than 4 has no room for
    // them.
    if (back == nullptr || r.Width() < 4 || r.Height() < 4) return;
    // Low frames get shorter corners. The search bar is 28 high, so ch is 14: the top uses picture
    // rows 0 to 13, the bottom 162 to 175, and the middle band has height 0 and is skipped.
    const int cw = 2, ch = std::min(88, r.Height() / 2);
    const int xs[] = {r.left, r.left + cw, r.right - cw};
    const int ws[] = {cw, r.Width() - 2 * cw, cw};
    const int sxs[] = {0, cw - 1, cw};
    const int sws[] = {cw, 1, cw};
    const int ys[] = {r.top, r.top + ch, r.bottom - ch};
    const int hs[] = {ch, r.Height() - 2 * ch, ch};
    // The middle band stretches the two rows 87 and 88 at the centre of the picture, so the
    // corners keep their shape at any height.
    const int sys[] = {0, 87, 176 - ch};
    const int shs[] = {ch, 2, ch};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (ws[i] > 0 && hs[j] > 0)
          StretchDrawBitmap(dc.m_hDC, xs[i], ys[j], ws[i], hs[j], back, sxs[i], sys[j], sws[i],
                            shs[j]);
  };
  frame(client);
  if (const HBITMAP splitter = Handle(m_splitter)) {
    StretchDrawBitmap(dc.m_hDC, 58, 6, 2, 12, splitter, 0, 0, 2, 12);
    StretchDrawBitmap(dc.m_hDC, 115, 6, 2, 12, splitter, 0, 0, 2, 12);
  }
  if (m_searchBar) {
    // Drawn over the panel's own frame, so it must come after it.
    frame(CRect(client.left, kTabBarHeight, client.right, kSearchBarBottom));
    if (const HBITMAP icon = Handle(m_searchIcon))
      DrawBitmapTransparent(dc.m_hDC, 10, 32, 12, 12, icon, 0, 0, kSkinKeyColor);
    HGDIOBJ oldFont = nullptr;
    if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
      oldFont = ::SelectObject(dc.m_hDC, font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetTypeColor(0));
    const CString label = LoadResString(10448);
    dc.TextOut(25, 32, label.GetString(), label.GetLength());
    // Puts the previous font back, since the selected one belongs to the shared creator.
    if (oldFont != nullptr) ::SelectObject(dc.m_hDC, oldFont);
    // One pixel outside the edit control, which OnSize puts at (85, 30) with 120 x 18. The two
    // must move together or the border no longer fits.
    CRect edit(84, 29, 206, 49);
    CBrush border(GetTypeColor(14));
    dc.FrameRect(&edit, &border);
  }
}
