// The room's session under the window harness's virtual clock: entering (hand-over records
// freed on every path), the room login answer (refused and accepted), the watchdog and the
// reconnect it asks for, late events of a replaced connection, and members entering, changing
// and leaving with 64-bit ids. Run under ASan, so every heap record must be freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LobbySettings.h"
#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/CGiftStatDlg.h"
#include "room/media/AvMedia.h"
#include "room/members/MemberUpdate.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using room_test::RecorderWnd;
using Seen = RecorderWnd::Seen;

std::vector<std::pair<WPARAM, std::u16string>>& HostCalls() {
  static std::vector<std::pair<WPARAM, std::u16string>> calls;
  return calls;
}
void RecordHostCall(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_HOST_MESSAGE_TEXT) return;
  HostCalls().emplace_back(wparam, std::u16string(HostText(lparam)));
  FreeHostText(lparam);
}

gep_room_user UserEntry(int64_t id, const std::u16string& nick, uint32_t level_value = 0) {
  gep_room_user user;
  user.id = id;
  user.nick = nick;
  user.level_value = level_value;
  return user;
}

gep_msg_261 LoginAnswer(std::vector<gep_room_user> users, uint16_t heart = 30) {
  gep_msg_261 answer;
  answer.ie_heart_time = {heart};
  answer.user_lists.push_back(std::move(users));
  gep_room_record room;
  room.room_id = 77;
  room.text = u"大厅";
  answer.rooms.push_back(room);
  return answer;
}

gep_msg_276 MemberNotice(uint32_t event, const gep_room_user& user) {
  gep_msg_276 notice;
  notice.event = event;
  notice.user_lists = {{user}};
  return notice;
}

constexpr int64_t kOwnId = 10001;

class RoomSessionTest : public ::testing::Test {
 protected:
  RoomSessionTest() {
    HostCalls().clear();
    main_.CreateEx(0, nullptr, u"main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0);
    host_.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    plugin_.reset(static_cast<CChatRoom*>(CreateChatRoomPlugin(1, &host_)));
    plugin_->SetHostCallback(RecordHostCall);
    room_ = plugin_->window();
    own_.idText = FormatUserId(kOwnId);
    own_.nick = u"小明";
    own_.account = u"10001";
    own_.accountText = u"pass1";
    own_.sendStreamType = 2;
    own_.recvStreamType = 1;
    room_->SendMessage(WM_HOST_ENTER_ROOM_RELAY, 0, reinterpret_cast<LPARAM>(main_.m_hWnd));
    room_->SendMessage(WM_HOST_URL_TABLE, 0, reinterpret_cast<LPARAM>(&own_));
  }
  ~RoomSessionTest() override {
    plugin_->Destroy();
    harness_.RunUntilIdle();
  }

  uint64_t GiveSession() {
    room_->AdoptSession(room_test::EndedSession(room_->m_hWnd));
    return room_->session()->generation();
  }
  template <typename Record>
  void Post(uint32_t type, const Record& payload) {
    ASSERT_TRUE(room_test::PostRecord(room_->m_hWnd, room_->session(),
                                      room_->session()->generation(), type, payload));
  }
  // A connection event as the session with `generation` at `session` would post it.
  void PostEvent(uint32_t event, const void* session, uint64_t generation) {
    SessionMessageRecord* record =
        NewSessionRecord(0, event, true, nullptr, nullptr, kycom_context_header(), generation);
    if (!PostMessageW(room_->m_hWnd, WM_SESSION_BASE + event, reinterpret_cast<WPARAM>(record),
                      reinterpret_cast<LPARAM>(session)))
      FreeSessionRecord(record);
  }
  // Logs in with the own user and `others`; the virtual clock then stands at the login.
  void LogIn(std::vector<gep_room_user> others = {}, uint16_t heart = 30) {
    GiveSession();
    others.push_back(UserEntry(kOwnId, u"小明"));
    Post(0x105, LoginAnswer(std::move(others), heart));
    harness_.RunUntilIdle();
    ASSERT_TRUE(room_->session_ready());
  }
  // Logs in with `others` members from id 30000 on (and the own user last when `own`), the
  // answer applied in slices with no budget; returns once it is being applied.
  void StartSlicedLogin(int others, bool own = false) {
    room_->set_login_slice_budget(std::chrono::microseconds(0));
    std::vector<gep_room_user> users;
    for (int i = 0; i < others; ++i) users.push_back(UserEntry(30000 + i, u"员"));
    if (own) users.push_back(UserEntry(kOwnId, u"小明"));
    GiveSession();
    Post(0x105, LoginAnswer(std::move(users)));
    for (int i = 0; i < 1000 && !room_->login_in_progress(); ++i) harness_.RunUntilIdle(1);
    ASSERT_TRUE(room_->login_in_progress());
  }
  // The view's source once the lines waiting for it are shown.
  CString View(int view) {
    room_test::ShowWaitingLines(harness_, *room_);
    return room_->m_html[view].GetHtmlDocument() != nullptr
               ? room_->m_html[view].GetHtmlDocument()->Source()
               : CString();
  }

  platform::wnd::Harness harness_;
  RecorderWnd main_;
  RecorderWnd host_;
  OwnUser own_;
  std::unique_ptr<CChatRoom> plugin_;
  CChatRoomWnd* room_ = nullptr;
};

// ---- Entering ---------------------------------------------------------------------------------

TEST_F(RoomSessionTest, EnterRoomWithoutServerEntryKeepsTheSessionAndFreesTheRoomEntry) {
  GiveSession();
  const KyComSession* before = room_->session();
  ASSERT_TRUE(room_->PostMessage(WM_HOST_ENTER_ROOM, 0, reinterpret_cast<LPARAM>(new RoomEntry)));
  harness_.RunUntilIdle();
  EXPECT_EQ(room_->session(), before);  // and ASan sees the room entry freed
}

TEST_F(RoomSessionTest, EnterRoomReplacesTheSessionAndTakesTheEntry) {
  GiveSession();
  const uint64_t old_generation = room_->session()->generation();
  auto* entry = new RoomEntry;
  entry->roomId = 77;
  entry->userId = kOwnId;
  auto* server = new ServerEntry{0, 1, app_test::ClosedPort(), u"127.0.0.1"};
  // Handled at once: the closed port's refusal, posted from the connection's thread, may come
  // while the queue is run and end the new session before it is looked at.
  room_->SendMessage(WM_HOST_ENTER_ROOM, reinterpret_cast<WPARAM>(server),
                     reinterpret_cast<LPARAM>(entry));
  ASSERT_NE(room_->session(), nullptr);
  EXPECT_NE(room_->session()->generation(), old_generation);
  EXPECT_EQ(room_->m_roomEntry.roomId, 77);
  // The closed port refuses: a connection that fails before its login asks for no reconnect.
  harness_.RunUntil([&] { return room_->session() == nullptr; }, plinovo_test::PatientMs(5000));
  EXPECT_EQ(room_->session(), nullptr);
  harness_.Advance(10000);
  EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 0u);
}

