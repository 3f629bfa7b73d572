// End to end: the exported kycom against the server side of the record layer on 127.0.0.1.
// Lobby login with keep-alive, room login with hundreds of users, chat both ways, the server
// request 270 answered with 271, time-outs, undecodable bodies and the client's restrictions.
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "kycom/gep/gep_listener.h"
#include "kycom/gep/gep_result.h"
#include "kycom/kycom.h"
#include "kycom/kycom_pimpl.h"
#include "kycom/msg/gep_msg_type_table.h"
#include "kycom/msg/gep_server_records.h"
#include "tests/kycom/msg/kycom_test_client.h"
#include "tests/kycom/test_records.h"
#include "tests/kycom/virtual_clock.h"

namespace {

using kycom_test::Address;

// There is no handler here: the test body plays the server. It pulls raw messages from the
// listener with `Expect`, decodes them with `Decoded`, answers, and checks what the client's
// callback was given with `Deliver`.
class KycomExchange : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(server.start(0), 0);
    ASSERT_EQ(client.com.connect(u"127.0.0.1", server.port()), 0);
    ASSERT_TRUE(client.WaitConnected());
    // Makes sure the server knows the client as connection 0 before a test pushes to that index.
    ASSERT_TRUE(server.wait_connections(1, 3000));
  }
  // Each call consumes one message, so a test's calls also fix the order in which the client
  // sends. After a time-out the default message is returned and the test goes on, already marked
  // failed.
  gep_listener::message Expect(uint16_t type) {
    gep_listener::message m;
    EXPECT_TRUE(server.wait_message(&m, 3000));
    EXPECT_EQ(m.header.msg_type, type);
    return m;
  }
  template <class R>
  R Decoded(const gep_listener::message& m) {
    R r;
    // The decoder returns the number of bytes it used. Comparing that with the body size catches
    // trailing bytes that a field-by-field comparison would miss.
    EXPECT_EQ(gep_server_decode(m, r), static_cast<int32_t>(m.body.size()));
    return r;
  }
  // Takes the client's next delivery and checks its type and delivery result. `result` is the
  // client's own verdict on the exchange, apart from any `result` field inside the record. A
  // record of another type yields a default `R`.
  template <class R>
  R Deliver(unsigned type, int result, Received* out = nullptr) {
    Received r;
    EXPECT_TRUE(client.Receive(&r));
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(r.result, result);
    if (out) *out = r;
    const R* record = std::any_cast<R>(&r.record);
    return record ? *record : R{};
  }

  VirtualReactorClock clock;
  gep_listener server;
  Client client;
};

