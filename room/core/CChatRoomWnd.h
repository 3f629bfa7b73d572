// CChatRoomWnd: the room. One window object (child 2001 of the room host window, made by the
// chat-room plug-in CChatRoom) that holds the room's connection, its users, its room records
// and every panel and dialog of the room view.
//
// Threads: everything here runs on the UI thread. The session's reactor thread, the IP lookup
// worker and the media library threads never call into the room: they only post, each record
// a heap copy that the room frees when it handles the message (or the queue frees when the
// window is gone). No handler holds a RoomUser* (or any pointer into a list) across a modal
// loop or a menu: look the user up again by id afterwards.
//
// Server messages: the session posts WM_SESSION_BASE + type with a SessionMessageRecord. The
// room takes the record over at once (SessionRecordPtr), drops it when it is not from the
// current session's current connection attempt (a late event of a replaced connection never
// touches the new one), lets public chat lines wait in the chat queue (released one per 10 ms
// tick, capped, oldest public line dropped first) and hands everything else at once to the
// handler of its type from the dispatch table (RoomDispatch.h tells how a topic registers its
// handlers). Handlers must stay short: WM_TIMER and WM_PAINT are produced only when no posted
// message waits, so a slow handler holds back every room timer during a burst.
//
// Ownership: the plug-in creates and deletes the object; the object owns its panels, dialogs,
// views, mike controllers and session. The own user and the lobby settings belong to the
// lobby, which outlives the room window. Before the window is destroyed the plug-in calls
// ShutDown (media shut down, session closed, the room's queued records freed); the destroy
// handler does the same for a window destroyed another way. The destructor never closes a
// connection itself.
//
// Adding to this class: each topic keeps its members and declarations in its own block at the
// end of the class ("// --- <topic> ---") and its member functions in its own .cpp; its
// server-message handlers are registered by the topic's Register...Handlers function, which
// the constructor calls.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/HostMessages.h"
#include "client/KyComSession.h"
#include "client/LobbySettings.h"
#include "client/RoomEntry.h"
#include "client/RoomMediaDialog.h"
#include "client/RoomUser.h"
#include "platform/base/CString.h"
#include "platform/base/release_queue.h"
#include "platform/base/sharded_map.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "platform/wnd/CWnd.h"
#include "room/admin/CRoomAdminDlg.h"
#include "room/chat/CChatWnd.h"
#include "room/chat/CFontWnd.h"
#include "room/chat/COptionWnd.h"
#include "room/chat/CToolBarWnd.h"
#include "room/core/ChatLineContext.h"
#include "room/core/ChatQueue.h"
#include "room/core/PlatformItem.h"
#include "room/core/RoomDispatch.h"
#include "room/core/RoomLayout.h"
#include "room/core/RoomMemoryBudget.h"
#include "room/core/RoomRecords.h"
#include "room/core/RoomRecovery.h"
#include "room/core/VisitSummary.h"
#include "room/dialogs/CAdviceDlg.h"
#include "room/dialogs/CBroadOptionDlg.h"
#include "room/dialogs/CChargeDlg.h"
#include "room/dialogs/CCheckWnd.h"
#include "room/dialogs/CPersonalMicDlg.h"
#include "room/dialogs/CUserInfoDlg.h"
#include "room/gifts/CCheckToolDlg.h"
#include "room/gifts/CGiftDetailDlg.h"
#include "room/gifts/CGroupGiftDlg.h"
#include "room/gifts/CICBMdlg.h"
#include "room/gifts/CLuckWnd.h"
#include "room/gifts/CSignDlg.h"
#include "room/gifts/CToolTextDlg.h"
#include "room/gifts/CToolWnd.h"
#include "room/gifts/CWordBigGiftDlg.h"
#include "room/gifts/CWorldChatDlg.h"
#include "room/gifts/GiftItem.h"
#include "room/gifts/PendingCharges.h"
#include "room/media/AvMedia.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/members/CMemberWnd.h"
#include "room/members/MemberItem.h"
#include "shell/CFlashPlayer.h"
#include "shell/CWavePlayer.h"
#include "shell/ChatText.h"
#include "shell/FaceFileCache.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CHtmlCtrl.h"
#include "ui/CSkinButton.h"
#include "ui/CSplitterControl.h"

struct gep_room_user;
struct FaceItem;
class CChatRoomWnd;

// The one room window (null when there is none). Set by the plug-in, cleared when the window
// object is destroyed. Panels and dialogs reach the room through it and do nothing while it is
// null.
extern CChatRoomWnd* g_CurrentRoomWnd;
// The host callback the plug-in stored (null until the host gives one).
extern HostCallback g_RoomHostCallback;

// The room's timers.
constexpr UINT_PTR ROOM_TIMER_GIFT_ANIMATION = 41;
constexpr UINT_PTR ROOM_TIMER_WATCHDOG = 201;
constexpr UINT_PTR ROOM_TIMER_MEDIA_ADDRESS = 202;
constexpr UINT_PTR ROOM_TIMER_TOOL_REFRESH = 203;
constexpr UINT_PTR ROOM_TIMER_RESUME_DECODE = 204;
constexpr UINT_PTR ROOM_TIMER_MARQUEE = 205;
constexpr UINT_PTR ROOM_TIMER_MARQUEE_END = 206;
constexpr UINT_PTR ROOM_TIMER_RECOVERY = 207;
constexpr UINT_PTR ROOM_TIMER_BULLETIN_REPEAT = 208;
constexpr UINT_PTR ROOM_TIMER_CHAT_QUEUE = 209;
constexpr UINT_PTR ROOM_TIMER_HOVER = 300;
constexpr UINT kChatQueueTickMs = 10;
constexpr UINT kHoverTickMs = 500;

// Session message numbers the dispatch treats specially.
constexpr UINT WM_SESSION_CHAT = WM_SESSION_BASE + 0x110;
constexpr UINT WM_SESSION_CHAT_ANSWER = WM_SESSION_BASE + 0x111;
constexpr UINT WM_SESSION_GIFT = WM_SESSION_BASE + 0x112;
constexpr UINT WM_SESSION_KEYED = WM_SESSION_BASE + 0x128;

// The room's nine HTML views, by member index.
enum RoomHtmlView : int {
  kMarqueeView = 0,   // 1004 banner
  kChatView0 = 1,     // 1005 public chat view (AppendHtml index 0)
  kSecondView = 2,    // 1048 its chat-only twin
  kChatView1 = 3,     // 1006 private chat view (index 1)
  kView2 = 4,         // 1016 broadcast view under the gift panel (index 2)
  kView3 = 5,         // 1034 side pane 1 (index 3)
  kFurtherView1 = 6,  // 1049 the private view's chat-only twin
  kFurtherView2 = 7,  // 1039 side pane 2 (web pages)
  kGameView = 8,      // 1040 side pane 3
  kHtmlViewCount = 9,
};
// The control ids of the views, by RoomHtmlView.
inline constexpr UINT kHtmlViewIds[kHtmlViewCount] = {1004, 1005, 1048, 1006, 1016,
                                                      1034, 1049, 1039, 1040};

// The frame's own control ids and the index of each skinned button in m_skinButtons.
constexpr UINT kSplitterId = 1015;
constexpr UINT kModifyButtonId = 1035;
constexpr UINT kPayButtonId = 1036;
constexpr UINT kDetailButtonId = 1037;
constexpr UINT kChargeButtonId = 1038;
constexpr UINT kArrowButtonId = 1041;
constexpr UINT kCleanButtonId = 1044;
constexpr UINT kScrollButtonId = 1045;
constexpr UINT kLowerFilterId = 1046;
constexpr UINT kUpperFilterId = 1047;
constexpr size_t kCleanButton = 0;
constexpr size_t kScrollButton = 1;
constexpr size_t kLowerFilterButton = 2;
constexpr size_t kUpperFilterButton = 3;
constexpr size_t kModifyButton = 4;  // 4..7: 1035..1038
constexpr size_t kArrowButton = 8;

// The world-prop item ids of the eight world-prop dialogs, in member order.
inline constexpr int kWorldPropIds[8] = {511, 653, 654, 2001, 655, 1205, 1206, 513};
constexpr int kMikeSlotCount = 14;

class CChatRoomWnd : public CWnd {
 public:
  static constexpr UINT kControlId = 2001;
  // Child, visible, clip siblings and children; the room dialog's first tab stop, so that the
  // room's activation gives it the keyboard (which it hands to the chat input).
  static constexpr DWORD kStyle = 0x56000000 | WS_TABSTOP;

  // Members and state as listed below; creates no window and sends nothing.
  CChatRoomWnd();
  ~CChatRoomWnd() override;
  CChatRoomWnd(const CChatRoomWnd&) = delete;
  CChatRoomWnd& operator=(const CChatRoomWnd&) = delete;

