// The room server of the test site against the client side of the communication library: the
// login answer built from the room's model, enter and leave notices, the rank check of an
// administrative request, a kick that closes its target, mute and rank requests kept in the
// room's model, the scenario's acts on the client (kick, mute, rank), a flood paced by the
// scheduler (of the longest lines too), and the IP location page.
#include "tools/sitesim/room_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "tests/sitesim/site_peer.h"
#include "tests/test_patience.h"
#include "tools/sitesim/digest.h"
#include "tools/sitesim/ip_location_page.h"
#include "tools/sitesim/room_horn.h"
#include "tools/sitesim/room_population.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_context.h"
#include "tools/sitesim/state_file.h"
#include "tools/sitesim/text.h"

// Last: the library defines INVALID_SOCKET as a macro, which the reactor headers declare.
#include <httplib.h>

namespace {

using sitesim_test::Peer;

constexpr int32_t kNoRight = static_cast<int32_t>(0x80010019);
constexpr int32_t kNotInRoom = static_cast<int32_t>(0x80140004);
constexpr int32_t kRoomFull = static_cast<int32_t>(0x80140002);
constexpr int32_t kMuted = static_cast<int32_t>(0x80140001);
constexpr int32_t kNoCoins = static_cast<int32_t>(0x800A000C);
constexpr int64_t kId31 = int64_t{1} << 31;
constexpr int64_t kId32 = (int64_t{1} << 32) + 5;

const char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="房间测试" heartbeat="30">
  <accounts>
    <account name="10001" password="a" id="10001" nick="小明" level="100" coins="16000"/>
    <account name="10002" password="b" id="10002" nick="小红" level="100"/>
    <account name="10003" password="c" id="10003" nick="室主" level="100" coins="1500"/>
    <account name="10004" password="d" id="10004" nick="房东" level="100"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅" capacity="50" managers="10003"/>
    <room id="78" zone="1" name="包厢" capacity="50" owners="10004"/></rooms>
</site>
)";

class RoomServerTest : public testing::Test {
 protected:
  void TearDown() override {
    if (site_) site_->Stop();
    site_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  void StartSite(const std::string& scenario) {
    char pattern[] = "/tmp/sitesim_room_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/site.xml") << kSite;
    std::ofstream(dir_ + "/scenario.json") << scenario;
    sitesim::SiteOptions o = Options();
    o.scenario_file = dir_ + "/scenario.json";
    Launch(o);
  }
  // The site of the test's folder, logging there, with no bots.
  sitesim::SiteOptions Options() const {
    sitesim::SiteOptions o;
    o.site_file = dir_ + "/site.xml";
    o.log_file = dir_ + "/log.jsonl";
    o.bots = false;
    return o;
  }
  void Launch(const sitesim::SiteOptions& o) {
    site_ = std::make_unique<sitesim::Site>(o);
    std::string error;
    ASSERT_TRUE(site_->Start(&error)) << error;
  }
  uint16_t RoomPort() {
    return static_cast<uint16_t>(std::stoi(sitesim::StateValue(site_->State(), "room_port")));
  }
  // The room login the lobby's ticket allows, with the ticket and the lobby login put straight
  // into the site's registry (the proof checks have their own tests).
  gep_msg_261 Enter(Peer& peer, int64_t user_id, int64_t room_id = 77, int wait_ms = 3000) {
    sitesim::Registry& registry = site_->context().registry;
    const std::vector<uint8_t> sid = sitesim::RandomBytes(16);
    const std::vector<uint8_t> key = sitesim::RandomBytes(16);
    const std::string pwd_hex = sitesim::Md5Hex("password");
    registry.AddLogin({user_id, sid, pwd_hex});
    registry.AddTicket({key, user_id, room_id});
    gep_msg_260 entry;
    entry.credentials.user_id = user_id;
    entry.credentials.room_id = room_id;
    entry.credentials.sessionid = sid;
    entry.credentials.srvsessionid = key;
    entry.credentials.rpasswd = sitesim::RoomProof(key, sid, pwd_hex, "", std::to_string(room_id));
    entry.credentials.value1 = 1;
    EXPECT_TRUE(peer.Connect(RoomPort()));
    return peer.Ask<gep_msg_260, gep_msg_261>(260, entry, wait_ms);
  }
  template <class Q>
  int32_t Result(Peer& peer, unsigned type, const Q& request) {
    return peer.Ask<Q, gep_msg_result>(type, request).result;
  }

  std::string dir_;
  std::unique_ptr<sitesim::Site> site_;
};

