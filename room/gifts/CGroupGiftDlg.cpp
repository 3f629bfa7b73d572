/*
 * Sends one gift, in a chosen count, to the ticked members of the room. Members arrive through
 * SetMembers or ReadMembers into m_members, which the page shows; the catalogue arrives through
 * SetGiftList, which fills the group box and, through FillProps, the prop box. Changes to prop,
 * count or ticks end in RefreshDetails, which works out the total on display. OnSend makes its own
 * checks and its own total, then puts one request per target into m_queue. SendQueued sends a
 * first burst at once and the timer sends the rest, and a new order is refused until the queue is
 * empty.
 */
#include "room/gifts/CGroupGiftDlg.h"

#include <cstdio>
#include <limits>

#include "client/CheckedFormat.h"
#include "client/ResourceFolders.h"
#include "client/UserId.h"
#include "platform/base/path.h"
#include "platform/ctl/PictureFileLoader.h"
#include "platform/gdi/image.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/CGiftPage.h"
#include "room/gifts/GiftCatalogue.h"
#include "room/gifts/GiftCountBox.h"
#include "room/gifts/GiftSendRules.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"
#include "ui/SkinPlacement.h"

namespace {

// Indexes into m_layout. The selection boxes take kSelectionCount consecutive slots from
// kFirstSelection, so a slot is found as kFirstSelection plus the Selection value and kComboArrow
// has to start behind them.
enum Entry {
  kMemberArea,
  kSend,
  kCancel,
  kGroup,
  kProp,
  kCount,
  kSelectionLabel,
  kFirstSelection,  // all, hosts, managers, VIP and above
  kComboArrow = kFirstSelection + static_cast<int>(CGroupGiftDlg::kSelectionCount),
  kName,
  kPrice,
  kTotal,
  kPicture,
};

constexpr UINT kNoCoinsString = 10188;
constexpr UINT kCoinUnitString = 10372;
constexpr UINT kSpendQuestionString = 10198;
constexpr UINT kHiddenString = 10190;
constexpr UINT kSendString = 10351;
constexpr UINT kCancelString = 10049;
constexpr int kPrivateView = 1;
constexpr int kHiddenMayStillSendLevel = 21;
constexpr char16_t kStillSendingLine[] =
    u"<dt><font style=\"font-size:13px\">【系统消息】: "
    u"上一次群刷道具还在发送中，请稍候再试！</font></dt>";

// Gives null once the room has no window. Callers ask again after anything that may have run a
// message loop instead of keeping the pointer.
CChatRoomWnd* Room() {
  return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr ? g_CurrentRoomWnd
                                                                            : nullptr;
}

// a x b, held at the int64 ceiling instead of wrapping; both are at least 0.
int64_t SaturatingProduct(int64_t a, int64_t b) {
  // Zero is handled first because the next line divides by b. For b = 10 the largest a that is
  // still multiplied is 922337203685477580.
  if (a == 0 || b == 0) return 0;
  if (a > std::numeric_limits<int64_t>::max() / b) return std::numeric_limits<int64_t>::max();
  return a * b;
}

// Tests only the lowest bit of the flags: 3 is offered, 2 is not.
bool OfferedHere(const GiftItem& item) { return (item.flag & 1) != 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CGroupGiftDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(CGroupGiftDlg::kGroupId, OnGroupChanged)
ON_CBN_SELCHANGE(CGroupGiftDlg::kPropId, OnPropChanged)
ON_CBN_SELCHANGE(CGroupGiftDlg::kCountId, OnCountChosen)
ON_CBN_EDITCHANGE(CGroupGiftDlg::kCountId, OnCountTyped)
ON_COMMAND(CGroupGiftDlg::kSendId, OnSend)
ON_COMMAND(CGroupGiftDlg::kCancelId, OnCancelButton)
ON_MESSAGE(CMemberPage::kCheckClicked, OnPageClicked)
ON_MESSAGE(CGroupGiftDlg::kPictureDecoded, OnPictureDecoded)
END_MESSAGE_MAP()

CGroupGiftDlg::CGroupGiftDlg()
    : CChatroomBaseDlg(nullptr, kWidth, kHeight), m_page(TRUE, FALSE, 1) {
  m_layout[kMemberArea].Set(5, 58, 226, 305, CString());
  m_layout[kSend].Set(196, 374, 70, 22, u"btnCom.bmp");
  // Cancel has no picture of its own; this entry only places it, and OnInitDialog loads the skin
  // of the send button for both.
  m_layout[kCancel].Set(275, 374, 70, 22, CString());
  m_layout[kGroup].Set(274, 180, 70, 100, u"类型：");
  m_layout[kProp].Set(274, 215, 70, 100, u"道具：");
  m_layout[kCount].Set(274, 250, 70, 100, u"数量：");
  m_layout[kSelectionLabel].Set(8, 37, 0, 0, u"选择赠送对象：");
  m_layout[kSelectionLabel].image[1] = u"checkMulti.bmp";
  m_layout[kFirstSelection + static_cast<int>(CGroupGiftDlg::kAll)].Set(88, 37, 45, 22, u"全选");
  m_layout[kFirstSelection + static_cast<int>(CGroupGiftDlg::kHosts)].Set(143, 37, 45, 22, u"主持");
  m_layout[kFirstSelection + static_cast<int>(CGroupGiftDlg::kManagers)].Set(198, 37, 45, 22,
                                                                             u"管理");
  m_layout[kFirstSelection + static_cast<int>(CGroupGiftDlg::kVip)].Set(253, 37, 45, 22,
                                                                        u"VIP以上");
  m_layout[kComboArrow].Set(0, 0, 0, 0, u"Arrowhead.bmp");
  m_layout[kName].Set(238, 120, 0, 0, u"名称：");
  m_layout[kPrice].Set(238, 140, 0, 0, u"价格：");
  m_layout[kTotal].Set(238, 300, 0, 0, u"总额：");
  m_layout[kPicture].Set(275, 85, 0, 0, CString());
  // Until a prop is chosen the name and price lines show just their labels.
  m_strName = m_layout[kName].image[0];
  m_strPrice = m_layout[kPrice].image[0];
  // The page and this dialog work on the same list, so ticks made in the page are what OnSend
  // reads.
  m_page.AttachList(&m_members);
}

// The window is destroyed here while this class and its members are still whole, so OnDestroy runs
// and can stop the timer and the picture loader.
CGroupGiftDlg::~CGroupGiftDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CGroupGiftDlg::Create(CWnd* parent) {
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

BOOL CGroupGiftDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  const CRect none(0, 0, 0, 0);
  m_page.m_nRowHeight = 20;
  m_page.m_nLineStep = 20;
  m_page.SetNotifyWindow(this);
  m_page.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kMemberPageId);
  m_btnSend.Create(LoadResString(kSendString), WS_CHILD | WS_VISIBLE, none, this, kSendId);
  m_btnCancel.Create(LoadResString(kCancelString), WS_CHILD | WS_VISIBLE, none, this, kCancelId);
  LoadButtonSkin(m_btnSend, m_layout[kSend]);
  LoadButtonSkin(m_btnCancel, m_layout[kSend]);
  const DWORD list_style =
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
  m_groupCombo.Create(list_style, none, this, kGroupId);
  m_propCombo.Create(list_style, none, this, kPropId);
  m_countCombo.Create(kGiftCountBoxStyle, none, this, kCountId);
  const CString arrow = GetSkinImagePath(m_strSkinRoot, m_layout[kComboArrow].image[0]);
  m_groupCombo.SetBitmap(arrow.GetString(), GetTypeColor(14));
  m_propCombo.SetBitmap(arrow.GetString(), GetTypeColor(14));
  SetUpGiftCountBox(m_countCombo, arrow);
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_layout[kSelectionLabel].image[1]), m_bmpTick);
  // The loader has to exist before SetGiftList below, which reaches RefreshDetails and starts
  // loading the first prop's picture.
  m_pictures = std::make_unique<platform::ctl::PictureFileLoader>(m_hWnd, kPictureDecoded);
  m_page.Refresh();
  // A catalogue that came before the window was only stored; now that the boxes exist it is shown.
  if (!m_groups.empty()) SetGiftList(GiftGroups(m_groups));
  m_strCaption = u"群刷道具";
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CGroupGiftDlg::OnDestroy() {
  // The queue belongs to this room's window: it is never carried to another.
  if (m_timerRunning) KillTimer(kSendTimer);
  m_timerRunning = false;
  m_queue.clear();
  m_pictures.reset();
  m_pictureId = 0;
  CChatroomBaseDlg::OnDestroy();
}

