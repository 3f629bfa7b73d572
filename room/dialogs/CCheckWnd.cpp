/*
 * Runs a lucky draw among the members of one group: while it runs, a timer keeps picking a random
 * position in the candidate list, and the last pick stands as the result once the user stops it.
 * SetCandidates or SetCandidatesFrom fills the list and ShowGroup resets the display. The chosen
 * position and the running flag link the timer, the painting and the right-click menu. The pick is
 * kept as an index, not as a member, so it is checked against the current list before use.
 */
#include "room/dialogs/CCheckWnd.h"

#include "client/UserLevel.h"
#include "platform/wnd/CWndDC.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CHtmlCtrl.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kStartText = 10539;
constexpr UINT kStopText = 10540;
constexpr UINT kResultText = 10541;
constexpr UINT kTycoonName = 10548;
constexpr LPARAM kLuckyTool = 4;
constexpr int kBackgroundColour = 9;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr int kBadgeX = 81;
constexpr int kBadgeY = 4;
constexpr int kBadgeSize = 16;
// Leaves ten pixels after the badge, which ends at 81 + 16 = 97.
constexpr int kLineX = 107;
constexpr int kLineY = 6;

// The status texts of groups 0 to 3: with members, and when the group has none.
struct GroupTexts {
  UINT some;
  UINT none;
};
// Indexed by group number. Group 3's texts are formats that take the name loaded from kTycoonName.
constexpr GroupTexts kGroupTexts[] = {
    {10542, 10543}, {10544, 10545}, {10546, 10547}, {10550, 10551}};

// A manager role other than the temporary manager's shows the name in red.
bool ShowsAsManager(const MemberItem& item) {
  return item.managerRole > 0 && item.managerRole != 2;
}

}  // namespace

BEGIN_MESSAGE_MAP(CCheckWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_RBUTTONDOWN()
ON_WM_DESTROY()
ON_COMMAND(CCheckWnd::kButtonId, OnStartStop)
END_MESSAGE_MAP()

CCheckWnd::CCheckWnd() : m_random(std::random_device{}()) {}

CCheckWnd::~CCheckWnd() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CCheckWnd::Create(CWnd* parent, UINT id) {
  const RECT none{0, 0, 0, 0};
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, parent, id);
}

int CCheckWnd::OnCreate(LPCREATESTRUCT) {
  // The default handling comes first, and its failure is passed on so that the window isn't
  // created.
  if (Default() == -1) return -1;
  m_strBaseDir = GetSkinRootFolder();
  m_skinStatus.Set(12, 6, 0, 0, u"");
  // The x of 85 counts from the right edge of the client area, as OnSize uses it, unlike the
  // status record's x.
  m_skinButton.Set(85, 1, 70, 22, u"btnCom.bmp");
  const CRect none(0, 0, 0, 0);
  m_btnStart.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kButtonId);
  m_btnStart.SetBitmap(GetSkinImagePath(m_strBaseDir, m_skinButton.image[0]));
  m_btnStart.SetWindowText(LoadResString(kStartText));
  return 0;
}

void CCheckWnd::OnDestroy() {
  KillTimer(kDrawTimer);
  // With the flag cleared, a later ShowGroup is no longer held off by a draw that has ended with
  // the window.
  m_running = 0;
  CWnd::OnDestroy();
}

void CCheckWnd::SetCandidates(std::vector<MemberItem> items, int group) {
  // Group -1 changes nothing: the former candidates and status stay.
  if (group == -1) return;
  m_nGroup = group;
  // SetCandidatesFrom may have left the list reading a panel's records, so the source is reset
  // before the list gets its own items.
  m_candidates.ReadRecords({});
  m_candidates.AddMembers(std::move(items), CString());
  ShowGroup(group);
}

void CCheckWnd::SetCandidatesFrom(const MemberPanelContent& panel, int group) {
  if (group == -1) return;
  if (!panel.Records().find) {
    SetCandidates(panel.Group(group), group);  // a panel that keeps its items
    return;
  }
  m_nGroup = group;
  // The source is set only when the list has none; later calls keep the first one and assume that
  // it fits their panel too.
  if (!m_candidates.ReadsRecords()) m_candidates.ReadRecords(panel.Records());
  // Takes over only the keys of the members in this group; their details are then read through the
  // records.
  m_candidates.ListKeysOf(panel.members, [group](const MemberOrderKey& key) {
    return MemberPanelContent::InGroup(key, group);
  });
  ShowGroup(group);
}

