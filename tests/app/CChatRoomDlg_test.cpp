/*
 * Drives the room window through its public calls, injected input and a test clock, with a
 * recording plug-in standing at the far end. Messages go in through Relay or the window's queue;
 * the results are read from the window's accessors, from saved pictures of the painted header and
 * from the log of what the plug-in received. That log belongs to the fixture and is reached
 * through one global pointer, so it has to be set before a room opens and stay set until the last
 * plug-in is deleted. Timed behaviour moves only when a test advances the harness.
 */
#include "app/CChatRoomDlg.h"

#include <gmock/gmock.h>
#include <time.h>

#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "app/PluginRegistry.h"
#include "tests/app/dialog_fixture.h"

namespace dialog_test {
namespace {

// What the room's plug-in was asked to do.
struct PluginLog {
  // In order of arrival, including the commands the plug-in refused.
  std::vector<Posted> commands;
  int shown = 0;
  int destroyed = 0;
  int deleted = 0;
  RECT placed{};
  HostCallback callback = nullptr;
  LRESULT answer = 1;  // what SendCommand answers: nonzero = delivered
};
// The factory is a plain function with no context argument, so the plug-ins find the running
// test's log through this pointer. It must not be null while a RecordingPlugin lives: even the
// destructor writes through it.
PluginLog* g_log = nullptr;

class RecordingPlugin : public IplugIns {
 public:
  ~RecordingPlugin() override { ++g_log->deleted; }
  void MoveWindow(const RECT& rect, BOOL) override { g_log->placed = rect; }
  void ShowWindow(int) override { ++g_log->shown; }
  void Destroy() override { ++g_log->destroyed; }
  // The command is recorded before the answer is given, so a test that sets answer to 0 still sees
  // what was sent.
  LRESULT SendCommand(UINT message, WPARAM wparam, LPARAM lparam) override {
    g_log->commands.push_back(Posted{message, wparam, lparam});
    return g_log->answer;
  }
  void SetHostCallback(HostCallback callback) override { g_log->callback = callback; }
};

// Ignores both arguments and returns a new object on each call; its deletion is counted by the
// destructor, which is how a leaked or twice deleted plug-in shows in the log.
IplugIns* MakeRecordingPlugin(int, CWnd*) { return new RecordingPlugin; }

// A room window on a clock of the test's.
class TestRoom : public CChatRoomDlg {
 public:
  // Stands still while the harness advances its timers, so durations measured from it come out
  // exact however many ticks a test runs.
  int64_t now = 1700000000;

 protected:
  int64_t Now() const override { return now; }
};

class ChatRoomDlgTest : public DialogTest {
 protected:
  // The log is connected before the factory is registered, because a plug-in may write to it from
  // the moment it exists.
  void SetUp() override {
    g_log = &log_;
    RegisterPluginFactory(kChatRoomPluginType, MakeRecordingPlugin);
  }
  // The order matters: destroying the registry may still delete plug-ins, whose destructor writes
  // to g_log, so the pointer is cleared only afterwards. The factories are cleared too, so that
  // the next test starts without this one's registration.
  void TearDown() override {
    DestroyPluginRegistry();
    ClearPluginFactoriesForTests();
    g_log = nullptr;
    DialogTest::TearDown();
  }
  // The kind is set before Create because the window chooses its plug-in and its layout while it
  // is being created. The function returns void because ASSERT_TRUE needs that. Running until idle
  // lets the first paint and queued messages finish before a test looks at anything.
  void Open(CChatRoomDlg& room, int kind = CChatRoomDlg::kChatRoom) {
    room.SetKind(kind);
    ASSERT_TRUE(room.Create(CKtvBaseDlg::kTemplateId));
    room.ShowWindow(SW_SHOW);
    harness_.RunUntilIdle();
  }
  // Needs at least one recorded command, since back() on an empty vector is undefined; callers
  // relay or post something first.
  const Posted& LastCommand() const { return log_.commands.back(); }
  PluginLog log_;
};

TEST_F(ChatRoomDlgTest, OpensWithItsPluginPlacedAndReleasesItWithTheWindow) {
  {
    TestRoom room;
    Open(room);
    CRect rect;
    room.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), CChatRoomDlg::kWidth);
    EXPECT_EQ(rect.Height(), CChatRoomDlg::kHeight);
    EXPECT_EQ(log_.shown, 1);
    EXPECT_EQ(log_.callback, &RoomHostCallback);
    // The plug-in's area begins at row 65, directly under the header, whose last row is 64. It is
    // 1014 wide (1019 - 5) and 666 high (731 - 65).
    EXPECT_TRUE(EqualRect(&log_.placed, CRect(5, 65, 1019, 731)));
    EXPECT_EQ(room.net_state(), CChatRoomDlg::kNormal);
    EXPECT_TRUE(room.GetStyle() & WS_CLIPCHILDREN);
    const RECT reign = room.reign_rect();
    EXPECT_TRUE(EqualRect(&reign, CRect(527, 24, 1024 - 265, 41)));
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(room, CChatRoomDlg::kMaximizeId)));
    SavedPicture picture(harness_, room, "room_host_window");
    EXPECT_TRUE(picture.ok());
    // Destruction and deletion are both expected inside this call, while the room object still
    // exists. The check after the scope then proves that the room's destructor does not delete the
    // plug-in a second time.
    room.DestroyWindow();
    EXPECT_EQ(log_.destroyed, 1);
    EXPECT_EQ(log_.deleted, 1);
    EXPECT_EQ(room.plugin(), nullptr);
  }
  EXPECT_EQ(log_.deleted, 1);
}