TEST_F(RoomServerTest, LoginAnswerIsTheRoomsModel) {
  StartSite(R"({"room": {
    "members": 5000, "member_ids": [2147483648, 4294967301], "gmt": 1700000000,
    "heart_time": 25, "ranks": {"4294967301": 1200}, "settings": 4096, "queue": [2147483648],
    "welcome": {"from": 2147483648, "text": "欢迎光临"},
    "bulletins": [{"kind": 1, "text": "一"}, {"kind": 3, "text": "公告"},
                  {"kind": 1000, "text": "二号"}],
    "server_text": {"value": 7, "texts": ["a", "b", "c", "d", "e"]}}})");
  Peer me;
  const gep_msg_261 a = Enter(me, 10001);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.ie_heart_time, std::vector<uint16_t>{25});
  ASSERT_EQ(a.user_lists.size(), 1u);
  const auto& users = a.user_lists[0];
  ASSERT_EQ(users.size(), 5003u);
  EXPECT_EQ(users.back().id, 10001);  // the entering user last
  std::map<int64_t, const gep_room_user*> by_id;
  size_t seals = 0, titles = 0;
  for (const gep_room_user& u : users) {
    by_id[u.id] = &u;
    for (const gep_user_title& t : u.titles) {
      EXPECT_EQ(t.value1, u.id);
      (t.value2 > 10000 && t.value2 < 50000 ? seals : titles) += 1;
    }
  }
  EXPECT_EQ(by_id.size(), users.size());  // 2^31 and 2^32 + 5 stay two users
  ASSERT_TRUE(by_id.count(kId31) && by_id.count(kId32));
  EXPECT_EQ(by_id[kId32]->role_value, 1200u);
  EXPECT_GT(seals, 0u);
  EXPECT_GT(titles, 0u);

  ASSERT_EQ(a.rooms.size(), 1u);
  EXPECT_EQ(a.rooms[0].room_id, 77);
  EXPECT_EQ(a.rooms[0].text, u"大厅");
  EXPECT_EQ(a.rooms[0].value1, 4096u);
  std::vector<std::pair<uint32_t, std::u16string>> posts;
  for (const gep_post_item& p : a.rooms[0].posts) posts.emplace_back(p.type, p.kadmessage);
  EXPECT_EQ(posts, (std::vector<std::pair<uint32_t, std::u16string>>{
                       {0, u"欢迎光临"}, {1, u"一"}, {3, u"公告"}, {1000, u"二号"}}));
  EXPECT_EQ(a.rooms[0].posts[0].user_id, kId31);
  ASSERT_EQ(a.extensions.size(), 1u);
  EXPECT_EQ(a.extensions[0].name, u"GMT");
  EXPECT_EQ(a.extensions[0].value, u"1700000000");
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.entries[0].value1, 7u);
  EXPECT_EQ(a.entries[0].desc, u"e");
  EXPECT_EQ(a.id_lists, std::vector<std::vector<int64_t>>{{kId31}});

  // Somebody else comes in: the room hears of it; he leaves: the room hears that too.
  {
    Peer other;
    ASSERT_EQ(Enter(other, 10002).result, 0);
    gep_msg_276 notice;
    ASSERT_TRUE(me.Next(276, &notice));
    EXPECT_EQ(notice.event, 0u);
    EXPECT_EQ(notice.user_lists.at(0).at(0).id, 10002);
    EXPECT_EQ(notice.user_lists[0][0].nick, u"小红");
  }
  gep_msg_276 left;
  ASSERT_TRUE(me.Next(276, &left));
  EXPECT_EQ(left.event, 2u);
  EXPECT_EQ(left.user_lists.at(0).at(0).id, 10002);

  // The same account from a second connection: the first is logged in elsewhere and closed.
  Peer again;
  ASSERT_EQ(Enter(again, 10001).result, 0);
  gep_msg_276 elsewhere;
  ASSERT_TRUE(me.Next(276, &elsewhere));
  EXPECT_EQ(elsewhere.event, 3u);
  EXPECT_TRUE(me.WaitClosed());
}

// A room so large that its login answer would be over the protocol's message size limit: the
// client would drop that answer and wait half a minute; the site answers that it could not pack
// it, and logs why. (The answer is waited for as long as the site takes to list the members: a
// few seconds of its CPU in a sanitizer build, many more on a busy machine.)
TEST_F(RoomServerTest, ALoginAnswerOverTheSizeLimitIsRefusedAtOnce) {
  StartSite(R"({"room": {"members": 100000}})");
  Peer me;
  const gep_msg_261 a = Enter(me, 10001, 77, 30000);
  EXPECT_EQ(a.result, static_cast<int32_t>(0x80010003));  // 封包错误
  EXPECT_TRUE(a.user_lists.empty());
  // Why is logged before the answer goes (the answer's own record follows its sending).
  std::ifstream log(dir_ + "/log.jsonl");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("answer over the message size limit"), std::string::npos);
}

TEST_F(RoomServerTest, KickFollowsTheRanksAndClosesItsTarget) {
  StartSite(R"({"room": {"members": 3, "ranks": {"6000001": 1300, "10002": 900}}})");
  // Scripted members: 6000000 (rank 1200), 6000001 (1300), 6000002 (none).
  Peer owner, user, helper;
  ASSERT_EQ(Enter(owner, 10003).result, 0);   // the site file's manager: 1200
  ASSERT_EQ(Enter(helper, 10002).result, 0);  // a temporary manager
  ASSERT_EQ(Enter(user, 10001).result, 0);
  struct Case {
    Peer* actor;
    int64_t target;
    uint32_t kind;
    int32_t result;
  } cases[] = {
      {&user, 6000002, 0, kNoRight},    // a plain user kicks nobody
      {&helper, 6000000, 0, kNoRight},  // not above a room manager
      {&owner, 6000001, 0, kNoRight},   // nor is the room manager above the deputy
      {&owner, 6000000, 0, kNoRight},   // an equal rank
      {&owner, 6000002, 2, kNoRight},   // out of the hall: site managers only
      {&owner, 12345, 0, kNotInRoom},   //
      {&helper, 6000002, 0, 0},         // a temporary manager puts out a plain member
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    gep_msg_264 kick;
    kick.user_id = c.target;
    kick.actor_id = 6000001;  // the id a request names is not who sends it
    kick.kind = c.kind;
    EXPECT_EQ(Result(*c.actor, 264, kick), c.result);
  }

  gep_msg_264 kick;
  kick.user_id = 10001;
  EXPECT_EQ(Result(owner, 264, kick), 0);
  gep_msg_264 told;
  do {
    ASSERT_TRUE(user.Next(264, &told));  // the room hears of every kick
  } while (told.user_id != 10001);
  EXPECT_EQ(told.actor_id, 10003);
  EXPECT_TRUE(user.WaitClosed());
  gep_msg_276 left;
  do {
    ASSERT_TRUE(helper.Next(276, &left));
  } while (left.event != 2 || left.user_lists.at(0).at(0).id != 10001);
  const auto room = site_->room_server().Snapshot(77);
  ASSERT_TRUE(room);
  EXPECT_EQ(room->Find(10001), nullptr);
  EXPECT_EQ(room->Find(6000002), nullptr);
  EXPECT_NE(room->Find(10002), nullptr);
}

