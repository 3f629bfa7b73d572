#include "app/CLobbyDlg.h"

#include <algorithm>
#include <cstdio>

#include "app/CExitDlg.h"
#include "app/CMsgBoxDlg.h"
#include "app/CZarvelApp.h"
#include "app/HostFunctions.h"
#include "app/MainWindowRecord.h"
#include "client/CheckedFormat.h"
#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"
#include "client/LobbyWebAddress.h"
#include "client/MainWindowHandle.h"
#include "platform/ctl/resource.h"
#include "platform/gdi/CDC.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/flash_window.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/system_metrics.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/LobbyServices.h"
#include "shell/ShellValues.h"
#include "ui/SkinPaths.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr UINT kEnterRoomTimeoutString = 10032;
constexpr UINT kCloseRoomQuestionString = 10033;
constexpr int kBoxWidth = 280;
constexpr int kWideBoxWidth = 300;
constexpr int kBoxHeight = 165;
constexpr LPARAM kBroadcastIconCommand = 7;

// The frame picture (6 x 130) is sliced 3 pixels in from each side, 110 rows from the top and
// 20 from the bottom; the one middle column and row stretch.
constexpr int kFrameEdge = 3;
constexpr int kFrameTop = 110;
constexpr int kFrameBottom = 20;

struct NetStateLook {
  const char16_t* key;
  COLORREF colour;
  bool caption_colour;
};
// The status strip under the texts is a pale blue gradient: "reconnecting" is drawn in a dark
// orange, which reads there (a light cyan would all but vanish) and stays apart from the other
// two, and "not connected" in a red just deep enough to stand out from the strip's lower half.
constexpr NetStateLook kNetStates[] = {
    {u"IDS_KTVAPP_LOBBYNETNORMAL", 0, true},
    {u"IDS_KTVAPP_LOBBYNETNOTSTABLE", RGB(0, 0, 255), false},
    {u"IDS_KTVAPP_LOBBYNETRECONNECT", RGB(168, 72, 0), false},
    {u"IDS_KTVAPP_LOBBYNETNOTCONNECT", RGB(200, 0, 0), false},
};

bool PointIn(const RECT& r, CPoint p) { return ::PtInRect(&r, p) != FALSE; }

// Nine pieces: corners and edges copied from the picture's outer 3 columns and its top 110
// and bottom 20 rows; the bands cover the whole 6 x 130 picture, so the stretched middle is
// the last column of the left edge and the last row of the top band.
void DrawNineSlice(CDC* dc, CBitmap& bitmap, const RECT& client) {
  BITMAP info{};
  if (bitmap.m_hObject == nullptr || bitmap.GetBitmap(&info) == 0) return;
  const int sw = info.bmWidth, sh = info.bmHeight;
  const int e = std::min(kFrameEdge, sw / 2);
  const int top = std::min(kFrameTop, sh), bottom = std::min(kFrameBottom, sh - top);
  const int dw = client.right - client.left, dh = client.bottom - client.top;
  // Source x, width per column and y, height per row.
  const int src_x[3] = {0, std::max(0, e - 1), sw - e};
  const int src_w[3] = {e, 1, e};
  const int src_y[3] = {0, std::max(0, top - 1), sh - bottom};
  const int src_h[3] = {top, 1, bottom};
  const int dst_x[4] = {0, e, std::max(e, dw - e), dw};
  const int dst_y[4] = {0, top, std::max(top, dh - bottom), dh};
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap* old = memory.SelectObject(&bitmap);
  dc->SetStretchBltMode(COLORONCOLOR);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const int w = dst_x[column + 1] - dst_x[column], h = dst_y[row + 1] - dst_y[row];
      if (w <= 0 || h <= 0 || src_w[column] <= 0 || src_h[row] <= 0) continue;
      const RECT piece{client.left + dst_x[column], client.top + dst_y[row],
                       client.left + dst_x[column] + w, client.top + dst_y[row] + h};
      if (!dc->RectVisible(&piece)) continue;
      dc->StretchBlt(client.left + dst_x[column], client.top + dst_y[row], w, h, &memory,
                     src_x[column], src_y[row], src_w[column], src_h[row], SRCCOPY);
    }
  }
  memory.SelectObject(old);
}

void DrawKeyed(CDC* dc, CBitmap& bitmap, const ButtonSkin& skin) {
  if (bitmap.m_hObject == nullptr) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap* old = memory.SelectObject(&bitmap);
  dc->TransparentBlt(skin.x, skin.y, skin.width, skin.height, &memory, 0, 0, skin.width,
                     skin.height, kMagenta);
  memory.SelectObject(old);
}

}  // namespace

