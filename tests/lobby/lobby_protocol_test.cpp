// The lobby conversation's window-free pieces: requests, the own user from a login answer,
// error texts, keyed pushes, room requests and grants, the zone model, the connection watch
// and the head-image table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/HeadImageTable.h"
#include "lobby/ConnectionWatch.h"
#include "lobby/LobbyProof.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyZones.h"
#include "lobby/LoginConnectionState.h"
#include "lobby/RoomRequest.h"
#include "platform/ctl/resource.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

TEST(LobbyRequestsTest, HelloAndLogin) {
  const gep_msg_16 hello = BuildHelloRequest(u"10001", u"00-11-22-33-44-55");
  EXPECT_EQ(hello.client_info.my_userid, u"10001");
  EXPECT_EQ(hello.client_info.machine_id, u"00-11-22-33-44-55");
  EXPECT_EQ(hello.client_info.version.major, 1);
  EXPECT_EQ(hello.client_info.version.minor, 4);
  EXPECT_EQ(hello.client_info.version.revision, 0);
  EXPECT_EQ(hello.client_info.version.build, 11);

  const std::string proof(32, 'a');
  EXPECT_EQ(BuildLoginRequest(proof, u"").texts.size(), 0u);
  EXPECT_EQ(BuildLoginRequest(proof, CString(u'x', 19)).texts.size(), 1u);
  // An introducer of 20 characters or more is not sent.
  EXPECT_EQ(BuildLoginRequest(proof, CString(u'x', 20)).texts.size(), 0u);
  EXPECT_EQ(BuildLoginRequest(proof, u"").proof, std::u16string(32, u'a'));
}

TEST(LobbyRequestsTest, PasswordChangeCarriesDigestsOnly) {
  const gep_msg_22 change = BuildPasswordChange(u"secret", u"密码");
  EXPECT_EQ(change.old_passwd, u"5ebe2294ecd0e0f08eab7690d2a6ee69");
  EXPECT_EQ(change.new_passwd, u"d2293e30f0c964c5f6242486aa8a483c");
}

TEST(LobbyRequestsTest, OwnUserFromLoginAnswer) {
  gep_user_profile p;
  p.user_id = 3000000001LL;
  p.nick = u"大号";
  p.level_value = 1300;
  p.value1 = 7;
  p.value4 = 0xFFFF;
  p.value5 = 3;
  p.value6 = 4;
  p.value7 = 5;
  p.province = u"p";
  p.city = u"c";
  p.value14 = int64_t{1} << 40;
  OwnUser user;
  FillOwnUserFromLogin(user, p);
  EXPECT_EQ(user.idText, CString(u"3000000001"));  // the whole 64-bit number
  EXPECT_EQ(user.nick, CString(u"大号"));
  EXPECT_EQ(user.level, 16);
  EXPECT_EQ(user.levelValue, 1300);
  EXPECT_EQ(user.headIndex, 7);
  EXPECT_EQ(user.lobbyValue2, -1);  // 16-bit, sign-extended
  EXPECT_EQ(user.kind, 3);
  EXPECT_EQ(user.lobbyValue3, 4);
  EXPECT_EQ(user.lobbyValue4, 5);
  EXPECT_EQ(user.profileText1, CString(u"p"));
  EXPECT_EQ(user.lobbyValue6, int64_t{1} << 40);

  // The head picture: guests and users without one get 1, registered users 2.
  struct Case {
    uint32_t level;
    uint16_t head;
    int expected;
  } cases[] = {{0, 9, 1}, {500, 0, 1}, {100, 9, 2}, {500, 0xFFFE, 1}, {500, 4, 4}};
  for (const Case& c : cases) {
    p.level_value = c.level;
    p.value1 = c.head;
    FillOwnUserFromLogin(user, p);
    EXPECT_EQ(user.headIndex, c.expected) << c.level << " " << c.head;
  }
}

TEST(LobbyRequestsTest, ErrorTexts) {
  EXPECT_EQ(LobbyErrorText(kResultWrongPassword), CString(u"密码错误"));
  EXPECT_EQ(LobbyErrorText(kResultAccountFrozen), CString(u"您的账号已经被系统冻结"));
  EXPECT_EQ(LobbyErrorText(static_cast<int32_t>(0x8ABC0123)), CString(u"错误代码： 8abc0123"));
}