  // Creates the window as child 2001 of `host` with an empty rectangle.
  BOOL CreateInHost(CWnd* host);
  // The steps that must come before the window goes: media shut down, session closed and
  // deleted (its thread joined), the chat queue and every session record still posted to the
  // window freed. Idempotent; the destroy handler calls it too.
  void ShutDown();

  // --- Views ---------------------------------------------------------------------------------
  // Appends an HTML fragment to chat view `index` (0 public, 1 private, 2 broadcast, 3 side
  // pane 1); empty html, other indexes and views without a window change nothing. Each view
  // counts its lines: the line past its limit (kViewLineLimits) first drops the oldest quarter
  // of them (see WriteLine). Index 2 follows the broadcast pin flag and the ten-minute rule; index
  // 3 also shows side pane 1. Callers that show others' chat check the view options (bChatPublic
  // for view 0, bChatPrivate for view 1) themselves; system lines are always shown.
  // Every line reaches its view through the chat queue, as chat lines do: a quiet room writes
  // it at once (with the few lines the same moment makes, a gift's public and private lines),
  // and from then until the room is quiet again it waits its turn under the queue's pace and
  // bounds, and a flood's oldest lines are skipped and told by their `kind`. The own user's
  // lines (the room's answers to what he did) are kept: only other such lines push them out.
  // A line written while the queue releases a chat line is part of that line and goes at once.
  // REQUIRES: every text from the server or another user in `html` went through HtmlEscape /
  // HtmlEscapeAttribute / HtmlLinkValue.
  // Every writer names its line's kind: kOwnUser only for the room's answers to what the own
  // user did here (a refusal, a "too long", a paste told), which no flood of others' lines
  // pushes out; whatever a message from the site or another user brings is of its own kind.
  enum class LineKind : uint8_t { kOwnUser, kEnterLeave, kGift, kLuck, kNotice };
  void AppendHtml(const CString& html, int index, LineKind kind);
  // The same for the chat-only twins (pair 0: 1048 of the public view, 1: 1049 of the
  // private view), which the chat renderer writes; they reset past kTwinLineLimit.
  void AppendTwinHtml(const CString& html, int pair, LineKind kind = LineKind::kNotice);
  // String 10167 with `text` (escaped here) and the message type, for chat view 1 (the view
  // options do not hold it back; the line limit counts it), paced as AppendHtml's lines. Nothing
  // for a null or empty text.
  void ShowSystemLine(const CString& text, uint32_t type, LineKind kind);
  void ShowSystemLine(const WCHAR* text, uint32_t type, LineKind kind);
  // Lines written to chat view `index` since its last reset.
  int ViewLineCount(int index) const;
  static constexpr int kViewLineLimits[4] = {100, 500, 20, 80};
  static constexpr int kTwinLineLimit = 500;
  // A view also keeps at most its line limit times this many bytes of its lines' HTML: ordinary
  // lines (a few hundred bytes, a few faces) never reach it, while a flood of the protocol's
  // longest lines (about 15 KB each) keeps a view to a screenful or two of them instead of
  // hundreds, each parsed, laid out and held.
  static constexpr size_t kViewHtmlBytesPerLine = 2048;
  // And the chat views together keep at most kChatHtmlBytes of their lines' HTML, an equal share
  // each (kViewHtmlBytes), whatever their line limits: one bound for what a flood of any kind
  // fills, where the per-line figure alone let the private view and the twins (500 lines) hold
  // five times what the public view (100) does. The share is more than the public view's 100
  // ordinary lines take. It is the most: the room's memory budget lowers it, down to a quarter,
  // while members and held records take the rest of the budget (ViewHtmlShare).
  static constexpr int kLineViewCount = 6;  // the four indexed views and the two twins
  static constexpr int kLineViews[kLineViewCount] = {kChatView0, kChatView1,  kView2,
                                                     kView3,     kSecondView, kFurtherView1};
  static_assert(kLineViewCount == ChatFloodBound::kLineViews);
  static constexpr size_t kChatHtmlBytes = ChatFloodBound::kViews;
  static constexpr size_t kViewHtmlBytes = kChatHtmlBytes / kLineViewCount;
  // Shows the side pane of m_sidePaneMode and hides the others.
  void ShowSidePane();
  // Mode 1 loads "room.dat" of the user `idText` into m_roomSettings (0 when the id text is
  // empty or the file does not exist), mode 0 saves it after taking the live view flags.
  int LoadSaveRoomSettings(const CString& idText, int mode);
  int m_roomSettingsResult = 0;
  // Renders a chat notification (through the chat queue for the public kinds).
  void OnChatText(const gep_msg_272& chat);

  // --- Users and rights ----------------------------------------------------------------------
  // Fills `user` from a server user entry. The id keeps all 64 bits (FormatUserId), so ids
  // that agree in their low 32 bits stay two users.
  void FillRoomUser(RoomUser& user, const gep_room_user& entry);
  // RoomRights::Check of the own user's level and rank over the target's; false without either.
  bool CheckRight(int action, const RoomUser* target) const;
  // The user's level index raised by an administrative role.
  int GetEffectiveLevel(const RoomUser* user) const;
  // True when the own user may open a private mike.
  bool CanOpenPrivateMike() const;
  // The member with that id; null for an id of 0 or less, or when absent. Valid until the
  // user list changes.
  RoomUser* FindUserById(int64_t id);
  RoomUser* FindUserByIdText(const CString& idText);

  // --- Session and dispatch ------------------------------------------------------------------
  KyComSession* session() const { return m_pSession.get(); }
  // Makes `session` the room's session; an earlier one is closed and deleted first, so its
  // records still queued are dropped as stale.
  void AdoptSession(std::unique_ptr<KyComSession> session);
  // Closes and deletes the session (nothing without one).
  void CloseSession();
  // True when `record`, posted with lParam `session`, comes from the current attempt of the
  // room's current session.
  bool IsCurrentSessionRecord(LPARAM session, const SessionMessageRecord& record) const;
  // Handles the message of `record` at once: its handler (if any) runs, then the record and
  // its payload are freed, on every path. Takes ownership of `record` (null is allowed).
  void DispatchSessionMessage(UINT message, SessionMessageRecord* record, LPARAM session);
  // Frees the waiting chat lines (a different room is entered); the timer stops by itself.
  void ClearChatQueue() { m_chatQueue.Clear(); }
  RoomDispatchTable& dispatch_table() { return m_dispatch; }
  const ChatQueue& chat_queue() const { return m_chatQueue; }
  // The bytes a flood fills, as ChatFloodBound counts them: the chat lines posted by the
  // connection and not yet taken, those waiting in the chat queue (or held during a login),
  // the chat views' lines and the pictures the chat views keep. Each within its share, the
  // pictures beyond those on screen.
  ChatFloodBytes HeldChatBytes() const;
  bool chat_timer_running() const { return m_chatTimerRunning; }
  // The real time one chat-queue tick may spend catching up the lines of ticks it missed.
  void set_chat_catch_up_budget(std::chrono::microseconds budget) { m_chatCatchUpBudget = budget; }
  // The chat kind of a chat line (0 public, 1 whisper, 2 and 4 small horn, 3 temporary
  // bulletin, 5 world horn, 6 paid short message): the record's `mode`; `value1` is the time.
  static uint32_t ChatKindOf(const gep_msg_272& chat) { return chat.message.mode; }

  // --- Owned panels, dialogs and views, in construction order ---------------------------------
  RoomSettings m_roomSettings;
  RoomInfoRecord m_currentRoom;
  RoomInfoRecord m_enteredRoom;
  RoomEntry m_roomEntry;
  CLuckWnd m_luckWnd;
  std::array<CHtmlCtrl, kHtmlViewCount> m_html;
  CToolBarWnd m_toolBar;
  CChatWnd m_chatWnd;
  CMemberWnd m_memberWnd;
  CFontWnd m_fontWnd;
  CCheckWnd m_checkWnd;
  CToolWnd m_toolWnd;
  COptionWnd m_optionWnd;
  CWordBigGiftDlg m_wordBigGiftDlg;
  CFlashPlayer m_flashPlayer;
  CSplitterControl m_splitter;
  CBroadOptionDlg m_broadOptionDlg;
  CChargeDlg m_chargeDlg;
  CRoomAdminDlg m_roomAdminDlg;
  CUserInfoDlg m_userInfoDlg;
  CSignDlg m_signDlg;
  CPersonalMicDlg m_personalMicDlg;
  CToolTextDlg m_toolTextDlg;
  std::array<CICBMdlg, 8> m_icbmDlg;  // ids kWorldPropIds, in order
  CGroupGiftDlg m_groupGiftDlg;
  CGiftDetailDlg m_giftDetailDlg;
  CCheckToolDlg m_checkToolDlg;
  CAdviceDlg m_adviceDlg;
  // The "高级设置" dialog; null when the program installed none.
  std::unique_ptr<IRoomMediaDialog> m_mediaDlg = CreateRoomMediaDialog();
  CWorldChatDlg m_worldChatDlg;
  CWavePlayer m_wavePlayer;
  std::array<CSkinButton, 9> m_skinButtons;                  // 0..3: the chat views' hover buttons
  std::array<ButtonSkin, kLayoutRecordCount> m_buttonSkins;  // the layout records
  CToolTipCtrl m_toolTip;
  std::array<CBitmapEx, 2> m_bitmaps;
  CBitmap m_paintBuffer;  // OnPaint's back buffer, kept while the size stays