TEST_F(KycomExchange, LobbyLoginStartsTheKeepAlive) {
  gep_msg_16 hello;
  hello.client_info.my_userid = u"小王";
  hello.client_info.machine_id = u"00-11-22-33-44-55";
  hello.client_info.version = {1, 4, 0, 11};
  kycom_context_header to_lobby(7, 9, 0);
  int ctx = 0;
  ASSERT_EQ(client.com.send(16, &hello, &ctx, &to_lobby), 0);
  gep_listener::message m = Expect(16);
  // The client compresses this request without being asked to; the 271 it sends in another test
  // goes out with flag 0.
  EXPECT_EQ(m.header.compress_flag, GEP_COMPRESS_BZIP2);
  EXPECT_EQ(m.header.ie_count, 1);
  EXPECT_TRUE(Decoded<gep_msg_16>(m) == hello);

  gep_msg_17 answer;
  answer.servers = {{0, 1, 9000, u"lobby.example"}};
  answer.ie_nego_res.resize(1);
  answer.ie_nego_res[0].server_id.assign(16, 1);
  answer.ie_nego_res[0].server_session_id.assign(16, 2);
  answer.ie_nego_res[0].encrypt_seed.assign(16, 3);
  answer.extensions = {{u"randstr", u"abc"}};
  ASSERT_EQ(gep_server_answer(server, m, answer), 0);
  Received r;
  EXPECT_TRUE(Deliver<gep_msg_17>(17, KYCOM_RESULT_OK, &r) == answer);
  EXPECT_EQ(r.context, &ctx);
  EXPECT_EQ(r.header.peer_id, 7);
  EXPECT_EQ(r.header.self_id, 9);
  // The client exposes the serial of its own request as `request_id`, so an answer can be matched
  // with the message that `Expect` returned.
  EXPECT_EQ(r.header.request_id, static_cast<int32_t>(m.header.serial));

  gep_msg_18 login;
  login.proof = u"0123456789abcdef0123456789abcdef";
  ASSERT_EQ(client.com.send(18, &login, nullptr, nullptr), 0);
  m = Expect(18);
  EXPECT_EQ(m.header.dst_id, 7u);  // the first header became the default
  EXPECT_EQ(Decoded<gep_msg_18>(m).proof, login.proof);
  // Sending the 18 is not enough: at this point the login is still unanswered.
  EXPECT_FALSE(client.com.pimpl()->keepalive_running());

  gep_msg_19 welcome;
  welcome.users.resize(1);
  welcome.users[0].user_id = 10001;
  welcome.users[0].sid.assign(16, 0x5A);
  welcome.users[0].nick = u"小王";
  welcome.ie_heart_time = {30};
  ASSERT_EQ(gep_server_answer(server, m, welcome), 0);
  EXPECT_TRUE(Deliver<gep_msg_19>(19, KYCOM_RESULT_OK) == welcome);
  EXPECT_TRUE(client.com.pimpl()->keepalive_running());

  // Twenty seconds of virtual time are enough to bring a 28, although the answer above carried
  // {30} in `ie_heart_time`.
  clock.Advance(20000);
  client.Wake();
  m = Expect(28);
  EXPECT_TRUE(m.body.empty());
  // The keep-alive is sent by the client itself, yet it uses the same default address that the
  // first request set.
  EXPECT_EQ(m.header.dst_id, 7u);
  gep_msg_29 alive;
  alive.server_time = 1700000000;
  alive.groups.resize(1);
  alive.groups[0].nodes.resize(1);
  alive.groups[0].nodes[0].count = 12;
  ASSERT_EQ(gep_server_answer(server, m, alive), 0);
  EXPECT_TRUE(Deliver<gep_msg_29>(29, KYCOM_RESULT_OK) == alive);
}

TEST_F(KycomExchange, FailedOrTimedOutLoginStartsNoKeepAlive) {
  gep_msg_18 login;
  ASSERT_EQ(client.com.send(18, &login, nullptr, nullptr), 0);
  gep_listener::message m = Expect(18);
  gep_msg_19 refused;
  // The exchange itself succeeds, so the delivery below is KYCOM_RESULT_OK; the refusal is in the
  // record's nonzero `result`. The keep-alive depends on both.
  refused.result = 3;
  ASSERT_EQ(gep_server_answer(server, m, refused), 0);
  Deliver<gep_msg_19>(19, KYCOM_RESULT_OK);
  EXPECT_FALSE(client.com.pimpl()->keepalive_running());

  gep_msg_260 room;
  room.credentials.sessionid.assign(16, 1);
  room.credentials.srvsessionid.assign(16, 2);
  room.credentials.rpasswd.assign(16, 3);
  int ctx = 0;
  ASSERT_EQ(client.com.send(260, &room, &ctx, nullptr), 0);
  // Waiting for the 260 to reach the server before moving the clock makes sure the request is
  // under way when its 30 seconds run out.
  Expect(260);
  clock.Advance(30000);
  client.Wake();
  Received r;
  // A time-out is delivered under the type of the missing answer, 261, with a default record and
  // the request's context, so the caller can still tell which request it was.
  gep_msg_261 timed_out = Deliver<gep_msg_261>(261, KYCOM_RESULT_TIMEOUT, &r);
  EXPECT_TRUE(timed_out == gep_msg_261{});
  EXPECT_EQ(r.context, &ctx);
  EXPECT_FALSE(client.com.pimpl()->keepalive_running());
}