TEST(LobbyRequestsTest, KeyedPushName) {
  EXPECT_EQ(KeyedPushName(u"name=filter;"), CString(u"filter"));
  EXPECT_EQ(KeyedPushName(u"a=1;name=msg;b=2"), CString(u"msg"));
  EXPECT_TRUE(KeyedPushName(u"name=filter").IsEmpty());
  EXPECT_TRUE(KeyedPushName(u"filter;").IsEmpty());
}

TEST(RoomRequestTest, RequestTable) {
  struct Case {
    const char16_t* command;
    bool accepted;
    bool askPassword;
    int visible;
    int type;
    int kind;
  } cases[] = {
      {u"roomid=0&", false, false, 1, 0, 1},
      {u"roompwd=1&visable=0&", false, false, 1, 0, 1},
      {u"roomid=77", false, false, 1, 0, 1},  // the id at the very end reads empty
      {u"roomid=77&", true, false, 1, 0, 1},
      {u"roomid=88&roompwd=1&visable=1&", true, false, 0, 0, 1},
      {u"roomid=88&roompwd=1&visable=0&", true, true, 1, 0, 1},
      {u"roomid=77&type=10&", true, false, 1, 10, 2},
      {u"roomid=77&type=10", true, false, 1, 0, 1},  // "type=" at the very end reads as 0
  };
  for (const Case& c : cases) {
    RoomRequest r;
    ASSERT_EQ(ParseRoomRequest(c.command, &r), c.accepted) << CStringA(c.command).GetString();
    if (!c.accepted) continue;
    EXPECT_EQ(r.askPassword, c.askPassword);
    EXPECT_EQ(r.visibleEntry, c.visible);
    EXPECT_EQ(r.roomType, c.type);
    EXPECT_EQ(RoomWindowKind(r.roomType), c.kind);
  }
}

TEST(RoomRequestTest, GrantBuildsTheRoomLogin) {
  OwnUser own;
  own.idText = u"3000000001";
  own.level = 5;
  RoomGrant grant;
  grant.ownUser = &own;
  grant.sessionId.assign(16, 0);
  for (int i = 0; i < 16; ++i) grant.sessionId[i] = static_cast<uint8_t>(0xa0 + i);
  grant.roomKey = RoomKeyFromText(u"00112233445566778899AABBCCDDEEFF");
  grant.pwdHex = PasswordHex(u"secret", "");
  grant.roomIdText = u"12345";
  grant.visibleEntry = 1;
  grant.roomPassword = u"abc";
  RoomEntry entry = BuildRoomEntry(grant);
  EXPECT_EQ(entry.userId, 3000000001LL);
  EXPECT_EQ(entry.roomId, 12345);
  EXPECT_EQ(entry.presence, 3);
  EXPECT_EQ(entry.levelIndex, 5);
  EXPECT_EQ(entry.sessionId, grant.sessionId);
  ASSERT_EQ(entry.proof.size(), 16u);
  EXPECT_EQ(entry.proof[0], 0xe8);  // e875dd7b... computed apart from this code
  EXPECT_EQ(entry.proof[15], 0x00);

  grant.roomPassword = u"";
  grant.visibleEntry = 0;
  entry = BuildRoomEntry(grant);
  EXPECT_EQ(entry.presence, 0);
  EXPECT_EQ(entry.proof[0], 0x43);  // 4318fdc7...
}

TEST(LobbyZonesTest, ListThenCounts) {
  gep_msg_39 list;
  list.directories.resize(1);
  for (uint32_t id : {5u, 9u}) {
    gep_dir_branch b;
    b.entry.id = id;
    b.entry.name = u"z";
    b.entry.value4 = id == 5 ? 0xFFFFFFFFu : 12;
    list.directories[0].branches.push_back(b);
  }
  LobbyZones zones;
  zones.SetZones(list);
  ASSERT_EQ(zones.zones().size(), 2u);
  EXPECT_EQ(zones.FindZone(5)->onlineCount, -1);
  EXPECT_EQ(zones.FindZone(9)->onlineCount, 12);
  EXPECT_EQ(zones.FindZone(7), nullptr);

  gep_msg_29 alive;
  alive.groups.resize(1);
  alive.groups[0].nodes.push_back({5, u"热门", u"", u"", 40, 0, {}});
  alive.groups[0].nodes.push_back({7, u"none", u"", u"", 1, 0, {}});
  EXPECT_EQ(zones.ApplyCounts(alive), 1);
  EXPECT_EQ(zones.FindZone(5)->name, CString(u"热门"));
  EXPECT_EQ(zones.FindZone(5)->onlineCount, 40);
  zones.Clear();
  EXPECT_EQ(zones.FindZone(5), nullptr);
}