void RegisterMainWindowTemplate() {
  static const bool registered = [] {
    DialogTemplate tmpl;
    tmpl.style |= WS_VISIBLE | WS_MINIMIZEBOX;
    RegisterDialogTemplate(CLobbyDlg::kTemplateId, tmpl);
    return true;
  }();
  (void)registered;
}

// ---- The router ------------------------------------------------------------------------------

struct CLobbyDlg::HostRoute {
  UINT message;
  void (CLobbyDlg::*handler)(WPARAM, LPARAM);
};

const CLobbyDlg::HostRoute CLobbyDlg::kHostRoutes[] = {
    {WM_HOST_ENTER_ROOM, &CLobbyDlg::OnHostEnterRoom},
    {WM_HOST_STATUS, &CLobbyDlg::OnHostStatus},
    {WM_HOST_ENTER_ROOM_RELAY, &CLobbyDlg::OnHostEnterRoomRelay},
    {WM_HOST_STATUS_TIMEOUT, &CLobbyDlg::OnHostStatusTimeout},
    {WM_HOST_URL_TABLE, &CLobbyDlg::OnHostUrlTable},
    {WM_HOST_ROOM_ENTERED, &CLobbyDlg::OnHostRoomEntered},
    {WM_HOST_MESSAGE_TEXT, &CLobbyDlg::OnHostMessageText},
    {WM_ROOM_STATUS_EVENT, &CLobbyDlg::OnRoomStatusEvent},
    {WM_HOST_ASK_ENTER, &CLobbyDlg::OnHostAskEnter},
    {WM_HOST_NET_STATE, &CLobbyDlg::OnHostNetState},
    {WM_HOST_ADD_FAVOURITE, &CLobbyDlg::OnHostAddFavourite},
    {WM_HOST_FAVOURITE_ANSWER, &CLobbyDlg::OnHostFavouriteAnswer},
    {WM_ROOM_OPEN_PAGE, &CLobbyDlg::OnRoomOpenPage},
    {WM_LOBBY_CHANGE_SCORE, &CLobbyDlg::OnLobbyChangeScore},
    {WM_HOST_POINTS_ANSWER, &CLobbyDlg::OnHostPointsAnswer},
    {WM_HOST_ELSEWHERE_LOGIN, &CLobbyDlg::OnHostElsewhereLogin},
    {WM_ROOM_SET_STRING, &CLobbyDlg::OnRoomSetString},
    {WM_ROOM_SHOW_ADMIN_PAGE, &CLobbyDlg::OnRoomShowAdminPage},
    {WM_HOST_ROOM_TYPE, &CLobbyDlg::OnHostRoomType},
    {WM_HOST_ROOM_REQUEST, &CLobbyDlg::OnHostRoomRequest},
    {WM_ROOM_TO_HOST, &CLobbyDlg::OnRoomToHost},
    {WM_ROOM_DISCONNECTED, &CLobbyDlg::OnRoomDisconnected},
    {WM_HOST_RUN_DIALOG, &CLobbyDlg::OnHostRunDialog},
    {WM_HOST_MARQUEE, &CLobbyDlg::OnHostMarquee},
    {WM_HOST_SKIN_CHANGED, &CLobbyDlg::OnHostSkinChanged},
    {WM_HOST_ROOM_1224, &CLobbyDlg::OnHostRoom1224},
    {WM_HOST_USER_IDX, &CLobbyDlg::OnHostUserIdx},
    {0, nullptr},
};

bool CLobbyDlg::IsRoutedMessage(UINT message) {
  for (const HostRoute* route = kHostRoutes; route->handler != nullptr; ++route)
    if (route->message == message) return true;
  return false;
}

LRESULT CLobbyDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  for (const HostRoute* route = kHostRoutes; route->handler != nullptr; ++route) {
    if (route->message == message) {
      (this->*route->handler)(wparam, lparam);
      return DefWindowProc(message, wparam, lparam);
    }
  }
  return CKtvBaseDlg::WindowProc(message, wparam, lparam);
}

LRESULT CLobbyDlg::ToLobby(UINT message, WPARAM wparam, LPARAM lparam) {
  return m_pLobby != nullptr ? m_pLobby->SendCommand(message, wparam, lparam) : 0;
}

LRESULT CLobbyDlg::ToRoom(UINT message, WPARAM wparam, LPARAM lparam) {
  return HasRoomWindow() ? m_dlgRoom.Relay(message, wparam, lparam) : 0;
}

void CLobbyDlg::PassTextOn(LRESULT (CLobbyDlg::*receiver)(UINT, WPARAM, LPARAM), UINT message,
                           WPARAM wparam, LPARAM lparam) {
  if ((this->*receiver)(message, wparam, lparam) == 0) FreeHostText(lparam);
}

