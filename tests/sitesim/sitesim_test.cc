// The test site in this process, spoken to by the real client side of the communication library:
// the site query, hello, login with right and wrong passwords (the proof computed here, apart
// from the site's code), keep-alive, zones, room entry and the room login; scenarios; the
// exchange log; the install report page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nettle/md5.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "kycom/kycom.h"
#include "kycom/kyudp.h"
#include "kycom/kyudp_frame.h"
#include "kycom/msg/gep_msg_type_table.h"
#include "tests/sitesim/site_peer.h"
#include "tests/test_patience.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_context.h"
#include "tools/sitesim/text.h"

// Last: the library defines INVALID_SOCKET as a macro, which the reactor headers declare.
#include <httplib.h>

namespace {

using sitesim_test::Peer;

// The literals have their top bit set, so they are unsigned and too large for int32_t. The casts
// turn them into the negative values that the signed result fields carry, and without them the
// comparisons below would mix signedness.
constexpr int32_t kWrongPassword = static_cast<int32_t>(0x800A0002);
constexpr int32_t kFrozen = static_cast<int32_t>(0x800A000B);
constexpr int32_t kVersionTooOld = static_cast<int32_t>(0x8001001E);
constexpr int32_t kTimeout = static_cast<int32_t>(0x80010012);
constexpr int32_t kNoRight = static_cast<int32_t>(0x800A0006);
constexpr int32_t kRoomFull = static_cast<int32_t>(0x80140002);

// The tests lean on these exact values. Account 10001 has level 1 and so fails room 89's min_level
// of 5, while 3000000001 has level 5 and passes. Room 90 holds one user and its bot already fills
// it. Room 77 has one bot, so a client that enters makes two. RANDSTR is a placeholder that must
// be replaced before the text is written out.
const char kSiteTemplate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="测试" heartbeat="30" randstr="RANDSTR" lobby_servers="2">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1" coins="5000" balance2="7"/>
    <account name="3000000001" password="密码2" id="3000000001" nick="大号" level="5"/>
    <account name="10009" password="x" id="10009" frozen="1"/>
    <account name="10010" password="abc" id="10010" signup="1"/>
    <account name="20001" password="g1" id="20001" guest="1"/>
    <account name="20002" password="g2" id="20002" guest="1"/>
  </accounts>
  <zones><zone id="1" name="热门"/><zone id="2" name="音乐"/></zones>
  <rooms>
    <room id="77" zone="1" name="大厅"/>
    <room id="88" zone="2" name="包厢" password="r88"/>
    <room id="89" zone="2" name="贵宾" min_level="5"/>
    <room id="90" zone="2" name="满员" capacity="1"/>
  </rooms>
  <bots><bot id="90001" nick="路人甲" room="77"><line>大家好</line></bot>
        <bot id="90004" nick="占座" room="90"/></bots>
</site>
)";

// The client's own digests, written from the protocol's description (not the site's code).
std::string Md5HexOf(const std::string& bytes) {
  // The result is 32 lowercase hex digits. Callers hash this text again or append it to other
  // bytes, so its case and length are part of the proof.
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t d[MD5_DIGEST_SIZE];
  md5_digest(&ctx, sizeof d, d);
  // Each snprintf writes two digits and a terminating zero, which the next round overwrites. The
  // last round starts at index 30 and puts its zero at index 32, hence 33 characters.
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return std::string(hex, 32);
}
// Built from the iterator range, so zero bytes inside an id or a seed are kept and still count in
// the digest.
std::string Raw(const gep_bytes& b) { return std::string(b.begin(), b.end()); }