// One pass every 5 s, as the lobby's timer runs, over 200 s of silence.
struct WatchStep {
  uint32_t at;  // ms since the last answer
  ConnectionWatch::State state;
};

void RunWatch(uint32_t heartbeatSeconds, const std::vector<WatchStep>& expected) {
  ConnectionWatch watch;
  const uint32_t start = 0xFFFFF000u;  // the tick counter wraps on the way
  watch.Start(start, heartbeatSeconds);
  size_t next = 0;
  for (uint32_t t = 5000; t <= 200000 && next < expected.size(); t += 5000) {
    const ConnectionWatch::Pass pass = watch.Run(start + t);
    if (t == expected[next].at) {
      EXPECT_EQ(pass.state, expected[next].state) << "at " << t;
      ++next;
    }
    // A dead connection is never shown as normal.
    if (t >= 4000 * heartbeatSeconds) {
      EXPECT_NE(pass.state, ConnectionWatch::kNormal) << "at " << t;
    }
  }
  EXPECT_EQ(next, expected.size());
}

TEST(ConnectionWatchTest, ThirtySecondHeartbeat) {
  using W = ConnectionWatch;
  RunWatch(30, {{55000, W::kNormal},
                {60000, W::kNotStable},
                {85000, W::kNotStable},
                {90000, W::kReconnecting},
                {115000, W::kReconnecting},
                {120000, W::kNotConnected},
                {185000, W::kNotConnected}});
}

TEST(ConnectionWatchTest, AnswerResetsAndZeroHeartbeatMeansThirtySeconds) {
  ConnectionWatch watch;
  EXPECT_EQ(watch.Run(1000).state, ConnectionWatch::kNotConnected);  // before login
  watch.Start(0, 0);
  EXPECT_EQ(watch.period(), 30000u);
  EXPECT_EQ(watch.Run(95000).state, ConnectionWatch::kReconnecting);
  watch.OnAnswer(96000);
  EXPECT_EQ(watch.Run(100000).state, ConnectionWatch::kNormal);
}

TEST(HeadImageTableTest, GroupsInOrderFirstGroupWins) {
  const std::filesystem::path dir =
      std::filesystem::path(PLINOVO_TEST_OUTPUT_DIR) / "head_image_table";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "imageheader.xml";
  std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<ImageHeaders>
  <ImageHeader type="2"><img pic="21"/><!-- c --><img pic="22"/></ImageHeader>
  <ImageHeader type="1"><img pic="11"/></ImageHeader>
  <ImageHeader type="2"><img pic="99"/></ImageHeader>
</ImageHeaders>)";
  HeadImageTable table;
  ASSERT_TRUE(table.Load(CString(file.string().c_str())));
  ASSERT_EQ(table.groups().size(), 2u);
  EXPECT_EQ(table.groups().at(2), (std::vector<CString>{u"21", u"22"}));
  EXPECT_EQ(table.FindPicture(22), CString(u"22"));
  EXPECT_TRUE(table.FindPicture(99).IsEmpty());
  EXPECT_FALSE(table.Load(CString((dir / "missing.xml").string().c_str())));
  EXPECT_TRUE(table.groups().empty());
}

}  // namespace

namespace {

TEST(DailyMessageTest, OncePerServerDayUnlessForced) {
  const uint32_t day = 86400;
  struct Case {
    const char16_t* url;
    bool haveLast;
    uint32_t last;
    uint32_t now;
    bool show;
  } cases[] = {
      {u"http://s/msg.htm", false, 0, 5 * day, true},
      {u"http://s/msg.htm", true, 5 * day + 10, 5 * day + 600, false},
      {u"http://s/msg.htm", true, 5 * day + day - 60, 6 * day + 60, true},  // a new day
      {u"http://s/msg.htm?flag=1", true, 5 * day, 5 * day + 1, true},
      {u"http://s/msg.htm?flag=0", true, 5 * day, 5 * day + 1, false},
      {u"http://s/msg.htm?flag=", true, 5 * day, 5 * day + 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShouldShowDailyMessage(c.url, c.haveLast, c.last, c.now), c.show)
        << CStringA(c.url).GetString() << " " << c.last << " " << c.now;
  }
}

}  // namespace