bool CLobbyDlg::HasRoomWindow() const {
  return m_dlgRoom.m_hWnd != nullptr && ::IsWindow(m_dlgRoom.m_hWnd);
}

int CLobbyDlg::MessageBox(const CString& text, int kind, int width, bool link, CWnd* owner) {
  // Owned by the main window, which outlives every other: a box owned by the window that
  // happens to be active (the room's, which a refused login closes right after asking for the
  // box) would go with it before anyone read it. A caller that keeps its window until the box
  // is answered names it.
  CMsgBoxDlg box(text, kind, TRUE, owner != nullptr ? owner : this, width, kBoxHeight);
  box.SetLink(link ? TRUE : FALSE);
  return static_cast<int>(box.DoModal());
}

void CLobbyDlg::HidePopup() {
  if (m_dlgServer.m_hWnd == nullptr) return;
  m_dlgServer.PostMessage(WM_HOST_STATUS_TIMEOUT, 0, 0);
  m_dlgServer.ShowWindow(SW_HIDE);
}

void CLobbyDlg::DestroyRoomWindow() {
  if (m_dlgRoom.m_hWnd != nullptr) m_dlgRoom.DestroyWindow();
}

void CLobbyDlg::PlaceLobbyPopup() {
  if (m_popupPlacingPosted || m_hWnd == nullptr) return;
  m_popupPlacingPosted = PostMessage(kPlacePopupsMessage, 0, 0) != FALSE;
}

LRESULT CLobbyDlg::OnPlacePopups(WPARAM, LPARAM) {
  m_popupPlacingPosted = false;
  // The lobby's popups stay clear of the room's buttons: the lobby is told which room shows.
  const bool room_shown = HasRoomWindow() && m_dlgRoom.IsWindowVisible() && !m_dlgRoom.IsIconic();
  ToLobby(WM_LOBBY_PLACE_POPUP, 0,
          room_shown ? reinterpret_cast<LPARAM>(m_dlgRoom.m_hWnd) : LPARAM{0});
  return 0;
}

void CLobbyDlg::OnHostEnterRoom(WPARAM wparam, LPARAM lparam) {
  PostHostMessage(m_hWnd, WM_HOST_ENTER_ROOM_RELAY, wparam, lparam);
}

void CLobbyDlg::OnHostStatus(WPARAM kind, LPARAM step) {
  switch (step) {
    case 0:
      if (kind == 0) PostMessage(WM_CLOSE, 0, 0);
      if (kind == 1) ShowWindow(SW_SHOWNOACTIVATE);
      break;
    case 1:
      DestroyRoomWindow();
      ShowWindow(SW_HIDE);
      if (m_dlgServer.m_hWnd != nullptr)
        m_dlgServer.SetText(GetConfigText(u"IDS_KTVAPP_LOBBYLOGININGLOBBY"),
                            CServerDlg::kLobbyLogin);
      break;
    case 2:
      if (m_dlgServer.m_hWnd != nullptr) m_dlgServer.PostMessage(WM_HOST_STATUS_TIMEOUT, 0, 0);
      break;
    case 3:
      if (m_dlgServer.m_hWnd != nullptr) {
        m_dlgServer.SetText(GetConfigText(u"IDS_KTVAPP_LOBBYLOGININGROOM"), CServerDlg::kRoomEntry);
        m_dlgServer.ShowWindow(SW_SHOW);
      }
      break;
    default:
      break;
  }
}

void CLobbyDlg::OnHostEnterRoomRelay(WPARAM wparam, LPARAM lparam) {
  // The room plug-in learns the main window first, then takes the two entries; when nothing
  // takes them they are freed here.
  ToRoom(WM_HOST_ENTER_ROOM_RELAY, 0, reinterpret_cast<LPARAM>(m_hWnd));
  if (ToRoom(WM_HOST_ENTER_ROOM, wparam, lparam) == 0) FreeEnterRoomEntries(wparam, lparam);
}

void CLobbyDlg::OnHostStatusTimeout(WPARAM, LPARAM mode) {
  HidePopup();
  switch (mode) {
    case 1:
      // The lobby ends the attempt before the user is told, and tells only of an attempt still
      // under way: one that has logged in or failed meanwhile is not reported as timed out.
      ToLobby(WM_LOBBY_STATUS_TIMEOUT, 0, mode);
      break;
    case 2:
      if (EndTimedOutRoomEntry())
        MessageBox(LoadResString(kEnterRoomTimeoutString), CMsgBoxDlg::kOneButton, kBoxWidth);
      break;
    case 3:
      if (m_dlgServer.m_hWnd != nullptr) m_dlgServer.PostMessage(WM_HOST_STATUS_TIMEOUT, 0, 0);
      break;
    default:
      break;
  }
}