TEST_F(RoomServerTest, RequestsAreAnsweredAndToldToTheRoom) {
  StartSite(R"({"room": {"members": 1},
    "answers": [{"server": "room", "type": 272, "result": "0x80140007", "times": 1}]})");
  Peer owner, user;
  ASSERT_EQ(Enter(owner, 10003).result, 0);  // a room manager
  ASSERT_EQ(Enter(user, 10001).result, 0);

  // Chat: a scripted refusal, then a public line to the room, a whisper to its target; the
  // sender hears both back.
  gep_msg_272 line;
  line.message.mode = 0;
  line.message.message = u"你好";
  EXPECT_EQ((user.Ask<gep_msg_272, gep_msg_273>(272, line).result),
            static_cast<int32_t>(0x80140007));
  EXPECT_EQ((user.Ask<gep_msg_272, gep_msg_273>(272, line).result), 0);
  line.message.mode = 1;
  line.message.target_id = 10003;
  EXPECT_EQ((user.Ask<gep_msg_272, gep_msg_273>(272, line).result), 0);
  const auto heard = owner.Take(272, 2);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(std::any_cast<const gep_msg_272&>(heard[0].record).message.user_id, 10001);
  EXPECT_EQ(std::any_cast<const gep_msg_272&>(heard[1].record).message.mode, 1u);
  EXPECT_EQ(user.Take(272, 2).size(), 2u);

  // A public mike: the room is told, the holder asked to publish; the media answer lists it.
  gep_msg_278 mike;
  mike.slot = 0xFFFFFFFFu;
  mike.window.user_id = 10001;
  const gep_msg_279 taken = user.Ask<gep_msg_278, gep_msg_279>(278, mike);
  ASSERT_EQ(taken.result, 0);
  EXPECT_EQ(taken.values, std::vector<uint32_t>{0});
  gep_msg_278 started;
  ASSERT_TRUE(owner.Next(278, &started));
  EXPECT_EQ(started.slot, 0u);
  EXPECT_EQ(started.window.user_id, 10001);
  EXPECT_EQ(started.user_id, 10001);
  gep_msg_270 publish;
  ASSERT_TRUE(user.Next(270, &publish));
  ASSERT_EQ(publish.relays.size(), 1u);
  EXPECT_EQ(publish.relays[0].guid.size(), 16u);
  EXPECT_FALSE(publish.video_formats.empty() || publish.audio_formats.empty());
  gep_msg_286 where;
  where.server.port = 10010;
  where.server.addr = u"0.0.0.0";
  const gep_msg_287 media = owner.Ask<gep_msg_286, gep_msg_287>(286, where);
  ASSERT_EQ(media.slots.size(), 1u);
  EXPECT_EQ(media.slots[0].user_id, 10001);
  EXPECT_EQ(media.relays.at(0).relay.addr, u"127.0.0.1");

  // Seals: one at a time; only the sealed user clears his own, with the seal's number + 1.
  gep_msg_314 seal;
  seal.target_id = 10001;
  seal.seal = 10003;
  EXPECT_EQ((owner.Ask<gep_msg_314, gep_msg_315>(314, seal).result), 0);
  EXPECT_EQ((owner.Ask<gep_msg_314, gep_msg_315>(314, seal).result), kNoRight);
  seal.seal = 10004;
  EXPECT_NE((owner.Ask<gep_msg_314, gep_msg_315>(314, seal).result), 0);
  EXPECT_EQ((user.Ask<gep_msg_314, gep_msg_315>(314, seal).result), 0);
  seal.seal = 50003;
  EXPECT_NE((user.Ask<gep_msg_314, gep_msg_315>(314, seal).result), 0);
  // A seal costs its sender: the owner has 500 coins left, too few for another room seal or a
  // platform seal; the refused ones cost nothing.
  constexpr int32_t kTooPoor = static_cast<int32_t>(0x800A000C);
  seal.seal = 10005;
  EXPECT_EQ((owner.Ask<gep_msg_314, gep_msg_315>(314, seal).result), kTooPoor);
  seal.seal = 40001;
  EXPECT_EQ((owner.Ask<gep_msg_314, gep_msg_315>(314, seal).result), kTooPoor);
  EXPECT_EQ(site_->room_server().Snapshot(77)->Find(10003)->user.value1, 500);

  // Settings: managers only; the room hears the word and the name, never the password text.
  gep_msg_292 settings;
  settings.setroom.text = u"新名字";
  settings.setroom.rpasswd = u"secret";
  settings.setroom.value1 = 0x21;
  EXPECT_EQ(Result(user, 292, settings), kNoRight);
  EXPECT_EQ(Result(owner, 292, settings), 0);
  gep_msg_292 told;
  ASSERT_TRUE(user.Next(292, &told));
  EXPECT_EQ(told.room_id, 10003);
  EXPECT_EQ(told.setroom.text, u"新名字");
  EXPECT_EQ(told.setroom.value1, 0x21u);
  EXPECT_TRUE(told.setroom.rpasswd.empty());
  std::ifstream log(dir_ + "/log.jsonl");
  const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find("\"settings\":33"), std::string::npos);
  EXPECT_EQ(lines.find("secret"), std::string::npos);
}