// The login connection's hellos: one at a time, and only the answer of the last one sent, before
// the login, goes on to it.
TEST(LoginConnectionStateTest, OneHelloAtATimeAndOnlyItsAnswerGoesOn) {
  using Phase = LoginConnectionState::Phase;
  constexpr uint32_t kPatience = LoginConnectionState::kHelloPatienceMs;
  LoginConnectionState link;
  link.Begin(7, true);
  EXPECT_EQ(link.TakeHelloTurn(7, 0), 0u) << "before the connection is up";
  link.Connected(7);
  const uintptr_t first = link.TakeHelloTurn(7, 1000);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(link.TakeHelloTurn(7, 1000 + kPatience - 1), 0u) << "beside one still unanswered";
  EXPECT_FALSE(link.TakeHelloAnswer(first, 6)) << "an answer of another attempt";
  // Past the library's time-out the first is lost: its late answer is stale.
  const uintptr_t second = link.TakeHelloTurn(7, 1000 + kPatience);
  ASSERT_NE(second, 0u);
  EXPECT_FALSE(link.TakeHelloAnswer(first, 7));
  EXPECT_TRUE(link.TakeHelloAnswer(second, 7));
  EXPECT_EQ(link.phase(), Phase::kLoggingIn);
  EXPECT_FALSE(link.TakeHelloAnswer(second, 7)) << "goes on once";
  EXPECT_EQ(link.TakeHelloTurn(7, 1000 + 3 * kPatience), 0u) << "the login is out";
  link.LoggedIn(7);
  EXPECT_TRUE(link.LiveOn(7));
  EXPECT_FALSE(link.LiveOn(8));
}

// A probe behind a hello, answered while the hello is not, says the site dropped the hello;
// a probe behind an older hello says nothing of the one out now.
TEST(LoginConnectionStateTest, AProbeAnsweredBeforeItsHelloFreesTheNextHello) {
  LoginConnectionState link;
  link.Begin(3, true);
  link.Connected(3);
  const uintptr_t first = link.TakeHelloTurn(3, 0);
  EXPECT_EQ(link.hello_out(), first);
  EXPECT_FALSE(link.MayHello(3, 5000));
  EXPECT_TRUE(link.TakeProbeAnswer(first, 3));
  EXPECT_TRUE(link.MayHello(3, 5000));
  const uintptr_t second = link.TakeHelloTurn(3, 5000);
  ASSERT_NE(second, 0u);
  EXPECT_FALSE(link.TakeProbeAnswer(first, 3)) << "a probe behind the first hello";
  EXPECT_FALSE(link.MayHello(3, 10000));
  EXPECT_TRUE(link.TakeHelloAnswer(second, 3));
}

// The user's own login: one at a time; the attempt outlives its login's answer until the lobby
// is shown or it ends; a refusal is remembered past the end of everything else, until the next
// attempt begins.
TEST(LoginConnectionStateTest, TheUsersLoginIsOneAtATimeAndARefusalIsKept) {
  LoginConnectionState link;
  ASSERT_TRUE(link.StartUserLogin());
  EXPECT_FALSE(link.StartUserLogin()) << "beside one under way";
  link.Begin(1, false, 0);
  link.EndUserLogin();  // answered
  EXPECT_TRUE(link.attempt_under_way());
  link.ResumeUserLogin();  // moved to the site's servers
  EXPECT_TRUE(link.login_under_way());
  link.EndUserLogin();
  link.Refused();
  link.Reset();
  EXPECT_FALSE(link.attempt_under_way());
  EXPECT_TRUE(link.refused());
  link.ResumeUserLogin();
  EXPECT_FALSE(link.login_under_way()) << "no attempt to go on";
  ASSERT_TRUE(link.StartUserLogin());
  link.Begin(2, false, 0);
  EXPECT_FALSE(link.refused());
}