  // --- Room state ----------------------------------------------------------------------------
  std::unique_ptr<KyComSession> m_pSession;
  HWND m_hMainWnd = nullptr;                  // receives the room's status messages
  OwnUser* m_pOwnUser = nullptr;              // the lobby's record of the own account
  LobbySettings* m_pLobbySettings = nullptr;  // the lobby's settings (URL table)
  RoomUserList m_users;                       // the room's members
  std::vector<RoomUser> m_giftUsers;          // senders and receivers of queued gift lines
  ServerTextRecord m_serverText;
  CString m_mayorIdText;
  CString m_madamIdText;
  CString m_vipIdText;  // the "vip" user, whose name flashes in the member list; empty: none
  RoomViewState m_viewState;
  int m_hoverArea = 0;
  int m_broadLineCount = 0;
  int m_reconnectAllowed = 1;
  int64_t m_serverClock = 0;
  int64_t m_welcomeSender = 0;
  uint32_t m_giftSerial = 0;  // the next gift request takes the next value
  // Gifts and seals sent and not yet answered: a granted one becomes its given row.
  PendingCharges m_pendingCharges;
  std::array<std::unique_ptr<CAvMikeCtrl>, kMikeSlotCount> m_mikes;  // 3 public, 10 private, acting
  int64_t m_startCoins = 0;
  int64_t m_startBalance2 = 0;
  bool m_visitBalancesTaken = false;  // the visit's first login gave the two above
  int64_t visitCoinsGained = 0;
  int64_t visitCoinsSpent = 0;
  int m_ownMikeSlot = -1;
  int m_ownCameraRunning = 0;
  int m_sidePaneMode = 1;
  CString m_dataFolder;    // snapshots
  CString m_cameraName;    // "config.dat" [Device] camera when AutoDev is 0
  CString m_resourceRoot;  // the series root's parent (series and skin folders lie below it)

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

  // Session messages go to admission; every other message the map does not handle is offered
  // to RouteWindowMessage (the routing topic) before the default handling.
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void PostNcDestroy() override;

  // Admission of one posted session message (the record is owned from here on).
  void OnSessionMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // Adds the lines and gift records the connection's bound on posted records dropped to the
  // chat queue's drop counts (told with the queue's own when the flood has passed); true when
  // it dropped any.
  bool TakeRefusedLines();
  // The chat lines a view shows (0x110 of kinds 0 to 6, or without payload) wait in the chat
  // queue.
  static bool WaitsInChatQueue(UINT message, const SessionMessageRecord& record);
  // The chat queue's entry for a waiting line: its lane, work, and whether it is kept.
  ChatQueue::Entry ChatQueueEntry(UINT message, SessionRecordPtr record, LPARAM session) const;
  // One system line per lane whose lines were dropped, and one per lane of lines addressed to
  // the own user.
  void ShowDroppedLines(const ChatQueue::Dropped& dropped);
  void StartChatQueueTimer();
  // Logs, at most once a second, that a full backlog (the chat queue, or the records held
  // during a login) drops its oldest lines.
  void NoteQueueFull(const ChatBacklog& backlog);
  // Timer 209: releases the lines that have fallen due since the last tick (one per period,
  // the missed ticks' lines too, within m_chatCatchUpBudget, the rest stay due); stops on the
  // first tick that finds none, and then reports the lines dropped during the backlog once.
  void OnChatQueueTimer();
  // 0x110: a chat line (released by the chat queue for the kinds a view shows).
  void OnChatNotify(const gep_msg_272& chat, const SessionMessageRecord& record);
  void CreateViews();
  void DestroyMikes();
  // Fills the table with the handlers of every topic.
  void RegisterHandlers();

  RoomDispatchTable m_dispatch;
  ChatQueue m_chatQueue;
  bool m_chatTimerRunning = false;
  // A tick that catches up leaves the thread free again within this, so input and paint still
  // get their turn when the thread came late.
  std::chrono::microseconds m_chatCatchUpBudget{4000};
  bool m_shutDown = false;
  DWORD m_lastDropLogTick = 0;
  std::array<int, 4> m_viewLines{};
  std::array<CString, 4> m_viewHeaders;  // the page header a reset view starts with

 public:
  // --- session: entering, room login, keep-alive, timers, members entering and leaving -------
  // Defined in CChatRoomWndSession.cpp (and the topic's other files).
  void RegisterSessionHandlers(RoomDispatchTable& table);
  // Every room timer but the chat queue's (209).
  void OnRoomTimer(UINT_PTR id);

  // Entering and leaving (host messages, through the message map). 1125 takes over and frees
  // the heap ServerEntry and RoomEntry on every path; a null server entry changes nothing.
  afx_msg LRESULT OnHostEnterRoom(WPARAM server_entry, LPARAM room_entry);
  afx_msg LRESULT OnHostEnterRoomRelay(WPARAM, LPARAM main_window);
  afx_msg LRESULT OnHostUrlTable(WPARAM settings, LPARAM own_user);
  afx_msg LRESULT OnRoomLeave(WPARAM, LPARAM);
  // 1139, sent by the host when its status popup gave up on the entry and the user is about to
  // be told it timed out. An entry with no login out, or a first entry's, ends here: its
  // connection closes. A returning entry's login stays out, so that the server's acceptance of
  // it, however late, is the entry; the room stays lost meanwhile. Answers kRoomWasEntered when
  // the login was accepted (the room is being shown or applies its answer: nothing is ended).
  afx_msg LRESULT OnEntryTimedOut(WPARAM, LPARAM);
  // The visit summary on leaving; the chat renderer gives it its face.
  void ShowGiftStatistics();