TEST_F(RoomServerTest, MuteAndRankRequestsChangeTheRoomsModel) {
  StartSite(R"({"room": {"members": 1}})");
  Peer owner, user;
  ASSERT_EQ(Enter(owner, 10003).result, 0);  // a room manager
  ASSERT_EQ(Enter(user, 10001).result, 0);
  auto muted = [&] {
    return (site_->room_server().Snapshot(77)->Find(10001)->user.flags & 1) != 0;
  };
  gep_msg_272 line;
  line.message.message = u"你好";

  // Mode 0 mutes, mode 1 frees; a request with value2 set is passed on but changes nothing.
  struct Case {
    uint32_t mode;
    uint32_t value2;
    bool muted;
  } cases[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.value2);
    gep_msg_266 mute;
    mute.user_id = 10001;
    mute.value1 = c.mode;
    mute.value2 = c.value2;
    EXPECT_EQ(Result(owner, 266, mute), 0);
    gep_msg_266 told;
    ASSERT_TRUE(user.Next(266, &told));
    EXPECT_EQ(told.actor_id, 10003);
    EXPECT_EQ(muted(), c.muted);
    EXPECT_EQ((user.Ask<gep_msg_272, gep_msg_273>(272, line).result), c.muted ? kMuted : 0);
  }

  // A rank the room gives stays with the user when he comes again.
  gep_msg_266 role;
  role.user_id = 10003;
  role.value1 = 900;
  EXPECT_EQ(Result(user, 268, role), kNoRight);
  role.user_id = 10001;
  EXPECT_EQ(Result(owner, 268, role), 0);
  gep_msg_266 told;
  ASSERT_TRUE(user.Next(268, &told));
  EXPECT_EQ(told.value1, 900u);
  EXPECT_EQ(site_->room_server().Snapshot(77)->Find(10001)->user.role_value, 900u);
  Peer again;
  const gep_msg_261 entered = Enter(again, 10001);
  ASSERT_EQ(entered.result, 0);
  EXPECT_EQ(entered.user_lists.at(0).back().role_value, 900u);
}

TEST_F(RoomServerTest, ChatFloodIsPacedByTheScheduler) {
  StartSite(R"({"room": {"members": 20},
    "pushes": [{"server": "room", "at": 0, "type": 272, "kind": 0, "count": 200, "rate": 1000},
               {"server": "room", "at": 0.05, "type": 272, "kind": 1, "text": "悄悄话"}]})");
  Peer me;
  ASSERT_EQ(Enter(me, 10001).result, 0);
  const auto lines = me.Take(272, 201, 5000);
  ASSERT_EQ(lines.size(), 201u);
  std::set<int64_t> speakers;
  size_t whispers = 0;
  for (const auto& got : lines) {
    const auto& m = std::any_cast<const gep_msg_272&>(got.record).message;
    speakers.insert(m.user_id);
    if (m.mode == 1) {
      ++whispers;
      EXPECT_EQ(m.target_id, 10001);
    }
  }
  EXPECT_EQ(whispers, 1u);
  EXPECT_GT(speakers.size(), 10u);  // scripted members take turns
}

// A scripted burst of gift records, paced like a chat flood: each from a scripted member, of
// the gift asked for, numbered in order.
TEST_F(RoomServerTest, AGiftBurstIsScriptedAndPaced) {
  StartSite(R"({"room": {"members": 20},
    "pushes": [{"server": "room", "at": 0, "type": 274, "kind": 502, "count": 300, "rate": 1000,
                "target": 10001}]})");
  Peer me;
  ASSERT_EQ(Enter(me, 10001).result, 0);
  const auto gifts = me.Take(274, 300, 5000);
  ASSERT_EQ(gifts.size(), 300u);
  std::set<int64_t> givers;
  uint32_t serial = 0;
  for (const auto& got : gifts) {
    const auto& prop = std::any_cast<const gep_msg_274&>(got.record).prop;
    givers.insert(prop.user_id);
    EXPECT_EQ(prop.prop_id, 502u);
    EXPECT_EQ(prop.target_id, 10001);
    EXPECT_EQ(prop.serial, ++serial);
  }
  EXPECT_GT(givers.size(), 10u);  // scripted members take turns
}