// Switches the list to items of its own: an empty record source is set before the members are
// handed over, and the configured order is set before they are added.
void CGroupGiftDlg::SetMembers(std::vector<MemberItem> members, const CString& ownId) {
  m_ownId = ownId;
  m_members.ReadRecords({});
  m_members.Reorder(CompareMembers::FromConfig());
  m_members.AddMembers(std::move(members), m_ownId);
  ShowMembers();
}

// With a lookup in `records` the list holds keys and reads each member from the room's records;
// without one it falls back to copied items.
void CGroupGiftDlg::ReadMembers(const MemberList::Records& records, const MemberList& source,
                                const CString& ownId) {
  if (!records.find) {
    SetMembers(source.Items(), ownId);  // a panel that keeps its items
    return;
  }
  m_ownId = ownId;
  m_members.ReadRecords(records);
  FollowMembers(source);
  ShowMembers();
}

// Takes over the keys of `source` except the own user's, so nobody can tick himself. Only the
// total is refreshed, because the prop has not changed and its picture need not be loaded again.
void CGroupGiftDlg::FollowMembers(const MemberList& source) {
  const int64_t own = ParseId64(m_ownId);
  m_members.ListKeysOf(source, [own](const MemberOrderKey& key) { return key.id != own; });
  m_page.Refresh();
  RefreshDetails(CountText(), true);
}

