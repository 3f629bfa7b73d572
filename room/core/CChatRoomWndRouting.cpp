// The room window's own messages: commands of its views, panels and dialogs, of the mike
// windows and the media engine, and of the host. One table from message number to handler;
// every handler frees the heap argument its message carries on every path.
#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <iterator>

#include "client/CheckedFormat.h"
#include "client/FaceCatalogue.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/base/tick_clock.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/posted_records.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomNotifyMessages.h"
#include "room/core/RoomViews.h"
#include "room/media/AvMedia.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kSnapshotSavedString = 10321;
constexpr UINT kNoCoinsString = 10188;
constexpr UINT kCoinUnitString = 10372;
constexpr UINT kMemberFaceString = 10271;
constexpr UINT kUserGoneString = 10272;
constexpr UINT kGuestFontString = 10273;
constexpr UINT kCameraFailedString = 10187;
// The coins OnUseItem asks for before item 1201 opens the side pane. It is separate from the
// item's price, which is checked earlier.
constexpr int64_t kSidePaneCoins = 3200000;

void PostIfWindow(CWnd& window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window.m_hWnd != nullptr) window.PostMessage(message, wparam, lparam);
}

// A handler returns true when its own result replaces the default handling's.
using RouteHandler = bool (*)(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT* result);

// One row of the routing table. RouteWindowMessage searches the rows by message number, so their
// order matters.
struct RoomRoute {
  UINT message;
  RouteHandler handler;
};

// The text is copied and freed before the room acts on it, so no path through the command can leak
// it. The other handlers that take a text of their own follow the same order.
bool HtmlCommand(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  const CString text(HtmlMessageText(lparam));
  FreeHtmlMessageText(lparam);
  room.OnHtmlCommand(static_cast<int>(wparam), text);
  return false;
}

bool BroadcastLink(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  const CString text(HtmlMessageText(lparam));
  FreeHtmlMessageText(lparam);
  if (wparam == 1) {
    room.ShowBroadcastMenu(text);
    return false;
  }
  CString id, level;
  // A link without a user id is dropped. The level is optional; when it is missing, an empty
  // string is parsed for it.
  if (!CChatRoomWnd::LinkValue(text, u"userid=", &id)) return false;
  CChatRoomWnd::LinkValue(text, u"level=", &level);
  room.ShowNameLinkMenu(0, ParseUserId(id), static_cast<int>(ParseUserId(level)));
  return false;
}

// The item is borrowed: it is passed on within this call and not freed here.
bool ItemChosen(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  room.OnFaceChosen(static_cast<int>(wparam), reinterpret_cast<const FaceItem*>(lparam));
  return false;
}

// True is returned so that the sender gets this result. It is 1 only when OnUseItem reports a gift
// as sent; items that merely open a dialog give 0.
bool UseItem(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  *result = room.OnUseItem(static_cast<int64_t>(wparam), reinterpret_cast<const GiftItem*>(lparam))
                ? 1
                : 0;
  return true;
}

// What lparam holds depends on wparam: a colour for 1 and a pointer to a LOGFONTW for 0.
// OnFontChanged tells them apart.
bool FontChanged(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  room.OnFontChanged(static_cast<int>(wparam), lparam);
  return false;
}

bool NoticeText(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  const CString text(HostText(lparam));
  FreeHostText(lparam);
  room.OnNoticeText(static_cast<int>(wparam), text);
  return false;
}

bool UserAction(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  room.OnUserAction(static_cast<int>(wparam), static_cast<int64_t>(lparam));
  return false;
}

// wparam 0 shows the text in the own chat view and 1 sends it as a horn. Null or empty text is
// dropped before either, and the text is not freed here.
bool SendHorn(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  const auto* text = reinterpret_cast<const WCHAR*>(lparam);
  if (text == nullptr || text[0] == 0) return false;
  // The horn dialog's notices for the private chat view.
  if (wparam == 0) {
    room.AppendHtml(CString(text), 1, CChatRoomWnd::LineKind::kOwnUser);
    return false;
  }
  if (wparam == 1) room.SendHornFromDialog(text);
  return false;
}

// The font bar and the picker share a pane, so the picker is closed whichever way the bar is
// toggled. Level 0 is refused with a line, and a running draw leaves everything as it is.
bool ToggleFontBar(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  const int level = room.GetEffectiveLevel(room.m_pOwnUser);
  if (level == 0) {
    room.AppendHtml(LoadResString(kGuestFontString), 1, CChatRoomWnd::LineKind::kOwnUser);
    return false;
  }
  // Only a draw in progress keeps the picker's pane: an idle picker gives way to the font bar.
  if (room.m_checkWnd.IsRunning()) return false;
  room.m_pickerGroup = -1;
  room.m_fontBarOpen = !room.m_fontBarOpen;
  room.m_pickerOpen = 0;
  if (room.m_fontBarOpen) {
    // The layout is set only for level 1, and before the font is filled in.
    if (level == 1) room.m_fontWnd.SetLayout(1);
    room.m_fontWnd.SetFontInfo(room.m_chatFont);
  }
  // The message carries no size; it is posted to have the panes laid out again after the two open
  // flags have changed.
  room.PostMessage(WM_SIZE, 0, 0);
  return false;
}