// Holds one site and one temporary directory per test. A test starts the site, finds its ports
// through the state file, talks to it as a client and reads the log file back to see what the site
// recorded.
class SiteTest : public testing::Test {
 protected:
  // The site is stopped before its directory goes, since its state and log files live there. The
  // checks let this run when nothing was started, and running it twice does no harm; the login
  // test calls it directly between its cases.
  void TearDown() override {
    if (site_) site_->Stop();
    site_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Writes a fresh site file, starts the site on it and reads back the state file. No port is set
  // in the options, so that file is the only place the tests learn the ports from. An empty
  // `scenario` leaves the scenario file out altogether.
  void StartSite(const std::string& randstr = "", const std::string& scenario = "") {
    char pattern[] = "/tmp/sitesim_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string xml = kSiteTemplate;
    // The search is case sensitive, so it skips the attribute name randstr and finds its value; 7
    // is the length of the placeholder. With an empty `randstr` the attribute becomes randstr=""
    // and the hello answer then carries no such extension.
    xml.replace(xml.find("RANDSTR"), 7, randstr);
    std::ofstream(dir_ + "/site.xml") << xml;
    sitesim::SiteOptions o;
    o.site_file = dir_ + "/site.xml";
    o.state_file = dir_ + "/state";
    o.log_file = dir_ + "/log.jsonl";
    // A short turn for the bots, so that the room test sees one of them act well inside its five
    // second wait.
    o.bot_period = std::chrono::milliseconds(200);
    if (!scenario.empty()) {
      std::ofstream(dir_ + "/scenario.json") << scenario;
      o.scenario_file = dir_ + "/scenario.json";
    }
    // Stored in the member before Start is called, so TearDown still stops the site when one of
    // the assertions below leaves this function early.
    site_ = std::make_unique<sitesim::Site>(o);
    std::string error;
    ASSERT_TRUE(site_->Start(&error)) << error;
    state_ = sitesim::ReadStateFile(dir_ + "/state");
    ASSERT_EQ(sitesim::StateValue(state_, "ready"), "1");
  }
  // Picks one entry of a comma-separated list: index 1 of "5001,5002" gives 5002. A single port is
  // a list of one, and an index past the end gives 0.
  uint16_t Port(const std::string& key, size_t index = 0) {
    std::stringstream list(sitesim::StateValue(state_, key));
    std::string item;
    for (size_t i = 0; std::getline(list, item, ','); ++i)
      if (i == index) return static_cast<uint16_t>(std::stoi(item));
    return 0;
  }
  static gep_msg_16 Hello(const std::string& account, gep_version version = {1, 4, 0, 11}) {
    gep_msg_16 h;
    h.client_info.my_userid = std::u16string(account.begin(), account.end());
    h.client_info.machine_id = u"00-1A-2B-3C-4D-5E";
    h.client_info.version = version;
    return h;
  }
  // The login proof a client computes from the hello answer and the typed password (ANSI).
  static std::string Proof(const gep_msg_17& hello, const std::string& password_ansi) {
    // The password is digested to hex text first. If the hello carries a randstr, that text plus
    // the randstr is digested again: for "k7Qz" the input is the 32 digits followed by k7Qz. It is
    // the hex text, not the raw 16 bytes, that goes into each further step.
    std::string pwd_hex = Md5HexOf(password_ansi);
    for (const auto& e : hello.extensions)
      if (e.name == u"randstr" && !e.value.empty())
        pwd_hex = Md5HexOf(pwd_hex + std::string(e.value.begin(), e.value.end()));
    // The server id and seed come from this hello answer, so each connection needs a proof made
    // from its own hello. at() throws on an answer without negotiation data, which fails the test
    // instead of reading past the end.
    const gep_server_hello& n = hello.ie_nego_res.at(0);
    return Md5HexOf(Raw(n.server_id) + Raw(n.encrypt_seed) + pwd_hex);
  }
  // Reads the whole file afresh on each call, so a later call also sees lines added since. A file
  // that cannot be opened gives an empty string.
  std::string Log() {
    std::ifstream in(dir_ + "/log.jsonl");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::unique_ptr<sitesim::Site> site_;
  // A snapshot taken after a start. Port reads it and not the file, so a test that restarts the
  // site must read the state again.
  sitesim::StateValues state_;
};

// Collects the answers to a site query. The callback can run while the test polls Count, so both
// take the mutex. An instance must outlive the kyudp that holds its address.
struct UdpAnswers {
  std::mutex m;
  std::vector<gep_msg_129> got;
  static void On(kyudp*, void* user, unsigned type, const void* record, const sockaddr_in*) {
    auto* self = static_cast<UdpAnswers*>(user);
    std::lock_guard<std::mutex> lock(self->m);
    if (type == 129) self->got.push_back(*static_cast<const gep_msg_129*>(record));
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return got.size();
  }
};

// Whoever waits for "ready=1" in the state file reads the log next: the site's "started" line
// is in it by then. The state file's temporary is made a pipe, so the moment the site writes it
// is seen here (the pipe cannot be synced, so that start ends as one that cannot write it).
TEST_F(SiteTest, TheStartedLineIsLoggedBeforeTheStateFileSaysReady) {
  char pattern[] = "/tmp/sitesim_test_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  dir_ = pattern;
  std::string xml = kSiteTemplate;
  xml.replace(xml.find("RANDSTR"), 7, "");
  std::ofstream(dir_ + "/site.xml") << xml;
  sitesim::SiteOptions o;
  o.site_file = dir_ + "/site.xml";
  o.state_file = dir_ + "/state";
  o.log_file = dir_ + "/log.jsonl";
  o.bots = false;
  // The name has to match the temporary file the site writes before the state file takes its
  // place. The site runs in this process, so its process id is ours.
  const std::string temporary = o.state_file + ".tmp" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
  // O_NONBLOCK lets this open return although nobody writes yet. Having the reader in place also
  // means that the site's own open for writing does not block.
  const int pipe_end = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe_end, 0);
  site_ = std::make_unique<sitesim::Site>(o);
  std::string error;
  // Start runs on its own thread because this one must be watching the pipe while it works. Its
  // return value is not checked, since the pipe makes this start fail by design.
  std::thread starter([&] { site_->Start(&error); });
  pollfd wait{pipe_end, POLLIN, 0};
  const bool written = ::poll(&wait, 1, plinovo_test::PatientMs(20000)) == 1;
  // Taken before the join. Read later, the log could hold a started line written after the state
  // file, and the test would pass with the order reversed.
  const std::string log_when_written = Log();
  // Joined before the first assertion that can leave the test, because destroying a std::thread
  // that is still joinable ends the process.
  starter.join();
  ::close(pipe_end);
  ASSERT_TRUE(written) << "the state file was never written";
  EXPECT_NE(log_when_written.find("\"dir\":\"started\""), std::string::npos) << log_when_written;
}

TEST_F(SiteTest, SiteQueryListsTheLobbyServersAndHonoursItsScenario) {
  StartSite();
  kyudp_set_query_hosts("127.0.0.1", Port("site_query_port"));
  const std::string http = sitesim::StateValue(state_, "http_port");
  // The text expected under key 11: one "address:port:number:0;" entry per lobby server, numbered
  // from 1 in the order of lobby_ports.
  const std::string lines = "127.0.0.1:" + std::to_string(Port("lobby_ports", 0)) + ":1:0;" +
                            "127.0.0.1:" + std::to_string(Port("lobby_ports", 1)) + ":2:0;";
  // The answer count is the three queries times the answers to each, so "twice" gives 6. The
  // server count is what each single answer lists.
  struct Case {
    const char* scenario;
    size_t answers;  // the client asks its three query hosts (here all the same one)
    size_t servers;
  } cases[] = {
      {R"({})", 3, 2},
      {R"({"site_query": {"answer": "none"}})", 0, 0},
      {R"({"site_query": {"answer": "twice"}})", 6, 2},
      {R"({"site_query": {"servers": 12, "closed_port": true}})", 3, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    std::string error;
    // Loaded into the running site, so one site and one set of ports serve all the cases.
    ASSERT_TRUE(site_->context().scenario.LoadText(c.scenario, &error)) << error;
    UdpAnswers answers;
    {
      // The inner block ends the kyudp before the answers are examined, which is why `got` can be
      // read below without the mutex.
      kyudp udp(&UdpAnswers::On, &answers);
      ASSERT_EQ(udp.query_bysite(u"plinovo", u"1"), 0);
      // Polls every 10 ms, for about two seconds before stretching, and stops as soon as enough
      // answers are in.
      for (int i = 0; i < 200 * plinovo_test::Patience() && answers.Count() < c.answers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Leaves time for surplus answers, which the exact count below would then catch. When none
      // are expected the loop above ends at once, so this is the whole wait and is made longer.
      std::this_thread::sleep_for(std::chrono::milliseconds(c.answers == 0 ? 300 : 60));
    }
    ASSERT_EQ(answers.got.size(), c.answers);
    if (c.answers == 0) continue;
    const gep_msg_129& a = answers.got[0];
    ASSERT_EQ(a.servers.size(), c.servers);
    for (size_t i = 0; i < a.servers.size(); ++i) {
      EXPECT_EQ(a.servers[i].id, i + 1);
      EXPECT_EQ(a.servers[i].addr, u"127.0.0.1");
    }
    ASSERT_EQ(a.sites.size(), 1u);
    ASSERT_EQ(a.sites[0].items.size(), 2u);
    EXPECT_EQ(a.sites[0].items[0].key, 1u);
    EXPECT_EQ(a.sites[0].items[0].value, sitesim::Wide("127.0.0.1:" + http));
    EXPECT_EQ(a.sites[0].items[1].key, 11u);
    if (c.servers == 2) {
      EXPECT_EQ(a.sites[0].items[1].value, sitesim::Wide(lines));
    } else {
      // The last server's port is one nobody listens on.
      const uint16_t closed = a.servers.back().port;
      EXPECT_NE(closed, Port("lobby_ports", 0));
      EXPECT_NE(closed, Port("lobby_ports", 1));
      Peer p;
      EXPECT_FALSE(p.Connect(closed));
    }
  }
}

TEST_F(SiteTest, LoginZonesAndRoomEntryWithTheSitesOwnProofChecks) {
  // The second case covers an account id that does not fit 32 signed bits and a password whose
  // UTF-8 and ANSI bytes differ. Its ANSI literal is split because a hex escape takes in every hex
  // digit after it, and would swallow the 2.
  struct Case {
    const char* randstr;
    const char* account;
    const char* password_utf8;
    const char* password_ansi;  // as the client digests it
    int64_t user_id;
  } cases[] = {
      {"", "10001", "pass1", "pass1", 10001},
      {"k7Qz", "3000000001", "密码2",
       "\xC3\xDC\xC2\xEB"
       "2",
       3000000001LL},  // above 2^31
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    // The randstr is part of the site file, so each case needs a site of its own. On the first
    // round there is nothing to take down.
    TearDown();
    StartSite(c.randstr);
    Peer lobby;
    ASSERT_TRUE(lobby.Connect(Port("lobby_ports", 1)));
    const gep_msg_17 hello = lobby.Ask<gep_msg_16, gep_msg_17>(16, Hello(c.account));
    ASSERT_EQ(hello.result, 0);
    ASSERT_EQ(hello.ie_nego_res.size(), 1u);
    EXPECT_EQ(hello.ie_nego_res[0].server_id.size(), 16u);
    EXPECT_EQ(hello.ie_nego_res[0].encrypt_seed.size(), 16u);
    EXPECT_EQ(hello.ie_nego_res[0].address.addr, u"127.0.0.1");
    std::map<std::u16string, std::u16string> ext;
    for (const auto& e : hello.extensions) ext[e.name] = e.value;
    // The rfind at position 0 below tests for a prefix. A link missing from the answer reads as an
    // empty string, which fails that test and names the link.
    const std::u16string base = sitesim::Wide(sitesim::StateValue(state_, "http_base"));
    for (const char* name :
         {"reg", "lobby", "filter", "res_update", "bank", "game_mordal", "fileupdate", "loginurl"})
      EXPECT_EQ(ext[sitesim::Wide(name)].rfind(base, 0), 0u) << name;
    EXPECT_EQ(ext.count(u"randstr"), c.randstr[0] ? 1u : 0u);

    // A wrong password, then the right one on the same connection.
    gep_msg_18 login;
    // Both proofs come from the same hello, so this also shows that a refused login neither closes
    // the connection nor uses up the id and seed.
    login.proof = sitesim::Wide(Proof(hello, "wrong"));
    EXPECT_EQ((lobby.Ask<gep_msg_18, gep_msg_19>(18, login).result), kWrongPassword);
    login.proof = sitesim::Wide(Proof(hello, c.password_ansi));
    const gep_msg_19 welcome = lobby.Ask<gep_msg_18, gep_msg_19>(18, login);
    ASSERT_EQ(welcome.result, 0);
    ASSERT_EQ(welcome.users.size(), 1u);
    EXPECT_EQ(welcome.users[0].user_id, c.user_id);
    ASSERT_EQ(welcome.users[0].sid.size(), 16u);
    EXPECT_EQ(welcome.ie_heart_time, std::vector<uint16_t>{30});

    const gep_msg_29 alive = lobby.Ask<gep_msg_empty, gep_msg_29>(28, gep_msg_empty{});
    ASSERT_EQ(alive.groups.size(), 1u);
    ASSERT_EQ(alive.groups[0].nodes.size(), 2u);
    EXPECT_EQ(alive.groups[0].nodes[0].text1, u"热门");
    EXPECT_EQ(alive.groups[0].nodes[0].count, 1u);  // the scripted user in room 77
    gep_msg_256 who;
    who.user_id = c.user_id;
    EXPECT_EQ((lobby.Ask<gep_msg_256, gep_msg_257>(256, who).ie_spec.size()), 1u);
    const gep_msg_39 zones = lobby.Ask<gep_msg_38, gep_msg_39>(38, gep_msg_38{});
    ASSERT_EQ(zones.directories.size(), 1u);
    ASSERT_EQ(zones.directories[0].branches.size(), 2u);
    EXPECT_EQ(zones.directories[0].branches[1].entry.name, u"音乐");

    // Room entry: refusals, then a ticket for room 88 and the room login with its password.
    gep_msg_258 enter;
    // This refusal depends on the account: level 1 is under the room's 5 and gets kNoRight, level
    // 5 is let in. The full room after it refuses both accounts.
    enter.room_id = 89;
    EXPECT_EQ((lobby.Ask<gep_msg_258, gep_msg_259>(258, enter).result),
              c.user_id == 10001 ? kNoRight : 0);
    enter.room_id = 90;
    EXPECT_EQ((lobby.Ask<gep_msg_258, gep_msg_259>(258, enter).result), kRoomFull);
    enter.room_id = 88;
    const gep_msg_259 ticket = lobby.Ask<gep_msg_258, gep_msg_259>(258, enter);
    ASSERT_EQ(ticket.result, 0);
    ASSERT_EQ(ticket.texts.size(), 1u);
    ASSERT_EQ(ticket.texts[0].size(), 32u);
    ASSERT_EQ(ticket.servers.size(), 1u);
    EXPECT_EQ(ticket.servers[0].port, Port("room_port"));

    std::vector<uint8_t> key;
    // The ticket is 32 hex digits of text, while the room login wants the 16 bytes they stand for,
    // both as a field and inside the digest.
    ASSERT_TRUE(sitesim::ParseHex(sitesim::Narrow(ticket.texts[0]), 16, &key));
    std::string pwd_hex = Md5HexOf(c.password_ansi);
    if (c.randstr[0]) pwd_hex = Md5HexOf(pwd_hex + c.randstr);
    // The room is a second connection beside the lobby one. Nothing but the ticket key and the
    // session id ties the two together.
    Peer room;
    ASSERT_TRUE(room.Connect(ticket.servers[0].port));
    gep_msg_260 entry;
    entry.credentials.user_id = c.user_id;
    entry.credentials.room_id = 88;
    entry.credentials.sessionid = welcome.users[0].sid;
    entry.credentials.srvsessionid = key;
    // The order is fixed: ticket key, session id, password digest, the room's password in the
    // clear, then the room id as decimal text. The first two are raw bytes and the rest is text.
    const std::string block = Raw(key) + Raw(welcome.users[0].sid) + pwd_hex + "r88" + "88";
    std::vector<uint8_t> proof;
    // Unlike the lobby proof, which travels as hex text, this one is sent as the 16 raw bytes.
    ASSERT_TRUE(sitesim::ParseHex(Md5HexOf(block), 16, &proof));
    entry.credentials.rpasswd = proof;
    entry.credentials.value1 = 3;  // visible, password typed
    const gep_msg_261 inside = room.Ask<gep_msg_260, gep_msg_261>(260, entry);
    EXPECT_EQ(inside.result, 0);
    ASSERT_EQ(inside.user_lists.size(), 1u);
    EXPECT_EQ(inside.user_lists[0].back().id, c.user_id);
    // The ticket was good for one login.
    Peer again;
    ASSERT_TRUE(again.Connect(ticket.servers[0].port));
    // The entry is sent again unchanged, so the used ticket is the only thing that can make the
    // answer differ from the accepted one.
    EXPECT_NE((again.Ask<gep_msg_260, gep_msg_261>(260, entry).result), 0);
  }
}

TEST_F(SiteTest, RoomLoginChecksTheProofAndShowsTheLiveRoom) {
  StartSite();
  Peer lobby;
  ASSERT_TRUE(lobby.Connect(Port("lobby_ports")));
  const gep_msg_17 hello = lobby.Ask<gep_msg_16, gep_msg_17>(16, Hello("10001"));
  gep_msg_18 login;
  login.proof = sitesim::Wide(Proof(hello, "pass1"));
  const gep_msg_19 welcome = lobby.Ask<gep_msg_18, gep_msg_19>(18, login);
  ASSERT_EQ(welcome.result, 0);
  gep_msg_258 enter;
  enter.room_id = 77;
  // The wrong proof goes first, and the list of logins checked at the end relies on that order.
  // Each round asks for a ticket of its own, so the refusal is not caused by a used one.
  for (bool right_proof : {false, true}) {
    SCOPED_TRACE(right_proof);
    const gep_msg_259 ticket = lobby.Ask<gep_msg_258, gep_msg_259>(258, enter);
    ASSERT_EQ(ticket.result, 0);
    std::vector<uint8_t> key;
    ASSERT_TRUE(sitesim::ParseHex(sitesim::Narrow(ticket.texts[0]), 16, &key));
    Peer room;
    ASSERT_TRUE(room.Connect(ticket.servers[0].port));
    gep_msg_260 entry;
    entry.credentials.user_id = 10001;
    entry.credentials.room_id = 77;
    entry.credentials.sessionid = welcome.users[0].sid;
    entry.credentials.srvsessionid = key;
    const std::string password = right_proof ? "pass1" : "pass2";
    std::vector<uint8_t> proof;
    // The same block as for a locked room, but room 77 has no password, so the room id follows the
    // password digest directly.
    ASSERT_TRUE(sitesim::ParseHex(
        Md5HexOf(Raw(key) + Raw(welcome.users[0].sid) + Md5HexOf(password) + "77"), 16, &proof));
    entry.credentials.rpasswd = proof;
    entry.credentials.value1 = 1;
    const gep_msg_261 inside = room.Ask<gep_msg_260, gep_msg_261>(260, entry);
    if (!right_proof) {
      EXPECT_NE(inside.result, 0);
      continue;
    }
    ASSERT_EQ(inside.result, 0);
    ASSERT_EQ(inside.user_lists.size(), 1u);
    EXPECT_EQ(inside.user_lists[0].size(), 2u);  // the scripted user and us
    // The scripted user talks (or leaves and comes back) within a few of its turns.
    gep_msg_272 line;
    gep_msg_276 notice;
    // Next looks through what has already arrived before it waits. If no 272 came in five seconds,
    // a 276 received meanwhile is found at once, so its short limit is enough.
    EXPECT_TRUE(room.Next(272, &line, nullptr, 5000) || room.Next(276, &notice, nullptr, 100));
  }
  const auto seen = site_->room_server().logins();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].result, 0);
  EXPECT_EQ(seen[1].result, 0);
}

// A site stopped and started again on the ports of its state file, which the stop kept: a client
// that knows the old ports logs in again, and the exchange log goes on. A state file that names
// no ports is refused with a message.
TEST_F(SiteTest, RestartsOnThePortsOfItsStateFile) {
  StartSite();
  const sitesim::StateValues before = state_;
  {
    Peer p;
    ASSERT_TRUE(p.Connect(Port("lobby_ports", 1)));
    ASSERT_EQ((p.Ask<gep_msg_16, gep_msg_17>(16, Hello("10001")).result), 0);
  }
  site_->Stop();
  site_.reset();
  // A stopped site keeps its state file, marked stopped, with the ports it had.
  const sitesim::StateValues stopped = sitesim::ReadStateFile(dir_ + "/state");
  EXPECT_EQ(sitesim::StateValue(stopped, "ready"), "0");
  EXPECT_EQ(sitesim::StateValue(stopped, "lobby_ports"),
            sitesim::StateValue(before, "lobby_ports"));
  sitesim::SiteOptions o;
  o.site_file = dir_ + "/site.xml";
  o.state_file = dir_ + "/state";
  o.log_file = dir_ + "/log.jsonl";
  // The file that gives the ports is also the one the new site writes its state to, as in a
  // restart in place.
  o.ports_from = dir_ + "/state";
  o.bots = false;
  site_ = std::make_unique<sitesim::Site>(o);
  std::string error;
  ASSERT_TRUE(site_->Start(&error)) << error;
  state_ = sitesim::ReadStateFile(dir_ + "/state");
  for (const char* key :
       {"site_query_port", "http_port", "lobby_ports", "room_port", "media_port"})
    EXPECT_EQ(sitesim::StateValue(state_, key), sitesim::StateValue(before, key)) << key;
  Peer p;
  ASSERT_TRUE(p.Connect(Port("lobby_ports", 1)));
  const gep_msg_17 hello = p.Ask<gep_msg_16, gep_msg_17>(16, Hello("10001"));
  gep_msg_18 login;
  login.proof = sitesim::Wide(Proof(hello, "pass1"));
  EXPECT_EQ((p.Ask<gep_msg_18, gep_msg_19>(18, login).result), 0);
  const std::string log = Log();
  // The first run logged again as false and the second as true. Finding both in one file shows
  // that the restart added to the log and did not begin a new one.
  EXPECT_NE(log.find("\"again\":false"), std::string::npos);
  EXPECT_NE(log.find("\"again\":true"), std::string::npos);

  std::ofstream(dir_ + "/empty_state") << "pid=1\nready=1\n";
  o.ports_from = dir_ + "/empty_state";
  // Cleared so that the site which is to be refused is not pointed at the files of the one still
  // running.
  o.state_file.clear();
  o.log_file.clear();
  sitesim::Site bad(o);
  EXPECT_FALSE(bad.Start(&error));
  EXPECT_NE(error.find("empty_state"), std::string::npos) << error;
}

TEST_F(SiteTest, HelloRefusesOldVersionsAndFrozenAccounts) {
  StartSite();
  // The first two versions lie on either side of the limit: build 10 is refused, build 11 gets
  // past the version check and so reaches the frozen account. An empty account name is answered
  // with success.
  struct Case {
    const char* account;
    gep_version version;
    int32_t result;
  } cases[] = {
      {"10001", {1, 4, 0, 10}, kVersionTooOld},
      {"10009", {1, 4, 0, 11}, kFrozen},
      {"", {1, 4, 0, 11}, 0},  // a probe
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    Peer p;
    ASSERT_TRUE(p.Connect(Port("lobby_ports")));
    EXPECT_EQ((p.Ask<gep_msg_16, gep_msg_17>(16, Hello(c.account, c.version)).result), c.result);
  }
}

TEST_F(SiteTest, ScenarioBendsAnswersAndDropsConnections) {
  // A rule with "times": 1 is used up by one matching request, so the same login is refused once
  // and then accepted. The last rule has no such limit and ends the connection.
  StartSite("", R"({
    "answers": [
      {"type": 18, "result": "0x80010012", "times": 1},
      {"type": 28, "withhold": 0.6, "times": 1},
      {"type": 38, "drop": true}
    ],
    "pushes": [{"after": "login", "at": 0, "type": 296, "key": "msg", "value": "name=filter;"}]
  })");
  Peer p;
  ASSERT_TRUE(p.Connect(Port("lobby_ports")));
  const gep_msg_17 hello = p.Ask<gep_msg_16, gep_msg_17>(16, Hello("10001"));
  gep_msg_18 login;
  login.proof = sitesim::Wide(Proof(hello, "pass1"));
  EXPECT_EQ((p.Ask<gep_msg_18, gep_msg_19>(18, login).result), kTimeout);  // once
  EXPECT_EQ((p.Ask<gep_msg_18, gep_msg_19>(18, login).result), 0);
  gep_msg_296 push;
  ASSERT_TRUE(p.Next(296, &push));
  EXPECT_EQ(push.key, u"msg");
  EXPECT_EQ(push.value, u"name=filter;");