  // Login and keep-alive. The login sequence is process-wide: 10000 for the first room login.
  // The entry's connection is made: the recovery probes it before the login goes out.
  void OnSessionConnected();
  void SendRoomLogin();
  // The answer to the check of whether the server took a login whose answer was lost.
  void OnLoginCheckAnswer(bool logged_in);
  void OnRoomLoginAnswer(const gep_msg_261& msg, const SessionMessageRecord& record);
  // A big room's login answer is applied in slices of at most m_loginSliceBudget of real time
  // each: the answer's record is kept (m_loginAnswer) while its members are added, and the
  // session records that arrive meanwhile wait in m_heldDuringLogin, in order, until the
  // answer is applied whole (they would otherwise meet a member list half filled).
  // One slice: members, then the steps after them, until the budget is used; true when the
  // answer is applied whole.
  bool ApplyLoginSlice(const gep_msg_261& msg);
  // Adds members from m_loginNext on until `deadline`; true when the last one is in.
  bool ApplyLoginMembers(const gep_msg_261& msg, std::chrono::steady_clock::time_point deadline);
  // One member of the answer: its record, enter line and badges.
  void AddLoginMember(const gep_room_user& entry);
  // Steps 7 on (the room record, server text, pairs, member panel, host notices), from
  // m_loginFinishStep on until `deadline`, at least one of them when `at_least_one`; true when
  // the last is done.
  bool FinishRoomLogin(const gep_msg_261& msg, std::chrono::steady_clock::time_point deadline,
                       bool at_least_one);
  void ApplyLoginRoomRecord(const gep_msg_261& msg);
  void ApplyLoginServerText(const gep_msg_261& msg);
  void ApplyLoginPairs(const gep_msg_261& msg);
  void ApplyLoginMikeQueue(const gep_msg_261& msg);
  void ShowEnteredRoom(const gep_msg_261& msg);
  void ApplyOwnRoomOptions(const gep_msg_261& msg);
  void StartRoomServices(const gep_msg_261& msg);
  afx_msg LRESULT OnLoginSlice(WPARAM generation, LPARAM);
  void PostNextLoginSlice(WPARAM generation);
  // Drops a login answer in progress and the records held behind it.
  void DropLoginInProgress();
  // Lists a login replaced (the members, the panel's items, the answer's member lists) are
  // freed a part at a time within the slice budget, between other messages: a big room's lists
  // take many milliseconds to free at once.
  void ReleaseLoginAnswer(SessionRecordPtr answer);
  void ScheduleRelease();
  afx_msg LRESULT OnReleaseSlice(WPARAM, LPARAM);
  platform::ReleaseQueue m_leftovers;
  bool m_releasePosted = false;
  size_t leftovers() const { return m_leftovers.pending(); }
  SessionRecordPtr m_loginAnswer;
  bool m_holdLoginAnswer = false;  // set by the handler: DispatchSessionMessage keeps the record
  size_t m_loginNext = 0;
  size_t m_loginFinishStep = 0;  // the next of FinishRoomLogin's steps
  int64_t m_loginGmt = 0;
  WPARAM m_loginGeneration = 0;
  // Held under the chat queue's bound and rule: chat lines, gift and luck records (the own
  // user's gifts and luck pinned); every other record pinned, in its place.
  ChatBacklog m_heldDuringLogin;
  // Holds a record while the login is applied; what the bound drops is told with the chat
  // queue's notices.
  void HoldDuringLogin(ChatQueue::Entry entry);
  // The entry a record arriving during a login is held as: its lane, work and bytes when it
  // only makes lines for a view (a chat line, a gift or luck record), pinned otherwise.
  ChatQueue::Entry HeldEntry(UINT message, SessionRecordPtr record, LPARAM session) const;
  std::chrono::microseconds m_loginSliceBudget{4000};
  size_t m_loginSlices = 0;  // slices of the last login answer, for tests and benchmarks
  bool login_in_progress() const { return m_loginAnswer != nullptr; }
  size_t login_slices() const { return m_loginSlices; }
  size_t held_during_login() const { return m_heldDuringLogin.size(); }
  void set_login_slice_budget(std::chrono::microseconds budget) { m_loginSliceBudget = budget; }
  void OnKeepAliveAnswer(const gep_msg_29& msg, const SessionMessageRecord& record);
  // The connection ended: session gone; a reconnect is asked for only when this session had
  // logged in (a connection that fails before its login never starts a reconnect).
  void OnSessionClosed();
  static uint16_t TakeLoginSequence();
  // The keep-alive interval the watchdog judges by: heart seconds x 1000 but never below the
  // library's own 20 s keep-alive period; 30 s for a heart time of 0 or none.
  static DWORD KeepAliveIntervalOf(const std::vector<uint16_t>& heart_time);

  // Watchdog and recovery (CChatRoomWndTimers.cpp). m_recovery judges the connection by its
  // keep-alive answers and the time at each of the watchdog's looks, decides what is done about
  // a loss, and says what the header shows; the recovery timer wakes the room when its next
  // step is due.
  void OnWatchdogTick();
  // Posts what the header shows of the link (RoomRecovery::header).
  void PostNetState();
  void StartRoomTimer(UINT_PTR id, UINT interval);
  // Takes the recovery's steps due now, then sets the recovery timer for the next one.
  void RunRecovery();
  void ScheduleRecovery();
  void AskForReconnect();
  // The connection the room's login is out on is closed because the server speaks again (the
  // login was read and not taken, or a login of ours threw it out): asked for at once.
  void RestartRecovery();
  // The room's server answers on the room's connection again (an accepted login, or a
  // keep-alive answered on the connection that was lost): the room says it is back.
  void OnRoomBack();
  // True while the room was in use and is not back (the header says so).
  bool room_lost() const { return m_recovery.lost(); }
  // Logged in and the login's answer applied: the room is shown and in use.
  bool session_ready() const { return m_recovery.ready(); }
  RoomRecovery m_recovery;
  int m_reconnectAsks = 0;  // WM_ROOM_DISCONNECTED posts of this window, for the log

  // Members (CChatRoomWndMembers.cpp). The user list is changed only through these, which keep
  // an id index so that no notice walks the list.
  void OnUserEnterLeave(const gep_msg_276& msg, const SessionMessageRecord& record);
  void ClearRoomUsers();
  // Takes the record (move it in where the caller is done with it).
  RoomUser& AddRoomUser(RoomUser user);
  // Removes the member (the last one takes its place: the list has no order of its own).
  void RemoveRoomUser(int64_t id);
  // The index of the member with that id, or -1. Rebuilds the index when the list was changed
  // behind its back.
  int FindUserIndex(int64_t id);
  // The "【提示】" line of a user with a title entering (CChatRoomWndTitles.cpp): the title's
  // colour and picture, and for a host the one-click welcome link (not with `noWelcome` 1).
  // Empty when no line applies. Nick, caption and id text are escaped here for where they go.
  CString BuildUserTitleHtml(int titleId, const CString& nick, const CString& idText,
                             const CString& caption, int levelIndex, int noWelcome) const;
  // Seal and title badges of a user entry; returns whether a title line was written.
  bool ApplyUserBadges(RoomUser& user, const gep_room_user& entry, bool write_titles, int flag);
  int TitleMarkOf(const CString& idText) const;
  // A change of the member panel (MEMBER_OP_ADD, CHANGE or REMOVE of `user`). The changes wait
  // in m_memberChanges and go to the panel together, read from the listed records, when the
  // room's WM_ROOM_MEMBER_CHANGES comes (posted with the first of them): a burst of arrivals is
  // one change of the panel, not one each.
  void PostMemberUpdate(int op, const RoomUser& user);
  // Hands the waiting changes to the panel now (before anything else is sent to it, so that
  // the panel sees them in order).
  void FlushMemberChanges();
  afx_msg LRESULT OnMemberChanges(WPARAM, LPARAM);
  // A paste into one of the room's inputs that took nothing, or only part of its text: told in
  // the private view, where the person goes on typing (a box would take the keys).
  afx_msg LRESULT OnPasteNotice(WPARAM, LPARAM text);
  struct PendingMember {
    int op;
    int64_t id;
    CString idText;  // a leaving member's (no longer listed when the changes go)
  };
  std::vector<PendingMember> m_memberChanges;
  bool m_memberFlushPosted = false;
  // Sharded, so that a big room's index grows a few kilobytes at a time during its login.
  platform::ShardedMap<int64_t, size_t> m_userIndex;
  // The one bound on what a burst of notices fills (members, chat lines, held records).
  RoomMemoryBudget m_memoryBudget;
  const RoomMemoryBudget& memory_budget() const { return m_memoryBudget; }
  // Members entering while the budget had no room for their records: counted, not listed. The
  // own user, managers, title holders and members on a mike are always listed.
  std::unordered_set<int64_t> m_unlistedMembers;
  // Members counted past the budget's share of ids: an arrival adds one, a departure of an id
  // the room knows in neither list takes one.
  size_t m_unlistedBeyond = 0;
  bool m_toldUnlisted = false;  // the room said its list leaves members out, since it last did not
  bool m_unlistedToTell = false;
  // The line that says the member list leaves members out, once the chat queue is quiet.
  void TellUnlistedMembers();
  // Every member of the room, listed or not.
  size_t MemberTotal() const {
    return m_users.size() + m_unlistedMembers.size() + m_unlistedBeyond;
  }
  size_t UnlistedCount() const { return m_unlistedMembers.size() + m_unlistedBeyond; }
  // Lists an arriving member when the budget has room for him (or he is always listed); counts
  // him otherwise, and says so once when the list starts leaving members out.
  void ListOrCountArrival(RoomUser user, bool own_subject);
  // The budget's members' and held records' lanes, from what the room holds now.
  void ChargeMembers();
  void ChargeHeld();
  std::vector<RoomUser*> m_micQueue;  // the login answer's mike queue, in queue order
  // The room flags word of the login answer: window flags and the gift catalogue.
  void ApplyRoomFlags(uint32_t flags);
  uint32_t m_roomFlagNoPrivateChat = 0;
  std::vector<RoomBulletin> m_filteredPosts;  // bulletin kinds 1000..1999 of the current room
  // A leaving member's mike slot: decoding stopped (unless it is the own mike), emptied, hidden.
  void StopMikeOfLeaving(const RoomUser& user);
  // Hands the open lucky picker the members of its group as the room now has them.
  void RefreshPickerCandidates();
  // Hands the shown group gift dialog the members as the panel now lists them.
  void RefreshGroupGiftMembers();
  afx_msg LRESULT OnRoomClosedByServer(WPARAM, LPARAM);
  void OnMarqueeTimer();
  void OnHoverTimer();

  // --- commands: routing, menus, requests, answers, IP location ------------------------------
  // Defined in CChatRoomWndRouting.cpp and RoomAnswers.cpp (and the topic's other files).
  void RegisterAnswerHandlers(RoomDispatchTable& table);
  // A window message the message map does not handle: true when handled (*result set).
  // Handled messages still go on to the default handling, except WM_ROOM_SEAL_REQUEST, whose
  // result is the send result. The rows of entering a room (1125, 1138, 1140) and of leaving
  // (1204) belong to the session topic and go through the message map.
  bool RouteWindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

