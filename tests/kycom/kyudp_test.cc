/*
 * Exercises the UDP query client, its frame format and the query host's side over real loopback
 * sockets. A `kyudp` sends a type 128 query to the hosts set through `kyudp_set_query_hosts`; a
 * plain `Responder` or a `kyudp_responder` answers with type 129, and the callback hands the
 * result to an object that the test thread polls. The host setting belongs to no `kyudp` object,
 * so a test has to set it before it queries. Objects passed to the callback are declared before
 * the `kyudp` that uses them, or live in the fixture, so that they outlive it.
 */
#include "kycom/kyudp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kycom/gep/gep_codec.h"
#include "kycom/kyudp_frame.h"
#include "kycom/kyudp_responder.h"
#include "kycom/msg/gep_body_codec.h"
#include "tests/stalled_resolver.h"
#include "tests/test_patience.h"

namespace {

// A query host on 127.0.0.1: receives datagrams and answers them.
class Responder {
 public:
  // The zeroed address leaves the port at 0, which makes the kernel pick a free one at `bind`;
  // `getsockname` then reads back the choice. Two Responders in one test therefore get different
  // ports.
  Responder() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Responder() { ::close(fd_); }
  uint16_t port() const { return port_; }
  // Waits for one datagram; empty on time-out.
  std::vector<uint8_t> Receive(sockaddr_in* from, int ms = 2000) {
    pollfd p{fd_, POLLIN, 0};
    // Both a time-out (0) and a poll error (-1) end as an empty vector, so a datagram that does
    // not come fails the test instead of blocking it in `recvfrom`.
    if (::poll(&p, 1, ms) != 1) return {};
    std::vector<uint8_t> buf(2000);
    socklen_t len = sizeof *from;
    const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0,
                                 reinterpret_cast<sockaddr*>(from), &len);
    // The buffer must shrink to the bytes received, because `kyudp_frame_parse` refuses a datagram
    // whose size differs from its length field.
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }
  void Send(const std::vector<uint8_t>& d, const sockaddr_in& to) {
    ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

 private:
  int fd_;
  uint16_t port_;
};

// Collects what the callback delivers. The callback writes while the test thread polls `count()`,
// hence the mutex; `records` and `ports` grow together, so an index means the same answer in both.
struct Answers {
  std::mutex m;
  std::vector<gep_msg_129> records;
  std::vector<uint16_t> ports;
  static void Callback(kyudp*, void* user, unsigned int type, const void* record,
                       const sockaddr_in* from) {
    auto* self = static_cast<Answers*>(user);
    EXPECT_EQ(type, 129u);
    std::lock_guard<std::mutex> lock(self->m);
    // Stores a copy, so nothing here refers to the `record` pointer once the callback has
    // returned.
    self->records.push_back(*static_cast<const gep_msg_129*>(record));
    self->ports.push_back(ntohs(from->sin_port));
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(m);
    return records.size();
  }
};

// Builds the plain body of an answer with one server, ready for `kyudp_frame_build`. A refused
// encoding gives an empty payload, since a negative result resizes the buffer to 0.
std::vector<uint8_t> AnswerPayload(int32_t result, const std::u16string& server) {
  gep_msg_129 r;
  r.result = result;
  gep_addr_record a;
  a.addr = server;
  a.port = 8000;
  a.id = 1;
  r.servers.push_back(a);
  std::vector<uint8_t> out(1024);
  const int32_t n = gep_body_encode(1024, out.data(), r);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

TEST(KyudpFrame, FillerPlacesThePayload) {
  const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
  // The smallest, a middle and the largest filler: the parser has to find the payload wherever the
  // filler puts it.
  for (int f : {0, 3, 8}) {
    const auto d = kyudp_frame_build(129, payload, f);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0], 'Q');
    EXPECT_EQ(d[1], 'J');
    uint16_t total = 0, plain = 0;
    gep_read_u16(&d[2], &total);
    gep_read_u16(&d[4], &plain);
    EXPECT_EQ(total, d.size());
    // The second length counts the plain payload plus 16, whatever the filler: 5 payload bytes
    // give 21. The first length is that of the whole datagram.
    EXPECT_EQ(plain, payload.size() + 16);
    uint16_t type = 0;
    std::vector<uint8_t> back;
    ASSERT_EQ(kyudp_frame_parse(d.data(), d.size(), &type, &back), 0);
    EXPECT_EQ(type, 129);
    EXPECT_EQ(back, payload);
  }
  // A wrong bound would show only in some draws, so a thousand are taken; both ends, 0 and 8, are
  // allowed values.
  for (int i = 0; i < 1000; ++i) {
    const int f = kyudp_random_filler();
    ASSERT_GE(f, 0);
    ASSERT_LE(f, 8);
  }
}