TEST_F(RoomSessionTest, ConnectionThatCannotStartEndsTheSessionAtOnce) {
  auto* server = new ServerEntry{0, 1, 0, u"127.0.0.1"};  // port 0: refused before any event
  ASSERT_TRUE(room_->PostMessage(WM_HOST_ENTER_ROOM, reinterpret_cast<WPARAM>(server), 0));
  harness_.RunUntilIdle();
  EXPECT_EQ(room_->session(), nullptr);
  EXPECT_FALSE(room_->session_ready());
}

TEST_F(RoomSessionTest, UrlTableGivesTheRoomPictureAndTheFaceMap) {
  LobbySettings settings;
  settings.urls[u"roompic"] = u"http://127.0.0.1/roompic/";
  settings.faces[u"默认"] = {FaceItem{}};
  room_->SendMessage(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&settings), 0);
  EXPECT_EQ(room_->m_pLobbySettings, &settings);
  EXPECT_EQ(room_->m_pOwnUser, &own_);  // a null user keeps the own user
  EXPECT_EQ(room_->m_roomPictureUrl, u"http://127.0.0.1/roompic/");
  // The tool bar's picker keeps its own shared copy of the catalogue.
  ASSERT_TRUE(room_->m_toolBar.HasWindow());
  const FaceMapSnapshot& faces = room_->m_toolBar.picker().face_map();
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(faces->count(u"默认"), 1u);
  room_->SendMessage(WM_HOST_URL_TABLE, 0, 0);
}

TEST_F(RoomSessionTest, LoginSequenceGrowsByOneFromTenThousand) {
  const uint16_t first = CChatRoomWnd::TakeLoginSequence();
  EXPECT_GE(first, 10000);
  EXPECT_EQ(CChatRoomWnd::TakeLoginSequence(), first + 1);
}

TEST_F(RoomSessionTest, KeepAliveIntervalFromTheHeartTime) {
  EXPECT_EQ(CChatRoomWnd::KeepAliveIntervalOf({}), 30000u);
  EXPECT_EQ(CChatRoomWnd::KeepAliveIntervalOf({0}), 30000u);
  EXPECT_EQ(CChatRoomWnd::KeepAliveIntervalOf({5}), 20000u);  // never below the library's 20 s
  EXPECT_EQ(CChatRoomWnd::KeepAliveIntervalOf({45}), 45000u);
}

// ---- Login answer -----------------------------------------------------------------------------

TEST_F(RoomSessionTest, RefusedLoginTellsTheHostAndClosesWithoutReconnect) {
  struct Row {
    uint32_t result;
    int rank;
    WPARAM upgrade;
    const char16_t* text_part;
  };
  const Row rows[] = {
      {0x80140002, 0, 1, u""}, {0x80140002, 1, 1, u""},         {0x80140002, 2, 0, u""},
      {0x80010001, 0, 0, u""}, {0x80140099, 0, 0, u"80140099"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.result);
    HostCalls().clear();
    host_.seen.clear();
    own_.rank = row.rank;
    own_.loggedIn = 1;
    room_->m_reconnectAllowed = 1;
    GiveSession();
    gep_msg_261 refused;
    refused.result = static_cast<int32_t>(row.result);
    Post(0x105, refused);
    harness_.RunUntilIdle();
    ASSERT_EQ(HostCalls().size(), 1u);
    EXPECT_EQ(HostCalls()[0].first, row.upgrade);
    EXPECT_FALSE(HostCalls()[0].second.empty());
    if (row.text_part[0] != 0) {
      EXPECT_NE(HostCalls()[0].second.find(u"错误代码"), std::u16string::npos);
      std::u16string lower = HostCalls()[0].second;
      for (auto& c : lower) c = (c >= u'A' && c <= u'F') ? c + 32 : c;
      EXPECT_NE(lower.find(row.text_part), std::u16string::npos);
    }
    EXPECT_EQ(host_.Count(WM_CLOSE), 1u);
    EXPECT_EQ(own_.loggedIn, 0);
    EXPECT_EQ(room_->m_reconnectAllowed, 0);
    PostEvent(KYCOM_EVENT_CLOSED, room_->session(), room_->session()->generation());
    harness_.Advance(5000);
    EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 0u);
  }
}