  // Routing (CChatRoomWndRouting.cpp, CChatRoomWndLinks.cpp).
  // A link command of a chat view: `index` the command word, `text` the command text (the
  // link after its "?" up to its last "&"). Links open http and https addresses only.
  void OnHtmlCommand(int index, const CString& text);
  // The value of `key` ("userid=") in a command text: from after the key up to the next "&".
  // The key counts only where a field starts (at the start or after "&"), so "uid=" never
  // reads "realuid=". False when the key or the "&" that ends its value is missing.
  static bool LinkValue(const CString& text, const CString& key, CString* value);
  void OnNoticeText(int selector, const CString& text);
  void OnUserAction(int action, int64_t id);
  LRESULT OnSealRequest(const GiftItem* seal);
  void OnMikeState(CAvMikeCtrl* mike, int flags);
  // True when a gift request went out (a dialog that opens instead, or a refusal, is false).
  bool OnUseItem(int64_t target, const GiftItem* item);
  void OnFaceChosen(int wparam, const FaceItem* face);
  void OnFontChanged(int kind, LPARAM value);
  void OnShowBroadcasts(WPARAM wparam, int selector);
  void OnColourWordGreeting(CAvMikeCtrl* mike);
  // Saves a picture of another user's video under a name no earlier picture holds, in the
  // snapshot folder, and posts WM_ROOM_SNAPSHOT_SAVED; false (nothing posted) on any failure.
  bool SaveRemoteSnapshot(const uint8_t* data, size_t count);
  // Saves a picture of the own camera (an uncompressed frame of more than 8 bits per pixel) as
  // a BMP file the same way; false on any failure.
  bool SaveSnapshot(const BYTE* pixels, const BITMAPINFOHEADER* header);
  // Writes the bytes as a new file in the snapshot folder (see SaveRemoteSnapshot).
  bool WriteSnapshotFile(const uint8_t* data, size_t count);

  // --- media: the media server answer and the mike slots, the publish request ------------
  // Defined in CChatRoomWndMedia.cpp.
  void RegisterMediaHandlers(RoomDispatchTable& table);
  // 0x11F: connects the decoder to the media server and applies the occupied mike slots.
  void OnMediaServerAnswer(const gep_msg_287& msg, const SessionMessageRecord& record);
  // 0x10E: keeps the capture formats, starts sending to the media server, answers 0x10F.
  void OnUploadRequest(const gep_msg_270& msg, const SessionMessageRecord& record);
  // The own capture formats from the last publish request.
  AvVideoFormat m_videoFormat{};
  AvAudioFormat m_audioFormat{};
  // Starts the IP location lookup of `ipText` on the page the URL table names ("lookupip"); its
  // line, `label` and the place, comes back as WM_ROOM_SYSTEM_TEXT. Nothing without that page.
  bool LookUpIpLocation(const CString& ipText, const CString& label);
  // Writes a line of plain text (escaped here) into chat view `index` as a 13-pixel line.
  void AppendPlainLine(const CString& text, int index, LineKind kind);
  // A red hint line ("【提示】：" + text, the text escaped) into chat view 1: an answer to what
  // the own user did.
  void AppendHintLine(const CString& text);
  // Colour words offered to the greeting and the colour-word menu ("colorword.xml").
  struct ColourWord {
    int id = 0;
    CString text;  // the menu label ("name")
    CString html;  // what the chat renderer shows for it
  };
  std::vector<ColourWord> m_colourWords;
  int m_hideLuckTips = 0;
  int m_worldPropSoundOff = 0;
  int m_fontBarOpen = 0;
  int m_pickerOpen = 0;
  int m_pickerGroup = -1;
  int m_ownMikeKind = 0;
  LOGFONTW m_chatFont{};
  COLORREF m_chatColor = 0;
  CString m_roomPictureUrl;
  uint64_t m_exchangedPoints = 0;
  uint64_t m_exchangedPointsValue = 0;
  int64_t m_lastGreetingDay = -1;
  CString m_snapshotFolder;
  // How the room asks for a confirmation (LobbyMessageBox; tests answer it here).
  std::function<int(const CString& text, HWND owner)> m_confirmBox;
  // Asks with a cancel button (2 = cancel). Runs a modal loop: callers look users up again
  // by id afterwards.
  int ConfirmBox(const CString& text, HWND owner);
  // Shows a dialog that has a window and asks it to lay itself out.
  static void ShowWithSize(CWnd& dialog);
  UINT m_lastRoutedMessage = 0;

  // Requests (RoomRequests.cpp). Each sends only with a session whose connection exists; the
  // refusal lines go to chat view 1.
  // kycom::send of `record` with a null header; -1 without a connection.
  int SendRoomRequest(uint32_t type, const void* record, int64_t context);
  // True with a connection to send through; without one the private view says that the
  // network cannot be reached, so a line typed while the room reconnects never vanishes
  // without a word.
  bool ConnectedOrTold();
  // The own id (0 without an own user).
  int64_t OwnId() const;
  bool OwnHidden() const { return m_pOwnUser != nullptr && m_pOwnUser->visible == 0; }
  // The hidden refusal (10190, or the "穿越" form from level 21 on) into chat view 1.
  void ShowHiddenRefusal();
  void RequestUserIp(int64_t id);
  void SendPresence(int state);
  void SetUserLevel(int64_t id, int value);
  void AppointRoomManager(int64_t id);
  void AppointTempManager(int64_t id);
  void StartMike(int64_t id, int kind);
  void StopMike(int64_t id);
  void SendOwnMikeState();
  void RequestPrivateVideo(int64_t id);
  void ToggleRoomMute(int64_t id);
  void BroadcastUserAction(int64_t room, int64_t password, int64_t id, int action, int type);
  // The automatic reply (the tool bar's hosted text) to a line of `kind` from `target`, never
  // within kAutoReplyInterval of the last line that asked for one; true when one was sent.
  bool SendAutoReply(int64_t target, int kind);
  // False when nothing went out (no own user, the own id, a count below one, no connection).
  bool SendGiftTo(int64_t target, int giftNumber, int count);
  // False, with a chat line, when the own user cannot pay price x count or the count is below
  // one; asks before a large spend (the box's owner, or the room) and is false on "no".
  bool MayPayForGift(int64_t price, int32_t count, HWND owner);
  // True, with a hint line naming the limit, when `count` is above `limit`.
  bool RefuseCountAboveLimit(int32_t count, int limit, const GiftItem& gift);
  // True when the request went out; a refusal or a missing connection leaves a line in chat
  // view 1 and is false.
  bool SendGift(int64_t target, const GiftItem* gift, int countLimit, const CString& targetText,
                HWND owner);
  // True when the request went out.
  bool SendGiftFromDialog(int64_t target, const GiftItem* gift, int mode, const CString& targetText,
                          HWND owner);
  void SendPostsRequest();
  void SendRoomSettingsRequest();
  void SendPersonalMikeCuts(const std::vector<MemberItem>& viewers);
  void SendWorldLookup(int64_t id, const CString& text);
  void SendDialogLookup(const void* dialog, const CString& text);
  void SendRoomLookup(int64_t room);
  // 0x13A when the seal number lies in 10,001..50,001; -1 when nothing was sent. A `priced`
  // seal of the catalogue becomes a given row once the site grants it.
  int SendSealRequest(int64_t target, int flag, int64_t seal, const GiftItem* priced = nullptr);
  // The given row of `count` pieces of gift `propNumber` (named `name`, `price` a piece) to
  // `target`: the party as the room knows the user, else the id; a cheque is one piece worth its
  // whole amount, as received cheques are.
  PendingCharges::Row GivenRow(int64_t propNumber, const CString& name, int64_t target,
                               int64_t price, int64_t count);
  // Sends a request that costs coins carrying the ticket of its row; the send's result (-1,
  // and no ticket kept, when nothing went out).
  int SendCharged(uint32_t type, const void* request, PendingCharges::Row row);
  // Takes the ticket the answer carries back: a granted charge becomes its row of the given
  // list. The row, when the answer carried a ticket.
  std::optional<PendingCharges::Row> SettleCharge(const SessionMessageRecord& record,
                                                  int32_t result);
  uint32_t m_lastSettingsWord = 0;
  CString m_roomSettingsText = u"┃";  // the room's settings text; "┃" when it has none