// All cases go to one room, so the state checked after the loop is what the whole sequence left
// behind. Where the lParam is a heap text or the reign structure, the plug-in receives 0 in its
// place: the window has already used it. The level name's pointer and plain numbers go through
// unchanged.
TEST_F(ChatRoomDlgTest, RelayShowsWhatTheHeaderNeedsAndPassesEveryMessageOn) {
  TestRoom room;
  Open(room);
  static const WCHAR kLevel[] = u"皇冠";
  // Both members are texts; the start time is parsed by the window, which is why it is compared as
  // the number 1699990000 further down.
  const RoomReignTexts reign{u"主播小王", u"1699990000"};
  const struct {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LPARAM passed_on;  // the lParam the plug-in receives
  } cases[] = {
      {WM_ROOM_STATUS_EVENT, 0, NewHostText(CString(u"(7)欢乐大厅")), 0},
      {WM_ROOM_STATUS_EVENT, 1, reinterpret_cast<LPARAM>(&reign), 0},
      {WM_ROOM_STATUS_EVENT, 2, NewHostText(CString(u"小李(10086)")), 0},
      {WM_ROOM_STATUS_EVENT, 3, reinterpret_cast<LPARAM>(kLevel), reinterpret_cast<LPARAM>(kLevel)},
      {WM_ROOM_STATUS_EVENT, 6, 1700000000, 1700000000},
      {WM_ROOM_STATUS_EVENT, 9, 42, 42},
      {WM_HOST_NET_STATE, 2, CChatRoomDlg::kReconnecting, CChatRoomDlg::kReconnecting},
      {WM_HOST_URL_TABLE, 0x1000, 0x2000, 0x2000},
  };
  // The log answers 1 here, so a nonzero result means delivered. Each heap text is relayed exactly
  // once, because the window takes it over.
  for (const auto& c : cases) {
    EXPECT_NE(room.Relay(c.message, c.wparam, c.lparam), 0) << c.message << " " << c.wparam;
    EXPECT_EQ(LastCommand(), (Posted{c.message, c.wparam, c.passed_on}));
  }
  EXPECT_EQ(room.room_name(), u"(7)欢乐大厅");
  CString caption;
  room.GetWindowText(caption);
  EXPECT_EQ(caption, u"Plinovo 聊天室--(7)欢乐大厅");
  EXPECT_EQ(room.reign_holder(), u"主播小王");
  EXPECT_EQ(room.reign_start(), 1699990000);
  EXPECT_EQ(room.user_name(), u"小李(10086)");
  EXPECT_EQ(room.level_name(), u"皇冠");
  // Still the relayed value: no timer has been advanced yet, so the clock has not counted on.
  EXPECT_EQ(room.server_clock(), 1700000000);
  EXPECT_EQ(room.net_state(), CChatRoomDlg::kReconnecting);

  // The user's state.
  const struct {
    // State 7 stands for a value outside the known ones: it falls back to the online text and
    // counts as online.
    LPARAM state;
    const char16_t* text;
    bool online;
  } states[] = {{0, u"在线", true}, {1, u"隐身", false}, {2, u"穿越", false}, {7, u"在线", true}};
  for (const auto& s : states) {
    room.Relay(WM_ROOM_STATUS_EVENT, 4, s.state);
    EXPECT_EQ(room.user_state(), s.text);
    EXPECT_EQ(room.user_online(), s.online);
  }
  harness_.Advance(12000);  // the reign line scrolls in, the clock runs
  SavedPicture picture(harness_, room, "room_host_header");
  EXPECT_TRUE(picture.ok());
}