TEST_F(RoomSessionTest, AcceptedLoginFillsTheRoomAndShowsIt) {
  own_.visible = 1;
  room_->m_roomEntry.presence = 1;
  gep_room_user bot = UserEntry(501, u"<b>bot</b>");
  bot.titles = {{501, u"seal", 12345, 1700000000}};  // expires at the server clock: dropped
  gep_room_user sealed = UserEntry(502, u"印");
  sealed.titles = {{502, u"seal", 23456, 1700000001}, {502, u"称号", 900, 0}};
  gep_msg_261 answer = LoginAnswer({bot, sealed, UserEntry(kOwnId, u"小明")}, 0);
  answer.extensions = {{u"gmt", u"1700000000"}};
  gep_post_item bulletin;
  bulletin.type = 3;
  bulletin.kadmessage = u"公告<script>";
  answer.rooms[0].posts = {bulletin};
  answer.rooms[0].value1 = 0x1000 | 0x2;
  answer.id_lists = {{501}};
  room_->m_enterRoomTips = {{u"title", u"900", u"#123456"}};
  GiveSession();
  Post(0x105, answer);
  harness_.RunUntilIdle();

  EXPECT_EQ(room_->m_recovery.keep_alive_ms(), 30000u);  // heart time 0
  EXPECT_EQ(room_->m_users.size(), 3u);
  ASSERT_NE(room_->FindUserById(501), nullptr);
  EXPECT_EQ(room_->FindUserById(501)->seal, 0);
  EXPECT_EQ(room_->FindUserById(502)->seal, 23456);
  EXPECT_NE(View(kChatView0).Find(u"称号"), -1);  // a title badge gets its own line
  EXPECT_EQ(room_->FindUserById(501)->micState, 6);
  EXPECT_EQ(room_->m_currentRoom.number, 77);
  EXPECT_EQ(room_->m_roomFlagMikeQueue, 1u);
  EXPECT_EQ(room_->m_currentRoom.bulletins.size(), 1u);
  EXPECT_EQ(View(kChatView1).Find(u"<script>"), -1);  // the bulletin is escaped
  EXPECT_EQ(View(kChatView0).Find(u"<b>bot"), -1);
  EXPECT_EQ(main_.Count(WM_HOST_ROOM_ENTERED), 1u);
  bool named = false;
  for (const Seen& s : main_.seen)
    named |= s.message == WM_ROOM_STATUS_EVENT && s.text == u"(77)大厅";
  EXPECT_TRUE(named);
  EXPECT_EQ(own_.loggedIn, 1);
  EXPECT_EQ(own_.accountText, u"pass1");
}

TEST_F(RoomSessionTest, EntryPairsReachTheActivityNoticesAndTheOwnPlatformIsKept) {
  gep_msg_261 answer =
      LoginAnswer({UserEntry(501, u"市长"), UserEntry(502, u"夫人"), UserEntry(kOwnId, u"小明")});
  answer.extensions = {{u"GMT", u"1700000000"},
                       {u"major", u"name=major;majoruid=501;madamuid=502;"},
                       {u"majorActivity", u"name=majorActivity;text=市长;time=1700000000;"}};
  gep_entry_record platform;
  platform.name = u"2001平台";
  answer.entries = {platform};
  GiveSession();
  Post(0x105, answer);
  harness_.RunUntilIdle();
  ASSERT_TRUE(room_->session_ready());
  EXPECT_EQ(room_->FindUserById(501)->titleMark, 2);
  EXPECT_EQ(room_->FindUserById(502)->titleMark, 4);
  EXPECT_EQ(room_->m_mayorIdText, u"501");
  EXPECT_EQ(room_->m_ownPlatformText, u"2001平台");
  EXPECT_EQ(room_->m_serverClock, 1700000000);
}

// ---- Watchdog ---------------------------------------------------------------------------------

TEST_F(RoomSessionTest, WatchdogWithoutKeepAlivesUnstableThenANoticeThenLostThenAsksAgain) {
  LogIn();
  auto state_count = [&](LPARAM state) {
    size_t n = 0;
    for (const Seen& s : main_.seen) n += s.message == WM_HOST_NET_STATE && s.lparam == state;
    return n;
  };
  harness_.Advance(59000);
  EXPECT_EQ(state_count(2), 0u);
  EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 0u);
  harness_.Advance(1000);  // 60 s: unstable
  EXPECT_EQ(state_count(2), 1u);
  harness_.Advance(2000);  // the notice follows 2 s later
  EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 1u);
  EXPECT_NE(View(kChatView1).Find(u"正在重连"), -1);
  // One notice per loss; while the connection stays silent the lobby is asked again, each
  // pause twice the one before (10 s, 20 s, 40 s), at the watchdog's next pass.
  harness_.Advance(71000 - 62000);
  EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 1u);
  harness_.Advance(119000 - 71000);
  EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 3u);
  EXPECT_EQ(state_count(0), 0u);
  harness_.Advance(1000);  // 120 s: lost
  EXPECT_EQ(state_count(0), 1u);
  EXPECT_NE(View(kChatView1).Find(u"无法连接网络"), -1);
  // The next lateness, 35 s on, raises no "not stable" over the lost state; the only ask in
  // it is the one due at 132 s.
  const size_t unstable_at_lost = state_count(2);
  harness_.Advance(40000);
  EXPECT_EQ(state_count(2), unstable_at_lost);
  EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 4u);
}

