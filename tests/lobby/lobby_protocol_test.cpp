// The lobby conversation's window-free pieces: requests, the own user from a login answer,
// error texts, keyed pushes, room requests and grants, the zone model, the connection watch
// and the head-image table.
#include <gtest/gtest.h>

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
  bool reconnect;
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
      EXPECT_EQ(pass.reconnect, expected[next].reconnect) << "at " << t;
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
  RunWatch(30, {{55000, W::kNormal, false},
                {60000, W::kNotStable, false},
                {85000, W::kNotStable, false},
                {90000, W::kReconnecting, true},
                {95000, W::kReconnecting, false},
                {115000, W::kReconnecting, false},
                {120000, W::kNotConnected, true},  // one period after the first attempt
                {125000, W::kNotConnected, false},
                {180000, W::kNotConnected, true},  // then after two periods
                {185000, W::kNotConnected, false}});
}

TEST(ConnectionWatchTest, OneSecondHeartbeatStillReconnects) {
  using W = ConnectionWatch;
  RunWatch(1, {{5000, W::kNotConnected, true},
               {10000, W::kNotConnected, true},
               {15000, W::kNotConnected, false},  // back-off: 5 s, 10 s, 20 s
               {20000, W::kNotConnected, true},
               {25000, W::kNotConnected, false},
               {40000, W::kNotConnected, true}});
}

TEST(ConnectionWatchTest, AnswerResetsAndZeroHeartbeatMeansThirtySeconds) {
  ConnectionWatch watch;
  EXPECT_EQ(watch.Run(1000).state, ConnectionWatch::kNotConnected);  // before login
  EXPECT_FALSE(watch.Run(1000).reconnect);
  watch.Start(0, 0);
  EXPECT_EQ(watch.period(), 30000u);
  EXPECT_TRUE(watch.Run(95000).reconnect);
  watch.OnAnswer(96000);
  EXPECT_EQ(watch.Run(100000).state, ConnectionWatch::kNormal);
  EXPECT_EQ(watch.attempts(), 0);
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

// The next step of a watch pass follows from the state and the time: a live connection silent
// for three keep-alive periods is reconnected; the connection that came back asks with a hello,
// then probes behind it while it is out; a closed connection is tried again after a pause that
// doubles while the site stays away.
TEST(LoginConnectionStateTest, TheStepOfEachPassFollowsFromTheStateAndTheTime) {
  using Step = LoginConnectionState::Step;
  LoginConnectionState link;
  EXPECT_EQ(link.Run(5000).step, Step::kNone) << "nobody logged in";
  link.Begin(1, false);
  link.Connected(1);
  ASSERT_TRUE(link.TakeHelloAnswer(link.TakeHelloTurn(1, 0), 1));
  link.LoggedIn(1);
  link.Watch(0, 30);
  EXPECT_EQ(link.Run(85000).step, Step::kNone);
  const LoginConnectionState::Pass due = link.Run(90000);
  EXPECT_EQ(due.step, Step::kReconnect);
  EXPECT_EQ(due.state, ConnectionWatch::kReconnecting);
  link.Begin(2, true);
  EXPECT_EQ(link.Run(95000).step, Step::kNone) << "still connecting";
  link.Connected(2);
  EXPECT_EQ(link.Run(95000).step, Step::kHello);
  ASSERT_NE(link.TakeHelloTurn(2, 95000), 0u);
  EXPECT_EQ(link.Run(100000).step, Step::kProbe);
  link.Closed(2);
  EXPECT_EQ(link.Run(105000).step, Step::kNone);
  // A live connection that closes shows as reconnecting at once, however recent its answer.
  LoginConnectionState closed;
  closed.Begin(4, false);
  closed.LoggedIn(4);
  closed.Watch(0, 30);
  closed.Closed(4);
  EXPECT_EQ(closed.Lost(), kLobbyReconnectDelayMs);
  EXPECT_EQ(closed.Run(5000).state, ConnectionWatch::kReconnecting);
  EXPECT_EQ(closed.Lost(), 2 * kLobbyReconnectDelayMs);
  EXPECT_EQ(closed.Lost(), kLobbyLongestReconnectDelayMs);
  closed.LoggedIn(5);
  EXPECT_FALSE(closed.lost());
  EXPECT_EQ(closed.Lost(), kLobbyReconnectDelayMs);
}