bool CLobbyDlg::EndTimedOutRoomEntry() {
  // The lobby's entry answer, should it come after the box, opens no room.
  ToLobby(WM_LOBBY_STATUS_TIMEOUT, 0, 2);
  if (!HasRoomWindow()) return true;
  // The room's login to its server, should its answer come after the box, completes nothing.
  if (ToRoom(WM_ROOM_STATUS_TIMEOUT, 0, 0) == kRoomWasEntered) return false;
  // A first entry: the room was never shown and is not kept. A room that was in use stays, lost.
  if (!m_dlgRoom.IsWindowVisible()) DestroyRoomWindow();
  return true;
}

void CLobbyDlg::OnHostUrlTable(WPARAM wparam, LPARAM lparam) {
  ToRoom(WM_HOST_URL_TABLE, wparam, lparam);  // the lobby keeps both records
}

void CLobbyDlg::OnHostRoomEntered(WPARAM, LPARAM result) {
  HidePopup();
  switch (result) {
    case 0:
      ToLobby(WM_LOBBY_RELOGIN, 2, 1);
      break;
    case 1:
      // The main window makes way only for a room that is there to be shown.
      if (HasRoomWindow()) {
        m_dlgRoom.SetForegroundWindow();
        m_dlgRoom.ShowWindow(SW_SHOW);
        m_dlgRoom.PostMessage(WM_SIZE, 0, 0);
        OnMinimized();
        PlaceLobbyPopup();
      }
      break;
    case 2:
      SetTimer(kBroadcastTimer, kBroadcastTickMs, nullptr);
      break;
    default:
      break;
  }
  if (m_dlgServer.m_hWnd != nullptr) m_dlgServer.PostMessage(WM_HOST_STATUS_TIMEOUT, 0, 0);
}

void CLobbyDlg::OnHostMessageText(WPARAM with_link, LPARAM text) {
  const CString message(HostText(text));
  FreeHostText(text);
  if (message.IsEmpty()) return;
  HidePopup();
  MessageBox(message, CMsgBoxDlg::kOneButton, kBoxWidth, with_link == 1);
}

void CLobbyDlg::OnRoomStatusEvent(WPARAM kind, LPARAM value) {
  const bool delivered = ToRoom(WM_ROOM_STATUS_EVENT, kind, value) != 0;
  if (!delivered && RoomStatusKindCarriesText(kind)) FreeHostText(value);
  if (kind == 5) ToLobby(WM_LOBBY_ROOM_STATUS, 5, value);
}

void CLobbyDlg::OnHostAskEnter(WPARAM kind, LPARAM answer) {
  if (kind == 1) {
    if (m_dlgServer.m_hWnd != nullptr) {
      m_dlgServer.SetText(u"正在更新房间资源，请稍候。。。", CServerDlg::kRoomResources);
      m_dlgServer.ShowWindow(SW_SHOW);
    }
    return;
  }
  HWND room = nullptr;
  if (HasRoomWindow()) {
    // Asked from the room (a link in it): the question stays with the room, which goes only
    // once it is answered; a window manager would bring the minimised main window back with a
    // box it owns.
    const HWND active = ::GetActiveWindow();
    const bool from_room =
        active != nullptr && ::GetAncestor(active, GA_ROOTOWNER) == m_dlgRoom.m_hWnd;
    if (!m_dlgRoom.IsWindowVisible()) {
      DestroyRoomWindow();
    } else if (MessageBox(LoadResString(kCloseRoomQuestionString), CMsgBoxDlg::kTwoButtons,
                          kBoxWidth, false, from_room ? &m_dlgRoom : nullptr) == CMsgBoxDlg::kOk) {
      DestroyRoomWindow();
    } else {
      // The box came up over the main window, which it leaves in front when it goes: the room
      // the user keeps comes back on top.
      room = m_dlgRoom.m_hWnd;
      m_dlgRoom.SetForegroundWindow();
    }
  }
  if (answer != 0) *reinterpret_cast<HWND*>(answer) = room;
}

RECT CLobbyDlg::NetStateRect() const {
  CRect client;
  GetClientRect(&client);
  return RECT{client.right - 140, client.bottom - 18, client.right, client.bottom};
}

void CLobbyDlg::OnHostNetState(WPARAM target, LPARAM state) {
  if (target == 1) {
    // The lobby reports its state at every pass of its connection watch: only a change is
    // painted.
    if (m_nNetState == static_cast<int>(state)) return;
    m_nNetState = static_cast<int>(state);
    const RECT area = NetStateRect();
    InvalidateRect(&area, FALSE);
  } else if (target == 2) {
    ToRoom(WM_HOST_NET_STATE, 0, state);
  }
}

void CLobbyDlg::OnHostAddFavourite(WPARAM, LPARAM) { ToLobby(WM_HOST_ADD_FAVOURITE, 0, 0); }