// A server that stops answering while its connection stays open: from the line that says the
// room is disconnected until a new login is accepted, the header is never told "normal".
TEST_F(RoomSessionTest, HeaderStaysLostFromTheDisconnectedLineUntilALoginIsAccepted) {
  LogIn();
  auto last_state = [&] {
    LPARAM state = -1;
    for (const Seen& s : main_.seen)
      if (s.message == WM_HOST_NET_STATE && s.wparam == 2) state = s.lparam;
    return state;
  };
  harness_.Advance(62000);  // unstable at 60 s, the reconnect line 2 s later
  ASSERT_NE(View(kChatView1).Find(u"正在重连"), -1);
  EXPECT_EQ(last_state(), 1) << "the header was not told at the line";
  for (int second = 62; second < 330; second += 1) {
    harness_.Advance(1000);
    ASSERT_NE(last_state(), 3) << "the header read normal again at " << second + 1 << " s";
    ASSERT_NE(last_state(), 2) << "the header read unstable again at " << second + 1 << " s";
  }
  EXPECT_NE(View(kChatView1).Find(u"无法连接网络"), -1);
  EXPECT_EQ(last_state(), 0) << "the lost network's state did not stand";
  // The lobby's re-entry logs in again: the header is normal from then on.
  GiveSession();
  Post(0x105, LoginAnswer({UserEntry(kOwnId, u"小明")}));
  harness_.RunUntilIdle();
  EXPECT_EQ(last_state(), 3);
  gep_msg_29 alive;
  for (int i = 0; i < 6; ++i) {
    harness_.Advance(20000);
    Post(0x1D, alive);
    harness_.RunUntilIdle();
    EXPECT_EQ(last_state(), 3);
  }
}

// The login after a reconnect is the same visit: the coins at its start stay those of its first
// login, so what was spent before the reconnect still shows when the visit ends.
TEST_F(RoomSessionTest, ALoginAfterAReconnectKeepsTheVisitsStartingBalances) {
  auto own_entry = [](int64_t coins, int64_t points) {
    gep_room_user user = UserEntry(kOwnId, u"小明");
    user.value1 = coins;
    user.value2 = points;
    return user;
  };
  GiveSession();
  Post(0x105, LoginAnswer({own_entry(120000, 40)}));
  harness_.RunUntilIdle();
  ASSERT_TRUE(room_->session_ready());
  EXPECT_EQ(room_->m_startCoins, 120000);
  PostEvent(KYCOM_EVENT_CLOSED, room_->session(), room_->session()->generation());
  harness_.RunUntilIdle();
  GiveSession();  // the lobby's re-entry
  Post(0x105, LoginAnswer({own_entry(119000, 41)}));
  harness_.RunUntilIdle();
  EXPECT_EQ(own_.coins, 119000);
  EXPECT_EQ(room_->m_startCoins, 120000) << "the re-login started the visit again";
  EXPECT_EQ(room_->m_startBalance2, 40);
}

// A visit the site restarted in the middle: the lobby logs in again and hands the room a fresh
// own-user record with its entry, and the room logs in again. Leaving then still sums the whole
// visit: what was spent before the restart and the gifts of both halves.
// A charge becomes its given row only when the site's answer grants it, once; a refusal shows
// its line unless the charge is one of the group gift's quiet bursts.
TEST_F(RoomSessionTest, AGiftAnswerSettlesItsChargeOnce) {
  LogIn();
  const struct {
    const char* what;
    bool quiet;
    int32_t result;
    int rows;   // given rows after the answer
    int lines;  // refusal lines
  } cases[] = {{"granted", false, 0, 1, 0},
               {"refused", false, static_cast<int32_t>(0x800A000C), 0, 1},
               {"quiet granted", true, 0, 1, 0},
               {"quiet refused", true, static_cast<int32_t>(0x800A000C), 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CGiftDetailDlg& detail = room_->m_giftDetailDlg;
    const int rows = detail.GetCount(CGiftDetailDlg::kGiven);
    const int lines = room_->ViewLineCount(1);
    PendingCharges::Row row = room_->GivenRow(101, u"玫瑰", 10002, 10, 3);
    row.quiet = c.quiet;
    row.name = CString(c.what);  // a row of its own for each case
    const int64_t ticket = room_->m_pendingCharges.Add(row);
    gep_msg_273 answer;
    answer.result = c.result;
    for (int twice = 0; twice < 2; ++twice)
      ASSERT_TRUE(room_test::PostRecord(room_->m_hWnd, room_->session(),
                                        room_->session()->generation(), 0x113, answer,
                                        reinterpret_cast<void*>(static_cast<intptr_t>(ticket))));
    harness_.RunUntilIdle();
    EXPECT_EQ(detail.GetCount(CGiftDetailDlg::kGiven), rows + c.rows);
    if (c.rows == 1) {
      EXPECT_EQ(detail.entries(CGiftDetailDlg::kGiven).back().count, 3);
    }
    // The second answer carries a ticket already taken: no ticket, so a refusal is told.
    EXPECT_EQ(room_->ViewLineCount(1) - lines, c.lines + (c.result < 0 ? 1 : 0));
  }
  EXPECT_EQ(room_->m_pendingCharges.size(), 0u);
}

TEST_F(RoomSessionTest, AVisitThatSurvivedARestartEndsWithItsSummary) {
  ASSERT_EQ(room_->m_toolWnd.LoadGiftXml(0), 1);
  constexpr int64_t kBob = 10002;
  auto own_entry = [](int64_t coins) {
    gep_room_user user = UserEntry(kOwnId, u"小明");
    user.value1 = coins;
    return user;
  };
  // Three roses to Bob that the site granted: its answer to the request records them.
  auto rose_to_bob = [&] {
    const int64_t ticket = room_->m_pendingCharges.Add(room_->GivenRow(101, u"玫瑰", kBob, 10, 3));
    gep_msg_273 granted;
    ASSERT_TRUE(room_test::PostRecord(room_->m_hWnd, room_->session(),
                                      room_->session()->generation(), 0x113, granted,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(ticket))));
    harness_.RunUntilIdle();
  };
  own_.coins = 120000;
  GiveSession();
  Post(0x105, LoginAnswer({UserEntry(kBob, u"小红"), own_entry(120000)}));
  harness_.RunUntilIdle();
  rose_to_bob();
  ASSERT_EQ(room_->m_giftDetailDlg.GetCount(0), 1);
  PostEvent(KYCOM_EVENT_CLOSED, room_->session(), room_->session()->generation());
  harness_.RunUntilIdle();

  // The lobby's new login: its own-user record and the room's entry, as after any entry answer.
  own_.coins = 119970;
  room_->SendMessage(WM_HOST_URL_TABLE, 0, reinterpret_cast<LPARAM>(&own_));
  GiveSession();
  Post(0x105, LoginAnswer({UserEntry(kBob, u"小红"), own_entry(119970)}));
  harness_.RunUntilIdle();
  EXPECT_EQ(room_->m_startCoins, 120000) << "the new login started the visit again";
  rose_to_bob();
  EXPECT_EQ(room_->m_giftDetailDlg.entries(0).front().count, 6);

  own_.coins = 119940;
  room_->SendMessage(WM_ROOM_LEAVE, 0, 0);
  EXPECT_EQ(room_->m_visitSummaries, 1);
  EXPECT_EQ(room_->m_visitSummary.coins, -60);
  harness_.RunUntilIdle();
  ASSERT_EQ(main_.Count(WM_HOST_RUN_DIALOG), 1u) << "no summary reached the main window";
  for (const Seen& s : main_.seen)
    if (s.message == WM_HOST_RUN_DIALOG) delete reinterpret_cast<CGiftStatDlg*>(s.lparam);
}