// Applies the selection boxes to the new members before the page is redrawn. The posted WM_SIZE
// lets the page lay itself out again for the new number of rows.
void CGroupGiftDlg::ShowMembers() {
  ApplySelections();
  m_page.Refresh();
  if (m_page.m_hWnd != nullptr) m_page.PostMessage(WM_SIZE, 0, 0);
}

void CGroupGiftDlg::SetGiftList(const GiftGroups& groups) {
  // Also accepts the dialog's own catalogue, in which case there is nothing to copy.
  if (&groups != &m_groups) m_groups = groups;
  if (m_groupCombo.m_hWnd == nullptr) return;
  // A new catalogue replaces the old entries instead of adding to them.
  m_groupCombo.ResetContent();
  // Each group gets at most one entry, named after the type of its first offered item; a group
  // without an offered item gets none.
  for (const auto& [key, items] : m_groups) {
    for (const GiftItem& item : items) {
      if (!OfferedHere(item)) continue;
      const int at = m_groupCombo.AddString(item.type);
      // Casting through intptr_t keeps the sign: an index of -1 comes back as -1 when the data is
      // read, and the tests for group >= 0 then reject it.
      m_groupCombo.SetItemData(at, static_cast<DWORD_PTR>(static_cast<intptr_t>(item.index)));
      break;
    }
  }
  if (m_groupCombo.GetCount() == 0) {
    m_propCombo.ResetContent();
    RefreshDetails(CountText(), false);
    return;
  }
  m_groupCombo.SetCurSel(0);
  const auto group = static_cast<int64_t>(static_cast<intptr_t>(m_groupCombo.GetItemData(0)));
  if (group >= 0) FillProps(group);
}

// `group` is compared with the catalogue key read as a number, so the item index stored in the
// group box has to equal that key.
void CGroupGiftDlg::FillProps(int64_t group) {
  m_propCombo.ResetContent();
  for (const auto& [key, items] : m_groups) {
    if (GiftNumber64(key) != group) continue;
    for (const GiftItem& item : items) {
      if (!OfferedHere(item)) continue;
      const int at = m_propCombo.AddString(item.name);
      m_propCombo.SetItemData(at, static_cast<DWORD_PTR>(GiftNumber64(CString(item.id))));
    }
  }
  // Selecting by code sends no CBN_SELCHANGE, so the details have to be refreshed by hand.
  m_propCombo.SetCurSel(0);
  RefreshDetails(CountText(), false);
}