  // The keep-alive answer is held, not dropped: it still comes.
  const gep_msg_empty empty;
  ASSERT_EQ(p.com.send(28, &empty, nullptr, nullptr), 0);
  gep_msg_29 alive;
  EXPECT_TRUE(p.Next(29, &alive, nullptr, 3000 * plinovo_test::Patience()));

  const gep_msg_38 list;
  // Sent directly and not through Ask, which would report the missing answer as a failure. The
  // connection closing is the expected outcome here.
  ASSERT_EQ(p.com.send(38, &list, nullptr, nullptr), 0);
  EXPECT_TRUE(p.WaitClosed());
}

TEST_F(SiteTest, ExchangeLogKeepsNoPasswordOrProof) {
  // With a randstr set, the plain and the salted password digests differ, so the log can be
  // searched for both.
  StartSite("salt");
  Peer p;
  ASSERT_TRUE(p.Connect(Port("lobby_ports")));
  const gep_msg_17 hello = p.Ask<gep_msg_16, gep_msg_17>(16, Hello("10001"));
  gep_msg_18 login;
  const std::string proof = Proof(hello, "pass1");
  login.proof = sitesim::Wide(proof);
  ASSERT_EQ((p.Ask<gep_msg_18, gep_msg_19>(18, login).result), 0);
  httplib::Client http("127.0.0.1", Port("http_port"));
  ASSERT_TRUE(http.Get("/reg_c.aspx?introducer=a&name=10001&pwd=pass1&"));
  // The web server logs a request after its answer has gone out.
  std::string log = Log();
  // The loop waits for the page's line to show up. Searching for secrets any earlier could pass
  // only because the request had not been logged yet.
  for (int i = 0; i < 200 * plinovo_test::Patience() && log.find("reg_c.aspx") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = Log();
  }
  // These two show that the login and the page request really are in the log, without which
  // finding no secret would prove nothing.
  EXPECT_NE(log.find("\"type\":18"), std::string::npos);
  EXPECT_NE(log.find("pwd=***"), std::string::npos);
  // Covers each form the password takes on its way: typed, as the final proof, digested once, and
  // digested again with the salt.
  for (const std::string& secret :
       {std::string("pass1"), proof, Md5HexOf("pass1"), Md5HexOf(Md5HexOf("pass1") + "salt")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(SiteTest, InstallReportPageRecordsItsQuery) {
  StartSite();
  httplib::Client http("127.0.0.1", Port("http_port"));
  const auto got = http.Get("/zhuang.aspx?introducer=x.y&mac_dz=00-1A-2B-3C-4D-5E&setup=setupA");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "1");
  const auto reports = site_->context().registry.InstallReports();
  ASSERT_EQ(reports.size(), 1u);
  // The query is kept whole and in its original order, without the question mark.
  EXPECT_EQ(reports[0], "introducer=x.y&mac_dz=00-1A-2B-3C-4D-5E&setup=setupA");
  // The room directory links carry what the client reads.
  const auto lobby = http.Get("/lobby.aspx?sessionid=00");
  ASSERT_TRUE(lobby);
  // The ampersands are escaped because the link sits in markup. Room 88 is the one with a
  // password, and the link carries roompwd=1, not the password itself.
  EXPECT_NE(lobby->body.find("?roomid=88&amp;roompwd=1&amp;visable=0&amp;type=1&amp;"),
            std::string::npos);
}

TEST_F(SiteTest, PushesOfTheLobbyReachTheClientAsTheProtocolAllows) {
  StartSite("", R"({"pushes": [
    {"after": "login", "at": 0, "type": 129, "servers": 2},
    {"after": "login", "at": 0.05, "type": 296, "key": "msg", "value": "name=msg;", "times": 1},
    {"after": "login", "at": 0.1, "type": 32, "sid": "other", "addr": "10.0.0.9"}
  ]})");
  Peer p;
  ASSERT_TRUE(p.Connect(Port("lobby_ports")));
  const gep_msg_17 hello = p.Ask<gep_msg_16, gep_msg_17>(16, Hello("10001"));
  gep_msg_18 login;
  login.proof = sitesim::Wide(Proof(hello, "pass1"));
  const gep_msg_19 welcome = p.Ask<gep_msg_18, gep_msg_19>(18, login);
  ASSERT_EQ(welcome.result, 0);
  gep_msg_296 keyed;
  ASSERT_TRUE(p.Next(296, &keyed));
  EXPECT_EQ(keyed.value, u"name=msg;");
  EXPECT_EQ(keyed.user_id, 10001);
  gep_msg_32 elsewhere;
  ASSERT_TRUE(p.Next(32, &elsewhere));
  EXPECT_EQ(elsewhere.login.text1, u"10.0.0.9");
  EXPECT_NE(elsewhere.login.sid, welcome.users[0].sid);
  // 129 is an answer type: pushed with no request of the client waiting, the client's library
  // drops it and the connection carries on.
  gep_msg_129 config;
  // The 32 was due after the 129 and has already arrived, so a 129 that got through would be here
  // by now and a short wait is enough.
  EXPECT_FALSE(p.Next(129, &config, nullptr, 200));
  EXPECT_EQ((p.Ask<gep_msg_empty, gep_msg_29>(28, gep_msg_empty{}).result), 0);
  // Tells a message dropped by the client from one the site never sent.
  EXPECT_NE(Log().find("\"type\":129"), std::string::npos);  // it was sent
  // The site numbers its own messages as every sender does: no serial 0 on any push.
  EXPECT_EQ(Log().find("\"serial\":0,"), std::string::npos) << Log();

  // A push limited to one time reaches the first login only.
  Peer second;
  ASSERT_TRUE(second.Connect(Port("lobby_ports")));
  const gep_msg_17 hello2 = second.Ask<gep_msg_16, gep_msg_17>(16, Hello("10001"));
  // The proof is made again from the second hello, since the id and seed in it belong to that
  // connection.
  login.proof = sitesim::Wide(Proof(hello2, "pass1"));
  ASSERT_EQ((second.Ask<gep_msg_18, gep_msg_19>(18, login).result), 0);
  // The 32 is due at 0.1 and the 296 at 0.05. Once the 32 is here, a repeated 296 would have come
  // too, so the wait after it can be short.
  ASSERT_TRUE(second.Next(32, &elsewhere));
  EXPECT_FALSE(second.Next(296, &keyed, nullptr, 100));
}