void CLobbyDlg::OnHostFavouriteAnswer(WPARAM wparam, LPARAM lparam) {
  ToRoom(WM_HOST_FAVOURITE_ANSWER, wparam, lparam);
}

void CLobbyDlg::OnRoomOpenPage(WPARAM wparam, LPARAM lparam) {
  ToLobby(WM_ROOM_OPEN_PAGE, wparam, lparam);
}

void CLobbyDlg::OnLobbyChangeScore(WPARAM wparam, LPARAM lparam) {
  PassTextOn(&CLobbyDlg::ToLobby, WM_LOBBY_CHANGE_SCORE, wparam, lparam);
}

void CLobbyDlg::OnHostPointsAnswer(WPARAM wparam, LPARAM lparam) {
  ToRoom(WM_HOST_POINTS_ANSWER, wparam, lparam);
}

void CLobbyDlg::OnHostElsewhereLogin(WPARAM, LPARAM close_room) {
  // The room (its mikes' sound and pictures with it) goes at once, not once the person has
  // read the notice: the other login holds the seat now. The box's own loop closes it.
  if (close_room == 1 && HasRoomWindow())
    m_dlgRoom.PostMessage(WM_COMMAND, CChatRoomDlg::kCloseId, 0);
  MessageBox(GetConfigText(u"IDS_KTVAPP_LOBBYELSEWHERELOGIN"), CMsgBoxDlg::kOneButton,
             kWideBoxWidth);
}

void CLobbyDlg::OnRoomSetString(WPARAM wparam, LPARAM lparam) {
  PassTextOn(&CLobbyDlg::ToRoom, WM_ROOM_SET_STRING, wparam, lparam);
}

void CLobbyDlg::OnRoomShowAdminPage(WPARAM wparam, LPARAM lparam) {
  PassTextOn(&CLobbyDlg::ToRoom, WM_ROOM_SHOW_ADMIN_PAGE, wparam, lparam);
}

void CLobbyDlg::OnHostRoomType(WPARAM, LPARAM kind) {
  if (HasRoomWindow()) return;
  m_dlgRoom.SetKind(static_cast<int>(kind));
  m_dlgRoom.Create(CKtvBaseDlg::kTemplateId, nullptr);
}

void CLobbyDlg::OnHostRoomRequest(WPARAM wparam, LPARAM lparam) {
  PassTextOn(&CLobbyDlg::ToLobby, WM_HOST_ROOM_REQUEST, wparam, lparam);
}

void CLobbyDlg::OnRoomToHost(WPARAM wparam, LPARAM lparam) {
  ToLobby(WM_ROOM_TO_HOST, wparam, lparam);
}

void CLobbyDlg::OnRoomDisconnected(WPARAM, LPARAM) {
  if (HasRoomWindow()) m_dlgRoom.PostMessage(WM_ROOM_DISCONNECTED, 0, 1);
  ToLobby(WM_ROOM_DISCONNECTED, 0, 0);
}

void CLobbyDlg::OnHostRunDialog(WPARAM, LPARAM dialog) {
  auto* owned = reinterpret_cast<CDialog*>(dialog);
  if (owned == nullptr) return;
  owned->DoModal();
  delete owned;
}

void CLobbyDlg::OnHostMarquee(WPARAM, LPARAM url) {
  const CString address(HostText(url));
  FreeHostText(url);
  if (address.IsEmpty() || m_wndBroadcast.m_hWnd == nullptr) return;
  // The strip shows the site's page: a web address only, never a local file as our own page.
  if (!IsWebAddress(address)) {
    std::fprintf(stderr, "lobby: a broadcast address refused (not http/https)\n");
    return;
  }
  m_wndBroadcast.Navigate2(address);
}

void CLobbyDlg::OnHostSkinChanged(WPARAM wparam, LPARAM icon_id) {
  LoadPoolBitmap(skin_root() + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"_Icon.bmp",
                 m_bmpIcon);
  if (m_dlgServer.m_hWnd != nullptr) m_dlgServer.PostMessage(WM_HOST_SKIN_CHANGED, wparam, icon_id);
  m_hWindowIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(static_cast<UINT>(icon_id)));
  SetIcon(m_hWindowIcon, TRUE);
  SetIcon(m_hWindowIcon, FALSE);
  SetWindowText(FormatChecked(GetConfigText(u"IDS_VERSION_CAPTION_NAME"), {GetSiteName()}));
}

void CLobbyDlg::OnHostRoom1224(WPARAM wparam, LPARAM lparam) {
  ToRoom(WM_HOST_ROOM_1224, wparam, lparam);
}

