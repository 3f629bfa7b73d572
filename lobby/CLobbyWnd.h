// CLobbyWnd: the lobby window, the lobby plug-in's child inside the main window (control id
// 2000). It owns everything the lobby does with the lobby server: finding the servers (site
// query and probes), the login session, the settings record, the login dialog and the room
// requests.
//
// Ownership: created and destroyed by its plug-in (CLobby); the object outlives its window
// until the plug-in deletes it. The window owns its sessions (site query, probes, login
// session) and deletes them when it is destroyed; records they posted that are still queued
// are freed by the queue. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/HeadImageTable.h"
#include "client/KyComSession.h"
#include "client/LobbySettings.h"
#include "client/LobbyWndMessages.h"
#include "client/RoomUser.h"
#include "client/ServerEntry.h"
#include "lobby/CLobbyListWnd.h"
#include "lobby/ConnectionWatch.h"
#include "lobby/LobbyLayout.h"
#include "lobby/LobbyWorkers.h"
#include "lobby/LobbyZones.h"
#include "lobby/LoginConnectionState.h"
#include "platform/base/CString.h"
#include "platform/base/kernel_object.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "platform/wnd/CWnd.h"
#include "ui/CBitmapEx.h"
#include "ui/CHtmlCtrl.h"
#include "ui/CSkinButton.h"
#include "ui/CSkinDC.h"

struct gep_msg_129;
class CBankDlg;
class CLoginDlg;
class IOptionsDialog;
class CSplitWnd;
class CSysMsgDlg;

// Lobby window messages of its start-up (the host's numbers are in HostMessages.h).
constexpr UINT WM_LOBBY_READY = 1132;  // wParam 0 or 2, lParam 1: back from a logout
// Registers the program's URL scheme once the first window is painted.
constexpr UINT WM_LOBBY_BIND_SCHEME = WM_APP + 0x201;
// Starts the site query and, with wParam 1, shows the login dialog: posted once the lobby
// window exists and taken when the loop is first idle, so the lobby paints and goes up first.
constexpr UINT WM_LOBBY_START = WM_APP + 0x202;
constexpr UINT kLobbySiteQueryTimer = 706;
constexpr UINT kLobbySiteQueryDelayMs = 3000;
// Ends the wait of a login for the site's answer when the query's time has passed.
constexpr UINT kLobbySiteWaitTimer = 707;
// Command id of the login dialog's login button (the automatic login posts it).
constexpr UINT kLoginButtonId = 3404;
// The login dialog's hint while it waits for the user ("请输入您的帐号进行登录...").
constexpr UINT kLoginHintText = 10053;
// What the toolbar's score button (the user's points and rights) is called.
inline constexpr const WCHAR* kRightsButtonCaption = u"我的权限";
constexpr int kMaxProbes = 10;

class CLobbyWnd : public CWnd {
 public:
  static constexpr UINT kControlId = 2000;
  static constexpr DWORD kStyle = 0x56000000;  // child, visible, clip siblings and children

  CLobbyWnd();
  ~CLobbyWnd() override;

  // Creates the window as a child of `host` with an empty rectangle.
  BOOL CreateInHost(CWnd* host);

  // --- Settings (config.dat, room.dat, registry) ---------------------------------------------
  // Mode 1 loads, mode 0 saves (see LobbySettings.h).
  void LoadSaveConfig(int mode);
  // Saves the settings when they differ from what was last loaded or saved: called wherever
  // one changes, so a stop of any kind keeps them.
  void SaveChangedSettings();
  LobbySettings& settings() { return m_settings; }
  const CString& personal_path() const { return m_personalPath; }