TEST_F(SiteTest, RoomEntryAnswersWithoutKeyOrServerOnRequest) {
  StartSite("", R"({"answers": [{"type": 258, "omit": "key", "times": 1},
                                  {"type": 258, "omit": "server", "times": 1}]})");
  Peer p;
  ASSERT_TRUE(p.Connect(Port("lobby_ports")));
  const gep_msg_17 hello = p.Ask<gep_msg_16, gep_msg_17>(16, Hello("10001"));
  gep_msg_18 login;
  login.proof = sitesim::Wide(Proof(hello, "pass1"));
  ASSERT_EQ((p.Ask<gep_msg_18, gep_msg_19>(18, login).result), 0);
  gep_msg_258 enter;
  enter.room_id = 77;
  // Both rules match the same request type and each serves once, in the order written: the first
  // answer lacks the key, the second lacks the server, and the third is complete.
  struct Expect {
    size_t keys, servers;
  } expected[] = {{0, 1}, {1, 0}, {1, 1}};
  for (const Expect& e : expected) {
    const gep_msg_259 a = p.Ask<gep_msg_258, gep_msg_259>(258, enter);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.texts.size(), e.keys);
    EXPECT_EQ(a.servers.size(), e.servers);
  }
  // A value that "omit" does not know makes the load fail, so a misspelt scenario is noticed at
  // once.
  std::string error;
  EXPECT_FALSE(
      site_->context().scenario.LoadText(R"({"answers": [{"type": 258, "omit": "x"}]})", &error));
}