// The login connection's recovery as a table: events at times, and the model's answers. A pass
// row checks the step and the state shown; every row checks how long until the next try.
namespace {

enum class LinkEvent { kPass, kBegin, kConnected, kHelloSent, kClosed, kLoggedIn };

struct LinkRow {
  uint32_t at;
  LinkEvent event;
  uint64_t attempt;                 // kBegin, kConnected, kHelloSent, kClosed, kLoggedIn
  LoginConnectionState::Step step;  // kPass
  ConnectionWatch::State state;     // kPass
  uint32_t due_in;                  // after the row; LoginConnectionState::kNoneDue: none
};

// Logged in on attempt 1 at time 0 with `heartbeat_seconds`, then the rows; every time is
// counted from a tick clock about to wrap.
void RunLink(uint32_t heartbeat_seconds, const std::vector<LinkRow>& rows) {
  const uint32_t base = 0xFFFFF000u;
  LoginConnectionState link;
  link.Begin(1, false, base);
  link.Connected(1);
  ASSERT_TRUE(link.TakeHelloAnswer(link.TakeHelloTurn(1, base), 1));
  link.LoggedIn(1);
  link.Watch(base, heartbeat_seconds);
  for (const LinkRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "at " << row.at << " event " << static_cast<int>(row.event));
    const uint32_t now = base + row.at;
    switch (row.event) {
      case LinkEvent::kPass: {
        const LoginConnectionState::Pass pass = link.Run(now);
        EXPECT_EQ(pass.step, row.step);
        EXPECT_EQ(pass.state, row.state);
        break;
      }
      case LinkEvent::kBegin:
        link.Begin(row.attempt, true, now);
        break;
      case LinkEvent::kConnected:
        link.Connected(row.attempt);
        break;
      case LinkEvent::kHelloSent:
        EXPECT_NE(link.TakeHelloTurn(row.attempt, now), 0u);
        break;
      case LinkEvent::kClosed:
        link.Closed(row.attempt, now);
        break;
      case LinkEvent::kLoggedIn:
        link.LoggedIn(row.attempt);
        link.Watch(now, heartbeat_seconds);
        break;
    }
    EXPECT_EQ(link.DueIn(now), row.due_in);
  }
}

}  // namespace

// A silence of three keep-alive periods is a loss, tried again at once; a try that hangs is
// replaced one period after it began, then two, then four (at most 120 s); a try that closes is
// followed after 1 s, then 2 s; only a login accepted ends the loss. The connection that came
// back asks with a hello, then probes behind it while it is out.
TEST(LoginConnectionStateTest, SilenceThenHangingAndClosingTries) {
  using E = LinkEvent;
  using S = LoginConnectionState::Step;
  using W = ConnectionWatch;
  constexpr uint32_t kNone = LoginConnectionState::kNoneDue;
  RunLink(30, {
                  {85000, E::kPass, 0, S::kNone, W::kNotStable, kNone},
                  {90000, E::kPass, 0, S::kReconnect, W::kReconnecting, 5000},
                  {90000, E::kBegin, 2, S::kNone, W::kNormal, 30000},
                  {95000, E::kPass, 0, S::kNone, W::kReconnecting, 25000},  // connecting
                  {95000, E::kConnected, 2, S::kNone, W::kNormal, 25000},
                  {95000, E::kPass, 0, S::kHello, W::kReconnecting, 25000},
                  {95000, E::kHelloSent, 2, S::kNone, W::kNormal, 25000},
                  {100000, E::kPass, 0, S::kProbe, W::kReconnecting, 20000},
                  {115000, E::kPass, 0, S::kProbe, W::kReconnecting, 5000},
                  {120000, E::kPass, 0, S::kReconnect, W::kNotConnected, 5000},
                  {120000, E::kBegin, 3, S::kNone, W::kNormal, 60000},
                  {175000, E::kPass, 0, S::kNone, W::kNotConnected, 5000},
                  {180000, E::kPass, 0, S::kReconnect, W::kNotConnected, 5000},
                  {180000, E::kBegin, 4, S::kNone, W::kNormal, 120000},
                  {181000, E::kClosed, 3, S::kNone, W::kNormal, 119000},  // an older try
                  {181000, E::kClosed, 4, S::kNone, W::kNormal, 2000},
                  {183000, E::kPass, 0, S::kReconnect, W::kNotConnected, 5000},
                  {183000, E::kBegin, 5, S::kNone, W::kNormal, 120000},
                  {184000, E::kConnected, 5, S::kNone, W::kNormal, 119000},
                  {185000, E::kLoggedIn, 5, S::kNone, W::kNormal, kNone},
                  {190000, E::kPass, 0, S::kNone, W::kNormal, kNone},
              });
}