bool ShowHornDialog(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  if (room.m_broadOptionDlg.m_hWnd == nullptr) return false;
  room.m_broadOptionDlg.ClearText();
  CChatRoomWnd::ShowWithSize(room.m_broadOptionDlg);
  return false;
}

bool ReloadTips(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  room.ReloadEnterRoomTips();
  return false;
}

bool ShowBroadcasts(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  room.OnShowBroadcasts(wparam, static_cast<int>(lparam));
  return false;
}

bool SettingsMenu(CChatRoomWnd& room, WPARAM, LPARAM lparam, LRESULT*) {
  room.OnToolAction(static_cast<int>(lparam));
  return false;
}

bool MicMenu(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  room.ShowMikeMenu();
  return false;
}

bool OwnerMenu(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  room.ShowOwnerMenu();
  return false;
}

bool ForwardMedia(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  PostIfWindow(room.m_optionWnd, WM_ROOM_FORWARD_MEDIA, wparam, lparam);
  return false;
}

bool UserMenu(CChatRoomWnd& room, WPARAM, LPARAM lparam, LRESULT*) {
  room.ShowUserMenu(static_cast<int64_t>(lparam));
  return false;
}

bool MikeMenu(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  room.ShowMikeWindowMenu(static_cast<int>(wparam), static_cast<int64_t>(lparam));
  return false;
}

bool ShowOptionDialog(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  CWnd& dialog = room.m_personalMicDlg;
  if (dialog.m_hWnd != nullptr && !dialog.IsWindowVisible()) CChatRoomWnd::ShowWithSize(dialog);
  return false;
}

// Only request 2 uses lparam, as the id of the user whose level is set. It is also the only one
// whose right is checked here before it goes on.
bool AdminRequest(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  switch (wparam) {
    case 1:
      room.SendPostsRequest();
      break;
    case 2:
      // The owner's role may have been taken away while the page stood open.
      if (!room.MayAdministerRoom()) {
        room.ShowAdminRefusal();
        break;
      }
      room.SetUserLevel(static_cast<int64_t>(lparam), 1300);
      break;
    case 3:
      room.SendRoomSettingsRequest();
      break;
    default:
      break;
  }
  return false;
}

// The viewer list stays with the sender and is read before this call returns. A null pointer is
// ignored.
bool PersonalMicRequest(CChatRoomWnd& room, WPARAM, LPARAM lparam, LRESULT*) {
  if (const auto* viewers = reinterpret_cast<const std::vector<MemberItem>*>(lparam))
    room.SendPersonalMikeCuts(*viewers);
  return false;
}

bool ShowGiftDetail(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  if (room.m_giftDetailDlg.m_hWnd != nullptr) CChatRoomWnd::ShowWithSize(room.m_giftDetailDlg);
  return false;
}

bool OpenPage(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  if (room.m_hMainWnd != nullptr) PostMessageW(room.m_hMainWnd, WM_ROOM_OPEN_PAGE, wparam, lparam);
  return false;
}

bool ExchangeResult(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  // The exchange page answers 0 when it granted the exchange (the lobby reads it so too and
  // asks for the user's new figures); anything else changed nothing.
  if (lparam != 0) return false;
  if (room.m_toolWnd.m_hWnd != nullptr) room.m_toolWnd.Invalidate();
  const uint32_t score = static_cast<uint32_t>(wparam);
  room.m_exchangedPoints += score;
  // The value is cut to a whole number for each exchange and not for the sum. A score of 7 adds 5
  // (5.6 cut), so two such exchanges add 10, while a single one of 14 adds 11.
  room.m_exchangedPointsValue += static_cast<uint64_t>(score * 0.8);
  return false;
}

bool SystemText(CChatRoomWnd& room, WPARAM, LPARAM lparam, LRESULT*) {
  const CString text(HostText(lparam));
  FreeHostText(lparam);
  room.AppendPlainLine(text, 1, CChatRoomWnd::LineKind::kNotice);
  return false;
}

// The name is cleared first, so an empty text or a wparam other than 1 resets it. PreviewState
// passes it to StartLocalVideo the next time the camera is started.
bool SetString(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  const CString text(HostText(lparam));
  FreeHostText(lparam);
  room.m_cameraName = u"";
  if (!text.IsEmpty() && wparam == 1) room.m_cameraName = text;
  return false;
}

bool ShowAdminPage(CChatRoomWnd& room, WPARAM, LPARAM lparam, LRESULT*) {
  const CString url(HostText(lparam));
  FreeHostText(lparam);
  if (!url.IsEmpty() && room.m_roomAdminDlg.m_hWnd != nullptr)
    room.m_roomAdminDlg.ShowUploadPage(url);
  return false;
}

