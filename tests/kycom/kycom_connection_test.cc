#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "kycom/gep/gep_codec.h"
#include "platform/base/bzip2_library.h"
#include "tests/kycom/kycom_test_peer.h"
#include "tests/kycom/test_records.h"
#include "tests/kycom/virtual_clock.h"
#include "tests/stalled_resolver.h"
#include "tests/test_patience.h"

namespace {

using kycom_test::Address;

class KycomConnection : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(listener.start(), 0); }

  // Connects `peer` and waits for both ends.
  void Connect(KycomPeer& peer, int connection_index = 0) {
    ASSERT_EQ(peer.Connect(listener.port()), 0);
    Event e{};
    ASSERT_TRUE(peer.WaitEvent(&e));
    ASSERT_EQ(e.event, KYCOM_EVENT_CONNECTED);
    ASSERT_TRUE(listener.wait_connections(connection_index + 1, 3000));
  }

  VirtualReactorClock clock;
  gep_listener listener;
};

TEST_F(KycomConnection, ConnectRefusesBadArgumentsAndSecondAttempts) {
  KycomPeer peer;
  EXPECT_EQ(peer.com.connect(nullptr, 80), -1);
  EXPECT_EQ(peer.com.connect(u"", 80), -1);
  EXPECT_EQ(peer.com.connect(u"127.0.0.1", 0), -1);
  Connect(peer);
  EXPECT_EQ(peer.com.connect(u"127.0.0.1", listener.port()), -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(peer.Events(), 0u);
}

TEST_F(KycomConnection, ConnectedEventReportsTheLocalEnd) {
  KycomPeer peer;
  ASSERT_EQ(peer.Connect(listener.port()), 0);
  Event e{};
  ASSERT_TRUE(peer.WaitEvent(&e));
  EXPECT_EQ(e.event, KYCOM_EVENT_CONNECTED);
  EXPECT_EQ(e.address, 0x7F000001u);
  sockaddr_in local{};
  ASSERT_EQ(peer.com.pimpl()->transceiver()->getsockname(&local), 0);
  EXPECT_EQ(e.port, ntohs(local.sin_port));
  EXPECT_NE(e.port, listener.port());
}

TEST_F(KycomConnection, RefusedConnectEndsInClosed) {
  gep_listener other;
  ASSERT_EQ(other.start(), 0);
  const uint16_t dead_port = other.port();
  other.stop();
  KycomPeer peer;
  ASSERT_EQ(peer.Connect(dead_port), 0);
  Event e{};
  ASSERT_TRUE(peer.WaitEvent(&e));
  EXPECT_EQ(e.event, KYCOM_EVENT_CLOSED);
}

// A host name is looked up on the connection's own thread: the caller of connect is never held
// by the resolver, a name found connects, a name not found ends in CLOSED as a refused connect
// does, and a close while the resolver holds the name returns at once (its join does not wait
// for the resolver) and reports nothing.
TEST_F(KycomConnection, AHostNameIsLookedUpWhereACloseCanWalkAwayFromIt) {
  plinovo_test::StalledResolver resolver;
  auto stalled = std::make_unique<KycomPeer>();
  ASSERT_EQ(stalled->com.connect(u"site.test", listener.port()), 0);
  ASSERT_TRUE(resolver.AwaitAsked(1));
  stalled.reset();
  EXPECT_EQ(platform::LookupsInResolver(), 1) << "the close waited for the resolver";
  resolver.Release();
  EXPECT_TRUE(plinovo_test::StalledResolver::AwaitNoneInResolver());

  KycomPeer found;
  ASSERT_EQ(found.com.connect(u"site.test", listener.port()), 0);
  Event e{};
  ASSERT_TRUE(found.WaitEvent(&e));
  EXPECT_EQ(e.event, KYCOM_EVENT_CONNECTED);
  EXPECT_TRUE(listener.wait_connections(1, 3000));
  KycomPeer missing;
  ASSERT_EQ(missing.com.connect(u"nowhere.test", listener.port()), 0);
  ASSERT_TRUE(missing.WaitEvent(&e));
  EXPECT_EQ(e.event, KYCOM_EVENT_CLOSED);
}

TEST_F(KycomConnection, SendArgumentChecks) {
  KycomPeer peer;
  RawRecord r;
  EXPECT_EQ(peer.com.send(18, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(peer.com.send(19, &r, nullptr, nullptr), -1);  // an answer needs a header
  // Before connect a request finds no connection and leaves nothing pending.
  EXPECT_EQ(peer.com.send(18, &r, nullptr, nullptr), GEP_E_NO_CONNECTION);
  EXPECT_EQ(peer.com.pimpl()->pending_count(), 0u);
  kycom plain(nullptr, nullptr, nullptr);  // type 32 is only ever sent by the server
  EXPECT_EQ(plain.send(32, &r, nullptr, nullptr), -1);
}

TEST_F(KycomConnection, RequestAndAnswerRoundTrip) {
  KycomPeer peer;
  Connect(peer);
  kycom_context_header h(0x1122334455667788ll, 0x0102030405060708ll, 999);
  h.peer_sid[0] = 0xAA;
  h.self_sid[15] = 0xBB;
  RawRecord r;
  r.body = {1, 2, 3};
  r.ie_count = 1;
  int ctx_value = 0;
  ASSERT_EQ(peer.com.send(18, &r, &ctx_value, &h), 0);

  gep_listener::message m;
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  EXPECT_EQ(m.header.msg_type, 18);
  EXPECT_EQ(m.header.serial, 1u);  // the session numbers requests from 1, not the header
  EXPECT_EQ(m.header.src_id, 0x0102030405060708ull);
  EXPECT_EQ(m.header.dst_id, 0x1122334455667788ull);
  EXPECT_EQ(m.header.dst_sid[0], 0xAA);
  EXPECT_EQ(m.header.src_sid[15], 0xBB);
  EXPECT_EQ(m.header.session, peer.com.pimpl()->session_id());
  EXPECT_EQ(m.header.ie_count, 1);
  EXPECT_EQ(m.header.compress_flag, 0);
  EXPECT_EQ(m.body, r.body);

  // The answer's own addressing is not reported: the request's is.
  ASSERT_EQ(listener.send_message(0, 19, 1, Address(7, 8), {9, 9}), 0);
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_FALSE(d.request);
  EXPECT_EQ(d.type, 19);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.context, &ctx_value);
  EXPECT_EQ(d.body, (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(d.header.request_id, 1);
  EXPECT_EQ(d.header.peer_id, h.peer_id);
  EXPECT_EQ(d.header.self_id, h.self_id);
  EXPECT_EQ(d.header.peer_sid[0], 0xAA);
  EXPECT_EQ(peer.com.pimpl()->pending_count(), 0u);

  // Without a header the first one given is the default; a later header does not replace it.
  kycom_context_header other(5, 6, 0);
  ASSERT_EQ(peer.com.send(20, &r, nullptr, &other), 0);
  ASSERT_EQ(peer.com.send(22, &r, nullptr, nullptr), 0);
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  EXPECT_EQ(m.header.serial, 2u);
  EXPECT_EQ(m.header.dst_id, 5u);
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  EXPECT_EQ(m.header.serial, 3u);
  EXPECT_EQ(m.header.dst_id, static_cast<uint64_t>(h.peer_id));
}

TEST_F(KycomConnection, ServerRequestIsReportedAsReceivedAndAnsweredBack) {
  KycomPeer peer;
  Connect(peer);
  ASSERT_EQ(listener.send_message(0, 270, 77, Address(0x10, 0x20), {4, 5, 6}), 0);
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_TRUE(d.request);
  EXPECT_EQ(d.type, 270);
  EXPECT_EQ(d.body, (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(d.header.request_id, 77);
  EXPECT_EQ(d.header.peer_id, 0x20);  // destination of the received request
  EXPECT_EQ(d.header.self_id, 0x10);  // its source
  EXPECT_EQ(d.context, nullptr);

  RawRecord answer;
  answer.body = {0};
  ASSERT_EQ(peer.com.send(271, &answer, nullptr, &d.header), 0);
  gep_listener::message m;
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  EXPECT_EQ(m.header.msg_type, 271);
  EXPECT_EQ(m.header.serial, 77u);
  EXPECT_EQ(m.header.dst_id, 0x10u);  // back to the request's source
  EXPECT_EQ(m.header.src_id, 0x20u);
  EXPECT_EQ(m.header.dst_sid[0], 0x10);
  EXPECT_EQ(m.header.src_sid[0], 0x20);
  EXPECT_EQ(peer.com.pimpl()->pending_count(), 0u);
}

TEST_F(KycomConnection, FramingOfSplitAndCoalescedMessages) {
  KycomPeer peer;
  Connect(peer);
  // 75 bytes then 1: nothing until the 76th byte completes an empty-bodied message.
  std::vector<uint8_t> one = gep_build_message(32, 1, Address(1, 2), {}, 0);
  ASSERT_EQ(one.size(), 76u);
  ASSERT_EQ(listener.send_raw(0, one.data(), 75), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(peer.Deliveries(), 0u);
  ASSERT_EQ(listener.send_raw(0, one.data() + 75, 1), 0);
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_TRUE(d.body.empty());

  // Two messages in one piece, the second with the "YK" magic: each gets exactly its own body.
  std::vector<uint8_t> both = gep_build_message(32, 2, Address(1, 2), {1, 2, 3}, 0);
  std::vector<uint8_t> second = gep_build_message(32, 3, Address(1, 2), {4, 5}, 0);
  second[0] = 'Y';
  second[1] = 'K';
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_EQ(listener.send_raw(0, both.data(), both.size()), 0);
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_EQ(d.header.request_id, 2);
  EXPECT_EQ(d.body, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_EQ(d.header.request_id, 3);
  EXPECT_EQ(d.body, (std::vector<uint8_t>{4, 5}));
}

TEST_F(KycomConnection, LargestBodyIsAcceptedAndGrowsTheBlock) {
  KycomPeer peer;
  Connect(peer);
  std::vector<uint8_t> body(8388532);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(listener.send_message(0, 32, 1, Address(1, 2), body), 0);
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d, 10000));
  EXPECT_EQ(d.body.size(), body.size());
  EXPECT_TRUE(d.body == body);
}

// A message one byte over the limit would be dropped by the peer and its request would end only
// at the time-out: each side refuses it at once, sends nothing and keeps the connection.
TEST_F(KycomConnection, AMessageOverTheLimitIsRefusedAtOnceByEitherSide) {
  KycomPeer peer;
  Connect(peer);
  constexpr size_t kOver = 8388533;
  // The client's request and its answer to a server request.
  RawRecord big;
  big.body.assign(kOver, 'x');
  big.compress = GEP_COMPRESS_NONE;
  EXPECT_EQ(peer.com.send(18, &big, nullptr, nullptr), GEP_E_TOO_LARGE);
  big.compress = GEP_COMPRESS_AUTO;  // compressed it would be small: the plain form counts
  EXPECT_EQ(peer.com.send(18, &big, nullptr, nullptr), GEP_E_TOO_LARGE);
  EXPECT_EQ(peer.com.pimpl()->pending_count(), 0u);
  ASSERT_EQ(listener.send_message(0, 270, 77, Address(0x10, 0x20), {1}), 0);
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_EQ(peer.com.send(271, &big, nullptr, &d.header), GEP_E_TOO_LARGE);
  // The server's message.
  EXPECT_EQ(listener.send_message(0, 32, 1, Address(1, 2), std::vector<uint8_t>(kOver)),
            GEP_E_TOO_LARGE);
  // Nothing of them went out: the next small messages are the first each side gets.
  RawRecord small;
  small.body = {7};
  ASSERT_EQ(peer.com.send(18, &small, nullptr, nullptr), 0);
  gep_listener::message m;
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  EXPECT_EQ(m.header.msg_type, 18);
  EXPECT_EQ(m.body, small.body);
  ASSERT_EQ(listener.send_message(0, 32, 2, Address(1, 2), {9}), 0);
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_EQ(d.header.request_id, 2);
  EXPECT_EQ(d.body, (std::vector<uint8_t>{9}));
}

TEST_F(KycomConnection, BadFramesCloseTheConnection) {
  struct Case {
    const char* name;
    uint8_t magic0, magic1;
    uint32_t body_length;
  };
  const Case cases[] = {{"wrong magic", 'G', 'X', 0},
                        {"body one over the limit", 'G', 'E', 8388533},
                        {"negative body length", 'G', 'E', 0x80000000u}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KycomPeer peer;
    Connect(peer, index);
    std::vector<uint8_t> bad = gep_build_message(32, 1, Address(1, 2), {}, 0);
    bad[0] = c.magic0;
    bad[1] = c.magic1;
    gep_write_u32(c.body_length, bad.data() + 68);
    std::vector<uint8_t> after = gep_build_message(32, 2, Address(1, 2), {}, 0);
    if (c.body_length == 0) bad.insert(bad.end(), after.begin(), after.end());
    ASSERT_EQ(listener.send_raw(index, bad.data(), bad.size()), 0);
    Event e{};
    ASSERT_TRUE(peer.WaitEvent(&e));
    EXPECT_EQ(e.event, KYCOM_EVENT_CLOSED);
    EXPECT_EQ(peer.Deliveries(), 0u);  // nothing after the bad frame is delivered
    RawRecord r;
    EXPECT_EQ(peer.com.send(18, &r, nullptr, nullptr), GEP_E_NO_CONNECTION);
    ++index;
  }
}

TEST_F(KycomConnection, BodiesAreCompressedAboveFourKilobytes) {
  KycomPeer peer;
  Connect(peer);
  struct Case {
    size_t size;
    uint16_t request;
    uint16_t flag;
  };
  const Case cases[] = {{4096, GEP_COMPRESS_AUTO, 0},
                        {4097, GEP_COMPRESS_AUTO, 1},
                        {0, GEP_COMPRESS_BZIP2, 0},
                        {100, GEP_COMPRESS_BZIP2, 1},
                        {5000, GEP_COMPRESS_SNAPPY, 3}};
  for (const Case& c : cases) {
    RawRecord r;
    r.body.assign(c.size, 'a');
    r.compress = c.request;
    ASSERT_EQ(peer.com.send(18, &r, nullptr, nullptr), 0);
    gep_listener::message m;
    ASSERT_TRUE(listener.wait_message(&m, 3000));
    EXPECT_EQ(m.header.compress_flag, c.flag) << c.size;
    EXPECT_EQ(m.decompress_result, 0);
    EXPECT_EQ(m.body, r.body);
  }
}

TEST_F(KycomConnection, CompressedBodiesFromThePeerAreDecompressed) {
  KycomPeer peer;
  Connect(peer);
  std::vector<uint8_t> body(6000, 'z');
  for (uint16_t flag : {GEP_COMPRESS_BZIP2, GEP_COMPRESS_SNAPPY}) {
    ASSERT_EQ(listener.send_message(0, 32, flag, Address(1, 2), body, flag), 0);
    Delivery d;
    ASSERT_TRUE(peer.WaitDelivery(&d));
    EXPECT_EQ(d.body, body) << flag;
  }
}

// libbz2 is loaded when first needed; without it a bzip2 body cannot be read (the request is
// dropped like a damaged one) and the peer's own large bodies go out unpacked.
TEST_F(KycomConnection, WithoutTheBzip2LibraryPackedBodiesAreDroppedAndNoneAreSent) {
  KycomPeer peer;
  Connect(peer);
  const std::vector<uint8_t> packed_body(6000, 'p'), snappy_body(6000, 's');
  const std::vector<uint8_t> packed =
      gep_build_message(32, 1, Address(1, 2), packed_body, GEP_COMPRESS_BZIP2);
  uint16_t flag = 0;
  gep_read_u16(packed.data() + 4, &flag);
  ASSERT_EQ(flag, GEP_COMPRESS_BZIP2);

  platform::ReloadBzip2ForTests("libplinovo-no-such-bz2.so.1");
  ASSERT_EQ(listener.send_raw(0, packed.data(), packed.size()), 0);
  ASSERT_EQ(listener.send_message(0, 32, 2, Address(1, 2), snappy_body, GEP_COMPRESS_SNAPPY), 0);
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_EQ(d.body, snappy_body);  // the bzip2 request before it was not delivered
  RawRecord r;
  r.body.assign(5000, 'a');
  r.compress = GEP_COMPRESS_AUTO;
  ASSERT_EQ(peer.com.send(18, &r, nullptr, nullptr), 0);
  gep_listener::message m;
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  EXPECT_EQ(m.header.compress_flag, GEP_COMPRESS_NONE);
  EXPECT_EQ(m.body, r.body);
  EXPECT_NE(platform::Bzip2LoadError().find("cannot load the bzip2 library"), std::string::npos);

  platform::ReloadBzip2ForTests("libbz2.so.1.0");
  ASSERT_EQ(listener.send_raw(0, packed.data(), packed.size()), 0);
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_EQ(d.body, packed_body);
  EXPECT_EQ(peer.com.pimpl()->transceiver()->state(), usys_transceiver::CONNECTED);
}

TEST_F(KycomConnection, BadCompressionDropsRequestsAndFailsAnswers) {
  KycomPeer peer;
  Connect(peer);
  auto with_flag = [&](uint16_t type, uint32_t serial, uint16_t flag, std::vector<uint8_t> body) {
    std::vector<uint8_t> msg = gep_build_message(type, serial, Address(1, 2), body, 0);
    gep_write_u16(flag, msg.data() + 4);
    return msg;
  };
  const std::vector<uint8_t> bad_bodies[] = {
      {0, 0, 0, 80},                  // bzip2 word too small
      {0, 0x80, 0, 1, 1},             // bzip2 word over the limit
      {0, 0, 0, 200, 'n', 'o', 't'},  // not a bzip2 stream
  };
  for (const auto& body : bad_bodies) {
    const auto msg = with_flag(32, 1, GEP_COMPRESS_BZIP2, body);
    ASSERT_EQ(listener.send_raw(0, msg.data(), msg.size()), 0);
  }
  const auto snappy_bad = with_flag(32, 1, GEP_COMPRESS_SNAPPY, {0, 0, 0, 9, 0xFF, 0xFF});
  ASSERT_EQ(listener.send_raw(0, snappy_bad.data(), snappy_bad.size()), 0);
  const auto unknown_flag = with_flag(32, 1, 7, {1});
  ASSERT_EQ(listener.send_raw(0, unknown_flag.data(), unknown_flag.size()), 0);

  // An answer with a broken body still ends its request, as a failure without a body.
  RawRecord r;
  ASSERT_EQ(peer.com.send(18, &r, nullptr, nullptr), 0);
  gep_listener::message m;
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  const auto answer = with_flag(19, m.header.serial, GEP_COMPRESS_SNAPPY, {0, 0, 0, 1});
  ASSERT_EQ(listener.send_raw(0, answer.data(), answer.size()), 0);
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_FALSE(d.request);  // none of the broken requests was delivered
  EXPECT_EQ(d.status, gep_response_context::UNDECODABLE);
  EXPECT_FALSE(d.has_block);
  EXPECT_EQ(peer.com.pimpl()->transceiver()->state(), usys_transceiver::CONNECTED);
}

TEST_F(KycomConnection, UnknownAndMismatchedAnswers) {
  KycomPeer peer;
  Connect(peer);
  RawRecord r;
  ASSERT_EQ(peer.com.send(18, &r, nullptr, nullptr), 0);
  gep_listener::message m;
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  ASSERT_EQ(listener.send_message(0, 19, 4242, Address(1, 2), {}), 0);  // unknown serial
  ASSERT_EQ(listener.send_message(0, 23, m.header.serial, Address(1, 2), {1}), 0);  // wrong type
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_EQ(d.type, 19);  // reported under the type its request expects, as a failure
  EXPECT_EQ(d.status, gep_response_context::UNDECODABLE);
  EXPECT_FALSE(d.has_block);
  EXPECT_EQ(peer.com.pimpl()->pending_count(), 0u);
  // No time-out follows for it.
  clock.Advance(31000);
  peer.Wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(peer.Deliveries(), 0u);
}

TEST_F(KycomConnection, WithheldAnswerTimesOutAfterThirtySeconds) {
  KycomPeer peer;
  Connect(peer);
  RawRecord r;
  int ctx_value = 0;
  ASSERT_EQ(peer.com.send(18, &r, &ctx_value, nullptr), 0);
  gep_listener::message m;
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  clock.Advance(29000);
  peer.Wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(peer.Deliveries(), 0u);
  clock.Advance(1000);
  peer.Wake();
  Delivery d;
  ASSERT_TRUE(peer.WaitDelivery(&d));
  EXPECT_EQ(d.type, 19);
  EXPECT_EQ(d.status, gep_response_context::TIMED_OUT);
  EXPECT_FALSE(d.has_block);
  EXPECT_EQ(d.context, &ctx_value);
  EXPECT_EQ(peer.com.pimpl()->pending_count(), 0u);
  // A late answer is unknown by now.
  ASSERT_EQ(listener.send_message(0, 19, m.header.serial, Address(1, 2), {}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(peer.Deliveries(), 0u);
}

TEST_F(KycomConnection, KeepAliveEveryTwentySecondsOnTheDefaultHeader) {
  KycomPeer peer;
  Connect(peer);
  RawRecord r;
  kycom_context_header h(42, 43, 0);
  ASSERT_EQ(peer.com.send(18, &r, nullptr, &h), 0);
  gep_listener::message m;
  ASSERT_TRUE(listener.wait_message(&m, 3000));
  kycom::Pimpl* p = peer.com.pimpl();
  struct Start : usys_task {
    kycom::Pimpl* p;
    void execute() override {
      p->start_keepalive();
      p->start_keepalive();  // a second start replaces the first
    }
  };
  usys_smartptr<Start> start(new Start);
  start->p = p;
  p->reactor()->post_task(start.get(), false);
  ASSERT_TRUE(KycomPeer::WaitUntil([&] { return p->keepalive_running(); }));
  for (int period = 0; period < 2; ++period) {
    clock.Advance(20000);
    peer.Wake();
    ASSERT_TRUE(listener.wait_message(&m, 3000));
    EXPECT_EQ(m.header.msg_type, GEP_MSG_KEEPALIVE);
    EXPECT_EQ(m.header.dst_id, 42u);
    EXPECT_EQ(m.header.src_id, 43u);
    EXPECT_TRUE(m.body.empty());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(listener.wait_message(&m, 0));  // one timer, not two

  // The peer closes: the keep-alive stops and sends fail at once.
  listener.close_connection(0);
  Event e{};
  ASSERT_TRUE(peer.WaitEvent(&e));
  EXPECT_EQ(e.event, KYCOM_EVENT_CLOSED);
  EXPECT_FALSE(p->keepalive_running());
  EXPECT_EQ(peer.com.send(18, &r, nullptr, nullptr), GEP_E_NO_CONNECTION);
}

TEST_F(KycomConnection, DeletingAConnectedKycomSendsNoEventAndLeaksNothing) {
  auto peer = std::make_unique<KycomPeer>();
  Connect(*peer);
  RawRecord r;
  ASSERT_EQ(peer->com.send(18, &r, nullptr, nullptr), 0);  // stays pending
  usys_smartptr<kycom::Pimpl> p(peer->com.pimpl());
  usys_smartptr<gep_transceiver_tcp> t = p->transceiver();
  peer.reset();
  EXPECT_EQ(p->pending_count(), 0u);
  EXPECT_EQ(t->state(), usys_transceiver::CLOSED);
  EXPECT_EQ(p->ref_count(), 1);  // only this test holds the connection object now
  ASSERT_TRUE(listener.wait_closed(0, 3000));
}

// Senders on several threads write straight to the socket when nothing is queued and queue
// behind each other otherwise; large bodies go out in parts. Every accepted message must arrive
// whole and unmixed, and closing while senders still run must be safe.
TEST_F(KycomConnection, ConcurrentSendersNeverInterleaveAndCloseIsSafe) {
  auto peer = std::make_unique<KycomPeer>();
  Connect(*peer);
  constexpr int kThreads = 4, kEach = 25;
  std::atomic<int> accepted{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        RawRecord r;
        r.compress = GEP_COMPRESS_NONE;
        const uint8_t id = static_cast<uint8_t>(t * kEach + i);
        r.body.assign(static_cast<size_t>(1000 + (id % 7) * 40000), id);
        if (peer->com.send(18, &r, nullptr, nullptr) == 0) ++accepted;
      }
    });
  }
  for (auto& s : senders) s.join();
  ASSERT_GT(accepted.load(), 0);
  for (int n = 0; n < accepted.load(); ++n) {
    gep_listener::message m;
    ASSERT_TRUE(listener.wait_message(&m, 3000)) << n;
    ASSERT_FALSE(m.body.empty());
    const uint8_t id = m.body[0];
    EXPECT_EQ(m.body.size(), static_cast<size_t>(1000 + (id % 7) * 40000));
    EXPECT_EQ(std::count(m.body.begin(), m.body.end(), id),
              static_cast<std::ptrdiff_t>(m.body.size()));
  }

  std::atomic<bool> stop{false};
  std::thread late([&] {
    kycom* com = &peer->com;
    RawRecord r;
    r.body.assign(100, 1);
    while (!stop) com->send(18, &r, nullptr, nullptr);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  peer->com.pimpl()->close();  // the descriptor goes while the other thread keeps sending
  stop = true;
  late.join();
  RawRecord r;
  EXPECT_NE(peer->com.send(18, &r, nullptr, nullptr), 0);
  ASSERT_TRUE(listener.wait_closed(0, 3000));
}

struct SelfDeleting {
  kycom* com = nullptr;
  std::atomic<bool> deleted{false};
  static void OnEvent(kycom* c, void* user, int event, uint32_t, uint16_t) {
    auto* self = static_cast<SelfDeleting*>(user);
    if (event == KYCOM_EVENT_CONNECTED) {
      delete c;  // from inside its own callback: must not wait for itself
      self->deleted = true;
    }
  }
};

TEST_F(KycomConnection, DeletingFromItsOwnCallbackDoesNotHang) {
  SelfDeleting s;
  s.com = new kycom(nullptr, &SelfDeleting::OnEvent, &s);
  ASSERT_EQ(s.com->connect(u"127.0.0.1", listener.port()), 0);
  ASSERT_TRUE(KycomPeer::WaitUntil([&] { return s.deleted.load(); }));
  ASSERT_TRUE(listener.wait_closed(0, 3000));
}

TEST_F(KycomConnection, SessionsAndSerialsCountFromOne) {
  KycomPeer a, b;
  EXPECT_EQ(b.com.pimpl()->session_id(), a.com.pimpl()->session_id() + 1);
  Connect(a);
  RawRecord r;
  ASSERT_EQ(a.com.send(16, &r, nullptr, nullptr), 0);
  ASSERT_EQ(a.com.send(16, &r, nullptr, nullptr), 0);
  gep_listener::message m1, m2;
  ASSERT_TRUE(listener.wait_message(&m1, 3000));
  ASSERT_TRUE(listener.wait_message(&m2, 3000));
  EXPECT_EQ(m1.header.serial, 1u);
  EXPECT_EQ(m2.header.serial, 2u);
}

}  // namespace