TEST_F(SiteTest, PagesTheLoginDialogAndTheLobbyOpen) {
  StartSite();
  httplib::Client http("127.0.0.1", Port("http_port"));
  const std::string base = sitesim::StateValue(state_, "http_base");
  // A target is listed twice where two links on the same page matter. The account 10010 with
  // password abc is the one marked signup in the site file.
  struct Case {
    const char* target;
    const char* contains;
  } cases[] = {
      {"/reg_c.aspx?introducer=x.y", "reg_c.aspx?name=10010&amp;pwd=abc&amp;"},
      {"/reg_c.aspx?name=10010&pwd=abc&", "注册成功"},
      {"/getpwd.aspx", "找回密码"},
      {"/bank.aspx?sessionid=00", "?bank=1&amp;"},
      {"/bank.aspx?sessionid=00", "?privilege=1&amp;"},
      {"/lobby.aspx?sessionid=00", "?privilege=1&amp;"},
      {"/bankcenter.aspx?sessionId=00&guid=1", "bankcenter"},
      {"/privilege.aspx?sessionId=00&guid=1", "privilege"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto got = http.Get(c.target);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_NE(got->body.find(c.contains), std::string::npos) << got->body;
  }
  // Kept out of the table because the expected link holds the site's base address, which is known
  // only once it runs.
  const auto msg = http.Get("/msg.aspx?sessionid=00");
  ASSERT_TRUE(msg);
  EXPECT_NE(msg->body.find("?url=" + base + "notice.htm&amp;"), std::string::npos) << msg->body;

  // Guest accounts are handed out in turn, as UTF-8 XML, and log in like any other.
  const char* guest_answers[] = {"<user id=\"20001\" pwd=\"g1\"/>",
                                 "<user id=\"20002\" pwd=\"g2\"/>",
                                 "<user id=\"20001\" pwd=\"g1\"/>"};
  // Three requests for two accounts: the third must get the first account again, which shows that
  // the turn wraps round.
  for (const char* want : guest_answers) {
    const auto got = http.Get("/guest_info.aspx?introducer=&setup=&guid=G");
    ASSERT_TRUE(got);
    EXPECT_NE(got->get_header_value("Content-Type").find("utf-8"), std::string::npos);
    EXPECT_NE(got->body.find("<root>"), std::string::npos);
    EXPECT_NE(got->body.find(want), std::string::npos) << got->body;
  }
  Peer p;
  ASSERT_TRUE(p.Connect(Port("lobby_ports")));
  const gep_msg_17 hello = p.Ask<gep_msg_16, gep_msg_17>(16, Hello("20002"));
  gep_msg_18 login;
  login.proof = sitesim::Wide(Proof(hello, "g2"));
  const gep_msg_19 welcome = p.Ask<gep_msg_18, gep_msg_19>(18, login);
  ASSERT_EQ(welcome.result, 0);
  EXPECT_EQ(welcome.users.at(0).level_value, 0u);  // a guest: not remembered by the client
  // The letter g is not a hex digit, so no digest in the log can match this short password by
  // chance.
  EXPECT_EQ(Log().find("g2"), std::string::npos);  // the password stays out of the log
}

}  // namespace