// A logged-in connection that closes is lost at once, whatever its last answer: shown as
// reconnecting and tried 1 s later; each try that closes is followed after twice the pause, at
// most 2 s. After a login a new loss starts the back-off again.
TEST(LoginConnectionStateTest, ClosedConnectionIsTriedAgainAfterAShortDoublingPause) {
  using E = LinkEvent;
  using S = LoginConnectionState::Step;
  using W = ConnectionWatch;
  constexpr uint32_t kNone = LoginConnectionState::kNoneDue;
  RunLink(30, {
                  {10000, E::kClosed, 1, S::kNone, W::kNormal, 1000},
                  {10500, E::kPass, 0, S::kNone, W::kReconnecting, 500},
                  {11000, E::kPass, 0, S::kReconnect, W::kReconnecting, 5000},
                  {11000, E::kBegin, 2, S::kNone, W::kNormal, 30000},
                  {11200, E::kClosed, 2, S::kNone, W::kNormal, 2000},
                  {13200, E::kPass, 0, S::kReconnect, W::kReconnecting, 5000},
                  {13200, E::kBegin, 3, S::kNone, W::kNormal, 60000},
                  {13300, E::kClosed, 3, S::kNone, W::kNormal, 2000},
                  {14000, E::kPass, 0, S::kNone, W::kReconnecting, 1300},
                  {15300, E::kPass, 0, S::kReconnect, W::kReconnecting, 5000},
                  {15300, E::kBegin, 4, S::kNone, W::kNormal, 120000},
                  {15400, E::kConnected, 4, S::kNone, W::kNormal, 119900},
                  {15500, E::kLoggedIn, 4, S::kNone, W::kNormal, kNone},
                  {20000, E::kPass, 0, S::kNone, W::kNormal, kNone},
                  {30000, E::kClosed, 4, S::kNone, W::kNormal, 1000},
                  {31000, E::kPass, 0, S::kReconnect, W::kReconnecting, 5000},
              });
}

// With a one-second keep-alive period a try is still given one watch pass; a user's own login
// that closes before it is accepted is no loss, and nothing is tried.
TEST(LoginConnectionStateTest, ShortPeriodAndClosesThatAreNoLoss) {
  using E = LinkEvent;
  using S = LoginConnectionState::Step;
  using W = ConnectionWatch;
  RunLink(1, {
                 {5000, E::kPass, 0, S::kReconnect, W::kNotConnected, 5000},
                 {5000, E::kBegin, 2, S::kNone, W::kNormal, 5000},
                 {10000, E::kPass, 0, S::kReconnect, W::kNotConnected, 5000},
                 {10000, E::kBegin, 3, S::kNone, W::kNormal, 10000},
             });
  LoginConnectionState user;
  user.Begin(1, false, 0);
  user.Connected(1);
  EXPECT_FALSE(user.Closed(1, 1000));
  EXPECT_EQ(user.Run(6000).step, LoginConnectionState::Step::kNone);
  EXPECT_EQ(user.DueIn(6000), LoginConnectionState::kNoneDue);
}

// The user's room entry as a table: the login connection's events and the user's asks, and after
// each whether an entry is wanted and whether an answer to it would open the room. Logged in on
// attempt 1 before the first row.
namespace {

enum class EntryEvent {
  kAsk,        // the user asks on `attempt`
  kAnswer,     // an answer to the last entry asked comes on `attempt`
  kOldAnswer,  // an answer to the entry asked before the last comes on `attempt`
  kReentry,    // the room's re-entry takes a number
  kGiveUp,     // the user was told the entry timed out
  kSilence,    // three keep-alive periods pass without an answer
  kClosed,
  kBegin,  // the lobby's own reconnect starts `attempt`
  kLoggedIn,
  kRefused,
  kReset,
};

struct EntryRow {
  EntryEvent event;
  uint64_t attempt;
  bool taken;   // kAnswer, kOldAnswer: the answer opens the room
  bool wanted;  // after the row
};

}  // namespace