TEST_F(RoomSessionTest, KeepAliveAnswersKeepTheWatchdogQuiet) {
  LogIn();
  gep_msg_29 alive;
  alive.server_time = 1234;
  for (int i = 0; i < 10; ++i) {
    harness_.Advance(20000);
    Post(0x1D, alive);
    harness_.RunUntilIdle();
  }
  for (const Seen& s : main_.seen) EXPECT_FALSE(s.message == WM_HOST_NET_STATE && s.lparam != 3);
  EXPECT_EQ(main_.Count(WM_ROOM_STATUS_EVENT, 6), 10u);
}

TEST_F(RoomSessionTest, ClosedAfterLoginAsksOnceThenBacksOff) {
  LogIn();
  PostEvent(KYCOM_EVENT_CLOSED, room_->session(), room_->session()->generation());
  harness_.RunUntilIdle();
  EXPECT_EQ(room_->session(), nullptr);
  EXPECT_FALSE(room_->session_ready());
  harness_.Advance(2000);
  EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 1u);
  // The lobby's re-entries keep failing before their login: the watchdog asks again with
  // growing pauses, never in a storm.
  harness_.Advance(300000);
  const size_t asks = main_.Count(WM_ROOM_DISCONNECTED);
  EXPECT_GE(asks, 3u);
  EXPECT_LE(asks, 7u);
}

// ---- Late events of a replaced connection -----------------------------------------------------

TEST_F(RoomSessionTest, StaleClosedAfterReentryLeavesTheNewSessionAlone) {
  LogIn();
  const KyComSession* old_session = room_->session();
  const uint64_t old_generation = room_->session()->generation();
  // The re-entry's session may even live where the old one did: the generation tells them apart.
  GiveSession();
  PostEvent(KYCOM_EVENT_CLOSED, old_session, old_generation);
  PostEvent(KYCOM_EVENT_CLOSED, room_->session(), old_generation);
  harness_.RunUntilIdle();
  ASSERT_NE(room_->session(), nullptr);
  harness_.Advance(3000);
  EXPECT_EQ(main_.Count(WM_ROOM_DISCONNECTED), 0u);
}

// ---- Members ----------------------------------------------------------------------------------

TEST_F(RoomSessionTest, IdsBeyondThirtyTwoBitsStayDistinctMembers) {
  constexpr int64_t kBig = int64_t{1} << 31;
  constexpr int64_t kBigger = (int64_t{1} << 32) + 5;
  LogIn({UserEntry(kBig, u"甲")});
  Post(0x114, MemberNotice(0, UserEntry(kBigger, u"乙")));
  Post(0x114, MemberNotice(0, UserEntry(5, u"丙")));
  harness_.RunUntilIdle();
  ASSERT_NE(room_->FindUserById(kBig), nullptr);
  ASSERT_NE(room_->FindUserById(kBigger), nullptr);
  ASSERT_NE(room_->FindUserById(5), nullptr);
  EXPECT_EQ(room_->FindUserById(kBig)->idText, u"2147483648");
  EXPECT_EQ(room_->FindUserById(kBigger)->nick, u"乙");
  EXPECT_EQ(room_->FindUserById(5)->nick, u"丙");
  Post(0x114, MemberNotice(2, UserEntry(5, u"丙")));
  harness_.RunUntilIdle();
  EXPECT_EQ(room_->FindUserById(5), nullptr);
  EXPECT_NE(room_->FindUserById(kBigger), nullptr);
  EXPECT_EQ(room_->m_users.size(), 3u);
}

TEST_F(RoomSessionTest, EnterAndLeaveBurstKeepsListIndexAndPanelInStep) {
  ASSERT_TRUE(room_->m_memberWnd.HasWindow());
  LogIn();
  room_->m_viewState.comeIn = 0;
  for (int i = 0; i < 300; ++i)
    Post(0x114, MemberNotice(0, UserEntry(20000 + i, u"客" + std::u16string(1, u'a' + i % 26))));
  for (int i = 0; i < 300; i += 2) Post(0x114, MemberNotice(2, UserEntry(20000 + i, u"x")));
  harness_.RunUntilIdle();
  EXPECT_EQ(room_->m_users.size(), 151u);
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(room_->FindUserById(20000 + i) != nullptr, i % 2 == 1) << i;
  const MemberList& members = room_->m_memberWnd.m_content.members;
  EXPECT_EQ(members.MemberCount(), static_cast<int>(room_->m_users.size()));
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(members.PositionOf(CString(std::to_string(20000 + i).c_str())) >= 0, i % 2 == 1) << i;
  EXPECT_NE(View(kChatView0).Find(u"离开"), -1);
}