// A hostile member's flood of the longest lines: each line exactly as long as the wire allows,
// the font fields included, with its 40 faces, and ideographs no earlier line used.
TEST_F(RoomServerTest, LongestLinesFillTheWireAndDifferLineByLine) {
  StartSite(R"({"room": {"members": 3},
    "pushes": [{"server": "room", "at": 0, "type": 272, "count": 3, "rate": 1000,
                "from": 0, "longest": true}]})");
  Peer me;
  ASSERT_EQ(Enter(me, 10001).result, 0);
  const auto got = me.Take(272, 3, 5000);
  ASSERT_EQ(got.size(), 3u);
  std::vector<std::set<char16_t>> ideographs;
  for (size_t n = 0; n < got.size(); ++n) {
    const std::u16string& wire = std::any_cast<const gep_msg_272&>(got[n].record).message.message;
    EXPECT_EQ(wire.size(), 4096u);
    EXPECT_EQ(
        wire.rfind(
            u"┃400┃┃0┃┃0┃┃255┃┃12┃┃宋体┃┃long " + sitesim::Wide(std::to_string(n + 1)) + u" ", 0),
        0u);
    EXPECT_EQ(wire.back(), u'┃');
    size_t faces = 0;
    for (size_t at = wire.find(u"[/"); at != std::u16string::npos; at = wire.find(u"[/", at + 1))
      ++faces;
    EXPECT_EQ(faces, 40u);
    ideographs.emplace_back();
    for (char16_t c : wire)
      if (c >= 0x4E00 && c < 0x4E00 + 20900 && c != u'宋' && c != u'体')
        ideographs.back().insert(c);
    EXPECT_GT(ideographs.back().size(), 1000u);
  }
  for (size_t a = 0; a < ideographs.size(); ++a)
    for (size_t b = a + 1; b < ideographs.size(); ++b) {
      std::vector<char16_t> both;
      std::set_intersection(ideographs[a].begin(), ideographs[a].end(), ideographs[b].begin(),
                            ideographs[b].end(), std::back_inserter(both));
      EXPECT_LT(both.size(), ideographs[a].size() / 10) << "lines " << a << " and " << b;
    }
}

TEST_F(RoomServerTest, EachChatKindGoesWhereItBelongs) {
  StartSite(R"({"room": {"members": 1, "gmt": 1700000000}})");
  Peer me, other, far;
  ASSERT_EQ(Enter(me, 10001).result, 0);
  ASSERT_EQ(Enter(other, 10003).result, 0);
  ASSERT_EQ(Enter(far, 10002, 78).result, 0);
  auto say = [&](uint32_t kind, int64_t target, Peer* from = nullptr) {
    gep_msg_272 line;
    line.message.mode = kind;
    line.message.target_id = target;
    line.message.user_id = 10003;  // claimed: the site takes who logged in
    line.message.message = u"┃400┃┃0┃┃0┃┃0┃┃12┃┃宋体┃┃hi┃";
    return (from != nullptr ? *from : me).Ask<gep_msg_272, gep_msg_273>(272, line);
  };
  auto heard = [](Peer& peer, size_t n) {
    std::vector<gep_msg_272> lines;
    for (const auto& got : peer.Take(272, n, n == 0 ? 100 : 2000))
      lines.push_back(std::any_cast<const gep_msg_272&>(got.record));
    return lines;
  };

  // A whisper to somebody who is not in the room: refused, naming him.
  const gep_msg_273 gone = say(1, 10002);
  EXPECT_EQ(gone.result, kNotInRoom);
  EXPECT_EQ(gone.ids, std::vector<int64_t>{10002});
  // Public chat and a bulletin (a manager's): the room, the sender included, with the server's
  // clock.
  EXPECT_EQ(say(0, 0).result, 0);
  EXPECT_EQ(say(3, 0, &other).result, 0);
  for (Peer* p : {&me, &other}) {
    const auto lines = heard(*p, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message.user_id, 10001);
    EXPECT_EQ(lines[0].message.value1, 1700000000u);
    EXPECT_EQ(lines[1].message.mode, 3u);
  }
  EXPECT_TRUE(heard(far, 0).empty());
  // A short message reaches its target in another room, and comes back.
  EXPECT_EQ(say(6, 10002).result, 0);
  EXPECT_EQ(heard(far, 1).size(), 1u);
  EXPECT_EQ(heard(me, 1).size(), 1u);
  EXPECT_TRUE(heard(other, 0).empty());
  // Horns reach every room with the sender's room and the horn fields.
  EXPECT_EQ(say(5, 0).result, 0);
  for (Peer* p : {&me, &other, &far}) {
    const auto lines = heard(*p, 1);
    ASSERT_EQ(lines.size(), 1u);
    const gep_msg_272& horn = lines[0];
    ASSERT_EQ(horn.items.size(), 1u);
    EXPECT_EQ(horn.items[0].value1, 77);
    EXPECT_EQ(horn.items[0].value2, 0);
    std::vector<std::u16string> names;
    for (const auto& e : horn.extensions) names.push_back(std::u16string(e.name));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"roomtype", u"stampseal", u"src"}));
    EXPECT_EQ(std::u16string(horn.extensions[2].value).rfind(u"id=1;name=", 0), 0u);
  }
  EXPECT_EQ(say(9, 0).result, static_cast<int32_t>(0x800A0007));
}