  // --- Server discovery ----------------------------------------------------------------------
  // Sends the site query (a site-query session owned by the window; an earlier one is
  // released first).
  void StartSiteQuery();
  // The sessions of this window: the site query, the probes and the login session. Null when
  // `lparam` is none of them (a session that was already replaced or deleted).
  KyComSession* FindLiveSession(LPARAM lparam) const;
  bool IsProbe(const KyComSession* session) const;
  // Message 129 (site answer or a server's push): net interface, configured list, preferred
  // line, probes. A record from the site query also releases the site-query session. The caller
  // frees the record. The site's answer also moves a login session that has not logged in yet
  // to the site's servers (see MoveLoginToSiteServers).
  void OnServerConfig(KyComSession* session, const gep_msg_129* config);
  // A login session built from the saved list before the site answered holds servers that may
  // be long gone: until it has logged in, it takes the site's list (an attempt under way starts
  // again on the site's servers) and that list replaces the saved one.
  void MoveLoginToSiteServers();
  // A hello answer on a probe (whatever its result): the probe stops, the answered flag is
  // cleared and the probe's server joins the answering servers (once per host and port).
  void OnProbeAnswer(KyComSession* probe);
  // The login list choice of a login attempt (1135 with lParam 1): builds or refreshes the login
  // session for `account`, saves the sorted list and connects.
  void ConnectLoginSession(const CString& account);
  // Starts an attempt of the login session; `relogin` when the lobby brings a logged-in user's
  // connection back by itself.
  void ConnectLogin(bool relogin);
  // Reads "ServerAddrs" when the flag allows.
  void ReadServerAddrs(CString& text);
  void SaveServerAddrs();

  const std::vector<ServerEntry>& configured_servers() const { return m_servers; }
  const std::vector<ServerEntry>& answering_servers() const { return m_answeringServers; }
  KyComSession* probe(int slot) const { return m_probes[slot].get(); }
  KyComSession* login_session() const { return m_pLoginSession.get(); }
  KyComSession* site_query() const { return m_pSiteQuery.get(); }
  int32_t preferred_line() const { return m_preferredLine; }
  const CString& launch_url() const { return m_launchUrl; }

  // The launch URL of a command line: the text after the first "//" without its last two
  // characters; empty when there is no "//" (found is then false).
  static CString ExtractLaunchUrl(const CString& command_line, bool* found);
  // Gives the process its one automatic login back (tests only; no lobby window may exist).
  static void ResetAutoLoginChanceForTests();