bool ShowMediaDialog(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  if (room.m_mediaDlg && room.m_mediaDlg->HasWindow())
    CChatRoomWnd::ShowWithSize(room.m_mediaDlg->Window());
  return false;
}

// Two rows of the table lead here and handlers are not given the message number, so it is taken
// from the field RouteWindowMessage sets just before the call. It is copied first, before another
// routed message can change the field.
bool MediaSetting(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  // Both numbers go on unchanged; the dialog tells them apart.
  const UINT message = room.m_lastRoutedMessage;
  if (room.m_mediaDlg) PostIfWindow(room.m_mediaDlg->Window(), message, wparam, lparam);
  return false;
}

bool ToHost(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  if (wparam == 1 && room.m_hMainWnd != nullptr)
    PostMessageW(room.m_hMainWnd, WM_ROOM_TO_HOST, 1, lparam);
  return false;
}

bool OnlineState(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  room.ShowPresenceMenu();
  return false;
}

// wparam is the address of the dialog that asks and is passed on only as an opaque pointer. A null
// text is treated as an empty one.
bool DialogLookup(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  const auto* text = reinterpret_cast<const WCHAR*>(lparam);
  room.SendDialogLookup(reinterpret_cast<const void*>(wparam), CString(text ? text : u""));
  return false;
}

bool WorldLookup(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  const auto* text = reinterpret_cast<const WCHAR*>(lparam);
  room.SendWorldLookup(static_cast<int64_t>(wparam), CString(text ? text : u""));
  return false;
}

bool RoomLookup(CChatRoomWnd& room, WPARAM wparam, LPARAM, LRESULT*) {
  room.SendRoomLookup(static_cast<int64_t>(wparam));
  return false;
}

bool SnapshotSaved(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  room.AppendHtml(LoadResString(kSnapshotSavedString), 1, CChatRoomWnd::LineKind::kOwnUser);
  return false;
}

// Sent with a pointer to the caller's snapshot, so it is passed on within this call; each
// window keeps its own reference to the shared catalogue.
bool ForwardFaceMap(CChatRoomWnd& room, WPARAM, LPARAM lparam, LRESULT*) {
  for (CWnd* child : std::initializer_list<CWnd*>{&room.m_adviceDlg, &room.m_broadOptionDlg,
                                                  &room.m_toolBar, &room.m_worldChatDlg})
    if (child->m_hWnd != nullptr) child->SendMessage(WM_FACE_MAP, 0, lparam);
  return false;
}

// True is returned so that the sender sees the -1 with which OnSealRequest refuses.
bool SealRequest(CChatRoomWnd& room, WPARAM, LPARAM lparam, LRESULT* result) {
  *result = room.OnSealRequest(reinterpret_cast<const GiftItem*>(lparam));
  return true;
}

bool MikeState(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  room.OnMikeState(reinterpret_cast<CAvMikeCtrl*>(wparam), static_cast<int>(lparam));
  return false;
}

// wparam 1 reports a lost stream. wparam 0 asks for a start, with lparam 1 for video and 2 for
// audio. Other values do nothing.
bool PreviewState(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  if (wparam == 1) {
    // The own stream was lost: stop capturing and ask for the media server again.
    if (room.m_pOwnUser == nullptr) return false;
    if (CAvMikeCtrl* own = room.FindMikeWindow(room.OwnId())) {
      // Bits 1 and 2 are the video-off and audio-off flags as OnMikeState reads them. They are
      // added to the state, so its other bits stay.
      own->SetState(own->GetState() | 3, 1);
      AvMedia::StopCapture();
      // Capture has ended: the next request for the camera must start it again.
      room.m_ownCameraRunning = 0;
    }
    // The timer is set even when the own user has no mike window; it fires after five seconds.
    room.SetTimer(ROOM_TIMER_MEDIA_ADDRESS, 5000, nullptr);
    return false;
  }
  if (wparam != 0) return false;
  if (lparam == 1) {
    // A running camera is not started twice. The result is stored as the running flag, so after a
    // failure it is 0 and the next request tries again.
    if (room.m_ownCameraRunning == 0) {
      room.m_ownCameraRunning = AvMedia::StartLocalVideo(room.m_videoFormat, room.m_cameraName);
      if (room.m_ownCameraRunning == 0)
        room.AppendHtml(LoadResString(kCameraFailedString), 0, CChatRoomWnd::LineKind::kNotice);
    }
  } else if (lparam == 2) {
    AvMedia::StartLocalAudio(room.m_audioFormat, room.m_ownMikeSlot);
  }
  return false;
}