TEST_F(RoomServerTest, HornsCostTheirPriceAndBulletinsNeedAManager) {
  StartSite(R"({"room": {"members": 0}})");
  Peer me, manager;
  ASSERT_EQ(Enter(me, 10001).result, 0);  // level index 1, 16000 coins
  ASSERT_EQ(Enter(manager, 10003).result, 0);
  auto say = [](Peer& from, uint32_t kind) {
    gep_msg_272 line;
    line.message.mode = kind;
    line.message.message = u"┃400┃┃0┃┃0┃┃0┃┃12┃┃宋体┃┃hi┃";
    return from.Ask<gep_msg_272, gep_msg_273>(272, line).result;
  };
  auto coins = [&] { return site_->room_server().Snapshot(77)->Find(10001)->user.value1; };
  EXPECT_EQ(say(me, 3), kNoRight);
  EXPECT_TRUE(manager.Take(272, 0, 100).empty());
  EXPECT_EQ(say(manager, 3), 0);
  // World horns until the coins are too few for one; then small horns.
  const int64_t start = coins();
  int worlds = 0;
  while (worlds < 10 && say(me, 5) == 0) ++worlds;
  EXPECT_EQ(worlds, start / sitesim::kWorldHornPrice);
  EXPECT_EQ(coins(), start % sitesim::kWorldHornPrice);
  int smalls = 0;
  while (smalls < 10 && say(me, 2) == 0) ++smalls;
  EXPECT_EQ(smalls, start % sitesim::kWorldHornPrice / sitesim::kSmallHornPrice);
  EXPECT_LT(coins(), sitesim::kSmallHornPrice);
  EXPECT_EQ(say(me, 2), kNoCoins);
  // The bulletin and the horns that went out, nothing of the refused ones.
  std::vector<uint32_t> kinds;
  const size_t sent = 1 + static_cast<size_t>(worlds + smalls);
  for (const auto& got : manager.Take(272, sent, 2000))
    kinds.push_back(std::any_cast<const gep_msg_272&>(got.record).message.mode);
  std::vector<uint32_t> expected{3};
  expected.insert(expected.end(), static_cast<size_t>(worlds), 5u);
  expected.insert(expected.end(), static_cast<size_t>(smalls), 2u);
  EXPECT_EQ(kinds, expected);
  EXPECT_TRUE(manager.Take(272, 0, 100).empty());

  // What is left is the account's: entering again, here or in another room, brings it back
  // rather than the site file's coins.
  const int64_t left = coins();
  for (int64_t room : {77, 78}) {
    Peer back;
    const gep_msg_261 again = Enter(back, 10001, room);
    ASSERT_EQ(again.result, 0) << room;
    ASSERT_FALSE(again.user_lists.empty());
    EXPECT_EQ(again.user_lists[0].back().value1, left) << room;
  }
}

// A world gift is sold only when the rooms have a notice that shows it: the world props under
// "worldavatar", the big gifts under "bigavatar"; any other gift is refused before a coin is
// taken, and nobody is told of it.
TEST_F(RoomServerTest, WorldGiftsAreSoldOnlyWithANoticeTheRoomsShow) {
  StartSite(R"({"room": {"members": 0}})");
  Peer me, other;
  ASSERT_EQ(Enter(me, 10001).result, 0);  // 16000 coins; the site file prices nothing: 1 each
  ASSERT_EQ(Enter(other, 10002).result, 0);
  auto coins = [&] { return site_->room_server().Snapshot(77)->Find(10001)->user.value1; };
  const struct {
    uint32_t prop;
    const char* notice;  // null: refused
    const char16_t* key;
  } rows[] = {
      // Each refusal is followed by a sale, whose one notice would show a notice of the refusal.
      {511, "worldavatar", u"kpar"}, {513, nullptr, nullptr},       {653, "worldavatar", u"kpar"},
      {2001, nullptr, nullptr},      {654, "worldavatar", u"kpar"}, {101, nullptr, nullptr},
      {655, "worldavatar", u"kpar"}, {1205, "bigavatar", u"mjor"},  {1206, "bigavatar", u"mjor"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.prop);
    gep_msg_274 gift;
    gift.prop.user_id = 10001;
    gift.prop.target_id = 10002;
    gift.prop.prop_id = row.prop;
    gift.prop.count = 2;
    gift.prop.total = 2;
    if (row.prop == 653) {
      gift.prop.target_id = 77;
      gift.prop.value1 = 4;
    }
    gift.texts.push_back(u"2001");
    const int64_t before = coins();
    const int32_t result = me.Ask<gep_msg_274, gep_msg_273>(274, gift).result;
    std::vector<std::u16string> notices;
    for (const auto& got : other.Take(296, row.notice != nullptr ? 1 : 0)) {
      const auto& notice = std::any_cast<const gep_msg_296&>(got.record);
      notices.push_back(notice.key + u" " + notice.value);
    }
    if (row.notice == nullptr) {
      EXPECT_EQ(result, static_cast<int32_t>(0x800A0007));
      EXPECT_EQ(coins(), before) << "a refused gift was charged";
      EXPECT_TRUE(notices.empty());
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(coins(), before - 2);
    ASSERT_EQ(notices.size(), 1u);
    const std::string shown = sitesim::Narrow(notices[0]);
    EXPECT_EQ(notices[0].rfind(row.key + (u" name=" + sitesim::Wide(row.notice)) + u";", 0), 0u)
        << shown;
    EXPECT_NE(shown.find(";avataridx=" + std::to_string(row.prop) + ";"), std::string::npos)
        << shown;
  }
}

// A site started again from the state file of its stopped run keeps what the accounts spent.
TEST_F(RoomServerTest, ARestartedSiteKeepsTheCoinsSpent) {
  StartSite(R"({"room": {"members": 0}})");
  site_->Stop();
  sitesim::SiteOptions o = Options();
  o.state_file = dir_ + "/state";
  ASSERT_NO_FATAL_FAILURE(Launch(o));
  {
    Peer me;
    ASSERT_EQ(Enter(me, 10001).result, 0);
    gep_msg_272 horn;
    horn.message.mode = 5;
    horn.message.message = u"┃400┃┃0┃┃0┃┃0┃┃12┃┃宋体┃┃hi┃";
    const gep_msg_273 said = me.Ask<gep_msg_272, gep_msg_273>(272, horn);
    ASSERT_EQ(said.result, 0);
  }
  const int64_t left = 16000 - sitesim::kWorldHornPrice;
  site_->Stop();
  o.ports_from = o.state_file;
  ASSERT_NO_FATAL_FAILURE(Launch(o));
  Peer again;
  const gep_msg_261 answer = Enter(again, 10001);
  ASSERT_EQ(answer.result, 0);
  ASSERT_FALSE(answer.user_lists.empty());
  EXPECT_EQ(answer.user_lists[0].back().value1, left);
}

TEST_F(RoomServerTest, ScriptedHornsCarryHostileFields) {
  StartSite(R"({"room": {"members": 1},
    "pushes": [{"server": "room", "at": 0, "type": 272, "kind": 2, "from": -1, "text": "系统"},
               {"server": "room", "at": 0, "type": 272, "kind": 5, "src_bytes": 8192,
                "nick": "a\tb<i>"}]})");
  Peer me;
  ASSERT_EQ(Enter(me, 10001).result, 0);
  const auto got = me.Take(272, 2, 5000);
  ASSERT_EQ(got.size(), 2u);
  const auto& system = std::any_cast<const gep_msg_272&>(got[0].record);
  EXPECT_EQ(system.message.user_id, 0);
  EXPECT_EQ(system.message.mode, 2u);
  const auto& world = std::any_cast<const gep_msg_272&>(got[1].record);
  EXPECT_EQ(std::u16string(world.message.srcnick), u"a\tb<i>");
  ASSERT_EQ(world.extensions.size(), 3u);
  EXPECT_GT(world.extensions[2].value.size(), 8000u);
  EXPECT_LE(world.extensions[2].value.size(), 8192u);
}