  // Mouse messages of the window and its children reach the toolbar's tooltip on their way.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnDestroy();
  // 1132: shows the login dialog, loads the settings, the one automatic login.
  afx_msg LRESULT OnLobbyReady(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnBindScheme(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnLobbyStart(WPARAM show_login, LPARAM lparam);
  // 1198: a launch URL handed over by the main window (heap text, freed here).
  afx_msg LRESULT OnLaunchText(WPARAM wparam, LPARAM lparam);
  // 1189: a room request text (heap text): passed on as an HTML command to this window.
  afx_msg LRESULT OnRoomRequest(WPARAM wparam, LPARAM lparam);
  // The face is painted in one step through a double buffer, so nothing is erased first.
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

  // Start-up steps of OnCreate after the base creation (the single instance and hand-over);
  // returns false when this copy handed its launch URL over and is ending.
  bool RunSingleInstance();
  // Closes and deletes the site query, the probes and the login session.
  void CloseSessions();
  // The dialogs the window owns: options, the two bank pages and the system message (their
  // objects made with the window, each window when it is first needed), the login dialog
  // (created by the first 1132).
  void CreateDialogs();
  void DeleteDialogs();
  // The dialog with its window made on first use; null when there is none or it could not be
  // made.
  IOptionsDialog* OptionsDialogWindow();
  CBankDlg* BankDialogWindow(int index);  // 0: the bank, 1: the privilege page
  CSysMsgDlg* SysMsgDialogWindow();
  // Puts the system message popup in the work area's bottom right corner, when it has a window;
  // above the main window's status strip when the corner would cover it. While a room shows,
  // the popup takes the first corner of the work area clear of the room's window, or the top
  // left (over the room's emblem, away from its buttons) when the room covers every corner.
  // While the main window is minimised or hidden and no room shows, a popup placed before keeps
  // its place.
  void PlaceSysMsgDialog();
  // 1132's login dialog steps: create it once, hint, input, addresses, auto-login box, show.
  void ShowLoginDialog(LPARAM lparam);
  // Back to the login from a logged-in user: the windows that belong to that user's session
  // (the options and bank dialogs, the system message popup, the tooltip) go with it.
  void HideSessionWindows();
  // The automatic login: the login button of the dialog, posted.
  void StartAutoLogin();

  // --- Connection and discovery ---------------------------------------------------------------
  std::vector<ServerEntry> m_servers;           // configured servers
  std::vector<ServerEntry> m_answeringServers;  // in order of their hello answers
  std::array<std::vector<ServerEntry>, kMaxProbes> m_probeLists;
  std::array<std::unique_ptr<KyComSession>, kMaxProbes> m_probes;
  std::unique_ptr<KyComSession> m_pSiteQuery;
  DWORD m_siteQueryAskedTick = 0;  // when m_pSiteQuery was asked
  std::unique_ptr<KyComSession> m_pLoginSession;
  int32_t m_preferredLine = 0;

  // --- Settings and start-up -----------------------------------------------------------------
  LobbySettings m_settings;
  CString m_personalPath;
  CString m_skinRoot;
  CString m_launchUrl;
  HANDLE m_hInstanceMutex = nullptr;  // open for the life of the process
  HANDLE m_hLoginMutex = nullptr;
  CLoginDlg* m_pLoginDlg = nullptr;              // owned
  std::unique_ptr<IOptionsDialog> m_pOptionDlg;  // null when the program installed none
  CBankDlg* m_pBankDlg[2] = {};        // owned, made when first opened: 350 x 186 and 465 x 520
  CSysMsgDlg* m_pSysMsgDlg = nullptr;  // owned; a window without a parent
  bool m_sysMsgPlaced = false;         // placed by the shown main window once
  HWND m_hShownRoom = nullptr;         // the room the host last said shows; checked at each use

  // --- Lobby protocol state ------------------------------------------------------------------
  std::vector<uint8_t> m_sessionId;  // 16 bytes of the login answer
  std::string m_randstr;             // challenge text of the hello answer
  CString m_roomIdText;
  CString m_roomPassword;
  int32_t m_visibleEntry = 1;
  int32_t m_roomType = 100;
  // The room's ask to be entered again: one request, sent once on each logged-in connection
  // and again there only when its answer can no longer come (the library drops one later than
  // its 30-second time-out), until an entry answers it or the session ends.
  struct RoomReentry {
    bool wanted = false;    // the room asked and no entry was handed since
    uintptr_t request = 0;  // the context of the entry request out for it; 0: none
    uint64_t sentOn = 0;    // the login connection (its attempt's generation) it went out on
    DWORD sentTick = 0;
  };
  RoomReentry m_reentry;
  // The login connection: its attempt, hello, login, silence and back-off (the next step of each
  // watch pass follows from it and the time), the user's own login under way, and the user's
  // room entry still wanted (room entry requests carry its numbers as their context). When the main
  // window gives up waiting for the user's attempt, it is ended before the user is told
  // (AbandonLoginAttempt).
  LoginConnectionState m_link;
  // The logged-in session's windows are the user's on the screen: off while the login dialog
  // stands in for them (a change of user), so the session's notices do not bring them back.
  bool m_sessionOnScreen = false;
  SavedLobbyValues m_savedValues;  // what config.dat holds (last load or save)
  // The zone list was refused or not answered: the watch asks for it again on each pass until
  // it comes, so the lobby never waits on a list that will not come.
  bool m_zoneListRetry = false;

  // --- Lobby protocol: net handler, room entry, timers and the lobby's messages -------------
 public:
  // The own account's record (shared with the room by pointer), the zones of the last list
  // answer and the connection watch.
  OwnUser& own_user() { return m_ownUser; }
  const LobbyZones& zones() const;
  const ConnectionWatch& watch() const { return m_link.watch(); }
  const LoginConnectionState& login_state() const { return m_link; }
  const std::vector<uint8_t>& session_id() const { return m_sessionId; }
  uint32_t server_time() const { return m_serverTime; }
  // The head-image table of the skin ("imageheader.xml").
  const HeadImageTable& head_images() const { return m_headImages; }
  // The name of the last keyed push "msg" ("msg", "filter" or empty).
  const CString& last_push_name() const { return m_lastPushName; }
  // The room password dialog of a room request; tests replace it. Returns IDOK with the
  // password, or IDCANCEL.
  using RoomPasswordPrompt = INT_PTR (*)(CWnd* parent, CString* password);
  void set_room_password_prompt(RoomPasswordPrompt prompt) { m_roomPasswordPrompt = prompt; }

 protected:
  // Every message from WM_SESSION_BASE to kLastSessionMessage goes to the net handler first.
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnSessionMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnConnectedEvent(KyComSession* session);
  void OnClosedEvent(KyComSession* session);
  void OnHelloAnswer(KyComSession* session, const SessionMessageRecord& record);
  void OnLoginAnswer(KyComSession* session, const SessionMessageRecord& record);
  void OnPasswordAnswer(KyComSession* session, const SessionMessageRecord& record);
  void OnProfileAnswer(KyComSession* session, const SessionMessageRecord& record);
  void OnKeepAliveAnswer(KyComSession* session, const SessionMessageRecord& record);
  void OnElsewhereLogin(KyComSession* session, const SessionMessageRecord& record);
  void OnZoneList(KyComSession* session, const SessionMessageRecord& record);
  void OnServerConfigRecord(KyComSession* session, const SessionMessageRecord& record);
  void OnUserInfoAnswer(KyComSession* session, const SessionMessageRecord& record);
  void OnEnterRoomAnswer(KyComSession* session, const SessionMessageRecord& record);
  void OnKeyedPush(KyComSession* session, const SessionMessageRecord& record);
  // After every zone list: the launch link (once) and a pending room re-entry.
  void AfterZoneList();
  // The zone list after a login the user asked for: the login dialog and status popup go, the
  // main window shows the lobby, the daily message is asked for (the link tree is collapsed the
  // first time only). A connection that came back by itself only runs AfterZoneList.
  void ShowLobbyAfterLogin();
  bool m_shownAfterLogin = false;
  // Shows the error text of a failed answer through the host (a heap copy).
  void ShowLobbyError(int32_t result);
  // After a refused login: nobody is logged in any more, the login dialog waits for the user
  // and the main window is shown behind it.
  void ShowLoginRefused();
  // The record's answer when it succeeded; a failed answer shows its error text. Null for a
  // failure or a missing payload.
  template <typename T>
  const T* SucceededAnswer(const SessionMessageRecord& record);
  // Sends on the login session's connection; -1 without one.
  int SendRequest(uint32_t type, const void* record);
  // 1139 from the main window: its status popup gave up waiting (lParam the popup's mode: 1 a
  // lobby login, 2 a room entry).
  afx_msg LRESULT OnStatusTimeout(WPARAM wparam, LPARAM mode);
  // Ends the login attempt the user is about to be told has timed out: its connection closes
  // with every request it still waits for, what it already posted is dropped, nobody is logged
  // in on it and the login dialog takes input again. False when no attempt is under way (it
  // has shown the lobby or ended with its own message meanwhile): nothing is to be told.
  bool AbandonLoginAttempt();
  // The user's login found no server to talk to (none is known, or its connection closed
  // before the login was answered): the attempt ends and the user is told at once that the
  // site cannot be reached, rather than as a time-out once the status popup gives up.
  void TellSiteUnreachable();
  // The site's query is asked and not answered, and recently enough that its answer may come.
  bool SiteQueryMayAnswer() const;
  // A login the user started waits for the site's answer (it has no server, or its connection
  // closed before the login was answered): AwaitSiteForLogin ends the wait when the query's
  // time is over, and EndSiteWait then tells the user at once that the site cannot be reached.
  void AwaitSiteForLogin();
  void EndSiteWait();
  // The work of a session whose user is gone from the screen (a change of user, a login that
  // failed): the daily message timer, the workers' answers meant for its room, a room entry or
  // re-entry still to come.
  void EndSessionWork();
  // The login connection lost its site: while the site has answered no hello on the current
  // connection, each watch pass asks again on it (a small request on a connection already
  // open), so a site that wakes up is heard from within a pass instead of at the next
  // reconnect of the back-off.
  void ProbeSilentSite();
  void SendHello(KyComSession* session);

  // Room entry.
  afx_msg LRESULT OnHtmlCommand(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnReenterRoom(WPARAM wparam, LPARAM lparam);
  void RequestRoom(const CString& command);
  void SendEnterRoom();
  // Sends the room's re-entry request on the logged-in connection unless one is out on it
  // that may still be answered (m_reentry).
  void SendReentry();

  // Timers 700, 701, 702, 705, 706, 707.
  afx_msg void OnTimer(UINT_PTR id);
  void RunConnectionWatch();
  void ReconnectLoginSession();
  // Wakes the window for the login connection's next try when it is due before the next pass.
  void WakeForNextTry();
  void ShowDailyMessage();
  void PollUpdate();

  // Messages of the main window, the pages and the dialogs.
  afx_msg LRESULT OnLobbyLogin(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnLoginWith(WPARAM wparam, LPARAM lparam);
  // 1192: the room reported it was entered; the main page is loaded again.
  afx_msg LRESULT OnRefreshMainPage(WPARAM wparam, LPARAM lparam);
  // A room came up in front of the minimised main window, or the main window came back: the
  // system message popup finds its place again.
  afx_msg LRESULT OnPlacePopup(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnOptionsApplied(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnRefreshUser(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnStreamType(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnUserChecked(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnManualMic(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnServerLine(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnRoomOpenPage(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnRoomSetString(WPARAM wparam, LPARAM lparam);
  // Starts a login with these credentials (1135 and 1194); nothing while one is under way.
  void StartLogin(const CString& account, const CString& password);
  bool IsConnected() const;
  // The session id as 32 lower-case hexadecimal digits (empty before a login).
  CString GetSessionIdHex() const;
  // The sign of the site's signed pages for the current session and password.
  CString PageSign() const;
  // Navigates the system-message dialog to the site's "msg" page and shows it (when it has a
  // window) with `show` (SW_SHOW, SW_SHOWNA).
  void ShowSystemMessage(int show);
  // Reads the skin's avatar groups ("imageheader/imageheader.xml"); an empty table without it.
  void LoadHeadImages();

  OwnUser m_ownUser;
  HeadImageTable m_headImages;
  CString m_loginAccount;
  CString m_loginPassword;  // kept for the challenge and the room proof; never logged
  // What the last options apply sent: the answers apply this, not the options dialog's copy,
  // which the user may have edited or reloaded since. Never logged.
  OwnUser m_sentProfile;
  CString m_sentPassword;  // empty when no password change is waiting for its answer
  std::string m_pwdHex;    // the password digest of the last challenge
  std::vector<uint8_t> m_serverId;
  std::vector<uint8_t> m_encryptSeed;
  CString m_helloAddr;  // the address the hello answer named
  uint32_t m_serverTime = 0;
  CString m_lastPushName;
  RoomPasswordPrompt m_roomPasswordPrompt = nullptr;

  // --- Background web requests and the lobby's layout messages -------------------------------
 public:
  int left_panel_shown() const { return m_leftPanelShown; }
  // Bounds the guest page's request (tests; 0 keeps the request's own bound).
  void set_guest_page_timeout_ms(long ms) { m_guestPageTimeoutMs = ms; }
  // Background requests started and not yet joined.
  size_t pending_workers() const { return m_workers.pending(); }

 protected:
  // 1193 with lParam 2: the guest information request on a worker.
  afx_msg LRESULT OnGuestLogin(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnAutoLoginBox(WPARAM on, LPARAM);
  // 1209: shows or hides the left panel and lays the window out again.
  afx_msg LRESULT OnLeftPanelShown(WPARAM wparam, LPARAM lparam);
  // 1221: starts the video tool of a device (lParam a text the sender keeps).
  afx_msg LRESULT OnLaunchVideoTool(WPARAM wparam, LPARAM lparam);

  int m_leftPanelShown = 1;
  long m_guestPageTimeoutMs = 0;
  LobbyWorkers m_workers;  // closed in WM_DESTROY; the program's end joins them

  // --- Face: layout, painting, toolbar, lobby menu, splitter --------------------------------
 public:
  // The places of the last layout (client coordinates) and the splitter's offset.
  const LobbyPlaces& places() const { return m_places; }
  int split_offset() const { return m_splitOffset; }
  // The caption of the quick link as last painted.
  const CString& link_text() const { return m_linkText; }
  // The name shown beside the avatar: nickname and user number.
  const CString& display_name() const { return m_displayName; }
  CToolTipCtrl& tooltip() { return m_tooltip; }
  bool has_head_image() const { return m_bmpHead.m_hObject != nullptr; }
  CHtmlCtrl& main_page() { return m_mainPage; }
  CHtmlCtrl& banner_page() { return m_bannerPage; }
  CSplitWnd* splitter() const { return m_pSplitter.get(); }
  // The head image file of a head number: the first picture of the head-image table that reads
  // as the number; empty when none does.
  CString GetHeadImagePath(int head) const;

 protected:
  // Loads the bar strip, the user-area background and the avatar frame; true when all three
  // loaded (a missing one leaves its part unpainted).
  bool InitLayout();
  void SetButtonSkin(const LobbyElement& element, CSkinButton& button);
  // WM_CREATE: the link font, the buttons, the pages and the splitter.
  void CreateFace();
  // Places every child for the current client rectangle.
  void LayoutChildren();
  void OnSplitterMoved(int delta);
  // The banner page gets its address once, after the first settings load.
  void NavigateBannerOnce();
  // The own user's head image (login answer, profile change) and the name beside it.
  void LoadAvatarImage();
  void SetDisplayName();
  // After a successful login: the head image, the small picture page and, unless it was a
  // relogin, the room directory and the name beside the avatar.
  void ShowLoggedInUser();
  void PaintFace(CDC* dc, const RECT& rc);
  void OpenQuickLink();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSplitterNotify(NMHDR* header, LRESULT* result);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLobbyMenu();

  LobbyLayout m_layout;
  LobbyPlaces m_places;
  CBitmapEx m_bmpBar;
  CBitmapEx m_bmpUserInfo;
  CBitmapEx m_bmpAvatarFrame;
  CBitmapEx m_bmpHead;  // the own user's head image; may be absent
  CSkinButton m_btnMenu;
  std::array<CSkinButton, kToolCount> m_btnTools;
  CToolTipCtrl m_tooltip;
  CHtmlCtrl m_mainPage;
  CHtmlCtrl m_bannerPage;
  std::unique_ptr<CSplitWnd> m_pSplitter;
  CFont m_linkFont;  // created in WM_CREATE, deleted in WM_DESTROY
  CString m_linkText;
  CString m_displayName;
  int m_splitOffset = 0;
  int m_avatarHover = 0;
  bool m_bannerNavigated = false;
  // --- Word filter, faces and resource packs ------------------------------------------------
 public:
  // Fills the faces of the settings from the face folder's "face.xml" (UI thread; the catalogue
  // is built apart and swapped in). `clear` empties them first, as after a pack install. 0 when
  // they were already loaded or the file could not be read, else 1.
  int LoadFaces(int clear = 0);
  // Another copy of the program may replace the pack folders under this one (the folders'
  // install stamps then change): the faces are read again and the room is handed the settings
  // again, so its pickers reload too. Run by the connection watch; 1 when it reloaded.
  int ReloadReplacedResources();
  // Checks the downloaded package against the installed (1) or the fresh (0) description on a
  // worker (the package is a file of any size from the site: its digest is never read on the
  // window thread) and, when its digest matches, installs it there (WM_LOBBY_RESOURCE_INSTALLED
  // tells the end; a package missing or unlike the description does what `on_missing`, the
  // kOnPackMissing... bits, says). 1 when the check started, or when the fresh description is
  // the installed one (the pack in place is current: nothing is downloaded or unpacked again).
  int CheckResourcePack(int installed, LPARAM on_missing = 0);
  // The word filter request, on a worker: fetches the list and posts it. 1 when a list was read.
  static int DownloadWordFilter(const CString& address, WorkerMailbox& mailbox);
  bool resource_install_running() const { return m_resourceInstalling; }
  bool resource_download_running() const {
    return m_resourceDownloads[0] != nullptr || m_resourceDownloads[1] != nullptr;
  }

  // A resource download of the update library, as its callback sees it. The window keeps one per
  // kind, releases it (action 2) before the record goes, and numbers each so that the end of a
  // replaced download is not taken for the current one's.
  struct ResourceDownload {
    HANDLE handle = nullptr;
    WPARAM kind = 0;
    uint32_t tag = 0;
    WorkerMailbox* mailbox = nullptr;
  };

 protected:
  // Once per window after the login succeeded, and on the site's "filter" push.
  void StartWordFilter();
  // The hello answer's start: only the first holder of the resource mutex downloads.
  void StartResourceUpdate();
  // `resume`: the package continues from what its file holds (a download that was cut).
  void StartResourceDownload(WPARAM kind, bool resume = false);
  // A resource download failed: the package's (the site fell silent in the middle, or refused
  // it) is taken up again once the site answers (ResumeResourceDownloads), a few times per run.
  void NoteResourceDownloadCut(WPARAM kind);
  // The site answered the lobby: a cut resource download goes on from where it stopped, and a
  // word filter that did not come is asked for again.
  void ResumeResourceDownloads();
  void ReleaseResourceDownload(WPARAM kind);
  void StopResourceDownloads();
  // WM_LOBBY_FILTER_WORDS: the worker's list replaces the settings' list.
  afx_msg LRESULT OnFilterWords(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnResourceDownload(WPARAM kind, LPARAM tag);
  afx_msg LRESULT OnResourceInstalled(WPARAM outcome, LPARAM source);
  // 1196 relayed from the room: download when the resource mutex is ours, else poll (705).
  afx_msg LRESULT OnResourceRequest(WPARAM wparam, LPARAM lparam);

  bool m_filterStarted = false;
  bool m_filterCut = false;  // the word filter did not come and waits for the site
  int m_filterResumes = 0;
  bool m_resourceInstalling = false;
  uint32_t m_resourceTag = 0;
  std::shared_ptr<WorkerMailbox> m_resourceMailbox;  // closed in WM_DESTROY
  std::unique_ptr<ResourceDownload> m_resourceDownloads[2];
  bool m_facesRead = false;
  bool m_resourceCut = false;    // the package download failed and waits for the site
  int m_resourceResumes = 0;     // cut package downloads taken up again in this window's life
  std::string m_resourceStamps;  // the install stamps the faces were last read under

  // --- Zone list panel -----------------------------------------------------------------------
 public:
  // The zone panel (the left panel's zone list and room search); null before WM_CREATE.
  CLobbyListWnd* list_panel() const { return m_pListWnd.get(); }

 protected:
  // Creates the zone panel as child kLobbyPanelId once; the layout places it.
  void CreateZonePanel();

  std::unique_ptr<CLobbyListWnd> m_pListWnd;

  // --- Web commands and background requests -------------------------------------------------
 public:
  // The text after the first occurrence of `key` in `text` up to the next "&"; empty when either
  // is empty, the key is absent or no "&" follows it.
  static CString GetCommandParam(const CString& text, const CString& key);
  // The signed address of the URL-table entry `key` ("changemoney", "savepwd").
  CString SignedAddress(const CString& key) const;
  // Command 3008: the signed score page in the user's web browser.
  void OpenSignedPage();
  // A page the user asked for, in the web browser; with no browser on the machine the user is
  // told so in a box over the active window (the lobby's, or the room's for the room's links).
  void OpenPageForUser(const CString& address);
  // The signed options-page address, built once per run of the program.
  static const CString& save_password_url();

 protected:
  // Toolbar and lobby menu commands.
  afx_msg void OnHomeButton();
  afx_msg void OnProxyButton();
  afx_msg void OnScoreButton();
  afx_msg void OnChargeButton();
  afx_msg void OnHelpButton();
  afx_msg void OnChangeAccount();
  afx_msg void OnPersonalSettings();
  // 1133 from the zone panel (kinds LobbyListKind); the payload is freed here in every case.
  afx_msg LRESULT OnLobbyList(WPARAM kind, LPARAM payload);
  // 1172: adds the current room to the favourites on a worker.
  afx_msg LRESULT OnAddFavourite(WPARAM wparam, LPARAM lparam);
  // 1176: exchanges points (lParam a heap text of the amount, freed here) on a worker.
  afx_msg LRESULT OnChangeScore(WPARAM wparam, LPARAM lparam);
  // The workers' results, handed on to the room through the host.
  afx_msg LRESULT OnFavouriteDone(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnPointsDone(WPARAM wparam, LPARAM lparam);
  // Web commands 16 ("bank=") and 17 ("privilege=") of the pages.
  void OnBankCommand(WPARAM index, const CString& command);
  void NavigateMainPage(const CString& address);

  CString m_favouriteAddress;  // the last favourite request, without its GUID
  CString m_pointsAddress;     // the last points exchange, without its GUID
};

template <typename T>
const T* CLobbyWnd::SucceededAnswer(const SessionMessageRecord& record) {
  const T* answer = record.Payload<T>();
  if (answer == nullptr) return nullptr;
  if (answer->result < 0) {
    ShowLobbyError(answer->result);
    return nullptr;
  }
  return answer;
}