void CLobbyDlg::OnHostUserIdx(WPARAM, LPARAM user_idx) {
  m_nUserIdx = static_cast<int64_t>(user_idx);
  SetLobbyUserIdx(m_nUserIdx);
}

// ---- The window -------------------------------------------------------------------------------

LRESULT CLobbyDlg::OnAfterFirstPaint(WPARAM, LPARAM) {
  if (auto* app = dynamic_cast<CZarvelApp*>(AfxGetApp())) app->RunAfterFirstPaint();
  return 0;
}

BEGIN_MESSAGE_MAP(CLobbyDlg, CKtvBaseDlg)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_COPYDATA()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SYSCOMMAND()
ON_COMMAND(CLobbyDlg::kMinimizeId, OnMinimizeButton)
ON_COMMAND(CLobbyDlg::kMaximizeId, OnMaximizeButton)
ON_COMMAND(CLobbyDlg::kCloseId, OnCloseButton)
ON_MESSAGE(CLobbyDlg::kAfterFirstPaintMessage, OnAfterFirstPaint)
ON_MESSAGE(CLobbyDlg::kPlacePopupsMessage, OnPlacePopups)
END_MESSAGE_MAP()

CLobbyDlg::CLobbyDlg() : CKtvBaseDlg(nullptr, kWidth, kHeight, TRUE), m_dlgServer(this) {
  RegisterMainWindowTemplate();
}

CLobbyDlg::~CLobbyDlg() = default;

CString CLobbyDlg::SkinImage(const CString& name) const {
  return GetSkinImagePath(skin_root(), name);
}

void CLobbyDlg::LoadSkin() {
  m_skinFrame.Set(0, 0, 6, 130, u"lobbybg.bmp");
  m_skinMin.Set(120, 2, 28, 16, u"wndMin.bmp");
  m_skinMax.Set(92, 2, 40, 16, u"wndMax.bmp");
  m_skinClose.Set(52, 2, 47, 16, u"wndClose.bmp");
  m_skinIcon.Set(5, 5, 20, 20, u"Icon.bmp");
  LoadPoolBitmap(SkinImage(m_skinFrame.image[0]), m_bmpBack);
  LoadPoolBitmap(GetSiteIconPath(skin_root(), m_skinIcon.image[0]), m_bmpIcon);
}

BOOL CLobbyDlg::OnInitDialog() {
  CKtvBaseDlg::OnInitDialog();
  // From here on the host callbacks reach this window (the lobby plug-in is created below).
  SetMainWindowHandle(m_hWnd);
  Singleton<BitmapPool>::Instance();
  Singleton<CFontCreator>::Instance();
  ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX);
  LoadSkin();

  const DWORD button_style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  m_btnMin.Create(u"", button_style, CRect(0, 0, 0, 0), this, kMinimizeId);
  m_btnMax.Create(u"", button_style, CRect(0, 0, 0, 0), this, kMaximizeId);
  m_btnClose.Create(u"", button_style, CRect(0, 0, 0, 0), this, kCloseId);
  m_dlgServer.Create(CKtvBaseDlg::kTemplateId, this);
  m_wndBroadcast.CreateControl(CRect(0, 0, 0, 0), this, kBroadcastId);
  m_btnMin.SetBitmap(SkinImage(m_skinMin.image[0]));
  m_btnMax.SetBitmap(SkinImage(m_skinMax.image[0]));
  m_btnClose.SetBitmap(SkinImage(m_skinClose.image[0]));

  m_pLobby = LoadHostedPlugin(this, u"lobby", kLobbyPluginType, LobbyHostCallback, &m_pLobbyEntry);

  ToggleMaximize();
  // The caption is set only now, after the lobby plug-in exists: the lobby's single-instance
  // test looks for a window of this caption and must not find this one.
  SetWindowText(GetConfigText(u"IDS_VERSION_CAPTION_NAME"));
  return TRUE;
}

void CLobbyDlg::LayoutControls(int cx, int cy) {
  if (m_btnMin.m_hWnd == nullptr) return;
  m_btnMin.MoveWindow(cx - m_skinMin.x, m_skinMin.y, m_skinMin.width, m_skinMin.height, TRUE);
  m_btnMax.MoveWindow(cx - m_skinMax.x, m_skinMax.y, m_skinMax.width, m_skinMax.height, TRUE);
  m_btnClose.MoveWindow(cx - m_skinClose.x, m_skinClose.y, m_skinClose.width, m_skinClose.height,
                        TRUE);
  if (m_wndBroadcast.m_hWnd != nullptr) m_wndBroadcast.MoveWindow(25, cy - 20, 600, 16, TRUE);
  m_rcBroadcastIcon = RECT{5, cy - 19, 5 + 16, cy - 19 + 14};
  m_iconFrames.Forget();
  if (m_pLobby != nullptr) m_pLobby->MoveWindow(RECT{5, 31, cx - 5, cy - 22}, TRUE);
  Invalidate(FALSE);
}