  // Menus and commands (CChatRoomWndMenus.cpp).
  void ShowUserMenu(int64_t id);
  void ShowMikeMenu();
  void ShowOwnerMenu();
  void ShowMikeWindowMenu(int kind, int64_t id);
  void ShowBroadcastMenu(const CString& link);
  void ShowNameLinkMenu(int kind, int64_t id, int levelIndex);
  void OnToolAction(int tool);
  // Tool 4: the lucky-user picker's group menu (only while the own camera runs).
  void OnLuckyPicker();
  void ShowPresenceMenu();
  void KickUser(int64_t id, int kind);
  void ClearSeal(int64_t id);
  // Takes `id` off the mike when its mike state is `onState` (2 public, 3 VIP private,
  // 4 confirmed private, 5 acting), else puts it on a mike of `kind` (StartMike).
  void ToggleMike(int64_t id, int onState, int kind);
  // WM_ROOM_USER_ACTION `action` (1 pick as gift target, 2 pick as chat partner) for `id`.
  void PostUserAction(int action, int64_t id);
  // The controller of the first mike slot holding `id`; null for 0 or none.
  CAvMikeCtrl* FindMikeWindow(int64_t id) const;
  // A free slot of kind 1 public, 2 private, 3 acting.
  bool HasFreeMikeSlot(int kind) const;
  // The clickable name of a user in chat lines; the nick is escaped for text and attribute.
  CString BuildUserLinkHtml(const RoomUser* user, const CString& colour, const CString& cls,
                            int flag);
  CString BuildSealImageHtml(int seal) const;
  uint32_t m_roomFlagActingMike = 0;
  uint32_t m_roomFlagNoPrivateMike = 0;
  uint32_t m_roomFlagMikeQueue = 0;

  // Answers (RoomAnswers.cpp).
  // The common failure line of answer `type` (special codes already mapped by the caller).
  void ShowAnswerFailure(int32_t result, uint32_t type);
  void OnPresenceAnswer(const gep_msg_result& msg, const SessionMessageRecord& record);
  void OnKickAnswer(const gep_msg_result& msg, const SessionMessageRecord& record);
  void OnChatAnswer(const gep_msg_273& msg, const SessionMessageRecord& record);
  void OnMikeStartAnswer(const gep_msg_279& msg, const SessionMessageRecord& record);
  void OnRoomLookupAnswer(const gep_msg_285& msg, const SessionMessageRecord& record);
  void OnPersonalMikeAnswer(const gep_msg_result& msg, const SessionMessageRecord& record);
  void OnSealAnswer(const gep_msg_315& msg, const SessionMessageRecord& record);
  void OnGiftAnswer(const gep_msg_273& msg, const SessionMessageRecord& record);

  // --- notifications: keyed texts, luck, gifts, settings, posts, platforms, lookups, mikes,
  // roles, kicks, mutes, video invites, seals, user IP, queue state, slot flags -------------
  // Defined in CChatRoomWndKeyed.cpp, …Luck.cpp, …Major.cpp, …Gifts.cpp, …Posts.cpp,
  // …Lookup.cpp, …Mikes.cpp and …Seals.cpp. Every text from the server or another user goes
  // into a view only through HtmlEscape / HtmlEscapeAttribute; numbers of keyed texts are read
  // by KeyedFields (whole names, clamped 64-bit values).
  void RegisterNotificationHandlers(RoomDispatchTable& table);
  // 0x128: the key picks the handler (exact, case-sensitive); other keys are ignored.
  void OnKeyedNotify(const gep_msg_296& msg, const SessionMessageRecord& record);
  // The handlers of the keys; each does nothing for a null or empty text.
  void OnOwnBalanceNotify(int64_t userId, const WCHAR* text);
  void OnManagerNotify(const WCHAR* text);
  void OnRoomFlagNotify(const WCHAR* text);
  void OnTaskNotify(const WCHAR* text);
  void OnDisplayNotify(const WCHAR* text);
  void OnLuckNotify(const WCHAR* text);
  void OnMajorNotify(const WCHAR* text);
  // The task page's address decoded from "url=" (3 characters, then base64); empty when the
  // value is short, does not decode, or is not an http/https address.
  static CString DecodeTaskUrl(const CString& value);
  CString m_taskUrl;  // the last task page address, as navigated

  // 0x124, 0x11A, 0x23.
  void OnRoomSettingsNotify(const gep_msg_292& msg, const SessionMessageRecord& record);
  void OnPostsNotify(const gep_msg_282& msg, const SessionMessageRecord& record);
  void OnPlatformListAnswer(const gep_msg_35& msg, const SessionMessageRecord& record);
  std::vector<PlatformItem> m_platforms;

  // 0x112 and the gift queue that timer 41 plays.
  void OnGiftNotify(const gep_msg_274& msg, const SessionMessageRecord& record);
  // Records a gift to the own user in the received list once per serial; true when the serial
  // was new. Gifts the own user gave are recorded from the answers to their requests.
  bool RecordGiftDetail(const gep_prop_record& gift);
  void UpsertGiftUser(const RoomUser& user);
  // The folder of a gift's pictures as the chat views load them: the local gift folder (where
  // FindResourceFolder says) as a file address ("file://" before the native path, which the
  // views would not take bare) when the picture is there, else the site's file-update gift folder
  // ("<base>/gift"); empty when the site names no file-update address. The lines add "/<file>".
  CString GetGiftImagePath(const CString& picture) const;
  // Starts the gift's animation in the outside player: 1 when started; 0 while flash is off,
  // the host is minimised, the gift id is not all digits or its ".swf" file is missing.
  // m_giftFlashes counts the requests.
  int PlayGiftFlash(const GiftItem& gift);
  // Timer 41: one step of the queued gift at m_giftQueueNext (CChatRoomWndGiftAnimation.cpp).
  // The queue paces what its steps write; steps that write nothing take no tick: a gift whose
  // steps left write nothing (prop lines folded away, or a gift with no step line) ends with the
  // step that finds so, and a tick whose step wrote nothing goes on to the next step, at most
  // kSilentGiftStepsPerTick of them. A queue of such gifts drains in a few ticks and the timer
  // stops, however many pieces they counted.
  void OnGiftAnimationTick();
  // One step of the gift at m_giftQueueNext; true when it wrote a line.
  bool PlayGiftStep();
  static constexpr int kSilentGiftStepsPerTick = 64;
  // Removes a queue entry; the next step starts again at the first entry.
  void DropGiftQueueEntry(size_t index);
  static constexpr size_t kGiftQueueLimit = 500;
  // Room for the users every queued gift names, and slack so that pruning is rare.
  static constexpr size_t kGiftUsersLimit = 2 * kGiftQueueLimit + 200;
  static constexpr size_t kRecentSerialLimit = 4096;
  std::vector<gep_prop_record> m_giftQueue;
  size_t m_giftQueueNext = 0;
  size_t m_giftQueueDrops = 0;
  size_t m_giftQueueBytes = 0;  // charged to the memory budget
  bool m_giftTimerRunning = false;
  int m_giftAnimationTicks = 0;  // steps since the playing line's time last moved
  std::unordered_set<uint32_t> m_recentSerials;
  std::deque<uint32_t> m_recentSerialOrder;
  CString m_pendingGiftLine;
  // The face pictures of the site's catalogue, by face number, for faces in chat lines.
  FacePictures m_facePictures;
  // Whether the face pictures chat lines name exist, from their folders' listings (a cache:
  // lines formatted by const members use it too).
  mutable FaceFileCache m_faceFiles;
  CString m_lastBigGift[4];  // platform, sender text, gift id, gift name
  CString m_ownPlatformText;
  int m_giftFlashes = 0;

  // 0x25.
  void OnUserLookupAnswer(const gep_msg_37& msg, const SessionMessageRecord& record);

  // 0x116, 0x118, 0x10C, 0x108, 0x10A, 0x120.
  void OnMikeStartNotify(const gep_msg_278& msg, const SessionMessageRecord& record);
  void OnMikeStopNotify(const gep_msg_280& msg, const SessionMessageRecord& record);
  void OnRoleNotify(const gep_msg_266& msg, const SessionMessageRecord& record);
  void OnKickedNotify(const gep_msg_264& msg, const SessionMessageRecord& record);
  void OnMuteNotify(const gep_msg_266& msg, const SessionMessageRecord& record);
  void OnVideoInviteRequest(const gep_msg_266& msg, const SessionMessageRecord& record);
  // The member update every mike, role and seal change ends with (title mark added).
  void PostMemberChange(const RoomUser& user);
  // The kicked user's notice: shown from a message of its own (never inside the handler),
  // then the room host (and, for kind 2, the main window) is closed.
  afx_msg LRESULT OnKickedBox(WPARAM kind, LPARAM text);