void CCheckWnd::ShowGroup(int group) {
  // During a draw the new candidates are already in place, and the next timer tick picks from
  // them; only the status and the reset of the pick are skipped.
  if (m_running != 0) {
    // The chosen position stays; it may now lie past the end, which paints nothing.
    return;
  }
  m_nChosen = -1;
  // A group outside the table keeps the previous status text, although its pick is still cleared.
  if (group >= 0 && group < static_cast<int>(std::size(kGroupTexts))) {
    const GroupTexts& texts = kGroupTexts[group];
    CString text = LoadResString(m_candidates.MemberCount() == 0 ? texts.none : texts.some);
    if (group == 3) text.Format(text.GetString(), LoadResString(kTycoonName).GetString());
    m_strStatus = text;
  }
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

CWnd* CCheckWnd::Room() const {
  CWnd* parent = GetParent();
  return parent != nullptr && parent->m_hWnd != nullptr ? parent : nullptr;
}

bool CCheckWnd::OwnUserOnMike() const {
  // A parent of another type counts as not being on the microphone, so no draw can start there.
  const auto* room = dynamic_cast<const CChatRoomWnd*>(Room());
  return room != nullptr && room->m_ownCameraRunning != 0;
}

void CCheckWnd::OnStartStop() {
  m_running = !m_running;
  m_strStatus = LoadResString(kResultText);
  if (m_running != 0) {
    // Posted before the check, so the room is told of refused starts as well, and handles it after
    // this method has returned.
    if (CWnd* room = Room()) room->PostMessage(WM_ROOM_SETTINGS_MENU, 0, kLuckyTool);
    if (!OwnUserOnMike()) {
      // The room shows why when it handles the message above.
      m_running = 0;
      return;
    }
    // Nothing is picked until the first tick, so an earlier result remains chosen until then.
    SetTimer(kDrawTimer, kDrawMs, nullptr);
    if (m_btnStart.m_hWnd != nullptr) m_btnStart.SetWindowText(LoadResString(kStopText));
    return;
  }
  // The chosen position is left alone: it is now the result, which ResultLine shows with the level
  // and OnRButtonDown accepts.
  KillTimer(kDrawTimer);
  if (m_btnStart.m_hWnd != nullptr) m_btnStart.SetWindowText(LoadResString(kStartText));
  Invalidate(FALSE);
}

void CCheckWnd::OnTimer(UINT_PTR id) {
  if (id != kDrawTimer) {
    Default();
    return;
  }
  // The distribution needs an upper bound of at least 0, which an empty list can't give.
  if (m_candidates.MemberCount() == 0) return;
  // Both ends are included: five candidates give 0 to 4. The same member can come up twice in a
  // row.
  std::uniform_int_distribution<int> pick(0, m_candidates.MemberCount() - 1);
  m_nChosen = pick(m_random);
  // The badge is loaded once per pick, so painting only has to draw it.
  LoadPoolBitmap(Candidate(m_nChosen).badgePicture, m_bmpBadge);
  Invalidate(FALSE);
}

bool CCheckWnd::ChosenValid() const {
  // The lower bound covers -1, no pick yet; the upper one covers a list that shrank during a draw,
  // such as position 7 with five members left.
  return m_nChosen >= 0 && m_nChosen < m_candidates.MemberCount();
}

CString CCheckWnd::ResultLine() const {
  if (!ChosenValid()) return CString();
  const MemberItem item = Candidate(m_nChosen);
  CString line;
  if (m_running != 0) {
    line.Format(u"%s  %s", item.nick.GetString(), item.idText.GetString());
  } else {
    line.Format(u"%s  %s  -- %s", item.nick.GetString(), item.idText.GetString(),
                UserLevel::NameText(item.badgeLevel));
  }
  return line;
}

// This is the area that answers a right-click, 200 by 25 pixels. It takes in the start of the
// result line at x 107, but text beyond x 277 doesn't react.
CRect CCheckWnd::ResultRect(const CRect& client) {
  return CRect(client.left + 77, client.top + 6, client.left + 277, client.top + 31);
}

void CCheckWnd::OnRButtonDown(UINT, CPoint point) {
  // While the draw runs the pick keeps changing, so the menu is offered only for a final result.
  if (m_running != 0 || !ChosenValid()) return;
  CRect client;
  GetClientRect(&client);
  CWnd* room = Room();
  if (!ResultRect(client).PtInRect(point) || room == nullptr) return;
  const MemberItem item = Candidate(m_nChosen);
  // The room's name-link menu needs the level as the chat's own name links carry it; the text
  // is the room's to free.
  CString link;
  // For id 12 and level 3 the text is "userid=12&level=3&".
  link.Format(u"userid=%s&level=%d&", item.idText.GetString(), item.badgeLevel);
  platform::wnd::PostRecordMessage(room->m_hWnd, WM_ROOM_BROADCAST_LINK, 0,
                                   NewHtmlMessageText(link), &FreeQueuedHtmlMessageText);
}

void CCheckWnd::OnSize(UINT, int, int) {
  Default();
  if (m_btnStart.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // In a client area 400 wide the button runs from x 315 to 385, keeping 15 pixels free at the
  // right.
  m_btnStart.MoveWindow(client.right - m_skinButton.x, client.top + m_skinButton.y,
                        m_skinButton.width, m_skinButton.height);
}

// Reports the background as erased because OnPaint fills the whole client area itself; erasing
// first could flicker.
BOOL CCheckWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CCheckWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, GetTypeColor(kBackgroundColour));
  HGDIOBJ old_font = dc.SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kRed);
  dc.TextOut(m_skinStatus.x, m_skinStatus.y, m_strStatus);
  if (ChosenValid()) {
    const MemberItem item = Candidate(m_nChosen);
    // Without a badge picture the line still starts at the same x.
    if (m_bmpBadge.GetSafeHandle() != nullptr)
      DrawBitmapTransparent(&dc, kBadgeX, kBadgeY, kBadgeSize, kBadgeSize,
                            static_cast<HBITMAP>(m_bmpBadge.GetSafeHandle()), 0, 0, kSkinKeyColor);
    dc.SetTextColor(ShowsAsManager(item) ? kRed : kBlack);
    dc.TextOut(kLineX, kLineY, ResultLine());
  }
  if (old_font != nullptr) dc.SelectObject(old_font);
}