// A big room's login answer is applied in slices with the loop running between them: a message
// posted behind the answer, input and a paint are handled before the last slice, while session
// records that arrive meanwhile (a member entering, another leaving, a chat line) wait until
// the list is whole and then act in their order. With no budget each slice adds one look's worth
// of members (4).
TEST_F(RoomSessionTest, BigLoginAnswerIsAppliedInSlicesAndHoldsLaterRecordsBehindIt) {
  ASSERT_TRUE(room_->m_memberWnd.HasWindow());
  room_->set_login_slice_budget(std::chrono::microseconds(0));
  std::vector<gep_room_user> others;
  for (int i = 0; i < 2999; ++i) others.push_back(UserEntry(30000 + i, u"员"));
  others.push_back(UserEntry(kOwnId, u"小明"));
  GiveSession();
  Post(0x105, LoginAnswer(std::move(others)));
  Post(0x114, MemberNotice(0, UserEntry(50000, u"新")));
  Post(0x114, MemberNotice(2, UserEntry(30005, u"x")));
  gep_msg_272 line;
  line.message.user_id = 30006;
  line.message.srcnick = u"员";
  line.message.message = u"hello";
  line.message.mode = 2;  // not public: handled on arrival, after the list is whole
  Post(0x110, line);
  struct Probe : CWnd {
    CChatRoomWnd* room = nullptr;
    bool saw_partial = false, input_during_login = false, paint_during_login = false;
    size_t members = 0;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
      if (message == WM_MOUSEMOVE) input_during_login = room->login_in_progress();
      if (message == WM_PAINT) paint_during_login = room->login_in_progress();
      if (message != WM_APP + 5) return CWnd::WindowProc(message, wparam, lparam);
      saw_partial = room->login_in_progress();
      members = room->m_users.size();
      return 0;
    }
  } probe;
  probe.room = room_;
  probe.CreateEx(0, nullptr, u"probe", WS_POPUP | WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 0);
  probe.PostMessage(WM_APP + 5, 0, 0);
  for (int i = 0; i < 1000 && !room_->login_in_progress(); ++i) harness_.RunUntilIdle(1);
  ASSERT_TRUE(room_->login_in_progress());
  probe.Invalidate();
  harness_.MouseMove(5, 5);  // runs the loop: the move and the paint come before the next slice
  harness_.RunUntilIdle(100000);

  EXPECT_TRUE(probe.saw_partial) << "other windows' messages run between the slices";
  EXPECT_TRUE(probe.input_during_login) << "input is not held until the list is whole";
  EXPECT_TRUE(probe.paint_during_login) << "nor are paints";
  EXPECT_GT(probe.members, 0u);
  EXPECT_LT(probe.members, 3000u);
  EXPECT_EQ(room_->login_slices(), (3000u + 3) / 4);
  EXPECT_FALSE(room_->login_in_progress());
  EXPECT_TRUE(room_->session_ready());
  EXPECT_EQ(room_->m_users.size(), 3000u) << "one entered, one left after the list was whole";
  EXPECT_NE(room_->FindUserById(50000), nullptr);
  EXPECT_EQ(room_->FindUserById(30005), nullptr);
  EXPECT_EQ(room_->m_memberWnd.m_content.members.MemberCount(), 3000);
  EXPECT_EQ(main_.Count(WM_HOST_ROOM_ENTERED), 1u);
  probe.DestroyWindow();
}

// The steps after a big login's members (the room record, the pairs, the own settings, the
// host's notices) take slices of their own: the slice that adds the last members does not run
// them past its budget, and records that arrive meanwhile still wait. With no budget each
// slice runs one step.
TEST_F(RoomSessionTest, TheStepsAfterABigLoginsMembersTakeSlicesOfTheirOwn) {
  ASSERT_NO_FATAL_FAILURE(StartSlicedLogin(399, true));
  Post(0x114, MemberNotice(0, UserEntry(50000, u"新")));
  // Messages handled, one at a time, while every member was in and the login still went on.
  int after_members = 0;
  bool ready_early = false, entered_early = false;
  for (int i = 0; i < 100000 && room_->login_in_progress(); ++i) {
    harness_.RunUntilIdle(1);
    if (room_->m_users.size() != 400 || !room_->login_in_progress()) continue;
    ++after_members;
    ready_early = ready_early || room_->session_ready();
    entered_early = entered_early || main_.Count(WM_HOST_ROOM_ENTERED) != 0;
  }
  EXPECT_GE(after_members, 3) << "the steps after the members ran in the last members' slice";
  EXPECT_TRUE(ready_early || entered_early) << "some steps ran before the last one";
  harness_.RunUntilIdle();
  EXPECT_FALSE(room_->login_in_progress());
  EXPECT_TRUE(room_->session_ready());
  EXPECT_EQ(main_.Count(WM_HOST_ROOM_ENTERED), 1u);
  EXPECT_EQ(room_->m_users.size(), 401u) << "the held enter notice came after the whole login";
  EXPECT_NE(room_->FindUserById(50000), nullptr);
}