  // 0x13A, 0x101, 0x12A, 0x121, 0x126.
  void OnSealNotify(const gep_msg_314& msg, const SessionMessageRecord& record);
  void OnUserIpAnswer(const gep_msg_257& msg, const SessionMessageRecord& record);
  void OnUserStateNotify(const gep_msg_298& msg, const SessionMessageRecord& record);
  void OnVideoInviteAnswer(const gep_msg_result& msg, const SessionMessageRecord& record);
  void OnSlotFlagsNotify(const gep_msg_266& msg, const SessionMessageRecord& record);
  CString m_userIpText;
  CString m_pendingIpLine;
  std::vector<RoomUser*> m_queueOrder;  // lent to the member panel for one call only

  // --- chat lines other than chat: horns, temporary bulletins, short messages ---------------
  // Defined in CChatRoomWndHorn.cpp. The chat renderer (OnChatText) calls these for chat kinds
  // 2 and 4 (small horn), 5 (world horn), 3 (temporary bulletin) and 6 (short message) after it
  // has resolved the sender and the target.
  void ShowHornLine(const gep_msg_272& chat, const ChatLineContext& line);
  void ShowTempBulletinLine(const gep_msg_272& chat, const ChatLineContext& line);
  // A room bulletin as the chat views show it: the part before the last version marker,
  // escaped, after the bulletin picture of the skin folder.
  CString BulletinHtml(const CString& bulletin) const;
  void ShowShortMessageLine(const gep_msg_272& chat, const ChatLineContext& line);
  // The world horn's site address: "url=" decoded (3 characters, then base64, up to the first
  // zero byte); empty unless it is an http or https address.
  static CString DecodeWorldHornUrl(const CString& value);
  // Posts WM_ROOM_NOTICE_TEXT (selector, heap copy of `line`) to the room; nothing for an empty
  // line or without a window; posted with its freer, so the copy is freed when the post fails. The
  // chat renderer's lines come from a chat line the queue released and go straight to their views;
  // a line that `waits` (kNoticeWaits, with its kind) takes its turn in the queue as a line of
  // `kind`.
  void PostNoticeLine(WPARAM selector, const CString& line, bool waits = false,
                      LineKind kind = LineKind::kGift);
  static constexpr WPARAM kNoticeWaits = 0x100;
  static constexpr unsigned kNoticeKindShift = 9;
  // The base folder followed by the skin folder.
  CString HornLocalBase() const;
  // The formatted message followed by the line's time.
  CString HornBody(const gep_msg_272& chat, const ChatLineContext& line) const;
  // The broadcast view's pin: 1 while a world horn is the last horn line, so the view stops
  // scrolling after it (AppendHtml reads it for index 2); small horns set it back to 0.
  int m_broadcastPin = 0;

  // --- big-gift broadcast banner ----------------------------------------------------------
  // Defined in CChatRoomWndBanner.cpp. The keyed-notification handler calls
  // ShowBigGiftBroadcast for each big gift of the site; timers 205 (OnMarqueeTimer) and 206 play
  // the show it leaves in the state below. REQUIRES: the nicknames, the platform texts, the room
  // name and `text` went through HtmlEscape; the gift is a copy the caller owns.
  void ShowBigGiftBroadcast(const GiftItem& gift, const CString& srcNick, int64_t srcId,
                            const CString& dstNick, int64_t dstId, int64_t realId, int64_t count,
                            const CString& text, int64_t time, const CString& srcPlat,
                            const CString& dstPlat, const CString& roomName, int64_t roomId,
                            int64_t type);
  // The honour-battle text of a broadcast from `senderPlatform`, judged by the previous big
  // broadcast (m_lastBigGift); empty before the first.
  CString BigGiftContributionText(const CString& senderPlatform) const;
  // Clears the banner view and writes the page header and `page` (nothing without a window).
  void ResetBannerView(const CString& page);
  // Every mike slot's sound off until timer 204 (defined with the timers).
  void PauseMikeSound();
  // The state slot of a show kind (511, 653, 655, 1205, 1206: 0..4); -1 for any other gift.
  static int MarqueeSlotOf(int64_t kind);
  // 0 until the first broadcast after the room login answer.
  int m_bannerUsed = 0;
  // The show timer 205 plays: its gift id, the count of the last gift-511 show, whether the
  // own user received it while on the mike (no sound then), the pages and lines by slot.
  int m_marqueeKind = 0;
  int64_t m_marqueeCount = 0;
  int m_marqueeReceiver = 0;
  std::array<CString, 5> m_marqueePages;
  std::array<CString, 5> m_marqueeLines;  // 653, 655, 1205, 1206
  CString m_marqueeLine511Head;
  CString m_marqueeLine511Tail;

  // --- frame: layout, painting, view buttons, view limits, settings files, user lookups -----
  // Defined in CChatRoomWndFrame.cpp, CChatRoomWndViews.cpp, CChatRoomWndSettings.cpp,
  // CChatRoomWndDataFiles.cpp and CChatRoomWndUserActions.cpp.
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnPaint();
  afx_msg void OnSplitterMoved(NMHDR* header, LRESULT* result);
  // Flag 0 fills the layout records (kLayoutRecords); every call loads "chatsplite.bmp" and
  // "splitter.bmp"; true when both loaded.
  bool InitLayout(int flag);
  // Creates the mike controllers that do not exist yet: 3 public, 10 private and 1 acting (the
  // last two kinds hidden).
  void CreateMikeWindows();
  // Adds `delta` to the split offset and places the four chat views again.
  void ResizeChatViews(int delta);
  // The button's strip of four pictures from the layout record's picture.
  void LoadSkinImage(CSkinButton& button, int record);
  // Checks (flag non-zero) or unchecks a menu item by command.
  void CheckMenuItem(HMENU menu, UINT command, int flag);
  // Relays a mouse message of the room window to its tooltip control (when it exists).
  void RelayToolTip(UINT message, WPARAM wparam, LPARAM lparam);
  // Commands 1035..1047 of the frame's buttons; false for any other id.
  bool OnFrameCommand(UINT id);
  // Opens or closes the side area (command 1041).
  void ToggleSidePane();
  // The views' automatic scrolling from the view options: chat scroll non-zero holds the
  // upper pair; horn scrolling non-zero lets the broadcast view scroll.
  void ApplyScrollSettings();
  void ToggleViewFilter(bool upper);
  void ToggleHoveredScroll();
  RoomLayoutState LayoutState() const;
  void PlaceChatViews(const RoomLayout& layout);
  // Private mikes left without a usable place go to their default places (after login).
  void PlacePrivateMikes();
  // A skin picture: base folder + skin path + "/skin/" + name.
  CString SkinFile(const CString& name) const;
  void ResetView(int view);
  // Writes a line into `view`, which holds at most `limit` lines: the line past the limit drops
  // the oldest quarter of them in place, so a full view keeps its latest lines instead of
  // emptying, and the lines kept cost nothing again. Only when a line left an element open
  // across the cut is the view reset to the page header (disabled until
  // WM_ROOM_SHOW_BROADCASTS with its handle comes back) and the kept lines written again, as the
  // view's source holds them (the room keeps no copy of its own: a view of the longest lines
  // would hold each twice). `counter` is the view's line count.
  void WriteLine(int view, int& counter, int limit, const CString& html);
  // A line for `place` (an AppendHtml index, or kTwinPlace + pair) through the chat queue (see
  // AppendHtml); WriteAtPlace writes it.
  static constexpr int kTwinPlace = 4;
  void PaceViewLine(const CString& html, int place, LineKind kind);
  void WriteAtPlace(const CString& html, int place);
  // Depth of the chat queue's releases in progress (a released chat line's own writes go at
  // once), the tick of the quiet room's last immediate line and how many lines it has had.
  int m_releasing = 0;
  uint64_t m_atOnceTick = 0;
  int m_atOnceLines = 0;
  // Before `html` is written: when it would take the view past its bytes
  // (kViewHtmlBytesPerLine a line of `limit`, at most ViewHtmlShare), its oldest lines go in
  // place, down to three
  // quarters of them with `html`. Dropped before the write, so the new line's layout, which may
  // take several of the view's messages, is not disturbed.
  void DropOverBytes(int view, int limit, const CString& html);
  // What one chat view may keep of its lines' HTML now: its sixth of the budget's views share.
  size_t ViewHtmlShare() const;
  // Drops the view's oldest lines while they and `coming` bytes more pass `most` (down to three
  // quarters of it, so that the next lines do not each cut again).
  void DropOldestOver(int view, size_t most, size_t coming);
  // Every chat view within its share now (the members took more of the budget).
  void KeepViewsWithinShare();
  // Forgets the lines of a view that was emptied.
  void ForgetLines(int view);
  // The lines each view holds since it was last emptied.
  std::array<size_t, kHtmlViewCount> m_viewKept{};
  CString m_baseFolder;   // the skin root (the series root's parent), with its backslash
  int m_splitOffset = 0;  // negative: dragged up
  int m_sidePaneOpen = 0;
  int m_giftPanelShown = 1;
  int m_upperFilterOn = 0;
  int m_lowerFilterOn = 0;
  RECT m_collapseBar{};
  std::array<int, 2> m_twinLines{};
  DWORD m_broadcastStamp = 0;
  bool m_broadcastStampSet = false;
  VisitChanges m_visitSummary;  // the last summary worked out on leaving
  int m_visitSummaries = 0;
  int m_scrollButtonRecord = -1;  // the picture button 1045 shows (a layout record)