TEST_F(KycomExchange, RoomLoginWithHundredsOfUsers) {
  gep_msg_260 room;
  room.credentials.user_id = 10001;
  room.credentials.room_id = 555;
  room.credentials.sessionid.assign(16, 1);
  room.credentials.srvsessionid.assign(16, 2);
  room.credentials.rpasswd.assign(16, 3);
  room.credentials.server = {0, 1, 8100, u"127.0.0.1"};
  room.extensions = {{u"ver", u"1.4"}};
  ASSERT_EQ(client.com.send(260, &room, nullptr, nullptr), 0);
  gep_listener::message m = Expect(260);
  // This request carries both credentials and extensions and counts 2, where the 16 of the lobby
  // login counts 1.
  EXPECT_EQ(m.header.ie_count, 2);
  EXPECT_TRUE(Decoded<gep_msg_260>(m) == room);

  gep_msg_261 answer = kycom_test::RoomLoginAnswer(400);
  answer.windows.resize(2);
  ASSERT_EQ(gep_server_answer(server, m, answer, GEP_COMPRESS_BZIP2), 0);
  gep_msg_261 got = Deliver<gep_msg_261>(261, KYCOM_RESULT_OK);
  // `at(0)` throws if no list was decoded, so a missing list fails the test instead of reading
  // past the end.
  EXPECT_EQ(got.user_lists.at(0).size(), 400u);
  EXPECT_TRUE(got == answer);
  // A successful room login starts the keep-alive just as a lobby login does.
  EXPECT_TRUE(client.com.pimpl()->keepalive_running());
}

TEST_F(KycomExchange, ChatBothWaysAndTheServerRequest270) {
  gep_msg_272 chat;
  chat.message.user_id = 10001;
  chat.message.mode = 1;
  chat.message.srcnick = u"小王";
  chat.message.message = u"┃400┃┃0┃┃0┃┃0┃┃12┃┃宋体┃┃大家好┃";
  ASSERT_EQ(client.com.send(272, &chat, nullptr, nullptr), 0);
  gep_listener::message m = Expect(272);
  EXPECT_TRUE(Decoded<gep_msg_272>(m) == chat);
  gep_msg_273 ok;
  ok.ids = {10001};
  ASSERT_EQ(gep_server_answer(server, m, ok), 0);
  EXPECT_TRUE(Deliver<gep_msg_273>(273, KYCOM_RESULT_OK) == ok);

  // A chat line of somebody else, pushed as a notification.
  gep_msg_272 line = chat;
  // Only the user id differs from the line the client sent, so equality below shows that the
  // pushed record was delivered and not an echo of its own.
  line.message.user_id = 20002;
  ASSERT_EQ(gep_server_send(server, 0, 272, 77, Address(1, 2), line), 0);
  Received r;
  EXPECT_TRUE(Deliver<gep_msg_272>(272, KYCOM_RESULT_OK, &r) == line);
  // No request stands behind a notification, so there is no context to return.
  EXPECT_EQ(r.context, nullptr);
  EXPECT_EQ(r.header.request_id, 77);
  // For a pushed message `peer_id` is the destination and `self_id` the source as they stood on
  // the wire: `Address(1, 2)` has source 1 and destination 2.
  EXPECT_EQ(r.header.peer_id, 2);
  EXPECT_EQ(r.header.self_id, 1);

  // The server asks for an upload; the callback answers 271 with the header it was given.
  client.answer_270 = true;
  gep_msg_270 upload;
  upload.relays.resize(1);
  upload.relays[0].relay = {1, 0, 7000, u"relay.example"};
  upload.relays[0].guid.assign(16, 9);
  upload.video_formats.resize(1);
  upload.audio_formats.resize(1);
  ASSERT_EQ(gep_server_send(server, 0, 270, 91, Address(1, 2), upload), 0);
  EXPECT_TRUE(Deliver<gep_msg_270>(270, KYCOM_RESULT_OK) == upload);
  // The field starts at 1, so 0 proves that the callback ran and its send succeeded. The callback
  // sets it before queueing the delivery, so it is settled once `Deliver` returns.
  EXPECT_EQ(client.answer_270_result, 0);
  m = Expect(271);
  EXPECT_EQ(m.header.serial, 91u);
  // The answer turns the given header round: peer 2 and self 1 go out as source 2 and destination
  // 1. A request with the same header would go to 2.
  EXPECT_EQ(m.header.src_id, 2u);  // back to the request's sender
  EXPECT_EQ(m.header.dst_id, 1u);
  EXPECT_EQ(m.header.dst_sid[0], 1);
  EXPECT_EQ(m.header.ie_count, 1);
  EXPECT_EQ(m.header.compress_flag, 0);
  // Compared byte by byte, because a round trip through the project's own encoder and decoder
  // would not notice both changing together.
  EXPECT_EQ(m.body, (std::vector<uint8_t>{0x00, 0x10, 0, 0, 0, 4, 0, 0, 0, 0}));
  // The 272 has been answered, and sending a 271 opens no pending request of its own.
  EXPECT_EQ(client.com.pimpl()->pending_count(), 0u);
}