TEST_F(ChatRoomDlgTest, TheStateLightIsGreenAndTheWordsSayOnlineOnlyWhileTheRoomIsConnected) {
  TestRoom room;
  Open(room);
  // The light's middle: 80 in from the right edge, 11 across, in the row of the state label.
  CRect client;
  room.GetClientRect(&client);
  const POINT middle{client.right - 80 + 5, 42 + 10};
  // Green has to lead both other channels by more than 60, so a grey light fails and shading is
  // tolerated: green 200 passes beside red 130 (200 > 190) but not beside red 150. The channels
  // are promoted to int, so adding 60 cannot wrap at 255.
  const auto greenish = [](COLORREF c) {
    return GetGValue(c) > GetRValue(c) + 60 && GetGValue(c) > GetBValue(c) + 60;
  };
  // The words after the light: 15 rows of the state's line, from the light's right edge.
  const RECT words{middle.x + 8, 45, client.right - 42, 60};
  // A lost or reconnecting connection wins over the user's own state: an invisible user who is not
  // connected reads as offline. An unstable connection still counts as connected, so it keeps the
  // green light.
  const struct {
    LPARAM net_state;
    LPARAM user_state;
    bool green;
    const char16_t* words;
  } cases[] = {
      {CChatRoomDlg::kNormal, 0, true, u"在线"},
      {CChatRoomDlg::kReconnecting, 0, false, u"重连"},
      {CChatRoomDlg::kNotConnected, 0, false, u"离线"},
      {CChatRoomDlg::kNotStable, 0, true, u"在线"},
      {CChatRoomDlg::kNormal, 1, false, u"隐身"},
      {CChatRoomDlg::kNotConnected, 1, false, u"离线"},
  };
  std::vector<std::vector<COLORREF>> drawn;  // the words' pixels per case
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.net_state << " " << c.user_state);
    room.Relay(WM_ROOM_STATUS_EVENT, 4, c.user_state);
    room.Relay(WM_HOST_NET_STATE, 2, c.net_state);
    // The repaint caused by the two messages has to be done before the picture is taken.
    harness_.RunUntilIdle();
    EXPECT_EQ(room.shows_online(), c.green);
    EXPECT_EQ(room.state_words(), c.words);
    SavedPicture picture(harness_, room, "room_state_light");
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(greenish(picture.Pixel(middle.x, middle.y)), c.green) << picture.path();
    // Pixels are collected row by row from the same rectangle in each case, 25 columns by 15 rows,
    // so two vectors are equal only if the drawings match at each position.
    std::vector<COLORREF> pixels;
    for (int y = words.top; y < words.bottom; ++y)
      for (int x = words.left; x < words.right; ++x) pixels.push_back(picture.Pixel(x, y));
    drawn.push_back(std::move(pixels));
  }
  // What the words say is what shows: the same words draw the same, other words otherwise.
  for (size_t a = 0; a < drawn.size(); ++a)
    for (size_t b = a + 1; b < drawn.size(); ++b)
      EXPECT_EQ(drawn[a] == drawn[b], CString(cases[a].words) == CString(cases[b].words))
          << "cases " << a << " and " << b;
}

