// The room's popup menus (menu resource 22003 and two small menus built on the spot), the room
// commands behind them and their confirmations. Every item is offered or greyed by the rights
// table and the users' and mikes' state; every choice ends in a request or a window action.
// Menus run a modal loop: a choice acts on the user's id, and the user is looked up again
// afterwards.
#include <iterator>

#include "client/CheckedFormat.h"
#include "client/LobbySettings.h"
#include "client/UserId.h"
#include "platform/base/profile.h"
#include "platform/ctl/menu.h"
#include "platform/wnd/input.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMenuResource.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomRights.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/FileUtil.h"
#include "shell/HttpUtil.h"
#include "shell/Singleton.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kRoomMenu = kRoomMenuId;
// These are positions, not ids: they follow the order of the AddSubMenu calls in BuildRoomMenu,
// counted from 0. Inserting or moving a sub-menu there shifts what each constant opens.
constexpr int kMikeSubMenu = 0;
constexpr int kUserSubMenu = 1;
constexpr int kSettingsSubMenu = 2;
constexpr int kOwnerSubMenu = 4;
constexpr int kVideoSubMenu = 5;
constexpr int kHornSubMenu = 6;
constexpr int kPickerSubMenu = 8;
// The highest value a 16-bit command id can hold, far from the 22xxx and 31xxx ids of the
// resource, because this item is appended to the horn sub-menu at run time.
constexpr UINT kShortMessageItem = 0xFFFF;
constexpr UINT kOnlineItem = 1031;
constexpr char16_t kMediaSettingsItem[] = u"高级设置";
constexpr UINT kHiddenItem = 1032;

constexpr UINT kOwnerOnlyString = 10180;
constexpr UINT kUserLeftString = 10181;
constexpr UINT kUserInfoString = 10189;
constexpr UINT kKickSelfString = 10194;
constexpr UINT kKickString = 10195;
constexpr UINT kBlackListString = 10196;
constexpr UINT kHallKickString = 10197;
constexpr UINT kShortMessageString = 10270;
constexpr UINT kShortMessageRefusedString = 10268;
constexpr UINT kNoBulletinString = 10275;
constexpr UINT kGuestColourString = 10276;
constexpr UINT kPrivateColourString = 10277;
constexpr UINT kOwnerMenuRefusedString = 10318;
constexpr UINT kLuckTipsHiddenString = 10560;
constexpr UINT kLuckTipsShownString = 10561;
constexpr UINT kRoomWordString = 10571;

struct MenuItemText {
  UINT id;  // 0: a separator
  const char16_t* text;
};

// The caller owns the returned handle until it is attached to a parent menu. An id of 0 cannot be
// a command here, which also keeps it free as Track's answer for a dismissed menu.
HMENU BuildPopup(const MenuItemText* items, size_t count) {
  HMENU popup = CreatePopupMenu();
  for (size_t i = 0; i < count; ++i) {
    if (items[i].id == 0)
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(popup, MF_STRING, items[i].id, items[i].text);
  }
  return popup;
}

template <size_t N>
void AddSubMenu(HMENU menu, const char16_t* caption, const MenuItemText (&items)[N]) {
  // With MF_POPUP the id argument carries the sub-menu's handle. From then on the parent owns the
  // popup, so destroying the parent destroys it too.
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(BuildPopup(items, N)), caption);
}

HMENU BuildRoomMenu() {
  static constexpr MenuItemText kMike[] = {{22934, u"排麦"},
                                           {22777, u"上公麦"},
                                           {22776, u"私麦(仅vip用户可以连接)"},
                                           {22778, u"私麦(需确定可以连接)"},
                                           {22917, u"上表演麦"},
                                           {22779, u"下麦"}};
  // ShowUserMenu removes some entries by position, so the order and the separators of this table
  // matter as much as the ids. A new line here means recounting those positions.
  static constexpr MenuItemText kUser[] = {{22866, u"邀请主持节目"},
                                           {22867, u"任命房间管理员"},
                                           {22868, u"任命临时管理员"},
                                           {0, nullptr},
                                           {22886, u"查看用户IP"},
                                           {22869, u"踢出房间"},
                                           {22871, u"踢出大厅"},
                                           {22870, u"加入黑名单"},
                                           {0, nullptr},
                                           {31794, u"印章"},
                                           {31795, u"清除印章"},
                                           {0, nullptr},
                                           {22872, u"选中赠送用户"},
                                           {22873, u"选中聊天对象"},
                                           {22874, u"发送赠言道具"},
                                           {22945, u"发送世界道具"},
                                           {22875, u"用户信息"},
                                           {0, nullptr},
                                           {22919, u"邀请主持表演麦"},
                                           {22877, u"视频私聊"},
                                           {22898, u"邀请私麦(vip)"},
                                           {22881, u"邀请私麦(需确定)"},
                                           {0, nullptr},
                                           {22883, u"添加屏蔽禁言"}};
  static constexpr MenuItemText kSettings[] = {{22805, u"滚屏"},
                                               {22806, u"屏蔽公聊"},
                                               {22807, u"屏蔽私聊"},
                                               {22808, u"屏蔽用户进出信息"},
                                               {22809, u"屏蔽道具"},
                                               {22939, u"屏蔽幸运道具提示"},
                                               {22930, u"屏蔽临时公告"},
                                               {22811, u"小/世界喇叭滚屏"},
                                               {22932, u"屏蔽世界道具声音"},
                                               {22810, u"屏蔽flash动画"}};
  static constexpr MenuItemText kView[] = {
      {22817, u"查看"}, {22819, u"查看"}, {22822, u"查看"}, {22823, u"查看"}, {22824, u"查看"}};
  static constexpr MenuItemText kOwner[] = {{22827, u"后台管理"}, {22828, u"房间管理"}};
  // 22871 also stands in the user table with another caption. The two do not clash, since each
  // menu function works on one sub-menu only, and both end in KickUser with kind 2.
  // ShowMikeWindowMenu and ShowNameLinkMenu remove a separator of this table by position.
  static constexpr MenuItemText kVideo[] = {{22871, u"冻结账号"},
                                            {22891, u"选中赠送用户"},
                                            {22892, u"选中聊天对象"},
                                            {22894, u"取消主持"},
                                            {0, nullptr},
                                            {22893, u"用户定位"}};
  static constexpr MenuItemText kHorn[] = {{22910, u"禁言发送小喇叭/世界喇叭"},
                                           {22911, u"进入该用户所在房间"}};
  static constexpr MenuItemText kReply[] = {{22914, u"关闭快速回复功能"},
                                            {22915, u"编辑快速回复内容"}};
  static constexpr MenuItemText kPicker[] = {{22924, u"vip以上用户"},
                                             {22925, u"一星主持以上用户"},
                                             {22926, u"大亨以上用户"},
                                             {22927, u"所有用户"}};
  static constexpr MenuItemText kTask[] = {{22937, u"任务"}, {22938, u"任务"}};
  // The order of these calls is what the sub-menu position constants count: 麦序 is 0, 列表 is 1, 视频
  // is 5, 选用户 is 8.
  HMENU menu = CreateMenu();
  AddSubMenu(menu, u"麦序", kMike);
  AddSubMenu(menu, u"列表", kUser);
  AddSubMenu(menu, u"聊天设置", kSettings);
  AddSubMenu(menu, u"查看", kView);
  AddSubMenu(menu, u"室长功能", kOwner);
  AddSubMenu(menu, u"视频", kVideo);
  AddSubMenu(menu, u"小喇叭", kHorn);
  AddSubMenu(menu, u"快速回复", kReply);
  AddSubMenu(menu, u"选用户", kPicker);
  AddSubMenu(menu, u"任务", kTask);
  return menu;
}