TEST_F(RoomServerTest, ScenarioStallsRefusesAndKicks) {
  // The stall and the kick come as late as the machine's load needs for the pings below to
  // fall where they are meant to: one well inside the stall, one after it.
  const int patience = plinovo_test::Patience();
  const int stall_ms = 600 * patience;
  StartSite(R"({"room": {"members": 2},
    "pushes": [{"server": "room", "at": 0, "stall_keepalive": )" +
            std::to_string(stall_ms / 1000.0) + R"(, "times": 1},
               {"server": "room", "at": 0, "refuse_login": "0x80140002", "times": 1},
               {"server": "room", "at": )" +
            std::to_string(2 * stall_ms / 1000.0) + R"(, "kick": {"kind": 1}, "times": 1}]})");
  Peer me;
  ASSERT_EQ(Enter(me, 10001).result, 0);
  // Keep-alives go unanswered during the stall, then are answered with the server's clock.
  const auto entered = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(entered + std::chrono::milliseconds(100));  // the stall begins
  const gep_msg_empty ping;
  ASSERT_EQ(me.com.send(28, &ping, nullptr, nullptr), 0);
  gep_msg_29 alive;
  EXPECT_FALSE(me.Next(29, &alive, nullptr, 200));
  std::this_thread::sleep_until(entered + std::chrono::milliseconds(stall_ms + 100));
  ASSERT_EQ(me.com.send(28, &ping, nullptr, nullptr), 0);
  const auto before = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_TRUE(me.Next(29, &alive));
  EXPECT_GE(alive.server_time, before);
  EXPECT_LE(alive.server_time, static_cast<uint32_t>(std::time(nullptr)));

  Peer refused;
  EXPECT_EQ(Enter(refused, 10002).result, kRoomFull);

  gep_msg_264 kick;
  ASSERT_TRUE(me.Next(264, &kick));
  EXPECT_EQ(kick.user_id, 10001);
  EXPECT_EQ(kick.actor_id, 6000000);
  EXPECT_EQ(kick.kind, 1u);
  EXPECT_TRUE(me.WaitClosed());
}

TEST_F(RoomServerTest, ScriptedManagersMuteAndRankTheClient) {
  StartSite(R"({"room": {"members": 2},
    "pushes": [{"server": "room", "at": 0, "mute": {"mode": 0, "by": 6000001}, "times": 1},
               {"server": "room", "at": 0.1, "role": {"value": 900}, "times": 1}]})");
  Peer me;
  ASSERT_EQ(Enter(me, 10001).result, 0);
  gep_msg_266 mute;
  ASSERT_TRUE(me.Next(266, &mute));
  EXPECT_EQ(mute.user_id, 10001);
  EXPECT_EQ(mute.actor_id, 6000001);
  EXPECT_EQ(mute.value1, 0u);
  gep_msg_266 role;
  ASSERT_TRUE(me.Next(268, &role));
  EXPECT_EQ(role.actor_id, 6000000);  // the first scripted member when "by" is left out
  EXPECT_EQ(role.value1, 900u);
  const auto room = site_->room_server().Snapshot(77);
  ASSERT_TRUE(room);
  const sitesim::RoomMember* self = room->Find(10001);
  ASSERT_NE(self, nullptr);
  EXPECT_NE(self->user.flags & 1, 0u);
  EXPECT_EQ(self->user.role_value, 900u);
  EXPECT_EQ(room->ranks.at(10001), 900u);
}