TEST_F(ChatRoomDlgTest, AnswersAppearInTheNoticeBox) {
  TestRoom room;
  Open(room);
  const struct {
    UINT message;
    LPARAM result;
    const char16_t* text;  // null: nothing shown
  } cases[] = {
      {WM_HOST_FAVOURITE_ANSWER, 0, u"收藏房间失败！"},
      {WM_HOST_FAVOURITE_ANSWER, 1, u"收藏房间成功！"},
      {WM_HOST_FAVOURITE_ANSWER, 2, u"此房间已经在收藏房间列表中！"},
      {WM_HOST_FAVOURITE_ANSWER, 3, u"不存在，不能收藏！"},
      {WM_HOST_FAVOURITE_ANSWER, 4, nullptr},
      {WM_HOST_POINTS_ANSWER, 0, u"积分兑换失败！"},
      {WM_HOST_POINTS_ANSWER, 1, u"积分兑换成功！"},
      {WM_HOST_POINTS_ANSWER, 2, nullptr},
  };
  for (const auto& c : cases) {
    // Hidden before each case, so that a notice left over from the case before cannot pass for a
    // new one. Results without a text must leave it hidden, yet they still reach the plug-in.
    room.notice().ShowWindow(SW_HIDE);
    EXPECT_NE(room.Relay(c.message, 0, c.result), 0);
    EXPECT_EQ(LastCommand(), (Posted{c.message, 0, c.result}));
    EXPECT_EQ(room.notice().IsWindowVisible() != FALSE, c.text != nullptr) << c.result;
    // The text is compared only when something was shown, because a hidden notice keeps its last
    // text.
    if (c.text != nullptr) {
      EXPECT_EQ(room.notice().text(), c.text);
    }
  }
  // The notice closes itself after eleven seconds.
  room.Relay(WM_HOST_FAVOURITE_ANSWER, 0, 1);
  harness_.Advance(11000);
  EXPECT_FALSE(room.notice().IsWindowVisible());
}

TEST_F(ChatRoomDlgTest, WithoutAPluginNothingIsTakenAndTheWindowStillShowsItsHeader) {
  // Has to come before Open, which is when the window asks for its plug-in.
  ClearPluginFactoriesForTests();  // type 1 has no factory: the load fails
  TestRoom room;
  Open(room);
  EXPECT_EQ(room.plugin(), nullptr);
  const LPARAM text = NewHostText(CString(u"(7)欢乐大厅"));
  // A zero answer means that nothing was taken. The room name stays empty as well, so the window
  // turns the message away before it reads the text, and ownership remains with the caller.
  EXPECT_EQ(room.Relay(WM_ROOM_STATUS_EVENT, 0, text), 0);
  EXPECT_EQ(room.room_name(), u"");
  FreeHostText(text);  // still the caller's
  EXPECT_EQ(room.Relay(WM_HOST_FAVOURITE_ANSWER, 0, 1), 0);
  EXPECT_FALSE(room.notice().IsWindowVisible());
  SavedPicture picture(harness_, room, "room_host_without_plugin");
  EXPECT_TRUE(picture.ok());
}

// For a message that carries a heap text, nonzero tells the caller that the text is gone.
// Returning the plug-in's 0 here would make a caller free it again, as the test without a plug-in
// does. The network state carries nothing to free, so its refusal is returned as it is.
TEST_F(ChatRoomDlgTest, HeapTextsAreTakenEvenWhenThePluginRefusesTheMessage) {
  TestRoom room;
  Open(room);
  log_.answer = 0;
  // Freed by the window: a leak or a double free shows under the sanitizers.
  EXPECT_NE(room.Relay(WM_ROOM_STATUS_EVENT, 2, NewHostText(CString(u"小李(10086)"))), 0);
  EXPECT_EQ(room.Relay(WM_HOST_NET_STATE, 2, 1), 0);
}