// Menu 22003, loaded fresh for one use; destroyed with its sub-menus when it goes.
class RoomMenu {
 public:
  RoomMenu() {
    // Registration has to come before the load, which looks the menu up by its id. Repeated calls
    // cost nothing, as the work is done once.
    RegisterRoomMenuResource();
    menu_ = LoadMenuW(nullptr, MAKEINTRESOURCEW(kRoomMenu));
  }
  ~RoomMenu() {
    if (menu_ != nullptr) DestroyMenu(menu_);
  }
  // Copying is ruled out because two owners would destroy the same handle twice.
  RoomMenu(const RoomMenu&) = delete;
  RoomMenu& operator=(const RoomMenu&) = delete;
  // The handle is borrowed from the root menu and dies with this object, so the RoomMenu must
  // outlive the tracking. Callers test for null, which comes back when the load failed or the
  // position does not exist.
  HMENU Sub(int position) const { return menu_ ? GetSubMenu(menu_, position) : nullptr; }

 private:
  HMENU menu_ = nullptr;
};

// An id that is not in the menu is left alone by the system call, so callers may enable or grey an
// item that an earlier step has removed.
void Enable(HMENU menu, UINT id, bool enabled) {
  EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}
void Grey(HMENU menu, UINT id) { Enable(menu, id, false); }
void Remove(HMENU menu, UINT id) { RemoveMenu(menu, id, MF_BYCOMMAND); }
// ModifyMenuW replaces the item's state along with its text, and these flags mean enabled and
// unchecked. A greyed item therefore comes back enabled, so any greying or check mark has to be
// set after the retitle. Some callers rely on this to revive an item.
void Retitle(HMENU menu, UINT id, const char16_t* text) {
  ModifyMenuW(menu, id, MF_BYCOMMAND | MF_STRING, id, text);
}

// With TPM_RETURNCMD the result is the chosen id, or 0 if the menu was dismissed. With flags 0 the
// result is no id: the choice reaches the owner window as WM_COMMAND instead.
UINT Track(HMENU menu, HWND owner, UINT flags = TPM_RETURNCMD | TPM_NONOTIFY) {
  POINT at{};
  GetCursorPos(&at);
  return static_cast<UINT>(TrackPopupMenu(menu, flags, at.x, at.y, 0, owner, nullptr));
}

// A menu of a tool-row button opens under the row at the button's left edge, as the row's
// quick-reply menu does, and never over the row, so the next button stays within reach. A
// button that does not show (the command came another way) opens it at the pointer.
UINT TrackUnderToolButton(HMENU menu, HWND owner, CToolBarWnd& bar, UINT button_id,
                          UINT flags = TPM_RETURNCMD | TPM_NONOTIFY) {
  CSkinButton* button = bar.tool_button(button_id);
  if (button == nullptr || button->m_hWnd == nullptr || (button->GetStyle() & WS_VISIBLE) == 0)
    return Track(menu, owner, flags);
  CRect row, face;
  bar.GetWindowRect(&row);
  button->GetWindowRect(&face);
  // The excluded rectangle is the whole tool row, so if there is no room below, the system moves
  // the menu elsewhere without covering the row.
  TPMPARAMS keep{sizeof(TPMPARAMS), row};
  return static_cast<UINT>(TrackPopupMenuEx(menu, flags, face.left, row.bottom, owner, &keep));
}

// The current site's skin folder: its head marks and seal pictures live there.
CString SiteSkinFolder() {
  return GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath();
}

// Rank and level are separate fields: level 23 is enough whatever the rank is, while 17 and 18
// count only as ranks.
bool IsOwnerRank(const RoomUser& user) {
  return user.rank == 17 || user.rank == 18 || user.rank == 23 || user.level == 23;
}

}  // namespace

void RegisterRoomMenuResource() {
  // The static initialiser runs on the first call only, so each RoomMenu can ask for the
  // registration without repeating it.
  static const bool registered = [] {
    platform::ctl::RegisterMenuResource(kRoomMenu, BuildRoomMenu);
    return true;
  }();
  (void)registered;
}

// --- Menus ---------------------------------------------------------------------------------