TEST_F(RoomServerTest, HostileRoomCarriesMarkupWhereTheClientShowsText) {
  StartSite(R"({"room": {"members": 2, "hostile": true}})");
  Peer me;
  const gep_msg_261 a = Enter(me, 10001);
  ASSERT_EQ(a.result, 0);
  const std::u16string hostile = sitesim::Wide(sitesim::kHostileText);
  std::set<uint32_t> kinds;
  for (const gep_post_item& p : a.rooms.at(0).posts)
    if (p.kadmessage == hostile) kinds.insert(p.type);
  EXPECT_EQ(kinds, (std::set<uint32_t>{0, 3}));  // the welcome text and a bulletin
  EXPECT_EQ(a.user_lists.at(0).at(1).nick, sitesim::Wide(sitesim::kHostileNick));
}

TEST(RoomScenario, BadRoomRulesAreRefusedWithAMessage) {
  for (const char* text : {
           R"({"pushes": [{"server": "room", "type": 29}]})",
           R"({"pushes": [{"server": "room", "type": 272, "count": -1}]})",
           R"({"pushes": [{"server": "room", "type": 272, "longest": true, "text": "x"}]})",
           R"({"pushes": [{"server": "room", "type": 276, "longest": true}]})",
           R"({"pushes": [{"server": "room", "refuse_login": "soon"}]})",
           R"({"room": {"members": -1}})",
           R"({"room": {"member_ids": ["abc"]}})",
           R"({"ip_page": {"variant": "sideways"}})",
       }) {
    SCOPED_TRACE(text);
    sitesim::Scenario scenario;
    std::string error;
    EXPECT_FALSE(scenario.LoadText(text, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(RoomServerTest, IpLocationPageVariants) {
  const std::string marker = sitesim::Ansi("<li>本站主数据：");
  struct Case {
    const char* scenario;
    const char* query;
    std::string expect;  // in the GBK page
    bool closed;         // "</li>" follows the place
  } cases[] = {
      {"{}", "?ip=10.1.2.3&action=2", marker + sitesim::Ansi("局域网 测试市"), true},
      {R"({"ip_page": {"place": "北京市"}})", "?ip=1.2.3.4&action=2",
       marker + sitesim::Ansi("北京市"), true},
      {R"({"ip_page": {"variant": "no_close", "place": "上海"}})", "?ip=1.2.3.4&action=2",
       marker + sitesim::Ansi("上海"), false},
      {R"({"ip_page": {"variant": "continuation"}})", "?ip=1.2.3.4&action=2",
       "&jdfwkey=" + sitesim::IpPageKey("1.2.3.4") + "\"", false},
      {R"({"ip_page": {"variant": "continuation", "place": "广州"}})",
       "?ip=1.2.3.4&action=2&jdfwkey=", marker + sitesim::Ansi("广州"), true},
      {R"({"ip_page": {"variant": "hostile"}})", "?ip=1.2.3.4&action=2",
       marker + "<a href=\"?link=file:///etc/passwd&\">", true},
      {"{}", "?ip=1.2.3&action=2", sitesim::Ansi("请输入正确的IP地址"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario + std::string(" ") + c.query);
    TearDown();
    StartSite(c.scenario);
    httplib::Client http("127.0.0.1", site_->context().http_port.load());
    std::string query = c.query;
    if (query.back() == '=') query += sitesim::IpPageKey("1.2.3.4");
    const auto page = http.Get("/iplocate.asp" + query);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const size_t at = page->body.find(c.expect);
    ASSERT_NE(at, std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("</li>", at) != std::string::npos, c.closed);
  }
}

TEST_F(RoomServerTest, PostsComeBackAtEntryAndOnlyAdministratorsChangeThem) {
  StartSite("{}");
  Peer owner, user, later;
  const gep_msg_261 entered = Enter(owner, 10004, 78);  // the site file's owner of room 78
  ASSERT_EQ(entered.result, 0);
  EXPECT_EQ(entered.user_lists.at(0).back().role_value, 1400u);
  ASSERT_EQ(Enter(user, 10001, 78).result, 0);
  gep_msg_282 posts;
  for (const auto& [kind, text] : std::vector<std::pair<uint32_t, std::u16string>>{
           {0, u"欢迎"}, {1, u""}, {3, u"公告"}, {1000, u"敏感"}}) {
    gep_post_item item;
    item.type = kind;
    item.user_id = 5;  // the site takes the sender from the connection
    item.kadmessage = text;
    posts.posts.push_back(item);
  }
  EXPECT_EQ(Result(user, 282, posts), kNoRight);
  EXPECT_EQ(Result(owner, 282, posts), 0);
  gep_msg_282 told;
  ASSERT_TRUE(user.Next(282, &told));
  EXPECT_EQ(told.posts.size(), 4u);
  // The next visitor's login answer carries them, sender and all.
  const gep_msg_261 a = Enter(later, 10003, 78);
  ASSERT_EQ(a.result, 0);
  ASSERT_EQ(a.rooms.size(), 1u);
  std::vector<std::pair<uint32_t, std::u16string>> back;
  for (const gep_post_item& p : a.rooms[0].posts) {
    back.emplace_back(p.type, p.kadmessage);
    EXPECT_EQ(p.user_id, 10004);
  }
  EXPECT_EQ(back, (std::vector<std::pair<uint32_t, std::u16string>>{
                      {0, u"欢迎"}, {1, u""}, {3, u"公告"}, {1000, u"敏感"}}));
}

}  // namespace