// On the own mike the button ends it. On another user's mike lparam is taken as mike flags and
// posted on to OnMikeState, which sends them to the server.
bool PrivateMike(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  auto* mike = reinterpret_cast<CAvMikeCtrl*>(wparam);
  if (mike == nullptr) return false;
  if (room.m_pOwnUser != nullptr && mike->GetUserIdText() == room.m_pOwnUser->idText) {
    room.StopMike(room.OwnId());
    return false;
  }
  room.PostMessage(WM_AV_MIKE_STATE, wparam, lparam);
  return false;
}

// wparam is the length in bytes. The buffer belongs to this handler and is freed only after the
// snapshot has been saved from it.
bool Snapshot(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  room.SaveRemoteSnapshot(reinterpret_cast<const uint8_t*>(lparam), static_cast<size_t>(wparam));
  FreeSnapshotBuffer(lparam);
  return false;
}

// Both pointers are borrowed from the sender and nothing is freed here, so the frame has to be
// saved within this call.
bool CapturedFrame(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  room.SaveSnapshot(reinterpret_cast<const BYTE*>(wparam),
                    reinterpret_cast<const BITMAPINFOHEADER*>(lparam));
  return false;
}

// The mike window comes in lparam here, while MikeState and PrivateMike get it in wparam. Buttons
// 1 and 2 only post a message with the user's id, so their menu or action runs after this call;
// the greeting of button 3 runs at once.
bool MikeButton(CChatRoomWnd& room, WPARAM wparam, LPARAM lparam, LRESULT*) {
  auto* mike = reinterpret_cast<CAvMikeCtrl*>(lparam);
  if (mike == nullptr) return false;
  const auto id = static_cast<LPARAM>(ParseUserId(mike->GetUserIdText()));
  switch (wparam) {
    case 1:
      room.PostMessage(WM_ROOM_MIKE_MENU, 0, id);
      break;
    case 2:
      room.PostMessage(WM_ROOM_USER_ACTION, 0, id);
      break;
    case 3:
      room.OnColourWordGreeting(mike);
      break;
    default:
      break;
  }
  return false;
}

bool DecoderEvent(CChatRoomWnd&, WPARAM wparam, LPARAM, LRESULT*) {
  AvMedia::Display(wparam);
  return false;
}

bool SendMicState(CChatRoomWnd& room, WPARAM, LPARAM, LRESULT*) {
  room.SendOwnMikeState();
  return false;
}

// Sorted by message number.
constexpr RoomRoute kRoutes[] = {
    {WM_HTML_COMMAND, HtmlCommand},
    {WM_ROOM_BROADCAST_LINK, BroadcastLink},
    {WM_ITEM_CHOSEN, ItemChosen},
    {WM_ROOM_USE_ITEM, UseItem},
    {WM_ROOM_FONT_CHANGED, FontChanged},
    {WM_ROOM_NOTICE_TEXT, NoticeText},
    {WM_ROOM_USER_ACTION, UserAction},
    {WM_ROOM_SEND_HORN, SendHorn},
    {WM_ROOM_TOGGLE_FONT_BAR, ToggleFontBar},
    {WM_ROOM_SHOW_HORN_DLG, ShowHornDialog},
    {WM_ROOM_SHOW_BROADCASTS, ShowBroadcasts},
    {WM_ROOM_SETTINGS_MENU, SettingsMenu},
    {WM_ROOM_MIC_MENU, MicMenu},
    {WM_ROOM_OWNER_MENU, OwnerMenu},
    {WM_ROOM_FORWARD_MEDIA, ForwardMedia},
    {WM_ROOM_USER_MENU, UserMenu},
    {WM_ROOM_MIKE_MENU, MikeMenu},
    {WM_ROOM_SHOW_OPTION_DLG, ShowOptionDialog},
    {WM_ROOM_RELOAD_TIPS, ReloadTips},
    {WM_ROOM_ADMIN_REQUEST, AdminRequest},
    {WM_ROOM_PERSONAL_MIC_REQUEST, PersonalMicRequest},
    {WM_ROOM_SHOW_GIFT_DETAIL, ShowGiftDetail},
    {WM_ROOM_OPEN_PAGE, OpenPage},
    {WM_ROOM_EXCHANGE_RESULT, ExchangeResult},
    {WM_ROOM_SYSTEM_TEXT, SystemText},
    {WM_ROOM_SET_STRING, SetString},
    {WM_ROOM_SHOW_ADMIN_PAGE, ShowAdminPage},
    {WM_ROOM_SHOW_MEDIA_DLG, ShowMediaDialog},
    {WM_ROOM_MEDIA_SETTING, MediaSetting},
    {WM_ROOM_MEDIA_SETTING2, MediaSetting},
    {WM_ROOM_TO_HOST, ToHost},
    {WM_ROOM_SET_ONLINE_STATE, OnlineState},
    {WM_ROOM_DIALOG_LOOKUP, DialogLookup},
    {WM_ROOM_WORLD_LOOKUP, WorldLookup},
    {WM_ROOM_ROOM_LOOKUP, RoomLookup},
    {WM_ROOM_SNAPSHOT_SAVED, SnapshotSaved},
    {WM_ROOM_FORWARD_FACE_MAP, ForwardFaceMap},
    {WM_ROOM_SEAL_REQUEST, SealRequest},
    {WM_AV_MIKE_STATE, MikeState},
    {WM_AV_PREVIEW_STATE, PreviewState},
    {WM_AV_PRIVATE_MIKE, PrivateMike},
    {WM_AV_SNAPSHOT, Snapshot},
    {WM_AV_CAPTURED_FRAME, CapturedFrame},
    {WM_AV_MIKE_BUTTON, MikeButton},
    {WM_AV_DECODER_EVENT, DecoderEvent},
    {WM_AV_SEND_MIC_STATE, SendMicState},
};