TEST_F(ChatRoomDlgTest, ReignLineCountsDaysModuloThirtyOneAndStopsUnderTheCursor) {
  // Days wrap at 31: 40 days show as 40 - 31 = 9, while hours, minutes and seconds are kept. A
  // negative duration, from a start later than now, shows as zero throughout.
  EXPECT_EQ(CChatRoomDlg::FormatReign(u"主播", 40 * 86400 + 3 * 3600 + 4 * 60 + 5),
            u"主播(在位执政：9天3小时4分5秒)");
  EXPECT_EQ(CChatRoomDlg::FormatReign(u"主播", -100), u"主播(在位执政：0天0小时0分0秒)");

  TestRoom room;
  Open(room);
  // Exactly 40 days before the room's fixed clock, hence nine days and no remainder. The structure
  // below only points into this string, so the string has to outlive the Relay call.
  const CString start = [&] {
    CString s;
    s.Format(u"%lld", static_cast<long long>(room.now - 40 * 86400));
    return s;
  }();
  const RoomReignTexts reign{u"主播小王", start.GetString()};
  room.Relay(WM_ROOM_STATUS_EVENT, 1, reinterpret_cast<LPARAM>(&reign));
  // One tick both builds the text and moves it by one step.
  harness_.Advance(CChatRoomDlg::kReignTickMs);
  EXPECT_EQ(room.reign_text(), u"主播小王(在位执政：9天0小时0分0秒)");
  EXPECT_EQ(room.reign_offset(), CChatRoomDlg::kReignStep);

  // Over the reign line the scrolling stops; off it, it resumes.
  const RECT r = room.reign_rect();
  POINT over{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  room.ClientToScreen(&over);
  harness_.MouseMove(over.x, over.y);
  // Three ticks pass without movement, so the offset is still the single step from before.
  harness_.Advance(3 * CChatRoomDlg::kReignTickMs);
  EXPECT_EQ(room.reign_offset(), CChatRoomDlg::kReignStep);
  POINT off{200, 400};
  room.ClientToScreen(&off);
  harness_.MouseMove(off.x, off.y);
  harness_.Advance(2 * CChatRoomDlg::kReignTickMs);
  // One step from the start plus the two ticks after the cursor left; the three ticks under the
  // cursor are not made up for.
  EXPECT_EQ(room.reign_offset(), 3 * CChatRoomDlg::kReignStep);

  // The offset starts again once the text has passed the whole line.
  int restarts = 0, last = room.reign_offset(), highest = 0;
  // A restart shows as an offset smaller than the one before. The largest offset is kept to prove
  // that the restart did not come early: it must exceed the line's width, 759 - 527 = 232.
  for (int tick = 0; tick < 300; ++tick) {
    harness_.Advance(CChatRoomDlg::kReignTickMs);
    if (room.reign_offset() < last) ++restarts;
    last = room.reign_offset();
    highest = std::max(highest, last);
  }
  EXPECT_GE(restarts, 1);
  EXPECT_GT(highest, r.right - r.left);  // the text left the line completely first
}

TEST_F(ChatRoomDlgTest, NetworkStateTooltipFollowsTheCursorOverTheStateIcon) {
  TestRoom room;
  Open(room);
  // The tip is refreshed with the reign line, which runs once a reign holder is known.
  const RoomReignTexts reign{u"主播小王", u"1699990000"};
  room.Relay(WM_ROOM_STATUS_EVENT, 1, reinterpret_cast<LPARAM>(&reign));
  room.Relay(WM_HOST_NET_STATE, 2, CChatRoomDlg::kReconnecting);
  // The fallback text keeps a missing tool apart from a tool whose text is empty, which is what
  // the last check expects.
  const auto tip_text = [&] {
    const auto* record = platform::ctl::GetToolTipRecord(room.tooltip());
    return record != nullptr && !record->tools.empty() ? record->tools.front().text
                                                       : CString(u"<no tool>");
  };
  POINT icon{CChatRoomDlg::kWidth - 30, 46};
  room.ClientToScreen(&icon);
  harness_.MouseMove(icon.x, icon.y);
  harness_.Advance(CChatRoomDlg::kReignTickMs);
  EXPECT_EQ(tip_text(), u"正在重连");
  // The cursor stays where it is: the text must follow the state on the next tick without another
  // mouse move.
  room.Relay(WM_HOST_NET_STATE, 2, CChatRoomDlg::kNormal);
  harness_.Advance(CChatRoomDlg::kReignTickMs);
  EXPECT_EQ(tip_text(), u"正常");
  POINT away{300, 300};
  room.ClientToScreen(&away);
  harness_.MouseMove(away.x, away.y);
  harness_.Advance(CChatRoomDlg::kReignTickMs);
  EXPECT_EQ(tip_text(), u"");
}

TEST_F(ChatRoomDlgTest, ShakeEndsWhereItBegan) {
  TestRoom room;
  Open(room);
  CRect before, during, after;
  room.GetWindowRect(&before);
  room.PostMessage(CChatRoomDlg::kShakeMessage);
  // Delivers the posted message, which starts the shake; the tick after it makes the first move,
  // up and to the left.
  harness_.RunUntilIdle();
  harness_.Advance(CChatRoomDlg::kShakeTickMs);
  room.GetWindowRect(&during);
  EXPECT_EQ(during.left, before.left - CChatRoomDlg::kShakeStep);
  EXPECT_EQ(during.top, before.top - CChatRoomDlg::kShakeStep);
  // Long enough for the remaining moves to run out, so the last position can be compared with the
  // first.
  harness_.Advance(1000);
  room.GetWindowRect(&after);
  EXPECT_TRUE(EqualRect(&after, &before));
  // The plug-in follows every move.
  EXPECT_EQ(LastCommand(),
            (Posted{CChatRoomDlg::kPluginMove, static_cast<WPARAM>(before.left), before.top}));
  // A second shake ends in the same place too.
  room.PostMessage(CChatRoomDlg::kShakeMessage);
  harness_.Advance(1000);
  room.GetWindowRect(&after);
  EXPECT_TRUE(EqualRect(&after, &before));
}

TEST_F(ChatRoomDlgTest, ClockShowsTheServerTimeAndCountsOn) {
  TestRoom room;
  Open(room);
  const int64_t t = 1700000000;
  // The time is set before the clock starts, so that the first tick already shows it.
  room.Relay(WM_ROOM_STATUS_EVENT, 6, t);
  room.Relay(WM_ROOM_STATUS_EVENT, 0, NewHostText(CString(u"(7)欢乐大厅")));  // starts the clock
  harness_.Advance(CChatRoomDlg::kClockTickMs);
  // Formats in the machine's own time zone, so the comparison does not depend on where the test
  // runs.
  const auto expected = [](int64_t seconds) {
    const time_t tt = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&tt, &local);
    char text[16];
    strftime(text, sizeof text, "%H:%M:%S", &local);
    return CString(u"时间：") + CString(text);
  };
  // A tick shows the time first and then counts on: after the first tick the text says t and the
  // clock holds t + 1. Two ticks later the text says t + 2.
  EXPECT_EQ(room.clock_text(), expected(t));
  EXPECT_EQ(room.server_clock(), t + 1);
  harness_.Advance(2 * CChatRoomDlg::kClockTickMs);
  EXPECT_EQ(room.clock_text(), expected(t + 2));
}