TEST(LoginConnectionStateTest, TheUsersRoomEntryIsWantedUntilAnsweredOrItsConnectionEnds) {
  using E = EntryEvent;
  struct Case {
    const char* what;
    std::vector<EntryRow> rows;
  };
  const Case cases[] = {
      {"answered once",
       {{E::kAsk, 1, false, true}, {E::kAnswer, 1, true, false}, {E::kAnswer, 1, false, false}}},
      {"a later ask replaces the first",
       {{E::kAsk, 1, false, true},
        {E::kAsk, 1, false, true},
        {E::kOldAnswer, 1, false, true},
        {E::kAnswer, 1, true, false}}},
      {"the re-entry's numbers are not the entry's",
       {{E::kAsk, 1, false, true}, {E::kReentry, 0, false, true}, {E::kAnswer, 1, true, false}}},
      {"told as timed out",
       {{E::kAsk, 1, false, true}, {E::kGiveUp, 0, false, false}, {E::kAnswer, 1, false, false}}},
      {"a silence keeps it: the site that wakes answers on the same connection",
       {{E::kAsk, 1, false, true}, {E::kSilence, 0, false, true}, {E::kAnswer, 1, true, false}}},
      {"its connection closed",
       {{E::kAsk, 1, false, true}, {E::kClosed, 1, false, false}, {E::kAnswer, 1, false, false}}},
      {"the close of an older try changes nothing",
       {{E::kAsk, 1, false, true}, {E::kClosed, 7, false, true}, {E::kAnswer, 1, true, false}}},
      {"logged in again on another connection after a silence",
       {{E::kAsk, 1, false, true},
        {E::kSilence, 0, false, true},
        {E::kBegin, 2, false, true},
        {E::kLoggedIn, 2, false, false},
        {E::kAnswer, 1, false, false}}},
      {"asked on the connection that came back",
       {{E::kClosed, 1, false, false},
        {E::kBegin, 2, false, false},
        {E::kLoggedIn, 2, false, false},
        {E::kAsk, 2, false, true},
        {E::kLoggedIn, 2, false, true},
        {E::kAnswer, 1, false, true},
        {E::kAnswer, 2, true, false}}},
      {"refused",
       {{E::kAsk, 1, false, true}, {E::kRefused, 0, false, false}, {E::kAnswer, 1, false, false}}},
      {"the session ended",
       {{E::kAsk, 1, false, true}, {E::kReset, 0, false, false}, {E::kAnswer, 1, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoginConnectionState link;
    link.Begin(1, false, 0);
    link.Connected(1);
    ASSERT_TRUE(link.TakeHelloAnswer(link.TakeHelloTurn(1, 0), 1));
    link.LoggedIn(1);
    link.Watch(0, 30);
    uint32_t now = 0;
    uintptr_t last = 0;
    uintptr_t before = 0;
    std::vector<uintptr_t> numbers;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const EntryRow& row = c.rows[i];
      SCOPED_TRACE(testing::Message() << "row " << i);
      switch (row.event) {
        case E::kAsk:
          before = last;
          last = link.entry().Ask(row.attempt);
          numbers.push_back(last);
          EXPECT_EQ(link.entry().wanted_request(), last);
          break;
        case E::kAnswer:
          EXPECT_EQ(link.entry().TakeAnswer(last, row.attempt), row.taken);
          break;
        case E::kOldAnswer:
          EXPECT_EQ(link.entry().TakeAnswer(before, row.attempt), row.taken);
          break;
        case E::kReentry:
          numbers.push_back(link.entry().TakeNumber());
          break;
        case E::kGiveUp:
          link.entry().GiveUp();
          break;
        case E::kSilence:
          now += 90000;
          link.Run(now);
          ASSERT_TRUE(link.lost());
          break;
        case E::kClosed:
          link.Closed(row.attempt, now);
          break;
        case E::kBegin:
          link.Begin(row.attempt, true, now);
          break;
        case E::kLoggedIn:
          link.LoggedIn(row.attempt);
          break;
        case E::kRefused:
          link.Refused();
          break;
        case E::kReset:
          link.Reset();
          break;
      }
      EXPECT_EQ(link.entry().wanted(), row.wanted);
    }
    // Every request's number is its own.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 0u), 0);
  }
}

// Numbers stay unique over the end of a session: an answer to an entry of the last session is
// never taken for the next one's.
TEST(LoginConnectionStateTest, EntryNumbersOutliveTheSession) {
  LoginConnectionState link;
  const uintptr_t first = link.entry().Ask(1);
  link.Reset();
  const uintptr_t second = link.entry().Ask(1);
  EXPECT_NE(first, second);
  EXPECT_FALSE(link.entry().TakeAnswer(first, 1));
  EXPECT_TRUE(link.entry().TakeAnswer(second, 1));
}