// Evaluated at compile time. Equal neighbours fail as well as misplaced ones, so a message number
// cannot have two rows, of which the search would only find the first.
constexpr bool RoutesSorted() {
  for (size_t i = 1; i < std::size(kRoutes); ++i)
    if (kRoutes[i - 1].message >= kRoutes[i].message) return false;
  return true;
}
static_assert(RoutesSorted(), "the routing table is searched by message number");

}  // namespace

// The size message is posted, not sent, so the dialog lays itself out after it has been shown. It
// carries no size of its own.
void CChatRoomWnd::ShowWithSize(CWnd& dialog) {
  dialog.ShowWindow(SW_SHOW);
  dialog.PostMessage(WM_SIZE, 0, 0);
}

// False has two meanings: the message has no row, or its handler ran and leaves the result to the
// default handling. Only true means that *result was set and is to be returned.
bool CChatRoomWnd::RouteWindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  const auto* route = std::lower_bound(std::begin(kRoutes), std::end(kRoutes), message,
                                       [](const RoomRoute& r, UINT m) { return r.message < m; });
  // The search gives the first row whose number is not below the message, so a number that falls
  // in a gap lands on its neighbour and has to be rejected.
  if (route == std::end(kRoutes) || route->message != message) return false;
  // Set before the call because MediaSetting reads it to learn which of its two messages arrived.
  m_lastRoutedMessage = message;
  return route->handler(*this, wparam, lparam, result);
}

// For text that is not markup: it is escaped, so characters such as < appear as typed. Empty text
// adds no line.
void CChatRoomWnd::AppendPlainLine(const CString& text, int index, LineKind kind) {
  if (text.IsEmpty()) return;
  AppendHtml(u"<dt><font style=\"font-size:13px\">" + HtmlEscape(text) + u"</font></dt>", index,
             kind);
}

// The text stays with the sender and is not freed. The result is 1 when a line was added and 0 for
// a null text.
LRESULT CChatRoomWnd::OnPasteNotice(WPARAM, LPARAM text) {
  if (text == 0) return 0;
  AppendHintLine(CString(reinterpret_cast<const WCHAR*>(text)));
  return 1;
}

// The text is escaped here, so callers pass it plain; passing HTML would show its tags.
void CChatRoomWnd::AppendHintLine(const CString& text) {
  AppendHtml(u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【提示】：</b>" +
                 HtmlEscape(text) + u"</font></dt>",
             1, LineKind::kOwnUser);
}

// Passes a chosen member to the target lists of the tool panels and to open dialogs. The own user
// and users who have left are stopped on the way, the latter with a line.
void CChatRoomWnd::OnUserAction(int action, int64_t id) {
  const RoomUser* found = FindUserById(id);
  // This comes before the own-user test below, so the seal dialog can take the own user as its
  // target while the target lists cannot. Action 1 does not touch the seal dialog.
  if (action != 1 && found != nullptr && m_signDlg.m_hWnd != nullptr)
    m_signDlg.ShowForUser(found->idText, found->nick);
  // An id of 0 is not taken for the own user, so it goes on and gets the line for a missing user
  // if the lookup found nobody.
  if (id == OwnId() && id != 0) return;
  if (found == nullptr) {
    AppendHtml(LoadResString(kUserGoneString), 1, LineKind::kOwnUser);
    return;
  }
  // A copy, so the calls below do not depend on the list's record staying where it is.
  const RoomUser user = *found;
  // Action 1 reaches only m_toolWnd, 2 only m_toolBar, and 3 both. Action 0 does the same as 3 and
  // also tells the dialogs that are visible. Action 4 updates both lists like 3 but passes 0 as
  // the last argument.
  switch (action) {
    case 0:
      m_toolWnd.UpdateTargetList(user, 1, 1);
      m_toolBar.UpdateTargetList(user, 1, 0, 1);
      if (m_checkToolDlg.m_hWnd != nullptr && m_checkToolDlg.IsWindowVisible())
        m_checkToolDlg.PostMessage(WM_ROOM_USER_ACTION, 0, static_cast<LPARAM>(id));
      for (size_t i = 0; i < m_icbmDlg.size(); ++i) {
        CICBMdlg& dialog = m_icbmDlg[i];
        // Of these dialogs only the one for item 2001 follows the chosen member, and only while it
        // is visible.
        if (kWorldPropIds[i] == 2001 && dialog.m_hWnd != nullptr && dialog.IsWindowVisible())
          dialog.PostMessage(WM_ROOM_USER_ACTION, 0, static_cast<LPARAM>(id));
      }
      break;
    case 1:
      m_toolWnd.UpdateTargetList(user, 1, 1);
      break;
    case 2:
      m_toolBar.UpdateTargetList(user, 1, 0, 1);
      break;
    case 3:
      m_toolWnd.UpdateTargetList(user, 1, 1);
      m_toolBar.UpdateTargetList(user, 1, 0, 1);
      break;
    case 4:
      m_toolWnd.UpdateTargetList(user, 1, 0);
      m_toolBar.UpdateTargetList(user, 1, 0, 0);
      break;
    default:
      break;
  }
}