void CLobbyDlg::OnPaint() {
  // The broadcast icon's frame changes repaint its rectangle alone, several times a second: each
  // frame is drawn over the background once and copied at its later turns. Any other paint may
  // have changed what lies under the icon, so the frames are drawn afresh after it.
  RECT dirty{};
  const RECT& icon = m_rcBroadcastIcon;
  if (m_pBroadcastIcon && GetUpdateRect(&dirty, FALSE) && dirty.left >= icon.left &&
      dirty.top >= icon.top && dirty.right <= icon.right && dirty.bottom <= icon.bottom) {
    CPaintDC dc(this);
    if (!m_iconFrames.Show(&dc, icon, m_pBroadcastIcon->GetCurrentFrame(),
                           m_pBroadcastIcon->GetFrameCount(),
                           [this, &icon](CDC* frame) { PaintArea(frame, icon); }))
      PaintArea(&dc, dc.m_ps.rcPaint);
    return;
  }
  m_iconFrames.Forget();
  CKtvBaseDlg::OnPaint();
}

void CLobbyDlg::OnSize(UINT type, int cx, int cy) {
  Default();
  // Minimised, the window has no size to lay out: its children (the lobby, and with it the
  // popups it places by the main window) stay as they were, for the restore to show again.
  if (type == SIZE_MINIMIZED) return;
  LayoutControls(cx, cy);
  // Shown again after a room (the lobby's own size unchanged): a popup that made way for the
  // room comes back beside the main window, or stays clear of a room still shown.
  PlaceLobbyPopup();
}

void CLobbyDlg::DrawContent(CDC* dc) {
  // The broadcast icon's frames and the network state repaint small rectangles several times
  // a minute or a second: what lies outside the rectangle being painted is not drawn (nor its
  // text looked up and laid out).
  CRect client;
  GetClientRect(&client);
  DrawNineSlice(dc, m_bmpBack, client);
  const RECT icon{m_skinIcon.x, m_skinIcon.y, m_skinIcon.x + m_skinIcon.width,
                  m_skinIcon.y + m_skinIcon.height};
  if (dc->RectVisible(&icon)) DrawKeyed(dc, m_bmpIcon, m_skinIcon);

  const COLORREF caption_colour = GetTypeColor(3);
  dc->SetBkMode(TRANSPARENT);
  const RECT caption{0, 0, client.right, kCaptionRows};
  if (dc->RectVisible(&caption)) {
    dc->SetTextColor(caption_colour);
    char version[4];
    GetClientVersion(version);
    dc->TextOut(32, 8,
                FormatChecked(GetConfigText(u"IDS_VERSION_CAPTION_TEXT"),
                              {version[0], version[1], version[2], version[3]}));
  }
  if (m_pBroadcastIcon && dc->RectVisible(&m_rcBroadcastIcon))
    m_pBroadcastIcon->Draw(dc, m_rcBroadcastIcon);
  const RECT net_state = NetStateRect();
  if (!dc->RectVisible(&net_state)) return;
  dc->SetTextColor(caption_colour);
  dc->TextOut(client.right - 140, client.bottom - 18, GetConfigText(u"IDS_KTVAPP_LOBBYNETSTATE"));
  const int state = std::clamp(m_nNetState, 0, 3);
  const NetStateLook& look = kNetStates[state];
  dc->SetTextColor(look.caption_colour ? caption_colour : look.colour);
  dc->TextOut(client.right - 80, client.bottom - 18, GetConfigText(look.key));
}

void CLobbyDlg::OnTimerHook(UINT_PTR id) {
  if (id != kBroadcastTimer) return;
  if (!m_pBroadcastIcon) {
    m_pBroadcastIcon = std::make_unique<CGifImage>();
    m_pBroadcastIcon->Load(SkinImage(u"sysbroad.gif"));
    InvalidateRect(&m_rcBroadcastIcon, FALSE);
  } else if (IsIconic() || !IsWindowVisible()) {
    // Nothing of the window shows (minimised, or hidden behind a room): the icon waits.
  } else if (m_pBroadcastIcon->NextFrame()) {
    InvalidateRect(&m_rcBroadcastIcon, FALSE);
  }
  // A picture that never changes (one frame, frames all alike, or none found) gives the
  // window thread nothing to wake for.
  if (!m_pBroadcastIcon->IsAnimated()) KillTimer(kBroadcastTimer);
}

void CLobbyDlg::ApplyMaximizeState() {
  if (m_bMaximized) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    MoveWindow(&work, TRUE);
    m_btnMax.SetBitmap(SkinImage(u"wndMaxRe.bmp"));
  } else {
    MoveWindow(&m_rcNormal, TRUE);
    m_btnMax.SetBitmap(SkinImage(u"wndMax.bmp"));
  }
  m_btnMax.Invalidate(FALSE);
}

