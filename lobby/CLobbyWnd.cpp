#include "lobby/CLobbyWnd.h"

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LobbyWndMessages.h"
#include "client/OptionsDialog.h"
#include "lobby/CSplitWnd.h"
#include "lobby/LobbyListMessages.h"
#include "lobby/LobbyMessages.h"
#include "lobby/LobbyResourceMessages.h"
#include "lobby/LobbyWebRequests.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/system_metrics.h"
#include "shell/CEnvConfig.h"
#include "ui/CHtmlCtrl.h"

BEGIN_MESSAGE_MAP(CLobbyWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_LOBBY_READY, OnLobbyReady)
ON_MESSAGE(WM_LOBBY_BIND_SCHEME, OnBindScheme)
ON_MESSAGE(WM_LOBBY_START, OnLobbyStart)
ON_MESSAGE(WM_LOBBY_CHANGE_SCORE, OnChangeScore)
ON_MESSAGE(WM_HOST_ROOM_REQUEST, OnRoomRequest)
ON_MESSAGE(WM_LOBBY_LAUNCH_TEXT, OnLaunchText)
// The lobby protocol: room entry, timers and the messages of pages and dialogs.
ON_WM_TIMER()
ON_MESSAGE(WM_HTML_COMMAND, OnHtmlCommand)
ON_MESSAGE(WM_ROOM_DISCONNECTED, OnReenterRoom)
ON_MESSAGE(WM_LOBBY_LOGIN, OnLobbyLogin)
ON_MESSAGE(WM_LOBBY_LOGIN_WITH, OnLoginWith)
ON_MESSAGE(WM_LOBBY_OPTIONS_APPLIED, OnOptionsApplied)
ON_MESSAGE(WM_LOBBY_REFRESH_USER, OnRefreshUser)
ON_MESSAGE(WM_LOBBY_STREAM_TYPE, OnStreamType)
ON_MESSAGE(WM_LOBBY_USER_CHECKED, OnUserChecked)
ON_MESSAGE(WM_LOBBY_MANUAL_MIC, OnManualMic)
ON_MESSAGE(WM_LOBBY_SERVER_LINE, OnServerLine)
ON_MESSAGE(WM_ROOM_OPEN_PAGE, OnRoomOpenPage)
ON_MESSAGE(WM_ROOM_SET_STRING, OnRoomSetString)
ON_MESSAGE(WM_LOBBY_GUEST_LOGIN, OnGuestLogin)
ON_MESSAGE(WM_LOBBY_AUTO_LOGIN, OnAutoLoginBox)
ON_MESSAGE(WM_LOBBY_LEFT_PANEL, OnLeftPanelShown)
ON_MESSAGE(WM_LOBBY_VIDEO_TOOL, OnLaunchVideoTool)
ON_MESSAGE(WM_LOBBY_ROOM_STATUS, OnRefreshMainPage)
ON_MESSAGE(WM_LOBBY_PLACE_POPUP, OnPlacePopup)
ON_MESSAGE(WM_LOBBY_STATUS_TIMEOUT, OnStatusTimeout)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
// The word filter, the faces and the resource packs.
ON_MESSAGE(WM_LOBBY_FILTER_WORDS, OnFilterWords)
ON_MESSAGE(WM_LOBBY_RESOURCE_DOWNLOAD, OnResourceDownload)
ON_MESSAGE(WM_LOBBY_RESOURCE_INSTALLED, OnResourceInstalled)
ON_MESSAGE(WM_ROOM_TO_HOST, OnResourceRequest)
// The face: layout, splitter, cursor, clicks and the lobby menu.
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_NOTIFY(SPN_MOVED, kLobbySplitterId, OnSplitterNotify)
ON_COMMAND(kLobbyMenuButtonId, OnLobbyMenu)
// Web commands and background requests.
ON_COMMAND(kLobbyToolCommands[kToolHome], OnHomeButton)
ON_COMMAND(kLobbyToolCommands[kToolProxy], OnProxyButton)
ON_COMMAND(kLobbyToolCommands[kToolScore], OnScoreButton)
ON_COMMAND(kLobbyToolCommands[kToolCharge], OnChargeButton)
ON_COMMAND(kLobbyToolCommands[kToolHelp], OnHelpButton)
ON_COMMAND(kLobbyChangeLoginCommand, OnChangeAccount)
ON_COMMAND(kLobbyPersonalSettingsCommand, OnPersonalSettings)
ON_MESSAGE(WM_LOBBY_LIST, OnLobbyList)
ON_MESSAGE(WM_HOST_ADD_FAVOURITE, OnAddFavourite)
ON_MESSAGE(WM_LOBBY_FAVOURITE_DONE, OnFavouriteDone)
ON_MESSAGE(WM_LOBBY_POINTS_DONE, OnPointsDone)
END_MESSAGE_MAP()

CLobbyWnd::CLobbyWnd() = default;

CLobbyWnd::~CLobbyWnd() {
  if (m_hWnd != nullptr) DestroyWindow();
  // A window that went without its own destroy handler (its parent was torn down first) still
  // owns its downloads.
  StopResourceDownloads();
  CloseSessions();
  DeleteDialogs();
}

BOOL CLobbyWnd::CreateInHost(CWnd* host) {
  return Create(nullptr, nullptr, kStyle, CRect(0, 0, 0, 0), host, kControlId);
}

// The folder above the series folder, with its trailing backslash: the series root without its
// last backslash, cut after the backslash that is then last.
static CString SkinRootOf(const CString& series_root) {
  CString root = series_root;
  int last = root.ReverseFind(u'\\');
  if (last >= 0) root = root.Left(last);
  last = root.ReverseFind(u'\\');
  if (last >= 0) root = root.Left(last + 1);
  return root;
}

int CLobbyWnd::OnCreate(LPCREATESTRUCT create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  m_skinRoot = SkinRootOf(GetSeriesRootDir());
  InitLayout();
  LoadHeadImages();

  CreateDialogs();
  CreateFace();
  CreateZonePanel();

  // The site query's thread and the login dialog (its pictures, fonts and painting) wait
  // until the lobby has been painted and shown.
  const WPARAM show_login = RunSingleInstance() ? 1 : 0;
  if (!platform::wnd::PostWhenIdle(m_hWnd, WM_LOBBY_START, show_login, 0))
    OnLobbyStart(show_login, 0);
  return 0;
}

LRESULT CLobbyWnd::OnLobbyStart(WPARAM show_login, LPARAM) {
  StartSiteQuery();
  SetTimer(kLobbySiteQueryTimer, kLobbySiteQueryDelayMs, nullptr);
  if (show_login != 0) OnLobbyReady(0, 0);
  return 0;
}

void CLobbyWnd::OnDestroy() {
  CWnd::OnDestroy();
  m_workers.Close();  // workers still running report nothing from now on
  StopResourceDownloads();
  LoadSaveConfig(0);
  CloseSessions();
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.DestroyWindow();
  m_linkFont.DeleteObject();
}