// The conditions are checked one after another and the first that fails returns -1. Apart from the
// missing window, user or seal at the top, each refusal tells the user why. Only when all hold
// does the request go out, and its own result is returned.
LRESULT CChatRoomWnd::OnSealRequest(const GiftItem* seal) {
  if (m_pOwnUser == nullptr || m_signDlg.m_hWnd == nullptr || seal == nullptr) return -1;
  if (OwnHidden()) {
    // The level only chooses the wording; a hidden user is refused either way.
    AppendHtml(m_pOwnUser->level >= 21
                   ? CString(u"<dt><font style=\"font-size:13px\" >【系统消息】: "
                             u"您当前处于穿越状态，不能进行此操作！</font></dt>")
                   : CString(u"<dt><font style=\"font-size:13px\" >【系统消息】: "
                             u"您当前处于隐身状态，不能进行此操作！</font></dt>"),
               1, LineKind::kOwnUser);
    return -1;
  }
  const CString target_text = m_signDlg.GetTargetIdText();
  if (target_text.IsEmpty()) {
    AppendHintLine(u"请选定要盖章的用户！");
    return -1;
  }
  const RoomUser* target = FindUserByIdText(target_text);
  // A hidden target below level 21 is treated as if it had left the room: with visible 0, level 20
  // is refused and level 21 goes on.
  if (target == nullptr || (target->visible == 0 && target->level < 21)) {
    AppendHintLine(u"此用户已经离开房间，不能进行此操作！");
    return -1;
  }
  // Coins equal to the price are enough.
  if (m_pOwnUser->coins < seal->price) {
    AppendHtml(FormatChecked(LoadResString(kNoCoinsString), {LoadResString(kCoinUnitString)}), 1,
               LineKind::kOwnUser);
    return -1;
  }
  if (session() == nullptr || session()->connection() == nullptr) {
    // Nothing can go out: say so rather than leave the user waiting for an answer.
    AppendHintLine(u"与服务器的连接已断开，印章没有送出！");
    return -1;
  }
  // Only the low byte of the seal's flag word is sent: 0x1203 goes out as 0x03.
  return SendSealRequest(ParseUserId(target->idText), seal->flag & 0xFF,
                         ParseUserId(CString(seal->id)), seal);
}

// Turns mike flags back into the server's media word and sends it with the slot. Flag 1 becomes
// 0x2 and flag 2 becomes 0x4, so flags 3 give 0x6 and flags 0 give 0.
void CChatRoomWnd::OnMikeState(CAvMikeCtrl* mike, int flags) {
  if (mike == nullptr) return;
  uint32_t media = 0;
  if (flags & 2) media |= 4;
  if (flags & 1) media |= 2;
  gep_msg_266 request;
  request.value1 = static_cast<uint32_t>(mike->GetSlot());
  request.value2 = media;
  const int64_t user = ParseUserId(mike->GetUserIdText());
  // With state bit 4 the request is 0x126 and carries the window's user in both id fields.
  // Otherwise it is 0x120, with the own id as user_id and the window's user as actor_id.
  if (mike->GetState() & 4) {
    if (session() == nullptr || session()->connection() == nullptr) return;
    if (flags & 1) m_ownCameraRunning = 0;
    request.user_id = user;
    request.actor_id = user;
    SendRoomRequest(0x126, &request, 0);
    return;
  }
  if (flags & 1) m_ownCameraRunning = 0;
  request.user_id = OwnId();
  request.actor_id = user;
  SendRoomRequest(0x120, &request, user);
}