TEST(KyudpFrame, BrokenDatagramsAreRefused) {
  const auto good = kyudp_frame_build(129, {7, 7}, 2);
  uint16_t type;
  std::vector<uint8_t> payload;
  auto bad_magic = good;
  bad_magic[1] = 'X';
  EXPECT_NE(kyudp_frame_parse(bad_magic.data(), bad_magic.size(), &type, &payload), 0);
  // One byte too many is refused as well: the length in the frame must equal the datagram's size,
  // not merely fit into it.
  auto longer = good;
  longer.push_back(0);
  EXPECT_NE(kyudp_frame_parse(longer.data(), longer.size(), &type, &payload), 0);
  // Five bytes end in the middle of the second length field, at offsets 4 and 5, so the parser
  // must check the size before it reads the header.
  EXPECT_NE(kyudp_frame_parse(good.data(), 5, &type, &payload), 0);
}

class KyudpTest : public ::testing::Test {
 protected:
  void SetUp() override { kyudp_set_query_hosts("127.0.0.1", responder.port()); }
  Responder responder;
  Answers answers;
};

TEST_F(KyudpTest, QueryGoesToEveryHostAndAnswersReachTheCallback) {
  kyudp udp(&Answers::Callback, &answers);
  ASSERT_EQ(udp.query_bysite(u"series", u"site-7"), 0);
  sockaddr_in from{};
  std::vector<uint8_t> q;
  for (int i = 0; i < 3; ++i) {  // the pattern names the same host three times
    q = responder.Receive(&from);
    ASSERT_FALSE(q.empty()) << i;
  }
  uint16_t type = 0;
  std::vector<uint8_t> payload;
  ASSERT_EQ(kyudp_frame_parse(q.data(), q.size(), &type, &payload), 0);
  EXPECT_EQ(type, 128);
  gep_msg_128 query;
  ASSERT_GT(gep_body_decode(static_cast<int32_t>(payload.size()), payload.data(), query), 0);
  EXPECT_EQ(query.series, u"series");
  EXPECT_EQ(query.site, u"site-7");

  // Foreign and broken answers are dropped; good ones, also repeated, are delivered.
  auto echoed = kyudp_frame_build(128, payload, 0);
  responder.Send(echoed, from);
  auto good = kyudp_frame_build(129, AnswerPayload(0, u"10.0.0.1"), 5);
  // The length 6 matches the six bytes sent, but the plain length is 0, below the 16 that come on
  // top of even an empty payload.
  responder.Send({'Q', 'J', 0, 6, 0, 0}, from);
  responder.Send(good, from);
  responder.Send(kyudp_frame_build(129, {0xFF, 0xFF, 0xFF}, 1), from);  // undecodable payload
  responder.Send(good, from);
  for (int i = 0; i < 2000 * plinovo_test::Patience() && answers.count() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The loop above ends as soon as two answers are in; this pause gives a wrongly accepted third
  // one time to show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(answers.count(), 2u);
  EXPECT_EQ(answers.records[0].servers.at(0).addr, u"10.0.0.1");
  EXPECT_EQ(answers.ports[0], responder.port());
}

TEST_F(KyudpTest, AnswersOnlyFromTheQueriedAddressAndPort) {
  kyudp udp(&Answers::Callback, &answers);
  Responder stranger;  // same host, another port: never queried
  sockaddr_in client{};
  kyudp_set_query_hosts("127.0.0.1", responder.port());
  ASSERT_EQ(udp.query_bysite(u"series", u"site"), 0);
  ASSERT_FALSE(responder.Receive(&client).empty());
  const auto spoofed = kyudp_frame_build(129, AnswerPayload(0, u"evil.example"), 0);
  // Sent ahead of the genuine answer, so a client that checked only the address and not the port
  // would store this record first.
  stranger.Send(spoofed, client);
  responder.Send(kyudp_frame_build(129, AnswerPayload(0, u"10.0.0.1"), 0), client);
  for (int i = 0; i < 2000 * plinovo_test::Patience() && answers.count() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Sent again after a genuine answer was accepted, to show that the check still holds for later
  // datagrams.
  stranger.Send(spoofed, client);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Declared after `udp`, so it is released before `udp` is destroyed; a callback waiting for this
  // mutex could otherwise hold up the release.
  std::lock_guard<std::mutex> lock(answers.m);
  ASSERT_EQ(answers.records.size(), 1u);
  EXPECT_EQ(answers.records[0].servers.at(0).addr, u"10.0.0.1");
  EXPECT_EQ(answers.ports[0], responder.port());
}

TEST_F(KyudpTest, OverlongStringOrUnresolvableHostsSendNothing) {
  kyudp udp(&Answers::Callback, &answers);
  // The limit is 254 units. The call still returns 0 for 255, so a result of 0 does not tell that
  // a datagram went out; only the silent responder shows it.
  ASSERT_EQ(udp.query_bysite(std::u16string(255, u'x').c_str(), u"s"), 0);
  sockaddr_in from{};
  EXPECT_TRUE(responder.Receive(&from, 100).empty());
  ASSERT_EQ(udp.query_bysite(std::u16string(254, u'x').c_str(), u"s"), 0);
  EXPECT_FALSE(responder.Receive(&from, 2000).empty());

  // Names are answered by a resolver of the test's: nothing asks a real name server.
  plinovo_test::StalledResolver resolver;
  resolver.Release();
  kyudp_set_query_hosts("no-such-host-%d.invalid", 0);
  ASSERT_EQ(udp.query_bysite(u"a", u"b"), 0);
  // These reads clear the socket's queue, otherwise a leftover copy would be taken for a datagram
  // of the unresolvable query.
  responder.Receive(&from, 100);  // the two other copies of the 254 query
  responder.Receive(&from, 100);
  EXPECT_TRUE(responder.Receive(&from, 200).empty());
}

// The query's host names are looked up on the kyudp's thread; a kyudp released while the
// resolver holds one is gone at once (its join does not wait for the resolver), and a name found
// is queried.
TEST_F(KyudpTest, ReleasedWhileTheResolverHoldsAQueryHostItEndsAtOnce) {
  plinovo_test::StalledResolver resolver;
  kyudp_set_query_hosts("site.test", 0);
  auto stalled = std::make_unique<kyudp>(&Answers::Callback, &answers);
  ASSERT_EQ(stalled->query_bysite(u"a", u"b"), 0);
  // The release must happen while a lookup is in progress; without this wait the object could be
  // gone before its thread had asked for anything.
  ASSERT_TRUE(resolver.AwaitAsked(1));
  stalled.reset();
  // The lookup is still held after `reset()` has returned, which proves that the release did not
  // wait for it to finish.
  EXPECT_EQ(platform::LookupsInResolver(), 1) << "the release waited for the resolver";
  resolver.Release();
  EXPECT_TRUE(plinovo_test::StalledResolver::AwaitNoneInResolver());
  EXPECT_FALSE(resolver.AwaitAsked(2, 0)) << "the released query asked for its other hosts";

  kyudp udp(&Answers::Callback, &answers);
  ASSERT_EQ(udp.query_bysite(u"a", u"b"), 0);
  sockaddr_in from{};
  // Port 0 was passed with the name, yet the query is expected at the responder's port, the one
  // given in `SetUp`.
  EXPECT_FALSE(responder.Receive(&from, plinovo_test::PatientMs(2000)).empty());
}

// Callback data for an object that is deleted inside its own callback. `done` is atomic because
// the callback sets it while the test thread polls it.
struct SelfRelease {
  kyudp* udp = nullptr;
  std::atomic<bool> done{false};
  static void Callback(kyudp* u, void* user, unsigned int, const void*, const sockaddr_in*) {
    auto* self = static_cast<SelfRelease*>(user);
    delete u;  // released from its own callback: must not wait for itself
    // Set only after `delete` has returned, so it also proves that the destructor came to an end.
    // From here on only `self` may be touched, not `u`.
    self->done = true;
  }
};

TEST_F(KyudpTest, ReleaseFromItsOwnCallback) {
  SelfRelease s;
  s.udp = new kyudp(&SelfRelease::Callback, &s);
  ASSERT_EQ(s.udp->query_bysite(u"a", u"b"), 0);
  sockaddr_in from{};
  ASSERT_FALSE(responder.Receive(&from).empty());
  // One answer is sent although three queries go out, so the callback, and with it the `delete`,
  // runs once.
  responder.Send(kyudp_frame_build(129, AnswerPayload(0, u"h"), 0), from);
  for (int i = 0; i < 2000 * plinovo_test::Patience() && !s.done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(s.done.load());
}

// The server side: a responder built on kyudp_parse_query / kyudp_build_answer answers the
// client's query with the site's servers, and the client finds them.
TEST(KyudpResponder, KyudpFindsTheServersOfTheLoopbackResponder) {
  kyudp_responder responder;
  std::mutex m;
  std::vector<gep_msg_128> queries;
  ASSERT_EQ(responder.start([&](const gep_msg_128& q, const sockaddr_in& from, gep_msg_129* a) {
              EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
              {
                std::lock_guard<std::mutex> lock(m);
                queries.push_back(q);
              }
              if (q.site != u"site-7") return false;  // unknown sites get no answer
              a->servers = {{0, 1, 8000, u"127.0.0.1"}, {0, 2, 8001, u"127.0.0.1"}};
              return true;
            }),
            0);
  kyudp_set_query_hosts("127.0.0.1", responder.port());
  Answers answers;
  kyudp udp(&Answers::Callback, &answers);
  ASSERT_EQ(udp.query_bysite(u"series", u"nowhere"), 0);
  ASSERT_EQ(udp.query_bysite(u"series", u"site-7"), 0);
  // Waits first for the responder's count, then for the client's, so a failure tells whether
  // answers were not sent or not delivered.
  for (int i = 0; i < 3000 * plinovo_test::Patience() && responder.answered() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 3000 * plinovo_test::Patience() && answers.count() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(answers.count(), 3u);  // one per query host; the pattern names 127.0.0.1 thrice
  std::lock_guard<std::mutex> lock(answers.m);
  EXPECT_EQ(answers.records[0].servers.size(), 2u);
  EXPECT_EQ(answers.records[0].servers[1].port, 8001);
  EXPECT_EQ(answers.ports[0], responder.port());
  std::lock_guard<std::mutex> lock2(m);
  // Two queries to three hosts each make six calls of the handler, though only the three for
  // site-7 are answered.
  EXPECT_EQ(queries.size(), 6u);
  EXPECT_EQ(queries.back().series, u"series");
}

// A site with many servers answers with more bytes than a query may hold; the client receives
// up to 1500 bytes, so such an answer is sent and delivered whole.
TEST(KyudpResponder, AnswerLongerThanAQueryReachesTheClient) {
  std::vector<gep_addr_record> servers;
  uint32_t seed = 12345;
  for (uint8_t line = 1; line <= 16; ++line) {
    std::u16string name;  // hard to compress, so the datagram stays long
    for (int i = 0; i < 60; ++i) {
      // A fixed seed gives the same names in each run. The index comes from the upper bits, as the
      // low bits of such a generator repeat after short periods. One of 36 symbols carries about
      // 5.2 bits, so 960 characters keep some 620 bytes even when packed ideally.
      seed = seed * 1103515245u + 12345u;
      name.push_back(u"abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36]);
    }
    servers.push_back({0, line, static_cast<uint16_t>(8000 + line), name});
  }
  gep_msg_129 big;
  big.servers = servers;
  const std::vector<uint8_t> datagram = kyudp_build_answer(big);
  ASSERT_FALSE(datagram.empty());
  // Guards the test's own premise: an answer that fitted the query limit would prove nothing about
  // the larger receive limit.
  EXPECT_GT(datagram.size(), static_cast<size_t>(KYUDP_DATAGRAM_MAX));
  EXPECT_LE(datagram.size(), static_cast<size_t>(KYUDP_RECEIVE_MAX));

  kyudp_responder responder;
  ASSERT_EQ(responder.start([&](const gep_msg_128&, const sockaddr_in&, gep_msg_129* a) {
              a->servers = servers;
              return true;
            }),
            0);
  kyudp_set_query_hosts("127.0.0.1", responder.port());
  Answers answers;
  kyudp udp(&Answers::Callback, &answers);
  ASSERT_EQ(udp.query_bysite(u"series", u"site"), 0);
  for (int i = 0; i < 3000 * plinovo_test::Patience() && answers.count() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(answers.count(), 3u);
  std::lock_guard<std::mutex> lock(answers.m);
  EXPECT_TRUE(answers.records[0].servers == servers);
}

// Each way to fail has its own result code, so a caller can tell a foreign frame from a wrong type
// and from a bad body.
TEST(KyudpResponder, QueryParsingRefusesOtherTypesAndBadBodies) {
  gep_msg_128 q{0, u"series", u"site"};
  std::vector<uint8_t> body(static_cast<size_t>(gep_body_size(q)));
  gep_body_encode(static_cast<int32_t>(body.size()), body.data(), q);
  const struct {
    const char* name;
    std::vector<uint8_t> datagram;
    int result;
  } cases[] = {
      {"query", kyudp_frame_build(128, body, 3), 0},
      {"answer type", kyudp_frame_build(129, body, 3), KYUDP_E_TYPE},
      {"undecodable", kyudp_frame_build(128, {0xFF, 0xFF}, 0), KYUDP_E_DECODE},
      {"no frame", {'Q', 'X', 0, 6, 0, 0}, KYUDP_E_FRAME},
  };
  for (const auto& c : cases) {
    gep_msg_128 out;
    EXPECT_EQ(kyudp_parse_query(c.datagram.data(), c.datagram.size(), &out), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_TRUE(out == q);
    }
  }
  gep_msg_129 answer;
  answer.servers = {{0, 1, 8000, u"lobby"}};
  const auto d = kyudp_build_answer(answer);
  uint16_t type = 0;
  std::vector<uint8_t> payload;
  ASSERT_EQ(kyudp_frame_parse(d.data(), d.size(), &type, &payload), 0);
  EXPECT_EQ(type, 129);
  gep_msg_129 back;
  ASSERT_GT(gep_body_decode(static_cast<int32_t>(payload.size()), payload.data(), back), 0);
  EXPECT_TRUE(back == answer);
  // The addresses alone hold 60 × 60 = 3600 characters, more than the 1500 bytes a client
  // receives. The refusal shows as an empty vector, which a sender has to check for.
  answer.servers.assign(60, {0, 1, 8000, std::u16string(60, u'x')});  // over one datagram
  EXPECT_TRUE(kyudp_build_answer(answer).empty());
}

}  // namespace