void CChatRoomWnd::ShowUserMenu(int64_t id) {
  if (m_pOwnUser == nullptr) return;
  const RoomUser* found = FindUserById(id);
  if (found == nullptr) return;
  // Both records are copied so the whole menu is built from one consistent state. After tracking,
  // only the id is used.
  const RoomUser u = *found;
  const RoomUser o = *m_pOwnUser;
  RoomMenu root;
  HMENU menu = root.Sub(kUserSubMenu);
  if (menu == nullptr) return;
  using namespace RoomRights;
  // The rights table decides for the pair of own user and target. Later steps override single
  // items, so these calls must come first.
  const auto by = [&](UINT item, int action) { Enable(menu, item, CheckRight(action, &u)); };
  by(22866, kInvitePublicMike);
  by(22867, kAppointManager);
  by(22868, kAppointTempManager);
  by(22886, kSeeIp);
  by(22869, kKick);
  by(22871, kHallKick);
  by(22870, kBlackList);
  by(22883, kMute);
  // Private video starts greyed, and only the private mike states 3 and 4 below can enable it.
  Grey(menu, 22877);
  // Only an odd seal from 10000 to 50000 can be cleared: 10001 keeps the item, 10002 loses it.
  // ClearSeal applies the same test again before it sends anything.
  if (!(u.seal >= 10000 && u.seal <= 50000 && u.seal % 2 == 1)) Remove(menu, 31795);
  const bool is_own = u.idText == o.idText;
  if (is_own) {
    // On the own entry the invite items mean going on a mike oneself, so they depend on rank and a
    // free slot rather than on the rights table.
    const bool f = o.rank >= 11;
    Enable(menu, 22866, f && HasFreeMikeSlot(1));
    Enable(menu, 22898, f && HasFreeMikeSlot(2));
    Enable(menu, 22881, f && HasFreeMikeSlot(2));
    Enable(menu, 22919, f && HasFreeMikeSlot(3));
    Enable(menu, 22886, o.rank == 13 || f);
    // This overrides what the rights table allowed above: nobody kicks, mutes, or picks himself as
    // chat or gift target from his own entry.
    for (UINT item : {22869u, 22871u, 22870u, 22873u, 22872u, 22874u, 22883u}) Grey(menu, item);
  }
  // Level or rank 2 and up may watch a private mike without asking the rights table.
  const bool watch_anyway = o.level >= 2 || o.rank >= 2;
  // The states as the items below use them: 2 is on a public mike, 3 on a VIP private mike, 4 on a
  // private mike that needs confirming, 5 on an acting mike, 6 waiting in the mike queue. A user
  // on one kind of mike has the items for the other kinds greyed.
  switch (u.micState) {
    case 2:
      for (UINT item : {22898u, 22881u, 22919u, 22877u}) Grey(menu, item);
      if (is_own) {
        // The retitle also enables the item again if the free-slot test above greyed it, so a user
        // can step down even when every public slot is taken.
        Retitle(menu, 22866, u"下麦");
      } else {
        Retitle(menu, 22866, u"取消主持人");
        by(22866, kTakeOffPublicMike);
      }
      break;
    case 3:
    case 4: {
      // The item that would have put the user on this kind of private mike becomes the one that
      // takes him off. ToggleMike picks the direction by the same state.
      const UINT own_item = u.micState == 3 ? 22898 : 22881;
      const UINT other_item = u.micState == 3 ? 22881 : 22898;
      for (UINT item : {22866u, other_item, 22919u}) Grey(menu, item);
      Retitle(menu, own_item, u.micState == 3 ? u"取消VIP私麦主持人" : u"取消确定私麦主持人");
      // The enable must follow the retitle, which would otherwise leave the item open to users
      // without the right.
      Enable(menu, own_item, is_own || o.level == 23 || CheckRight(kTakeOffPrivateMike, &u));
      Enable(menu, 22877, watch_anyway || CheckRight(kWatchPrivateMike, &u));
      break;
    }
    case 5:
      for (UINT item : {22866u, 22898u, 22881u, 22877u}) Grey(menu, item);
      if (is_own) {
        Retitle(menu, 22919, u"下表演麦");
      } else {
        Retitle(menu, 22919, u"取消表演麦");
        Enable(menu, 22919, o.level == 23 || CheckRight(kTakeOffPrivateMike, &u));
      }
      break;
    case 6:
      for (UINT item : {22877u, 22919u, 22898u, 22881u}) Grey(menu, item);
      break;
    default:
      if (!is_own) {
        by(22898, kInvitePrivateMike);
        by(22881, kInvitePrivateMike);
      }
      break;
  }
  // Roles 1 and 3 grey the manager appointment, role 2 the temporary one.
  if (u.adminRole == 1 || u.adminRole == 3) Grey(menu, 22867);
  if (u.adminRole == 2) Grey(menu, 22868);
  // A muted user gets the reverse command under the same id, so the right is looked up again as
  // kUnmute. ToggleRoomMute serves both directions.
  if (u.flagBit == 1) {
    Retitle(menu, 22883, u"取消房间禁言");
    by(22883, kUnmute);
  }
  // Acting-mike items and private-mike items exclude each other: an acting room drops the private
  // ones, any other room drops the acting one.
  if (!m_roomFlagActingMike) {
    Remove(menu, 22919);
  } else {
    for (UINT item : {22877u, 22898u, 22881u}) Remove(menu, item);
  }
  if (m_roomFlagNoPrivateMike)
    for (UINT item : {22877u, 22898u, 22881u}) Remove(menu, item);
  // Ranks 0, 1 and 5 to 10 lose the moderating items altogether instead of seeing them greyed.
  if (o.rank <= 1 || (o.rank >= 5 && o.rank <= 10)) {
    for (UINT item : {22866u, 22867u, 22868u, 22886u, 22869u, 22871u, 22870u}) Remove(menu, item);
    // After the removals above, and with 31795 already gone, the menu starts with two separators,
    // 31794 and one more separator. Removing position 0 four times takes these away, so the menu
    // begins at 22872.
    for (int i = 0; i < 4; ++i) RemoveMenu(menu, 0, MF_BYPOSITION);
    Remove(menu, 22881);
    Remove(menu, 22898);
    // Without any mike items two separators touch. The list is then 22872, 22873, 22874, 22945,
    // 22875 at 0 to 4, separators at 5 and 6, and 22883 at 7, so position 6 is the spare
    // separator.
    if (m_roomFlagNoPrivateMike && !m_roomFlagActingMike) RemoveMenu(menu, 6, MF_BYPOSITION);
  }
  // This has to come after the removals by position: without 22945 the entries move up by one and
  // position 6 above would be the mute item 22883.
  if (m_wordBigGiftDlg.m_hWnd != nullptr && !m_wordBigGiftDlg.HasWorldProps()) Remove(menu, 22945);

  const UINT choice = Track(menu, m_hWnd);
  switch (choice) {
    case 22866:
      // The second argument is the mike state the item stands for, the third the kind to start if
      // the user is not in it. The pairs are 2 and 0, 3 and 2, 4 and 1, 5 and 3.
      ToggleMike(id, 2, 0);
      break;
    case 22867:
      AppointRoomManager(id);
      break;
    case 22868:
      AppointTempManager(id);
      break;
    case 22886:
      RequestUserIp(id);
      break;
    case 22869:
      // The kinds are 0 for the room, 1 for the room with black list, 2 for the hall.
      KickUser(id, 0);
      break;
    case 22871:
      KickUser(id, 2);
      break;
    case 22870:
      KickUser(id, 1);
      break;
    case 22872:
      PostUserAction(1, id);
      break;
    case 22873:
      PostUserAction(2, id);
      break;
    case 22877:
      RequestPrivateVideo(id);
      break;
    case 22898:
      ToggleMike(id, 3, 2);
      break;
    case 22881:
      ToggleMike(id, 4, 1);
      break;
    case 22883:
      ToggleRoomMute(id);
      break;
    case 22919:
      ToggleMike(id, 5, 3);
      break;
    case 31794:
      // The dialog needs the id text and the nick, so the user is looked up again, and nothing
      // opens if he left while the menu was up.
      if (const RoomUser* user = FindUserById(id); user != nullptr && m_signDlg.m_hWnd) {
        m_signDlg.ShowForUser(user->idText, user->nick);
        m_signDlg.ShowWindow(SW_SHOW);
      }
      break;
    case 31795:
      ClearSeal(id);
      break;
    case 22874:
      ShowToolTextDlgForUser(id);
      break;
    case 22875:
      ShowUserInfo(id);
      break;
    case 22945:
      ShowWorldPropDlgForUser(id);
      break;
    default:
      break;
  }
}