TEST_F(KycomExchange, UndecodableBodies) {
  // An answer that breaks off: delivered with -1 and the fields read before.
  ASSERT_EQ(client.com.send(28, "", nullptr, nullptr), 0);
  gep_listener::message m = Expect(28);
  gep_msg_result only_result;
  only_result.result = 0;
  // The type sent comes from the request in `m`, not from the record: a `gep_msg_result` answering
  // a 28 arrives as a 29. The client is still told, because a request was waiting.
  ASSERT_EQ(gep_server_answer(server, m, only_result), 0);  // 29 without its server time
  Deliver<gep_msg_29>(29, KYCOM_RESULT_FAILED);
  // A notification that does not decode reaches nobody; the connection stays.
  ASSERT_EQ(server.send_message(0, 272, 5, Address(1, 2), {}), 0);
  gep_msg_1290 empty;
  // Sent after the broken 272 on the same connection. That it is the next delivery shows both that
  // the 272 was dropped and that the stream carried on.
  ASSERT_EQ(gep_server_send(server, 0, 1290, 6, Address(1, 2), empty), 0);
  Received r;
  EXPECT_TRUE(Deliver<gep_msg_1290>(1290, KYCOM_RESULT_OK, &r) == empty);
  EXPECT_EQ(r.header.request_id, 6);
  // A type the client does not receive is refused.
  gep_msg_284 lookup;
  ASSERT_EQ(gep_server_send(server, 0, 284, 8, Address(1, 2), lookup), 0);
  // Nothing signals a refused message, so the test can only give it time to arrive and then find
  // the queue empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(client.Pending(), 0u);
}

TEST_F(KycomExchange, ClientRestrictionsOnSending) {
  gep_msg_result r;
  kycom_context_header h;
  EXPECT_EQ(client.com.send(273, &r, nullptr, &h), -1);  // only 271 is ever answered
  EXPECT_EQ(client.com.send(19, &r, nullptr, &h), -1);
  EXPECT_EQ(client.com.send(270, &r, nullptr, nullptr), -1);  // only the server sends these
  EXPECT_EQ(client.com.send(296, &r, nullptr, nullptr), -1);
  EXPECT_EQ(client.com.send(1283, &r, nullptr, nullptr), -1);
  // The type's low 16 bits select the procedure.
  gep_msg_16 hello;
  // 65536 + 16 is 0x10010, whose low 16 bits are 0x10, so this goes out as an ordinary 16.
  EXPECT_EQ(client.com.send(65536 + 16, &hello, nullptr, nullptr), 0);
  Expect(16);
  // A record over a limit is not sent.
  gep_msg_272 chat;
  // One character over the limit of 4096, the smallest length that is refused.
  chat.message.message = std::u16string(4097, u'x');
  // The limit message is printed during `send`, so capturing must begin before the call;
  // `GetCapturedStdout` ends it again.
  testing::internal::CaptureStdout();
  EXPECT_EQ(client.com.send(272, &chat, nullptr, nullptr), GEP_E_ENCODE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "member message size 4097 > 4096\n");
  // The empty types send a bare header; their records are never read.
  for (uint16_t type : {0, 34, 44, 65534}) {
    EXPECT_EQ(client.com.send(type, "x", nullptr, nullptr), 0);
    gep_listener::message m = Expect(type);
    EXPECT_TRUE(m.body.empty());
    EXPECT_EQ(m.header.ie_count, 0);
  }
}

TEST_F(KycomExchange, RequestsWithoutAReceivableAnswerAreNeverReported) {
  gep_msg_1282 list;
  ASSERT_EQ(client.com.send(1282, &list, nullptr, nullptr), 0);
  gep_listener::message m = Expect(1282);
  gep_msg_result answer;
  // The server does answer the 1282, but the client does not receive that answer's type, so it
  // must be dropped without a word. The 65534 below gets no answer at all.
  ASSERT_EQ(gep_server_answer(server, m, answer), 0);
  ASSERT_EQ(client.com.send(65534, "", nullptr, nullptr), 0);
  Expect(65534);
  // This is the span after which an ordinary unanswered request is reported as timed out, as the
  // 260 is in the failed login test. Here it must pass with neither a delivery nor a pending entry
  // left over.
  clock.Advance(30000);
  client.Wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(client.Pending(), 0u);
  EXPECT_EQ(client.com.pimpl()->pending_count(), 0u);
}

}  // namespace