// Finds the chosen prop by the id stored with its entry, looking through all groups and taking the
// first match. The pointer leads into m_groups and is good only until the catalogue is replaced.
const GiftItem* CGroupGiftDlg::SelectedProp() const {
  if (m_propCombo.m_hWnd == nullptr) return nullptr;
  const int chosen = m_propCombo.GetCurSel();
  if (chosen < 0) return nullptr;
  const auto id = static_cast<int64_t>(m_propCombo.GetItemData(chosen));
  for (const auto& [key, items] : m_groups)
    for (const GiftItem& item : items)
      if (GiftNumber64(CString(item.id)) == id) return &item;
  return nullptr;
}

// Returns what the edit shows at this moment, or an empty text while the box has no window.
CString CGroupGiftDlg::CountText() const {
  CString text;
  if (m_countCombo.m_hWnd != nullptr) m_countCombo.GetWindowText(text);
  return text;
}

int CGroupGiftDlg::TickedCount() const { return m_members.CheckedCount(); }

// `countText` is passed in because the edit does not always hold the new count yet, as in
// OnCountChosen. With totalOnly the name, price and picture stay, which saves a picture load on
// each typed digit.
void CGroupGiftDlg::RefreshDetails(const CString& countText, bool totalOnly) {
  const GiftItem* prop = SelectedProp();
  if (prop == nullptr) return;
  if (!totalOnly) {
    const CString picture = FindResourceFolder(u"gift") + u"\\" + CString(prop->id) + u".bmp";
    // The picture comes with the site's resource pack: only a gift-sized one is decoded, on the
    // loader's worker as the gift grid's are; the previous prop's picture goes at once.
    m_bmpProp.DeleteObject();
    if (m_pictures != nullptr) {
      // The earlier request is dropped so that a slow load of the previous prop cannot replace the
      // new picture; OnPictureDecoded compares the id as well.
      m_pictures->Cancel();
      m_picturePath = platform::NativePath(picture);
      m_pictureId =
          m_pictures->Load(m_picturePath, CGiftPage::kMaxPictureSide, CGiftPage::kMaxPictureBytes);
    }
    m_strName.Format(u"名称：%s", prop->name);
    m_strPrice.Format(u"价格：%d", prop->price);
  }
  const int64_t ticked = m_page.m_hWnd != nullptr ? m_members.CheckedCount() : 1;
  // Negative counts and prices become 0, as SaturatingProduct needs. A count of 10 for 3 ticked
  // members at 500 coins gives 30, then 15,000.
  const int64_t count = std::max<int64_t>(0, GiftNumber64(countText));
  const int64_t price = std::max<int32_t>(0, prop->price);
  m_total = SaturatingProduct(SaturatingProduct(count, ticked), price);
  if (m_hWnd != nullptr) Invalidate();
}

// Results for any request but the latest are ignored. If the picture could not be decoded,
// m_bmpProp stays empty and DrawContent leaves its place blank.
LRESULT CGroupGiftDlg::OnPictureDecoded(WPARAM, LPARAM) {
  if (m_pictures == nullptr) return 0;
  for (platform::ctl::PictureFileLoader::Result& result : m_pictures->TakeResults()) {
    if (result.id != m_pictureId) continue;
    m_bmpProp.DeleteObject();
    if (HBITMAP bitmap = platform::gdi::BitmapFromPicture(std::move(result.picture))) {
      // Kept while the prop stays chosen: under the budget of decoded pictures, read again
      // from its file if the budget lets it go.
      platform::gdi::KeepBitmapOfFile(bitmap, m_picturePath);
      // From here m_bmpProp owns the handle; the old one had to be deleted before a new one is
      // attached.
      m_bmpProp.Attach(bitmap);
    }
    Invalidate();
  }
  return 0;
}

void CGroupGiftDlg::OnGroupChanged() {
  const int chosen = m_groupCombo.GetCurSel();
  if (chosen < 0) return;
  // Reads the group number back with its sign, the reverse of the cast in SetGiftList.
  const auto group = static_cast<int64_t>(static_cast<intptr_t>(m_groupCombo.GetItemData(chosen)));
  if (group >= 0) FillProps(group);
  RefreshDetails(CountText(), false);
}