// True can come only from SendGift at the end. The items handled before it open a dialog or a
// pane, or are refused, and return false because nothing has been sent yet.
bool CChatRoomWnd::OnUseItem(int64_t target, const GiftItem* item) {
  if (item == nullptr) return false;
  const CString no_coins =
      FormatChecked(LoadResString(kNoCoinsString), {LoadResString(kCoinUnitString)});
  // The price is checked before the item is looked at, so an item that only opens a dialog also
  // needs the coins. Without an own user this check is skipped.
  if (m_pOwnUser != nullptr && m_pOwnUser->coins < item->price) {
    AppendHtml(no_coins, 1, LineKind::kOwnUser);
    return false;
  }
  const int id = static_cast<int>(ParseUserId(CString(item->id)));
  if (id == 411) {
    m_checkToolDlg.SetItem(*item);
    if (m_checkToolDlg.m_hWnd != nullptr) ShowWithSize(m_checkToolDlg);
    return false;
  }
  for (size_t i = 0; i < m_icbmDlg.size(); ++i) {
    // kWorldPropIds runs parallel to m_icbmDlg: the position of the id is the position of its
    // dialog. A matching item ends here even if the dialog has no window, and is not sent as a
    // gift.
    if (kWorldPropIds[i] != id) continue;
    if (m_icbmDlg[i].m_hWnd != nullptr) {
      m_icbmDlg[i].SetProp(*item, id);
      ShowWithSize(m_icbmDlg[i]);
    }
    return false;
  }
  if (id == 1201) {
    if (m_pOwnUser == nullptr) return false;
    // Holding exactly kSidePaneCoins is enough. The mode is set before the pane is shown.
    if (m_pOwnUser->coins >= kSidePaneCoins) {
      m_sidePaneMode = 3;
      ShowSidePane();
    } else {
      AppendHtml(no_coins, 1, LineKind::kOwnUser);
    }
    return false;
  }
  if (id == 656) {
    if (m_pOwnUser == nullptr) return false;
    if (m_pOwnUser->coins >= item->price)
      ShowGroupGiftDlg();
    else
      AppendHtml(no_coins, 1, LineKind::kOwnUser);
    return false;
  }
  return SendGift(target, item, 150, CString(), item->owner);
}

// Only wparam 0 inserts a face into the input.
void CChatRoomWnd::OnFaceChosen(int wparam, const FaceItem* face) {
  if (face == nullptr || m_chatWnd.m_hWnd == nullptr || wparam != 0) return;
  // Up to effective level 1 only faces of type 0 may be used; a higher type gives a line instead.
  // Without an own user this limit does not apply.
  if (m_pOwnUser != nullptr && GetEffectiveLevel(m_pOwnUser) <= 1 && face->type > 0) {
    AppendHtml(LoadResString(kMemberFaceString), 1, LineKind::kOwnUser);
    return;
  }
  m_chatWnd.InsertFace(CString(face->path), face->index);
}

// Each change goes to three places: the input box, the value in use (m_chatColor or m_chatFont)
// and m_roomSettings. The last has to be filled before the settings call at the end.
void CChatRoomWnd::OnFontChanged(int kind, LPARAM value) {
  if (kind == 1) {
    m_chatColor = static_cast<COLORREF>(value);
    m_roomSettings.rgb = m_chatColor;
    m_chatWnd.SetInputColor(m_chatColor);
  } else if (kind == 0) {
    const auto* font = reinterpret_cast<const LOGFONTW*>(value);
    if (font != nullptr) {
      m_chatWnd.SetInputFont(*font);
      // Only these fields are taken over, so the rest of m_chatFont keeps its earlier values.
      m_chatFont.lfHeight = font->lfHeight;
      m_chatFont.lfWeight = font->lfWeight;
      m_chatFont.lfItalic = font->lfItalic;
      m_chatFont.lfUnderline = font->lfUnderline;
      std::copy(std::begin(font->lfFaceName), std::end(font->lfFaceName),
                std::begin(m_chatFont.lfFaceName));
      // The whole name array was copied, so the last character is forced to zero to end a name
      // that fills it.
      m_chatFont.lfFaceName[LF_FACESIZE - 1] = 0;
      // The record "room.dat" is written from.
      m_roomSettings.lfHeight = m_chatFont.lfHeight;
      m_roomSettings.lfWeight = m_chatFont.lfWeight;
      m_roomSettings.lfItalic = m_chatFont.lfItalic;
      m_roomSettings.lfUnderline = m_chatFont.lfUnderline;
      m_roomSettings.lfFaceName = CString(m_chatFont.lfFaceName);
    }
  } else {
    // An unknown kind leaves before the settings are written.
    return;
  }
  if (m_pOwnUser != nullptr) LoadSaveRoomSettings(m_pOwnUser->idText, 0);
}