void CChatRoomWnd::ShowMikeMenu() {
  if (m_pOwnUser == nullptr) return;
  // The own user's entry in the member list is used, not m_pOwnUser itself, so without an entry
  // there is no menu.
  const RoomUser* found = FindUserByIdText(m_pOwnUser->idText);
  if (found == nullptr) return;
  const RoomUser o = *found;
  RoomMenu root;
  HMENU menu = root.Sub(kMikeSubMenu);
  if (menu == nullptr) return;
  const bool f = o.rank >= 11;
  Enable(menu, 22777, f && HasFreeMikeSlot(1));
  Enable(menu, 22776, f && HasFreeMikeSlot(2));
  Enable(menu, 22778, f && HasFreeMikeSlot(2));
  Enable(menu, 22917, f && HasFreeMikeSlot(3));
  Enable(menu, 22934, o.rank >= 1);
  // Stepping down is open only from state 2 upward, where every way onto a mike is greyed in turn.
  Grey(menu, 22779);
  if (o.micState >= 2) {
    for (UINT item : {22777u, 22776u, 22778u, 22917u, 22934u}) Grey(menu, item);
    Enable(menu, 22779, true);
    // State 6 is waiting in the queue. The retitle enables 22934 again right after the loop greyed
    // it, which makes it the way out of the queue.
    if (m_roomFlagMikeQueue && o.micState == 6) Retitle(menu, 22934, u"取消排麦");
  }
  // Private mikes are missing both in acting rooms and in rooms that forbid them.
  if (m_roomFlagActingMike || m_roomFlagNoPrivateMike) {
    Remove(menu, 22776);
    Remove(menu, 22778);
  }
  if (!m_roomFlagActingMike) Remove(menu, 22917);
  if (!m_roomFlagMikeQueue || o.rank < 1) Remove(menu, 22934);
  // The audio and video settings of the mike: the option strip's media dialog command.
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, COptionWnd::kMediaDlgId, kMediaSettingsItem);
  const int64_t own = OwnId();
  switch (Track(menu, m_hWnd)) {
    case 22777:
      // The kinds given to StartMike are 0 public, 1 private with confirmation, 2 VIP private, 3
      // acting. They are not the kinds HasFreeMikeSlot takes.
      StartMike(own, 0);
      break;
    case 22776:
      StartMike(own, 2);
      break;
    case 22778:
      StartMike(own, 1);
      break;
    case 22917:
      StartMike(own, 3);
      break;
    case 22779:
      StopMike(own);
      break;
    case 22934:
      // Joining and leaving the queue send the same request, whichever caption the item showed.
      RequestUserState(own);
      break;
    case COptionWnd::kMediaDlgId:
      // The command is forwarded to the option strip, which handles it like its own button.
      if (m_optionWnd.m_hWnd != nullptr)
        m_optionWnd.SendMessage(WM_COMMAND, COptionWnd::kMediaDlgId, 0);
      break;
    default:
      break;
  }
}

void CChatRoomWnd::ShowOwnerMenu() {
  if (m_pOwnUser == nullptr) return;
  const RoomUser* own = FindUserByIdText(m_pOwnUser->idText);
  if (own == nullptr || !IsOwnerRank(*own)) {
    AppendHtml(LoadResString(kOwnerMenuRefusedString), 1, LineKind::kOwnUser);
    return;
  }
  RoomMenu root;
  // Flags 0 leave out TPM_RETURNCMD, so the choice arrives as WM_COMMAND in OnCommand, which
  // handles 22827 and 22828.
  if (HMENU menu = root.Sub(kOwnerSubMenu)) Track(menu, m_hWnd, 0);
}