void CGroupGiftDlg::OnPropChanged() { RefreshDetails(CountText(), false); }

void CGroupGiftDlg::OnCountChosen() {
  // The edit shows the chosen preset only after this notification.
  CString preset;
  const int chosen = m_countCombo.GetCurSel();
  if (chosen >= 0) m_countCombo.GetLBText(chosen, preset);
  RefreshDetails(preset, false);
}

void CGroupGiftDlg::OnCountTyped() { RefreshDetails(CountText(), true); }

LRESULT CGroupGiftDlg::OnPageClicked(WPARAM, LPARAM) {
  RefreshDetails(CountText(), false);
  return 0;
}

// The clickable area reaches 5 pixels above the label line: the first box, at (88, 37) and 45 x
// 22, answers clicks from (88, 32) up to (133, 59).
CRect CGroupGiftDlg::SelectionRect(Selection s) const {
  const ButtonSkin& e = m_layout[kFirstSelection + static_cast<int>(s)];
  return CRect(e.x, e.y - 5, e.x + e.width, e.y + e.height);
}

// The ticks are worked out again from all the boxes, not just the changed one, so a member covered
// by two boxes stays ticked when one of them is cleared.
void CGroupGiftDlg::ToggleSelection(Selection s) {
  m_selection[s] = m_selection[s] != 0 ? 0 : 1;
  ApplySelections();
  RefreshDetails(CountText(), false);
  if (m_hWnd != nullptr) Invalidate();
}

// The boxes add up: one match is enough. A member of level 6 is covered by both the VIP box (2 and
// above) and the hosts box (5 to 10). A temporary manager of level 3 is missed by the managers box
// but caught by the VIP box.
bool CGroupGiftDlg::TickedBySelections(int level, int managerRole) const {
  if (m_selection[kAll] != 0) return true;
  if (m_selection[kVip] != 0 && level >= 2) return true;
  // Temporary managers (role 2) are not managers here.
  if (m_selection[kManagers] != 0 && managerRole > 0 && managerRole != 2) return true;
  return m_selection[kHosts] != 0 && level >= 5 && level <= 10;
}

void CGroupGiftDlg::ApplySelections() {
  // A list that reads records is ticked from the records: no item is made for a member.
  m_members.SetCheckedWhere([this](int at) {
    if (m_members.ReadsRecords()) {
      const RoomUser* user = m_members.RecordAt(at);
      // A member without a record any more gives null and is left unticked.
      return user != nullptr && TickedBySelections(user->level, user->adminRole);
    }
    const MemberItem* member = m_members.GetItemAt(at);
    return member != nullptr && TickedBySelections(member->level, member->managerRole);
  });
  if (m_page.m_hWnd != nullptr) m_page.Invalidate();
}

// At most one box is toggled per click, and the base class still gets the click afterwards.
void CGroupGiftDlg::OnLButtonDown(UINT flags, CPoint point) {
  for (int s = 0; s < kSelectionCount; ++s) {
    if (!SelectionRect(static_cast<Selection>(s)).PtInRect(point)) continue;
    ToggleSelection(static_cast<Selection>(s));
    break;
  }
  CChatroomBaseDlg::OnLButtonDown(flags, point);
}