void CLobbyDlg::ToggleMaximize() {
  m_bMaximized = m_bMaximized ? 0 : 1;
  m_bResizable = m_bMaximized ? 0 : 1;
  if (m_bMaximized) GetWindowRect(&m_rcNormal);
  ApplyMaximizeState();
}

void CLobbyDlg::OnRestored() { ApplyMaximizeState(); }

void CLobbyDlg::OnMinimized() {
  if (IsIconic()) {
    FlashWindow(m_hWnd, TRUE);
    return;
  }
  if (!m_bMaximized) GetWindowRect(&m_rcNormal);
  ShowWindow(SW_MINIMIZE);
}

void CLobbyDlg::OnLButtonDown(UINT flags, CPoint point) {
  CKtvBaseDlg::OnLButtonDown(flags, point);
  if (PointIn(m_rcBroadcastIcon, point)) {
    ToLobby(WM_ROOM_OPEN_PAGE, 0, kBroadcastIconCommand);
    return;
  }
  CRect client;
  GetClientRect(&client);
  // A press on a border zone resizes (the base took it); anywhere else it drags the window.
  if (!m_bMaximized && ZoneAt(client, point) == 0)
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

void CLobbyDlg::OnLButtonDblClk(UINT, CPoint point) {
  if (point.y < kCaptionRows) ToggleMaximize();
  Default();
}

void CLobbyDlg::OnMouseMove(UINT flags, CPoint point) {
  if (m_bMaximized) {
    Default();
    return;
  }
  CKtvBaseDlg::OnMouseMove(flags, point);
}

BOOL CLobbyDlg::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  if (PointIn(m_rcBroadcastIcon, cursor)) {
    ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  return CKtvBaseDlg::OnSetCursor(wnd, hit, message);
}

BOOL CLobbyDlg::OnCopyData(CWnd*, COPYDATASTRUCT* data) {
  // The data come from another process: the size may be odd, zero or huge and the text need
  // not be terminated. Take at most 64 KiB, whole UTF-16 units, up to the first zero.
  if (data == nullptr) return static_cast<BOOL>(Default());
  const size_t bytes =
      data->lpData != nullptr ? std::min<size_t>(data->cbData, kMaxCopyDataBytes) : 0;
  const auto* chars = static_cast<const WCHAR*>(data->lpData);
  size_t length = 0;
  while (length < bytes / sizeof(WCHAR) && chars[length] != 0) ++length;
  const LPARAM text = NewHostText(chars, static_cast<int>(length));
  if (ToLobby(WM_LOBBY_LAUNCH_TEXT, 0, text) == 0) FreeHostText(text);
  return static_cast<BOOL>(Default());
}

void CLobbyDlg::ExitChoice() {
  int choice = CExitDlg::kNoChoice;
  CExitDlg dialog(&choice, this);
  dialog.DoModal();
  if (choice == CExitDlg::kChangeLogin) {
    DestroyRoomWindow();
    ShowWindow(SW_HIDE);
    ToLobby(WM_LOBBY_RELOGIN, 0, 1);
  } else if (choice == CExitDlg::kExit) {
    PostMessage(WM_CLOSE, 0, 0);
  }
}

void CLobbyDlg::OnMinimizeButton() { OnMinimized(); }
void CLobbyDlg::OnMaximizeButton() { ToggleMaximize(); }
void CLobbyDlg::OnCloseButton() { ExitChoice(); }

void CLobbyDlg::OnSysCommand(UINT id, LPARAM lparam) {
  if ((id & 0xFFF0) == SC_CLOSE) {
    ExitChoice();
    return;
  }
  CKtvBaseDlg::OnSysCommand(id, lparam);
}

void CLobbyDlg::OnClose() {
  m_pBroadcastIcon.reset();
  KillTimer(kBroadcastTimer);
  // The end goes before whatever waits in the queue (a busy room's records): a stop or the exit
  // choice does not wait behind a flood. What waits is freed with the windows.
  platform::wnd::PostQuitMessageFirst(kQuitCode);
  Default();
}

void CLobbyDlg::OnDestroy() {
  CKtvBaseDlg::OnDestroy();
  DestroyRoomWindow();
  if (m_pLobbyEntry != nullptr) {
    ReleaseHostedPlugin(m_pLobbyEntry, m_pLobby);
    Singleton<BitmapPool>::DestroyInstance();
    Singleton<CFontCreator>::DestroyInstance();
  }
  m_nUserIdx = 0;
  SetLobbyUserIdx(0);
  SetMainWindowHandle(nullptr);
}