BOOL CChatRoomWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
  const UINT id = LOWORD(wparam);
  // A zero high word marks a menu choice or a plain button click. The frame gets the first look,
  // and what it handles goes no further.
  if (HIWORD(wparam) == 0 && OnFrameCommand(id)) return TRUE;
  if (id == 22827) {
    PostMessage(WM_ROOM_OPEN_PAGE, 0, 5);
  } else if (id == 22828) {
    // The right is checked here again, as the command can arrive without the owner menu's rank
    // test.
    if (MayAdministerRoom() && m_roomAdminDlg.m_hWnd != nullptr) {
      m_roomAdminDlg.SetMode(0);
      ShowWithSize(m_roomAdminDlg);
    } else {
      AppendHtml(LoadResString(kOwnerOnlyString), 1, LineKind::kOwnUser);
    }
  }
  return CWnd::OnCommand(wparam, lparam);
}

void CChatRoomWnd::ShowMikeWindowMenu(int kind, int64_t id) {
  if (m_pOwnUser == nullptr) return;
  const RoomUser* found = FindUserById(id);
  if (found == nullptr) return;
  const RoomUser u = *found;
  RoomMenu root;
  HMENU menu = root.Sub(kVideoSubMenu);
  if (menu == nullptr) return;
  // The menu's modal loop still dispatches timer messages, so the hover tick is stopped while it
  // is open. All early returns lie above this line, so the timer cannot stay stopped.
  KillTimer(ROOM_TIMER_HOVER);
  Remove(menu, 22871);
  if (u.idText == m_pOwnUser->idText) {
    // With 22871 gone the order is 22891, 22892, 22894, separator, 22893, so position 3 is the
    // separator. It must go before the other items do, or the count is off. Only 22894 remains for
    // the own user.
    RemoveMenu(menu, 3, MF_BYPOSITION);
    for (UINT item : {22891u, 22892u, 22893u}) Remove(menu, item);
    Retitle(menu, 22894, u"下麦");
  } else if (!CheckRight(
                 kind == 1 ? RoomRights::kTakeOffPrivateMike : RoomRights::kTakeOffPublicMike,
                 &u) &&
             m_pOwnUser->level != 23) {
    // Taking another user off needs the right for this window's kind of mike, or level 23. Without
    // either, the item is removed.
    Remove(menu, 22894);
  }
  const UINT choice = Track(menu, m_hWnd);
  SetTimer(ROOM_TIMER_HOVER, kHoverTickMs, nullptr);
  switch (choice) {
    case 22891:
      PostUserAction(1, id);
      break;
    case 22892:
      PostUserAction(2, id);
      break;
    case 22893:
      m_memberWnd.LocateUser(id);
      break;
    case 22894:
      // The same call serves stepping down oneself and taking another user off.
      StopMike(id);
      break;
    default:
      break;
  }
}

void CChatRoomWnd::ShowNameLinkMenu(int kind, int64_t id, int levelIndex) {
  if (kind != 0 || m_pOwnUser == nullptr) return;
  const RoomUser o = *m_pOwnUser;
  const RoomUser* found = FindUserById(id);
  RoomMenu root;
  HMENU menu = root.Sub(kVideoSubMenu);
  if (menu == nullptr) return;
  // The video sub-menu is reused here: 22894 becomes the user information item, and its choice
  // below opens ShowUserInfo instead of stopping a mike.
  Retitle(menu, 22894, LoadResString(kUserInfoString).GetString());
  // Only these users keep 22871, and they can use it on a user who has already left.
  const bool patrol = o.rank == 23 || o.rank == 18 || o.level == 23;
  if (!patrol) {
    Remove(menu, 22871);
    if (found == nullptr) {
      AppendHtml(LoadResString(kUserLeftString), 1, LineKind::kOwnUser);
      return;
    }
  } else {
    // 22871 stays only for a name with level index 0 or 1.
    const bool low = levelIndex == 0 || levelIndex == 1;
    if (!low) Remove(menu, 22871);
    if (found == nullptr) {
      // For an absent user only an action that needs no more than the id makes sense. What is left
      // is 22871 and the separator at position 1, which goes next. KickUser copes with an id that
      // is no longer in the list.
      for (UINT item : {22891u, 22892u, 22894u, 22893u}) Remove(menu, item);
      RemoveMenu(menu, 1, MF_BYPOSITION);
      if (!low) {
        AppendHtml(LoadResString(kUserLeftString), 1, LineKind::kOwnUser);
        return;
      }
    }
  }
  if (found != nullptr) {
    if (found->idText == o.idText) Remove(menu, 22871);
    // A hidden user can be neither located nor chosen for a gift.
    if (found->visible == 0) {
      Grey(menu, 22893);
      Grey(menu, 22891);
    }
  }
  const UINT choice = Track(menu, m_hWnd);
  SetTimer(ROOM_TIMER_HOVER, kHoverTickMs, nullptr);
  switch (choice) {
    case 22871:
      KickUser(id, 2);
      break;
    case 22891:
      PostUserAction(1, id);
      break;
    case 22892:
      PostUserAction(2, id);
      break;
    case 22893:
      m_memberWnd.LocateUser(id);
      break;
    case 22894:
      ShowUserInfo(id);
      break;
    default:
      break;
  }
}

void CChatRoomWnd::ShowBroadcastMenu(const CString& link) {
  // Rank 0 gets no menu at all.
  if (m_pOwnUser == nullptr || m_pOwnUser->rank == 0) return;
  CString room_text, password_text, type_text, user_text, world_text;
  // The link must carry all five fields; if one is missing, no menu opens.
  if (!LinkValue(link, u"broomid=", &room_text) || !LinkValue(link, u"roompwd=", &password_text) ||
      !LinkValue(link, u"type=", &type_text) || !LinkValue(link, u"userid=", &user_text) ||
      !LinkValue(link, u"world=", &world_text))
    return;
  const int64_t room = ParseUserId(room_text), password = ParseUserId(password_text);
  const int type = static_cast<int>(ParseUserId(type_text));
  const int64_t user = ParseUserId(user_text);
  RoomMenu root;
  HMENU menu = root.Sub(kHornSubMenu);
  if (menu == nullptr) return;
  // Muting makes no sense for the own message, and room 0 names no room to act in. For the same
  // reason the item for entering the room goes below, as it does for a world value of 1.
  if (user == OwnId() || room == 0) Remove(menu, 22910);
  if (ParseUserId(world_text) == 1 || room == 0) Remove(menu, 22911);
  if (m_pOwnUser->level < 20)
    AppendMenuW(menu, MF_STRING, kShortMessageItem, LoadResString(kShortMessageString).GetString());
  switch (Track(menu, m_hWnd)) {
    case 22910:
      // The fourth argument tells the two actions apart: 0 mutes the sender, 1 enters his room.
      BroadcastUserAction(room, password, user, 0, type);
      break;
    case 22911:
      BroadcastUserAction(room, password, user, 1, type);
      break;
    case kShortMessageItem:
      if (m_worldChatDlg.m_hWnd != nullptr) {
        // The own user is tested again because the menu's loop may have changed it. The second
        // argument is 0 for levels below 20, else 1.
        m_worldChatDlg.SetTargetUser(FormatUserId(user),
                                     m_pOwnUser == nullptr || m_pOwnUser->level >= 20 ? 1 : 0);
        ShowWithSize(m_worldChatDlg);
      }
      break;
    default:
      break;
  }
}