// The checks run in a fixed order: prop, room, count, an empty queue, coins, the question for
// large sums, visibility, then targets. Nothing is queued until all have passed.
void CGroupGiftDlg::OnSend() {
  const GiftItem* prop = SelectedProp();
  if (prop == nullptr) return;
  CChatRoomWnd* room = Room();
  if (room == nullptr || room->m_pOwnUser == nullptr) return;
  const int32_t count = GiftCountOf(CountText());
  if (count == 0) {
    room->AppendHtml(kGiftCountRefusedLine, kPrivateView, CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  // One send at a time: the queue is bounded by the room's members and its cost was checked.
  if (!m_queue.empty()) {
    room->AppendHtml(kStillSendingLine, kPrivateView, CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  // The order is taken now: the box below runs a loop in which the catalogue may change.
  const int32_t prop_number = GiftNumber32(CString(prop->propid));
  const int64_t price = std::max<int32_t>(0, prop->price);
  // The targets are copied as plain ids, so later changes to the ticks or the list do not alter
  // the order being sent.
  std::vector<int64_t> targets;
  const int64_t own = ParseId64(m_ownId);
  for (int i = 0; i < m_members.MemberCount(); ++i) {
    if (!m_members.Checked(i)) continue;
    int64_t id = 0;
    if (m_members.ReadsRecords()) {
      // A member who left since the list last followed the room is not sent to.
      if (m_members.RecordAt(i) == nullptr) continue;
      id = m_members.KeyAt(i)->id;
    } else {
      const MemberItem* member = m_members.GetItemAt(i);
      if (member == nullptr || member->idText == m_ownId) continue;
      id = GiftNumber64(member->idText);
    }
    // Ids that are not positive are dropped, and the own user is excluded in both list modes.
    if (id > 0 && id != own) targets.push_back(id);
  }
  // Uses the targets actually gathered, not the number of ticks: 10 pieces at 500 coins for 4
  // targets cost 20,000. An overflowing product stays at the int64 maximum, so it cannot wrap to a
  // small sum and slip past the coin check.
  const int64_t total =
      SaturatingProduct(SaturatingProduct(count, price), static_cast<int64_t>(targets.size()));
  const CString coin = LoadResString(kCoinUnitString);
  if (room->m_pOwnUser->coins < total) {
    room->AppendHtml(FormatChecked(LoadResString(kNoCoinsString), {coin}), kPrivateView,
                     CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  if (total >= kConfirmSpend) {
    const CString question = FormatChecked(LoadResString(kSpendQuestionString), {total, coin});
    // 2 is the value of IDCANCEL, so declining ends the order with nothing queued.
    if (room->ConfirmBox(question, m_hWnd) == 2) return;
    room = Room();  // the box ran a loop: the room may have gone
    if (room == nullptr || room->m_pOwnUser == nullptr || m_hWnd == nullptr) return;
  }
  // A hidden user needs level 21 to send: level 20 is refused with a message, level 21 goes
  // through.
  if (room->m_pOwnUser->visible == 0 && room->m_pOwnUser->level < kHiddenMayStillSendLevel) {
    room->AppendHtml(LoadResString(kHiddenString), kPrivateView, CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  // With nobody to send to, the order ends without a message.
  if (targets.empty()) return;
  for (int64_t target : targets) m_queue.push_back({target, prop_number, count});
  SendQueued(kFirstBurst);
  // The running timer is kept if an earlier order's last tick has not come yet. When the first
  // burst already emptied the queue, the first tick simply stops the timer.
  if (!m_timerRunning && SetTimer(kSendTimer, kSendTimerMs, nullptr) != 0) m_timerRunning = true;
}

// Sends up to `most` requests and returns false only when there is no room window. Members who
// have left are discarded without counting: with `most` at 3 and a queue of A, B, C and D, where A
// has left, the requests for B, C and D go out.
bool CGroupGiftDlg::SendQueued(size_t most) {
  CChatRoomWnd* room = Room();
  if (room == nullptr) return false;
  for (size_t sent = 0; sent < most && !m_queue.empty();) {
    // The entry is copied and removed before the send, so the queue no longer holds it whatever
    // the call does.
    const QueuedGift next = m_queue.front();
    m_queue.pop_front();
    // A member who left while his request waited is not sent to.
    if (m_members.ReadsRecords() && m_members.Record(next.target) == nullptr) continue;
    room->SendGiftTo(next.target, next.prop, next.count);
    ++sent;
  }
  return true;
}

void CGroupGiftDlg::OnTimer(UINT_PTR id) {
  if (id != kSendTimer) return;
  // An empty queue is noticed on the tick after the last request, and only then is the timer
  // stopped.
  if (m_queue.empty() || !SendQueued(kPerTick)) {
    KillTimer(kSendTimer);
    m_timerRunning = false;
    m_queue.clear();  // no room window: nothing may feed another room later
  }
}

void CGroupGiftDlg::OnCancelButton() { OnCancel(); }

void CGroupGiftDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  // Without the page the controls have not been created yet, so there is nothing to place.
  if (m_page.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& area = m_layout[kMemberArea];
  if (CSkinScrollWnd* frame = CSkinScrollWnd::FromControl(m_page.m_hWnd)) {
    // A page in a scroll frame: the frame goes to the area, the page takes its size.
    PlaceAtSkin(*frame, client, area);
    frame->SendMessage(WM_SIZE, 0, MAKELPARAM(area.width, area.height));
    ::SetWindowPos(m_page.m_hWnd, nullptr, 0, 0, area.width, area.height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    PlaceAtSkin(m_page, client, area);
  }
  PlaceAtSkin(m_btnSend, client, m_layout[kSend]);
  PlaceAtSkin(m_btnCancel, client, m_layout[kCancel]);
  for (Entry at : {kGroup, kProp, kCount}) {
    CComBoxEx& box = at == kGroup ? m_groupCombo : at == kProp ? m_propCombo : m_countCombo;
    const ButtonSkin& e = m_layout[at];
    PlaceAtSkin(box, client, e);
  }
}

void CGroupGiftDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const int x = client.left, y = client.top;
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  const ButtonSkin& label = m_layout[kSelectionLabel];
  dc->TextOut(x + label.x, y + label.y, label.image[0]);
  for (int s = 0; s < kSelectionCount; ++s) {
    const ButtonSkin& e = m_layout[kFirstSelection + static_cast<int>(s)];
    // The label starts 22 pixels to the right of the tick picture, which is drawn at the entry's
    // own x.
    dc->TextOut(x + e.x + 22, y + e.y, e.image[0]);
    DrawCheckPicture(dc, m_bmpTick, x + e.x, y + e.y - kCheckLabelDrop, m_selection[s] != 0);
  }
  for (Entry combo : {kGroup, kProp, kCount}) {
    const ButtonSkin& e = m_layout[combo];
    // The captions stand to the left of their boxes: the group box at (274, 180) has its caption
    // at (239, 184).
    dc->TextOut(x + e.x - 35, y + e.y + 4, e.image[0]);
  }
  dc->TextOut(x + m_layout[kName].x, y + m_layout[kName].y, m_strName);
  dc->TextOut(x + m_layout[kPrice].x, y + m_layout[kPrice].y, m_strPrice);
  const ButtonSkin& total = m_layout[kTotal];
  dc->TextOut(x + total.x, y + total.y, total.image[0]);
  CString value;
  value.Format(u"%lld", static_cast<long long>(m_total));
  dc->TextOut(x + total.x, y + total.y + 18, value);
  const ButtonSkin& area = m_layout[kMemberArea];
  CString ticked;
  // Counts ticks as they are at the moment of painting, so whoever changes them has to invalidate
  // the dialog.
  ticked.Format(u"您已经选中：%d 人", TickedCount());
  dc->TextOut(x + 8, y + area.y + area.height + 5, ticked);
  if (old_font != nullptr) dc->SelectObject(old_font);
  if (const HBITMAP picture = static_cast<HBITMAP>(m_bmpProp.GetSafeHandle())) {
    const CSize size = GetBitmapSize(&m_bmpProp);
    DrawBitmapTransparent(dc, x + m_layout[kPicture].x, y + m_layout[kPicture].y, size.cx, size.cy,
                          picture, 0, 0, RGB(255, 255, 255));
  }
  CPen pen(PS_SOLID, 1, GetTypeColor(14));
  CPen* old_pen = dc->SelectObject(&pen);
  // Surrounds the member area, which at (5, 58) and 226 x 305 gives (4, 57) to (231, 363). The
  // second frame shares three of its sides and runs on to the right margin, enclosing the gift
  // details too.
  const CRect members(x + area.x - 1, y + area.y - 1, x + area.x + area.width,
                      y + area.y + area.height);
  DrawRectFrame(dc, members);
  DrawRectFrame(dc, CRect(members.left, members.top, x + client.Width() - area.x, members.bottom));
  // The old pen must go back before `pen` is destroyed at the end of the function, because a GDI
  // object cannot be deleted properly while it is selected.
  dc->SelectObject(old_pen);
}