TEST_F(ChatRoomDlgTest, LeavingTellsThePluginAndTheMainWindow) {
  RecordingWindow main;
  UseMainWindow(main);
  // The window manager's close (its button, Alt+F4) comes as the system menu's Close and is the
  // close button's leave; WM_CLOSE is the room closing its host on its own.
  enum How { kCloseButton, kDesktopClose, kCloseMessage };
  const struct {
    How how;
    Posted to_main;
  } cases[] = {
      {kCloseButton, {WM_HOST_STATUS, 0, 2}},
      {kDesktopClose, {WM_HOST_STATUS, 0, 2}},
      {kCloseMessage, {WM_HOST_STATUS_TIMEOUT, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    log_.commands.clear();
    main.received.clear();
    // Hidden in each case, so its being visible at the end proves that leaving the room brought it
    // back.
    main.ShowWindow(SW_HIDE);
    TestRoom room;
    Open(room);
    if (c.how == kCloseMessage)
      room.SendMessage(WM_CLOSE);
    else if (c.how == kDesktopClose)
      room.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    else
      ClickAt(room, ChildCentre(room, CChatRoomDlg::kCloseId));
    // The injected click is only queued, unlike the two sent messages, so the queue is run before
    // the results are read.
    harness_.RunUntilIdle();
    EXPECT_EQ(room.m_hWnd, nullptr);
    ASSERT_FALSE(log_.commands.empty());
    // The log was emptied before the room opened, so the leave command being first also shows that
    // opening sends no command of its own.
    EXPECT_EQ(log_.commands.front(), (Posted{WM_ROOM_LEAVE, 0, 0}));
    EXPECT_GE(main.Count(c.to_main.message), 1);
    EXPECT_TRUE(main.IsWindowVisible());
    DestroyPluginRegistry();
  }
  // One plug-in for each of the three rooms.
  EXPECT_EQ(log_.deleted, 3);
}

TEST_F(ChatRoomDlgTest, HeaderButtonsAskTheMainWindowOrThePlugin) {
  RecordingWindow main;
  UseMainWindow(main);
  TestRoom room;
  Open(room);
  ClickAt(room, ChildCentre(room, CChatRoomDlg::kFeedbackId));
  ClickAt(room, ChildCentre(room, CChatRoomDlg::kFavouriteId));
  ClickAt(room, ChildCentre(room, CChatRoomDlg::kAdminId));
  // The disconnect message leads to the status message expected at the main window, and the points
  // answer to a plug-in command. The room stays open after both, since it still takes the click at
  // the end.
  room.PostMessage(WM_ROOM_DISCONNECTED, 0, 1);
  room.PostMessage(WM_HOST_POINTS_ANSWER, 0, 1);
  harness_.RunUntilIdle();
  // Posted messages overtake the injected clicks: compare without order.
  EXPECT_THAT(main.received, ::testing::UnorderedElementsAre(Posted{WM_ROOM_OPEN_PAGE, 0, 6},
                                                             Posted{WM_HOST_ADD_FAVOURITE, 0, 0},
                                                             Posted{WM_HOST_STATUS, 0, 2}));
  // Counted rather than compared as a whole, so other commands and their order do not matter,
  // while a repeated one would be noticed.
  int admin = 0, points = 0;
  for (const Posted& p : log_.commands) {
    admin += p == Posted{WM_ROOM_ADMIN_PAGE, 0, 0};
    points += p == Posted{WM_HOST_POINTS_ANSWER, 0, 1};
  }
  EXPECT_EQ(admin, 1);
  EXPECT_EQ(points, 1);
  // A press on the online state asks the plug-in to change the state.
  ClickAt(room, POINT{CChatRoomDlg::kWidth - 70, 50});
  harness_.RunUntilIdle();
  EXPECT_EQ(LastCommand(), (Posted{CChatRoomDlg::kPluginOnlineClick, 0, 0}));
}

TEST_F(ChatRoomDlgTest, MaximiseTogglesOnTheHeaderButNeverForATenSeatRoom) {
  {
    TestRoom room;
    Open(room);
    CRect normal;
    room.GetWindowRect(&normal);
    // Row 64 is the last row of the header; the double click one row lower, further down, must do
    // nothing.
    POINT header{600, 64};
    room.ClientToScreen(&header);
    harness_.DoubleClick(header.x, header.y);
    EXPECT_TRUE(room.maximized());
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    CRect now;
    room.GetWindowRect(&now);
    EXPECT_TRUE(EqualRect(&now, &work));
    ClickAt(room, ChildCentre(room, CChatRoomDlg::kMaximizeId));
    harness_.RunUntilIdle();
    EXPECT_FALSE(room.maximized());
    room.GetWindowRect(&now);
    EXPECT_TRUE(EqualRect(&now, &normal));
    // Row 65 is below the header.
    POINT body{600, 65};
    room.ClientToScreen(&body);
    harness_.DoubleClick(body.x, body.y);
    EXPECT_FALSE(room.maximized());
  }
  // The first room's plug-in registry is dropped so that the second room starts afresh.
  DestroyPluginRegistry();
  {
    TestRoom room;
    Open(room, CChatRoomDlg::kTenSeatRoom);  // no factory for type 2: no plug-in
    EXPECT_EQ(room.plugin(), nullptr);
    CRect rect;
    room.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), CChatRoomDlg::kTenSeatWidth);
    EXPECT_EQ(rect.Height(), CChatRoomDlg::kHeight);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // One pixel of tolerance, because halving an odd sum rounds down.
    EXPECT_NEAR((rect.left + rect.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(room, CChatRoomDlg::kMaximizeId)));
    EXPECT_EQ(ChildRect(room, CChatRoomDlg::kMinimizeId).left, CChatRoomDlg::kTenSeatWidth - 81);
    POINT header{600, 30};
    room.ClientToScreen(&header);
    harness_.DoubleClick(header.x, header.y);
    EXPECT_FALSE(room.maximized());
  }
}

}  // namespace
}  // namespace dialog_test