void CChatRoomWnd::OnToolAction(int tool) {
  const int level = GetEffectiveLevel(m_pOwnUser);
  switch (tool) {
    case 1: {
      KillTimer(ROOM_TIMER_HOVER);
      RoomMenu root;
      HMENU menu = root.Sub(kSettingsSubMenu);
      // Stays 0 if the menu could not be loaded, so the switch below changes nothing and the timer
      // is still restarted.
      UINT choice = 0;
      if (menu != nullptr) {
        // Has to precede the check marks, since a retitle resets the item's mark.
        if (m_hideLuckTips) Retitle(menu, 22939, u"开启幸运道具提示");
        const auto check = [this, menu](UINT item, bool on) { CheckMenuItem(menu, item, on); };
        // The scroll items show a mark while their views scroll.
        check(22805, m_viewState.scroll == 0);
        check(22806, m_viewState.chatPublic != 0);
        check(22807, m_viewState.chatPrivate != 0);
        check(22808, m_viewState.comeIn != 0);
        check(22809, m_viewState.tool != 0);
        check(22930, m_viewState.broad == 0);
        check(22810, m_viewState.magic == 0);
        check(22811, m_viewState.hornScroll != 0);
        check(22932, m_worldPropSoundOff != 0);
        check(22939, m_hideLuckTips != 0);
        choice = TrackUnderToolButton(menu, m_hWnd, m_toolBar, CToolBarWnd::kSettingsId);
      }
      SetTimer(ROOM_TIMER_HOVER, kHoverTickMs, nullptr);
      switch (choice) {
        // Each switch flips its stored value. Only the two scroll items also need
        // ApplyScrollSettings, as the views hold that state themselves.
        case 22805:
          m_viewState.scroll = !m_viewState.scroll;
          ApplyScrollSettings();
          break;
        case 22806:
          m_viewState.chatPublic = !m_viewState.chatPublic;
          break;
        case 22807:
          m_viewState.chatPrivate = !m_viewState.chatPrivate;
          break;
        case 22808:
          m_viewState.comeIn = !m_viewState.comeIn;
          break;
        case 22809:
          m_viewState.tool = !m_viewState.tool;
          break;
        case 22930:
          m_viewState.broad = !m_viewState.broad;
          break;
        case 22810:
          m_viewState.magic = !m_viewState.magic;
          break;
        case 22811:
          m_viewState.hornScroll = !m_viewState.hornScroll;
          ApplyScrollSettings();
          break;
        case 22939:
          m_hideLuckTips = !m_hideLuckTips;
          // The flag has already been flipped, so the text describes the new state.
          AppendHtml(LoadResString(m_hideLuckTips ? kLuckTipsHiddenString : kLuckTipsShownString),
                     1, LineKind::kOwnUser);
          break;
        case 22932: {
          m_worldPropSoundOff = !m_worldPropSoundOff;
          // The sound switch goes to its own section of the configuration file, outside the room
          // settings handled after the switch.
          WritePrivateProfileStringW(u"WorldSound", u"Sound",
                                     FormatChecked(u"%d", {m_worldPropSoundOff}).GetString(),
                                     GetConfigDatPath().GetString());
          break;
        }
        default:
          break;
      }
      // Runs after every closing of the menu, also when nothing was chosen.
      if (m_pOwnUser != nullptr) LoadSaveRoomSettings(m_pOwnUser->idText, 0);
      return;
    }
    case 2:
      if (level < 11) {
        AppendHtml(LoadResString(kNoBulletinString), 1, LineKind::kOwnUser);
      } else if (m_adviceDlg.m_hWnd != nullptr) {
        ShowWithSize(m_adviceDlg);
      }
      return;
    case 3: {
      if (level == 0) {
        AppendHtml(LoadResString(kGuestColourString), 1, LineKind::kOwnUser);
        return;
      }
      // Colour words are refused while the tool bar is in mode 1, the private chat.
      if (m_toolBar.GetMode() == 1) {
        AppendHtml(LoadResString(kPrivateColourString), 1, LineKind::kOwnUser);
        return;
      }
      // This popup hangs on no RoomMenu, so it has to be destroyed by hand after tracking.
      HMENU popup = CreatePopupMenu();
      for (const ColourWord& word : m_colourWords)
        AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(word.id), word.text.GetString());
      KillTimer(ROOM_TIMER_HOVER);
      const UINT choice = TrackUnderToolButton(popup, m_hWnd, m_toolBar, CToolBarWnd::kColorWordId,
                                               TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON);
      SetTimer(ROOM_TIMER_HOVER, kHoverTickMs, nullptr);
      DestroyMenu(popup);
      // A dismissed menu gives 0, and the own user may be gone after the loop. The word's id
      // doubles as the command id, so a choice of 7 is sent as "colorword=7&".
      if (choice == 0 || m_pOwnUser == nullptr) return;
      // Through the chat sender, so the pacing, the target and the room's switches apply.
      const CString encoded = EncodeChatText(
          FormatChecked(u"colorword=%d&", {static_cast<int>(choice)}), m_chatFont, 0);
      SendChatText(encoded.GetString(), nullptr);
      return;
    }
    case 4:
      OnLuckyPicker();
      return;
    case 5:
      if (m_pOwnUser == nullptr || m_pOwnUser->rank < 2) {
        AppendHtml(LoadResString(kShortMessageRefusedString), 1, LineKind::kOwnUser);
      } else if (m_worldChatDlg.m_hWnd != nullptr) {
        ShowWithSize(m_worldChatDlg);
      }
      return;
    case 6:
      PostMessage(WM_ROOM_OPEN_PAGE, 0, 8);
      return;
    case 8:
      if (m_signDlg.m_hWnd == nullptr) return;
      // A seal needs a target, so the dialog opens only after a user has been set, for example
      // through item 31794 of the user menu.
      if (m_signDlg.GetTargetIdText().IsEmpty())
        AppendHintLine(u"请先选择您要盖的对象！");
      else
        m_signDlg.ShowWindow(SW_SHOW);
      return;
    default:
      return;
  }
}