// Selector 0 only re-enables the window whose handle is in wparam. Selector 1 clears the first
// pair of views. Selector 2 clears the second pair, and the first one too when wparam is 0.
void CChatRoomWnd::OnShowBroadcasts(WPARAM wparam, int selector) {
  if (selector == 0) {
    // A handle, checked before use: a window that went meanwhile is left alone.
    if (HWND window = reinterpret_cast<HWND>(wparam); window != nullptr && ::IsWindow(window))
      ::EnableWindow(window, TRUE);
    return;
  }
  // A pair is cleared together: the full view and its chat-only twin.
  auto reset = [this](int index) {
    // The twin is cleared even if the full view has no window; the return value speaks only of the
    // full view. For each view the page, its line count and the remembered lines are reset
    // together, so that the count matches what is shown.
    CHtmlCtrl& twin = m_html[index == 0 ? kSecondView : kFurtherView1];
    if (twin.m_hWnd != nullptr) {
      twin.Clear();
      twin.WriteHtml(kRoomPageHeader);
      m_twinLines[static_cast<size_t>(index)] = 0;
      ForgetLines(index == 0 ? kSecondView : kFurtherView1);
    }
    CHtmlCtrl& view = m_html[index == 0 ? kChatView0 : kChatView1];
    if (view.m_hWnd == nullptr) return false;
    view.Clear();
    // The full view gets back its own stored header, if it has one, while the twin gets the common
    // page header.
    if (!m_viewHeaders[index].IsEmpty()) view.WriteHtml(m_viewHeaders[index]);
    m_viewLines[index] = 0;
    ForgetLines(index == 0 ? kChatView0 : kChatView1);
    return true;
  };
  if (selector == 1 || (selector == 2 && wparam == 0)) reset(0);
  // The second pair is cleared inside this condition: reset(1) runs only for selector 2, and the
  // bulletin follows only if the view exists and there is one to show.
  if (selector != 2 || !reset(1) || m_currentRoom.bulletins.empty()) return;
  // Only the first bulletin, up to the version marker, as the entry shows it.
  AppendHtml(BulletinHtml(m_currentRoom.bulletins.front().text), 1, LineKind::kOwnUser);
}

// Sends a random colour word as a chat message to the user on the mike. A hidden sender, the own
// mike and a greeting sent too soon are each refused with a line.
void CChatRoomWnd::OnColourWordGreeting(CAvMikeCtrl* mike) {
  if (m_pOwnUser == nullptr || mike == nullptr) return;
  if (OwnHidden()) {
    AppendPlainLine(m_pOwnUser->level >= 21 ? u"【系统提示】: 您处于穿越状态，不能进行此操作！"
                                            : u"【系统提示】: 您处于隐身状态，不能进行此操作！",
                    1, LineKind::kOwnUser);
    return;
  }
  const int64_t target = ParseUserId(mike->GetUserIdText());
  if (mike->GetUserIdText() == m_pOwnUser->idText) {
    AppendPlainLine(u"【系统提示】: 无法对自己使用此功能！", 1, LineKind::kOwnUser);
    return;
  }
  // Being static, these are shared by all room windows of the process, so changing rooms does not
  // shorten the wait. The flag is needed because 0 is also a valid tick count.
  static DWORD last_greeting = 0;
  static bool greeted = false;
  const DWORD now = GetTickCount();
  // The wait in milliseconds: 10 seconds from level 2 up, one minute for level 1 and two minutes
  // below that.
  const DWORD interval =
      m_pOwnUser->level >= 2 ? 10000u : (m_pOwnUser->level == 1 ? 60000u : 120000u);
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFF000 to 0x1000 it is
  // 0x2000, or 8192 ms, still inside the 10 seconds of level 2.
  if (greeted && now - last_greeting < interval) {
    AppendPlainLine(u"【系统提示】: 您刷得太快啦！先休息一下和我们的美女聊聊天吧！", 1,
                    LineKind::kOwnUser);
    return;
  }
  // This must stay before the next line, which divides by the number of words.
  if (m_colourWords.empty()) return;
  // The tick count serves as the random number: 1003 with ten words picks index 3.
  const ColourWord& word = m_colourWords[now % m_colourWords.size()];
  LOGFONTW font = m_chatFont;
  const CString encoded = EncodeChatText(FormatChecked(u"colorword=%d&", {word.id}), font, 0);
  // Whole days since 1970 in UTC, so the day changes at midnight UTC and not at local midnight.
  const int64_t day = static_cast<int64_t>(time(nullptr)) / 86400;
  gep_msg_272 chat;
  chat.message.user_id = OwnId();
  chat.message.target_id = target;
  chat.message.value1 = 0;
  chat.message.srcnick = m_pOwnUser->nick.GetString();
  chat.message.message = encoded.GetString();
  // The first greeting of a day carries flag 9 and later ones carry 1. m_lastGreetingDay must
  // therefore be updated only after this line.
  chat.extensions.push_back({u"flag", day != m_lastGreetingDay ? u"9" : u"1"});
  chat.extensions.push_back({u"colorword", FormatChecked(u"%d", {word.id}).GetString()});
  SendRoomRequest(0x110, &chat, 1);
  // The time is noted only once a greeting has gone to SendRoomRequest, so refused attempts do not
  // lengthen the wait.
  greeted = true;
  last_greeting = now;
  m_lastGreetingDay = day;
}