  // Settings and data files. "config.dat": [Device] AutoDev/camera and [WorldSound] Sound.
  void LoadRoomConfig();
  // Copies the loaded "room.dat" record into the live view options, the scrolling and the chat
  // input's font and colour.
  void ApplyRoomSettings();
  // "enterroomtip.xml" (a plain file): 1 when loaded, 0 when the path is empty or the file
  // does not load (the list is then kept).
  int LoadEnterRoomTips(const CString& path);
  // The skin's "enterroomtip.xml" again (WM_ROOM_RELOAD_TIPS).
  int ReloadEnterRoomTips();
  // The text of "colorword.xml" (mode 2): 1 when parsed, 0 when empty or not a document (the
  // list is then kept). A leading byte-order mark is dropped; the text is parsed as it is.
  int LoadColorWords(const CString& text, int mode);
  // Reads the enciphered "colorword.xml" and parses it.
  int LoadColorWordFile(const CString& path);
  // The texts of "IDS_VERSION_BROAD_NAME" and "IDS_VERSION_BACKUP_NAME" + the first.
  std::pair<CString, CString> GetBrandNames() const;
  struct EnterRoomTip {
    CString name;
    CString id;
    CString rgb;
  };
  std::vector<EnterRoomTip> m_enterRoomTips;

  // User lookups and actions.
  // The first user of the gift users list (m_giftUsers) with that id (no test for id <= 0).
  RoomUser* FindUserById2(int64_t id);
  void LocateUserInMemberList(int64_t id);
  void PostUserAction1(int64_t id) { PostUserAction(1, id); }
  void PostUserAction2(int64_t id) { PostUserAction(2, id); }
  void ShowSignDlgForUser(int64_t id);
  void ShowToolTextDlgForUser(int64_t id);
  // Hands the group gift dialog the member panel's members and shows it.
  void ShowGroupGiftDlg();
  void ShowWorldPropDlgForUser(int64_t id);
  // The user page of `id` in the user-information dialog: only an http or https address.
  void ShowUserInfo(int64_t id);
  // The mute request (the same request as ToggleRoomMute).
  void RequestUserCard(int64_t id) { ToggleRoomMute(id); }
  // Whether the emoticon (kind 1) or seal (kind 2) picture named in a chat record is present.
  // A name that is not [A-Za-z0-9_-] is never present (and so never fetched).
  int GetSignOrFaceImagePath(int kind, const CString& name) const;
  // Replaces every occurrence of each filtered word, in list order, by as many "*".
  void MaskFilteredWords(CString& text) const;

  // --- chat sending, chat lines, title lines and gift resources ------------------------------
  // Defined in CChatRoomWndSend.cpp, CChatRoomWndChatText.cpp (with ChatHeads.h) and
  // CChatRoomWndTitles.cpp. Every sender builds one request and sends it only while the
  // session has a connection; a refusal is one line in the private chat view (index 1) and no
  // request. Tick differences are unsigned 32-bit (right across the tick count's wrap).
  //
  // Public or whispered chat from the input strip (or the colour-word menu): 1 when sent, or
  // dropped because the room blocks colour bars; 0 when refused or when there is no
  // connection, so the input keeps its text. `text` is in the chat text format, `face` the
  // emoticon codes of the text (may be null).
  int SendChatText(const WCHAR* text, const WCHAR* face);
  // A horn: `mode` 1 the world horn (kind 5), else the small horn (kind 2). The filtered words
  // are masked. 1 when the request was queued, else 0. A horn that is not free becomes a given
  // row at its text-table price once the site grants it.
  int SendPrivateChat(const WCHAR* text, int mode, const WCHAR* face);
  // The mayor and his wife send horns free.
  bool OwnHornIsFree() const;
  // The horn dialog's encoded text: free for the mayor and his wife, else the own user needs
  // kHornCoins; sent as the dialog's kind with its emoticon codes, and the dialog reset when
  // it went out.
  void SendHornFromDialog(const WCHAR* text);
  static constexpr int64_t kHornCoins = 2000;
  // A temporary bulletin (kind 3): true only when it was sent, so an editor can keep a text
  // that was refused.
  bool SendTempBulletin(const WCHAR* text, const WCHAR* face);
  // A paid short message (kind 6) to a user of any room: 1 when sent, 0 when refused or when
  // there is no connection.
  int SendShortMessage(const WCHAR* text, int64_t target, const WCHAR* face);
  // The mike-queue request (0x12A) for a user in the room: flag 1 when he is queued already.
  void RequestUserState(int64_t userId);
  static constexpr int kChatTextLimit = 500;
  static constexpr DWORD kGuestChatPauseMs = 5000;
  static constexpr DWORD kChatFloodPauseMs = 1000;
  static constexpr int64_t kShortMessageCoins = 10000;
  // The last chat line sent (by SendChatText, or an automatic reply that went); never set at
  // first, so the first line of a visit is never held back.
  DWORD m_lastChatSendTick = 0;
  bool m_chatSent = false;
  // The last line that asked for the automatic reply: replies keep their own pace, so lines
  // addressed to the user never hold back what he types; only a reply that went counts as a
  // chat send.
  DWORD m_lastAutoReplyTick = 0;
  bool m_autoReplyAsked = false;

  // Chat lines. OnChatText (declared with the views) acts on the control parameters, resolves
  // sender and target by whole 64-bit id once (ResolveChatLine) and renders kinds 0 and 1
  // here, the other kinds through the horn, bulletin and short-message renderers.
  ChatLineContext ResolveChatLine(const gep_msg_272& chat);
  // "flag" and "clrwordnum": the addressed mike's value and the host's thanks whisper.
  void OnChatControlParams(const gep_msg_272& chat);
  void ShowChatLine(const gep_msg_272& chat, const ChatLineContext& line);
  // The thanks whisper goes to one sender at most once per this pause; the map keeps the
  // last thanks per sender and is pruned, so a stream of senders cannot grow it without bound.
  static constexpr DWORD kThanksPauseMs = 5000;
  static constexpr size_t kThanksMemory = 256;
  std::unordered_map<int64_t, DWORD> m_lastThanks;
  int m_thanksSent = 0;

  // Title lines and gift resources.
  // The colour word `n`'s HTML with its pictures taken from the skin's colorword folder;
  // empty when the list has no such word.
  CString GetColorWordHtml(int n) const;
  // The remote base of gift and face pictures ("fileupdate" of the URL table): kept for the
  // process once the table gives a non-empty value, empty until then.
  CString GetFileUpdateBase() const;
  // The collapse bar above the gift panel: its tooltip, and a click shows or hides the panel.
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  void UpdateCollapseTip(UINT message, UINT flags, CPoint point);

  // --- room administration: the fields the administration dialog edits ----------------------
  // Defined in CChatRoomWndAdmin.cpp. The dialog's pages write these fields and post
  // WM_ROOM_ADMIN_REQUEST; the posts request (1) and the settings request (3) are built from the
  // fields when that message is handled (RoomRequests.cpp). The welcome text is
  // m_currentRoom.welcome, the room name m_currentRoom.name, the password m_roomSettingsText.
  //
  // True when the own user, looked up in the room by id, holds room rank 17, 18 or 23 or level
  // 23. Checked when the dialog opens and again whenever a page stores its edits or a request 1
  // or 3 is built, so a role revoked while the dialog is open sends nothing.
  bool MayAdministerRoom();
  // The refusal line 10180 in chat view 1.
  void ShowAdminRefusal();
  // The bulletin list: the texts of the bulletins (kinds 3..999) in order, auto-display marker
  // included. Setting it numbers the entries 3, 4, ... from the own id.
  std::vector<CString> BulletinTexts() const;
  void SetBulletinTexts(const std::vector<CString>& texts);
  // The filtered-word list (kinds 1000..1999), in order.
  std::vector<CString> FilteredWords() const;
  void SetFilteredWords(const std::vector<CString>& words);
  // The bulletin bar text (post kind 1).
  CString m_bulletinBarText;
  // Set once the room login answer's room record or a posts notice has filled the fields of the
  // room being entered: a posts request sent before would replace the server's bulletins and
  // words with empty lists.
  bool m_adminFieldsLoaded = false;
};