void CChatRoomWnd::OnLuckyPicker() {
  // The picker works only while the own camera runs. Otherwise its state is reset, and the posted
  // WM_SIZE makes the window lay itself out without the panel.
  if (m_ownCameraRunning == 0) {
    m_pickerGroup = -1;
    m_pickerOpen = 0;
    AppendHintLine(u"此功能仅对上麦主持用户开放！");
    PostMessage(WM_SIZE, 0, 0);
    return;
  }
  // The candidates must not change under a draw in progress.
  if (m_checkWnd.IsRunning()) return;
  RoomMenu root;
  HMENU menu = root.Sub(kPickerSubMenu);
  if (menu == nullptr) return;
  // m_pickerGroup holds the command id of the group, not its number, and -1 stands for none.
  if (m_pickerGroup > 0) CheckMenuItem(menu, static_cast<UINT>(m_pickerGroup), 1);
  const UINT choice = TrackUnderToolButton(menu, m_hWnd, m_toolBar, CToolBarWnd::kLuckyId);
  if (choice == 0) return;
  // Choosing the current group again toggles the panel. Choosing 22925 opens it; a second 22925
  // closes it and sets the group to -1, so a third counts as a new choice and opens it again.
  if (static_cast<int>(choice) == m_pickerGroup) {
    m_pickerGroup = -1;
    m_fontBarOpen = 0;
    m_pickerOpen = !m_pickerOpen;
    PostMessage(WM_SIZE, 0, 0);
    return;
  }
  // The picker's own numbers differ from the menu order: 22924 to 22926 become 1 to 3, and 22927,
  // all users, becomes 0.
  int group = 0;
  switch (choice) {
    case 22924:
      group = 1;
      break;
    case 22925:
      group = 2;
      break;
    case 22926:
      group = 3;
      break;
    case 22927:
      group = 0;
      break;
    default:
      return;
  }
  m_pickerGroup = static_cast<int>(choice);
  // An empty group reaches the picker too, which then says that the group has nobody.
  m_checkWnd.SetCandidatesFrom(m_memberWnd.m_content, group);
  // The font bar closes whenever the picker opens.
  m_fontBarOpen = 0;
  m_pickerOpen = 1;
  PostMessage(WM_SIZE, 0, 0);
}

void CChatRoomWnd::ShowPresenceMenu() {
  // Presence can be changed from effective level 19, but not while the own camera runs or the user
  // waits in the mike queue, state 6.
  if (m_pOwnUser == nullptr || GetEffectiveLevel(m_pOwnUser) < 19 || m_ownCameraRunning != 0 ||
      m_pOwnUser->micState == 6)
    return;
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, kOnlineItem, u"在线");
  AppendMenuW(popup, MF_STRING, kHiddenItem, m_pOwnUser->level >= 21 ? u"穿越" : u"隐身");
  // Only the change is offered: a visible user sees just the hidden item, a hidden one just the
  // online item.
  Remove(popup, m_pOwnUser->visible ? kOnlineItem : kHiddenItem);
  // A popup menu closes on a click elsewhere only if its owner is the foreground window.
  SetForegroundWindow();
  const UINT choice = Track(popup, m_hWnd, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON);
  DestroyMenu(popup);
  // The camera may have started while the menu was open, so that condition is tested again before
  // anything is sent.
  if (m_ownCameraRunning != 0) return;
  if (choice == kOnlineItem) SendPresence(1);
  if (choice == kHiddenItem) SendPresence(2);
}

// --- Commands ------------------------------------------------------------------------------

void CChatRoomWnd::KickUser(int64_t id, int kind) {
  if (m_pOwnUser == nullptr) return;
  // A hidden user gets the refusal before any question is asked.
  if (OwnHidden()) {
    ShowHiddenRefusal();
    return;
  }
  if (id == OwnId()) {
    AppendHtml(LoadResString(kKickSelfString), 1, LineKind::kOwnUser);
    return;
  }
  // May be null: the user can have left, and the kick still goes out by id.
  const RoomUser* user = FindUserById(id);
  const CString room_word = LoadResString(kRoomWordString);
  CString question;
  // A user who has left is named by id alone.
  static constexpr const char16_t* kAbsent[] = {u"您是否要把 %d 踢出%s",
                                                u"您是否要把 %d 踢出%s并拉黑",
                                                u"您是否要把 %d 踢出大厅并加入全站黑名单"};
  // Indexed by kind like the table above, so both must keep the order room, black list, hall.
  static constexpr UINT kPresent[] = {kKickString, kBlackListString, kHallKickString};
  if (kind >= 0 && kind <= 2) {
    if (user != nullptr)
      question = FormatChecked(LoadResString(kPresent[kind]), {user->nick, id, room_word});
    else
      question = FormatChecked(kAbsent[kind], {id, room_word});
  }
  // The value 2 is IDCANCEL. The user pointer must not be used from here on, since the box runs a
  // message loop in which the list can change.
  if (ConfirmBox(question, m_hWnd) == 2) return;
  if (m_pOwnUser == nullptr) return;
  gep_msg_264 request;
  request.user_id = id;
  request.actor_id = OwnId();
  request.kind = static_cast<uint32_t>(kind);
  // 0x108 is 264, the number in the request's type name; the two have to match.
  SendRoomRequest(0x108, &request, 0);
}