// Chat lines that arrive while a login is applied are held within the chat queue's bounds,
// whatever their length and whoever they are addressed to: a flood of the protocol's longest
// lines keeps the newest that fit, the other records held among them all stay, in order, and
// the user is told what was dropped, lines to him in a line of their own.
TEST_F(RoomSessionTest, ChatLinesHeldDuringALoginAreBoundedByTheirWork) {
  struct Case {
    const char* name;
    uint32_t kind;
    int64_t target;
    const char16_t* notice;
  } cases[] = {
      {"others' public lines", 0, 0, u"公聊消息过多"},
      {"whispers to the own user", 1, kOwnId, u"发给您的私聊消息过多"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartSlicedLogin(400));
    const size_t dropped_before = room_->chat_queue().total_dropped();
    const std::u16string longest(4000, u'字');
    for (int i = 0; i < 300; ++i) {
      gep_msg_272 line = room_test::ChatLine(c.kind, longest);
      line.message.target_id = c.target;
      Post(0x110, line);
      if (i == 150) Post(0x114, MemberNotice(0, UserEntry(50000, u"新")));
    }
    // Each of them is taken before the next slice of the login.
    for (int i = 0; i < 301; ++i) harness_.RunUntilIdle(1);
    ASSERT_TRUE(room_->login_in_progress());
    const size_t fit = ChatQueue::kMaxWork / ChatQueue::WorkOf(4000 + 3, 0);
    EXPECT_EQ(room_->held_during_login(), fit + 1);
    harness_.RunUntilIdle();
    EXPECT_FALSE(room_->login_in_progress());
    EXPECT_NE(room_->FindUserById(50000), nullptr);
    EXPECT_LE(room_->chat_queue().work(), ChatQueue::kMaxWork);
    EXPECT_GE(room_->chat_queue().total_dropped() - dropped_before, 300 - fit);
    for (int tick = 0; tick < 1000 && !room_->chat_queue().empty(); ++tick) harness_.Advance(10);
    harness_.Advance(10);
    EXPECT_NE(View(kChatView1).Find(c.notice), -1);
  }
}

// Gift and luck records that arrive while a login is applied wait under the same bound as the
// chat lines held with them: a burst of others' records, each as long as it may be, keeps the
// held bytes within the chat queue's share, the own user's records all reach the room once the
// login is whole (his gifts their statistics, his luck the luck strip), the member notice held
// among them stays, and what was dropped is told by its kind.
TEST_F(RoomSessionTest, GiftAndLuckRecordsHeldDuringALoginShareTheChatLinesBound) {
  ASSERT_EQ(room_->m_toolWnd.LoadGiftXml(0), 1);
  constexpr int kRecords = 1000;
  const auto own_at = [](int n) { return n % 100 == 7; };
  struct Case {
    const char* name;
    std::function<void(int n)> post;
    std::function<size_t()> own_taken;  // the own user's records the room took
    const char16_t* told;
  } cases[] = {
      {"gifts",
       [&](int n) {
         gep_msg_274 gift;
         gift.prop.user_id = 30001;
         gift.prop.target_id = 30002;
         if (own_at(n)) (n % 200 == 7 ? gift.prop.user_id : gift.prop.target_id) = kOwnId;
         gift.prop.prop_id = 501;
         gift.prop.serial = static_cast<uint32_t>(n + 1);
         gift.prop.count = 1;
         gift.prop.send_nick.assign(64, u'n');
         gift.prop.message.assign(2048, u'g');
         Post(0x112, gift);
       },
       [&] {
         size_t taken = 0;
         for (int n = 0; n < kRecords; ++n)
           taken += own_at(n) && room_->m_recentSerials.count(static_cast<uint32_t>(n + 1)) != 0;
         return taken;
       },
       u"礼物消息过多，已略过"},
      {"luck",
       [&](int n) {
         gep_msg_296 luck;
         luck.key = u"luck";
         luck.value = u"propid=101;uid=" +
                      platform::Utf8ToUtf16(std::to_string(own_at(n) ? kOwnId : 30001)) +
                      u";rate=2;coin=1;propname=" + std::u16string(1000, u'运') + u";";
         Post(0x128, luck);
       },
       [&] { return room_->m_luckWnd.entry_count(); }, u"幸运消息过多，已略过"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartSlicedLogin(400));
    const size_t dropped_before = room_->chat_queue().total_dropped();
    const size_t own_before = c.own_taken();
    for (int n = 0; n < kRecords; ++n) {
      c.post(n);
      if (n == kRecords / 2) Post(0x114, MemberNotice(0, UserEntry(50000, u"新")));
    }
    // Each of them is taken before the next slice of the login.
    size_t most = 0;
    for (int i = 0; i < kRecords + 1; ++i) {
      harness_.RunUntilIdle(1);
      most = std::max(most, room_->HeldChatBytes().queued);
    }
    ASSERT_TRUE(room_->login_in_progress());
    EXPECT_LE(most, ChatFloodBound::kQueued);
    EXPECT_LE(room_->held_during_login(), ChatQueue::kCapacity + kRecords / 100 + 1);
    harness_.RunUntilIdle();
    EXPECT_FALSE(room_->login_in_progress());
    EXPECT_NE(room_->FindUserById(50000), nullptr);
    EXPECT_EQ(c.own_taken() - own_before, static_cast<size_t>(kRecords / 100));
    EXPECT_GT(room_->chat_queue().total_dropped() - dropped_before,
              static_cast<size_t>(kRecords / 2));
    for (int tick = 0; tick < 1000 && !room_->chat_queue().empty(); ++tick) harness_.Advance(10);
    harness_.Advance(10);
    EXPECT_NE(View(kChatView1).Find(c.told), -1);
  }
}

// A connection replaced while its login answer is being applied drops the rest of the answer
// and the records held behind it (freed: run under ASan).
TEST_F(RoomSessionTest, ReplacedSessionDropsALoginAnswerInProgress) {
  ASSERT_NO_FATAL_FAILURE(StartSlicedLogin(500));
  Post(0x114, MemberNotice(0, UserEntry(50000, u"新")));
  for (int i = 0; i < 100 && room_->held_during_login() == 0; ++i) harness_.RunUntilIdle(1);
  ASSERT_TRUE(room_->login_in_progress());
  ASSERT_EQ(room_->held_during_login(), 1u);
  GiveSession();
  EXPECT_FALSE(room_->login_in_progress());
  harness_.RunUntilIdle();
  EXPECT_LT(room_->m_users.size(), 500u);
  EXPECT_EQ(room_->FindUserById(50000), nullptr);
  EXPECT_FALSE(room_->session_ready());
}