void CChatRoomWnd::ClearSeal(int64_t id) {
  if (FindUserById(id) == nullptr) return;
  if (ConfirmBox(u"清除费用为印章价格的一半,确认清除？", m_hWnd) == 2) return;
  // The box ran a message loop: the user may have left meanwhile.
  const RoomUser* user = FindUserById(id);
  if (user == nullptr) return;
  // A seal of 20001 sends flag 1 and the value 20002, one of 45001 sends flag 0 and 45002. The
  // value sent is the even neighbour, for which no picture is drawn. If the seal changed while the
  // box was open, the hint is shown instead.
  const int seal = user->seal;
  if (seal % 2 == 1 && seal >= 10000 && seal <= 50000)
    SendSealRequest(id, seal <= 40000 ? 1 : 0, static_cast<int64_t>(seal) + 1);
  else
    AppendHintLine(u"此印章已经被清除或者已失效");
}

// The state is read when the choice is carried out, not when the menu was built. If the user
// changed mikes meanwhile, the direction follows the present state.
void CChatRoomWnd::ToggleMike(int64_t id, int onState, int kind) {
  const RoomUser* user = FindUserById(id);
  if (user == nullptr) return;
  if (user->micState == onState)
    StopMike(id);
  else
    StartMike(id, kind);
}

// Posting lets the menu function finish before the action is handled.
void CChatRoomWnd::PostUserAction(int action, int64_t id) {
  PostMessage(WM_ROOM_USER_ACTION, static_cast<WPARAM>(action), static_cast<LPARAM>(id));
}

// The pointer is borrowed from m_mikes. Windows without a user are skipped before the comparison,
// and id 0 never matches.
CAvMikeCtrl* CChatRoomWnd::FindMikeWindow(int64_t id) const {
  if (id == 0) return nullptr;
  for (const auto& mike : m_mikes)
    if (mike && !mike->GetUserIdText().IsEmpty() && ParseUserId(mike->GetUserIdText()) == id)
      return mike.get();
  return nullptr;
}

// Here kind 1 is public with slots 0 to 2, 2 is private with slots 3 to 12, and 3 is acting with
// slot 13, unlike StartMike's kinds. A slot without a window does not count as free, and m_mikes
// must hold at least 14 entries.
bool CChatRoomWnd::HasFreeMikeSlot(int kind) const {
  int first = 0, last = 0;
  switch (kind) {
    case 1:
      first = 0, last = 2;
      break;
    case 2:
      first = 3, last = 12;
      break;
    case 3:
      first = 13, last = 13;
      break;
    default:
      return false;
  }
  for (int slot = first; slot <= last; ++slot)
    if (m_mikes[slot] && m_mikes[slot]->GetUserIdText().IsEmpty()) return true;
  return false;
}

// Returns the seal picture, one mark and the linked name, in that order, or an empty string for a
// null user.
CString CChatRoomWnd::BuildUserLinkHtml(const RoomUser* user, const CString& colour,
                                        const CString& cls, int flag) {
  if (user == nullptr) return CString();
  int code = user->rank;
  // Ranks 11 and 15 are replaced by the user's level, and that value then chooses the badge and
  // goes into the link: rank 11 with level 20 gives code 20.
  if (code == 11 || code == 15) code = user->level;
  CString icon;
  // Codes outside these ranges, such as 2 or 11, get a badge only if the caller sets flag.
  const bool badge_code = code == 10 || (code >= 12 && code <= 14) || (code >= 16 && code <= 23);
  if (badge_code || flag != 0) {
    const auto badge = m_memberWnd.FindBadge(code, 0);
    if (badge && !badge->picture.IsEmpty())
      icon = u"<img src=\"file://" + HtmlEscapeAttribute(badge->picture) + u"\">";
  }
  const CString head = SiteSkinFolder() + u"\\head\\";
  // Replaces the badge rather than adding to it. The test that follows replaces this one in turn,
  // so at most one mark is shown.
  if (!m_mayorIdText.IsEmpty() && user->idText == m_mayorIdText)
    icon = u"<img src=\"file://" + HtmlEscapeAttribute(head + u"Mayor.gif") + u"\">";
  if (!m_madamIdText.IsEmpty() && user->idText == m_madamIdText)
    icon = u"<img src=\"file://" + HtmlEscapeAttribute(head + u"MrsMayor.gif") + u"\">";
  // Link values lose white space and controls and have no quote, "<", ">" or bare "&" left, so
  // the nick can neither leave the attribute nor add a field to the link.
  const CString nick_text = HtmlEscape(user->nick);
  const CString link =
      FormatChecked(u"?userid=%s&nick=%s&level=%d&",
                    {HtmlLinkValue(user->idText), HtmlLinkValue(user->nick), code});
  return BuildSealImageHtml(user->seal) + icon + u"<font style=\"font-size:13px\" color=\"" +
         HtmlEscapeAttribute(colour) + u"\"><a href=\"" + link + u"\" class=\"" +
         HtmlEscapeAttribute(cls) + u"\">" + nick_text + u"(" + HtmlEscape(user->idText) +
         u")</a></font>";
}

// Only odd seals have a picture; 0 and the even values left by clearing give an empty string.
CString CChatRoomWnd::BuildSealImageHtml(int seal) const {
  if (seal % 2 == 0) return CString();
  // Seal 10001 is looked for as 10001_a.png in the skin's sign folder. If it is not there, the
  // same file name is joined to the "signdown" address, and without that address no picture is
  // shown.
  const CString local = FormatChecked(u"%s/sign/%d_a.png", {SiteSkinFolder(), seal});
  if (FileExists(local)) return u"<img src=\"file://" + HtmlEscapeAttribute(local) + u"\">";
  const CString base = m_pLobbySettings ? m_pLobbySettings->GetUrl(u"signdown") : CString();
  if (base.IsEmpty()) return CString();
  return u"<img src=\"" +
         HtmlEscapeAttribute(JoinAddress(base, FormatChecked(u"%d_a.png", {seal}))) + u"\">";
}