// The lists a login replaces are freed a part at a time between other messages. A re-entry
// (a new connection) while the previous room's lists are still being freed and its answer is
// still being applied ends with the last room's members alone, in the list, the index and the
// panel, and everything freed (run under ASan: the panel's index points into its items).
TEST_F(RoomSessionTest, ReentryWhileTheOldListsAreStillBeingFreedShowsOnlyTheLastRoom) {
  ASSERT_TRUE(room_->m_memberWnd.HasWindow());
  room_->set_login_slice_budget(std::chrono::microseconds(0));
  auto room_of = [](int64_t first, int count) {
    std::vector<gep_room_user> users;
    for (int i = 0; i < count; ++i) users.push_back(UserEntry(first + i, u"员"));
    users.push_back(UserEntry(kOwnId, u"小明"));
    return LoginAnswer(std::move(users));
  };
  GiveSession();
  Post(0x105, room_of(30000, 600));
  harness_.RunUntilIdle(100000);
  ASSERT_EQ(room_->m_users.size(), 601u);
  ASSERT_EQ(room_->leftovers(), 0u);

  Post(0x105, room_of(40000, 400));
  for (int i = 0; i < 1000 && !room_->login_in_progress(); ++i) harness_.RunUntilIdle(1);
  ASSERT_TRUE(room_->login_in_progress());
  const size_t first_room = room_->leftovers();
  for (int i = 0; i < 100 && room_->leftovers() == first_room; ++i) harness_.RunUntilIdle(1);
  ASSERT_LT(room_->leftovers(), first_room) << "the first room's lists are being freed...";
  ASSERT_GT(room_->leftovers(), 0u) << "...and are not all freed yet";
  ASSERT_TRUE(room_->login_in_progress());
  GiveSession();
  Post(0x105, room_of(50000, 300));
  harness_.RunUntilIdle(100000);

  EXPECT_EQ(room_->leftovers(), 0u);
  EXPECT_TRUE(room_->session_ready());
  ASSERT_EQ(room_->m_users.size(), 301u);
  const MemberList& members = room_->m_memberWnd.m_content.members;
  EXPECT_EQ(members.MemberCount(), 301);
  for (int64_t id : {30000, 30599, 40000, 40399}) {
    EXPECT_EQ(room_->FindUserById(id), nullptr) << id;
    EXPECT_EQ(members.PositionOf(FormatUserId(id)), -1) << id;
  }
  for (int64_t id : {int64_t{50000}, int64_t{50299}, kOwnId}) {
    EXPECT_NE(room_->FindUserById(id), nullptr) << id;
    EXPECT_GE(members.PositionOf(FormatUserId(id)), 0) << id;
  }
}

TEST_F(RoomSessionTest, OwnChangeNoticeKeepsCredentialsStreamTypesAndLoggedOut) {
  LogIn();
  own_.loggedIn = 0;  // kicked meanwhile
  gep_room_user changed = UserEntry(kOwnId, u"新名字", 3);
  changed.value1 = 999;
  Post(0x114, MemberNotice(1, changed));
  harness_.RunUntilIdle();
  EXPECT_EQ(own_.nick, u"新名字");
  EXPECT_EQ(own_.coins, 999);
  EXPECT_EQ(own_.accountText, u"pass1");
  EXPECT_EQ(own_.account, u"10001");
  EXPECT_EQ(own_.sendStreamType, 2);
  EXPECT_EQ(own_.recvStreamType, 1);
  EXPECT_EQ(own_.loggedIn, 0);
}

TEST_F(RoomSessionTest, OwnEnterHasNoLineAndLeavingMikeIsStoppedAndHidden) {
  LogIn({UserEntry(600, u"麦手")});
  const CString before = View(kChatView0);
  Post(0x114, MemberNotice(0, UserEntry(kOwnId, u"小明")));
  harness_.RunUntilIdle();
  EXPECT_EQ(View(kChatView0), before);

  CAvMikeCtrl& mike = *room_->m_mikes[0];
  mike.SetUser(u"600", u"麦手", 0);
  mike.SetState(0, 1);
  mike.Show(true);
  kydec_test::ClearCallLog();
  Post(0x114, MemberNotice(2, UserEntry(600, u"麦手")));
  harness_.RunUntilIdle();
  EXPECT_TRUE(mike.shown()) << "a public mike is never hidden";
  EXPECT_TRUE(mike.GetUserIdText().IsEmpty());
  EXPECT_EQ(mike.GetState(), 0) << "the slot is free";
  const std::vector<std::string> media = kydec_test::CallLog();
  EXPECT_EQ(std::count(media.begin(), media.end(), "KYDEC_StopDecode channel=0"), 1);
}

TEST_F(RoomSessionTest, RoomClosedAndElsewhereLogin) {
  LogIn();
  Post(0x114, MemberNotice(3, UserEntry(kOwnId, u"小明")));
  harness_.RunUntilIdle();
  EXPECT_EQ(own_.loggedIn, 0);
  EXPECT_EQ(main_.Count(WM_HOST_ELSEWHERE_LOGIN), 1u);
  Post(0x114, MemberNotice(5, UserEntry(kOwnId, u"小明")));
  harness_.RunUntilIdle();
  EXPECT_EQ(host_.Count(WM_CLOSE), 1u);  // after the (deferred) box
  EXPECT_EQ(room_->m_reconnectAllowed, 0);
}

}  // namespace
