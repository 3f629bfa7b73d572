// The record-level server side: requests decoded through the shared receive procedures, answers
// back to their sender, notifications, and server requests that wait for the client's answer
// (270 -> 271) or time out.
#include "kycom/msg/gep_server_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <any>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tests/kycom/msg/kycom_test_client.h"
#include "tests/kycom/test_records.h"
#include "tests/kycom/virtual_clock.h"

namespace {

using kycom_test::Address;

// What the server's handler saw, with a copy of the record.
struct Seen {
  gep_server_session::received event;  // `record` is not valid after the call
  std::any record;
};

// The handler copies each event into `seen_`, and the test body takes them out one at a time
// through `Next`. Both sides touch the queue only under `m_`, so the assertions run in the test
// body, not in the handler.
class ServerSession : public testing::Test {
 protected:
  void SetUp() override {
    // Set before `start`, so no event can arrive without a handler to take it.
    server.set_handler([this](gep_server_session&, const gep_server_session::received& r) {
      Seen s;
      s.event = r;
      // One case per row of the type table picks the `gep_msg_` struct that the untyped `record`
      // pointer is cast to. A type without a row leaves `Seen::record` empty, which `Record` then
      // reports as a failed expectation.
      switch (r.type) {
#define COPY_RECORD(N, R, IN, OUT, C)                      \
  case N:                                                  \
    s.record = *static_cast<const gep_msg_##R*>(r.record); \
    break;
        GEP_MSG_TYPES(COPY_RECORD)
#undef COPY_RECORD
      }
      std::lock_guard<std::mutex> lock(m_);
      seen_.push_back(std::move(s));
      cv_.notify_all();
    });
    // Port 0 leaves the choice to the system, so clients must ask `server.port()` for the real
    // one.
    ASSERT_EQ(server.start(0), 0);
    ASSERT_EQ(client.com.connect(u"127.0.0.1", server.port()), 0);
    ASSERT_TRUE(client.WaitConnected());
    // The client can see its connection before the server has registered it. Waiting here makes
    // this client connection 0 before a test calls `notify` or `request` on that index, or opens a
    // second socket.
    ASSERT_TRUE(server.listener().wait_connections(1, 3000));
  }
  // Takes the oldest event, waiting up to `ms` for one. On time-out it returns false and leaves
  // `*out` as it was; tests use a short wait of this kind to check that nothing came.
  bool Next(Seen* out, int ms = 3000) {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !seen_.empty(); }))
      return false;
    *out = std::move(seen_.front());
    seen_.pop_front();
    return true;
  }
  template <class R>
  R Record(const Seen& s) {
    // The pointer form of `any_cast` gives null for an empty or differently typed record instead
    // of throwing. The test is then marked failed but goes on with a default `R`.
    const R* r = std::any_cast<R>(&s.record);
    EXPECT_NE(r, nullptr);
    return r ? *r : R{};
  }

  // Declared first, so the virtual time exists before the server and client are built and outlasts
  // both.
  VirtualReactorClock clock;
  gep_server_session server;
  Client client;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Seen> seen_;
};

// A held server keeps what arrives unhandled; resumed, it hands it on in the order it came,
// before what comes after.
TEST_F(ServerSession, AHeldServerHandlesWhatCameInItsOrderOnceResumed) {
  server.hold();
  gep_msg_16 hello;
  for (const char16_t* name : {u"一", u"二", u"三"}) {
    hello.client_info.my_userid = name;
    ASSERT_EQ(client.com.send(16, &hello, nullptr, nullptr), 0);
  }
  // Without this wait the check for an empty `seen_` would prove nothing, since the three messages
  // might still be on their way.
  ASSERT_TRUE(server.wait_kept(3, std::chrono::seconds(5)));
  ASSERT_EQ(server.kept(), 3u);
  {
    std::lock_guard<std::mutex> lock(m_);
    EXPECT_TRUE(seen_.empty()) << "handled while held";
  }
  server.resume();
  // Sent after `resume`, so it may arrive while the kept three are still being handed over.
  // Reading 四 last shows that a new arrival does not overtake them.
  hello.client_info.my_userid = u"四";
  ASSERT_EQ(client.com.send(16, &hello, nullptr, nullptr), 0);
  for (const char16_t* name : {u"一", u"二", u"三", u"四"}) {
    Seen s;
    ASSERT_TRUE(Next(&s));
    EXPECT_EQ(Record<gep_msg_16>(s).client_info.my_userid, name);
  }
  EXPECT_EQ(server.kept(), 0u);
}

TEST_F(ServerSession, RequestsArriveAsRecordsAndAnswersGoBack) {
  gep_msg_16 hello;
  hello.client_info.my_userid = u"小王";
  hello.client_info.version = {1, 4, 0, 11};
  // For a request the header's first number is the destination and the second the source: (7, 9,
  // 0) arrives as dst_id 7 and src_id 9.
  kycom_context_header to_lobby(7, 9, 0);
  int ctx = 0;
  ASSERT_EQ(client.com.send(16, &hello, &ctx, &to_lobby), 0);
  Seen s;
  ASSERT_TRUE(Next(&s));
  EXPECT_EQ(s.event.type, 16);
  EXPECT_EQ(s.event.result, 0);
  EXPECT_EQ(s.event.connection, 0);
  EXPECT_EQ(s.event.address.src_id, 9u);
  EXPECT_EQ(s.event.address.dst_id, 7u);
  EXPECT_TRUE(Record<gep_msg_16>(s) == hello);

  gep_msg_17 answer;
  answer.servers = {{0, 1, 9000, u"lobby.example"}};
  ASSERT_EQ(server.answer(s.event, answer), 0);
  Received r;
  ASSERT_TRUE(client.Receive(&r));
  EXPECT_EQ(r.type, 17u);
  EXPECT_EQ(r.result, KYCOM_RESULT_OK);
  // The context is the caller's own pointer, matched to the request and given back with its
  // answer. Only its address is compared.
  EXPECT_EQ(r.context, &ctx);
  EXPECT_TRUE(std::any_cast<gep_msg_17>(r.record) == answer);

  // A large answer, compressed on request, and a notification.
  gep_msg_260 room;
  room.credentials.sessionid.assign(16, 1);
  room.credentials.srvsessionid.assign(16, 2);
  room.credentials.rpasswd.assign(16, 3);
  ASSERT_EQ(client.com.send(260, &room, nullptr, nullptr), 0);
  ASSERT_TRUE(Next(&s));
  ASSERT_EQ(s.event.type, 260);
  const gep_msg_261 login = kycom_test::RoomLoginAnswer(300);
  ASSERT_EQ(server.answer(s.event, login, -1, GEP_COMPRESS_SNAPPY), 0);
  ASSERT_TRUE(client.Receive(&r));
  EXPECT_EQ(r.type, 261u);
  // The comparison is with the uncompressed original, so the 300-user record must survive both the
  // encoding and the compression.
  EXPECT_TRUE(std::any_cast<gep_msg_261>(r.record) == login);

  gep_msg_272 line;
  line.message.user_id = 20002;
  line.message.message = u"大家好";
  // A nonzero serial passed to `notify` is sent as given, and the client sees it as `request_id`,
  // here 5. There is no request behind it to answer.
  ASSERT_EQ(server.notify(0, 272, 5, Address(1, 2), line), 0);
  ASSERT_TRUE(client.Receive(&r));
  EXPECT_EQ(r.type, 272u);
  EXPECT_EQ(r.header.request_id, 5);
  EXPECT_TRUE(std::any_cast<gep_msg_272>(r.record) == line);
}

TEST_F(ServerSession, ServerRequestIsAnsweredOrTimesOut) {
  // Set before the request goes out, because the client's callback reads it when the 270 arrives.
  client.answer_270 = true;
  gep_msg_270 upload;
  upload.relays.resize(1);
  upload.relays[0].relay = {1, 0, 7000, u"relay.example"};
  upload.relays[0].guid.assign(16, 9);
  int value = 0;
  // `&value` stays with the pending request and returns in the event that closes it, whether that
  // is the answer or the time-out.
  ASSERT_EQ(server.request(0, 270, Address(1, 2), upload, &value), 0);
  Received r;
  ASSERT_TRUE(client.Receive(&r));
  EXPECT_EQ(r.type, 270u);
  EXPECT_TRUE(std::any_cast<gep_msg_270>(r.record) == upload);
  Seen s;
  ASSERT_TRUE(Next(&s));
  EXPECT_EQ(s.event.type, 271);
  EXPECT_EQ(s.event.result, 0);
  EXPECT_EQ(s.event.value, &value);
  EXPECT_EQ(s.event.serial, 1u);  // the connection's own serials, from 1
  EXPECT_EQ(Record<gep_msg_result>(s).result, 0);

  // Unanswered: the 30-second time-out reports -2 with the request's value.
  client.answer_270 = false;
  ASSERT_EQ(server.request(0, 270, Address(1, 2), upload, &value), 0);
  ASSERT_TRUE(client.Receive(&r));
  // Virtual time moves by hand and the listener is woken to act on it, so the 30 seconds pass
  // without a real wait. The client has already taken the 270 by then, with answering switched
  // off.
  clock.Advance(30000);
  server.listener().wake();
  ASSERT_TRUE(Next(&s));
  // A time-out arrives under the answer's type, 271, not the request's 270. A handler has to look
  // at `result` to tell it from a real answer.
  EXPECT_EQ(s.event.type, 271);
  EXPECT_EQ(s.event.result, -2);
  EXPECT_EQ(s.event.serial, 2u);
  EXPECT_EQ(s.event.value, &value);
  // A late answer finds no pending request and reaches nobody.
  gep_msg_result late;
  // `r.header` still belongs to the second 270, so this 271 names exactly the request that has
  // just expired.
  ASSERT_EQ(client.com.send(271, &late, nullptr, &r.header), 0);
  EXPECT_FALSE(Next(&s, 50));

  // Only connection 0 is open here, so index 5 is refused at once and nothing is left pending to
  // time out.
  EXPECT_EQ(server.request(5, 270, Address(1, 2), upload), GEP_E_NO_CONNECTION);
}

TEST_F(ServerSession, UndecodableRequestsReachNobody) {
  // A client of our own that writes a 272 whose element runs past the body, then a good one.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The broken message has serial 3 and the good one serial 4, so the serial alone shows which of
  // them reached the handler.
  std::vector<uint8_t> bytes =
      gep_build_message(272, 3, Address(2, 1), {0x00, 0x10, 0, 0, 0, 9, 1}, 0, 1);
  gep_msg_272 good;
  good.message.message = u"ok";
  std::vector<uint8_t> body(static_cast<size_t>(gep_body_size(good)));
  gep_body_encode(static_cast<int32_t>(body.size()), body.data(), good);
  const std::vector<uint8_t> second = gep_build_message(272, 4, Address(2, 1), body, 0, 1);
  // Both messages go out in one send. The server must step over the first one's whole body to find
  // where the second begins, and must keep the connection open.
  bytes.insert(bytes.end(), second.begin(), second.end());
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  Seen s;
  ASSERT_TRUE(Next(&s));
  // The fixture's client holds connection 0, so this socket is connection 1.
  EXPECT_EQ(s.event.connection, 1);
  EXPECT_EQ(s.event.serial, 4u);
  EXPECT_TRUE(Record<gep_msg_272>(s) == good);
  EXPECT_FALSE(Next(&s, 50));
  ::close(fd);
}

TEST_F(ServerSession, AnswersAndOwnMessagesCarryTheServersSessionAndSerials) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // A message that never comes makes `recv` fail after three seconds instead of hanging the test.
  timeval limit{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // Reads one whole message and returns its header.
  auto read_header = [fd](gep_header* h) {
    // The buffer starts at header size and `recv` is never asked for more than it lacks, so `got`
    // stops exactly at GEP_HEADER_SIZE. The header is then parsed and the buffer grown by
    // `body_length`; with an empty body the loop simply ends. Reading the body too leaves the
    // stream at the next message, so calls can follow one another.
    std::vector<uint8_t> bytes(GEP_HEADER_SIZE);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::recv(fd, bytes.data() + got, bytes.size() - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
      if (got == GEP_HEADER_SIZE) {
        if (gep_header_read(GEP_HEADER_SIZE, bytes.data(), h) != GEP_HEADER_SIZE) return false;
        bytes.resize(GEP_HEADER_SIZE + h->body_length);
      }
    }
    return true;
  };
  gep_msg_38 list;
  std::vector<uint8_t> body(static_cast<size_t>(gep_body_size(list)));
  gep_body_encode(static_cast<int32_t>(body.size()), body.data(), list);
  const std::vector<uint8_t> bytes =
      gep_build_message(38, 6, Address(2, 1), body, 0, gep_body_ie_count(list), 0x5EC7104D);
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  Seen s;
  ASSERT_TRUE(Next(&s));
  ASSERT_EQ(s.event.type, 38);
  // The session id the client put in its header is remembered per connection and can be read back
  // by index.
  EXPECT_EQ(server.session_of(s.event.connection), 0x5EC7104Du);

  // The answer: the request's serial, its address the other way round, and the server's own
  // session id, not the client's.
  gep_header h;
  ASSERT_EQ(server.answer(s.event, gep_msg_39{}), 0);
  ASSERT_TRUE(read_header(&h));
  EXPECT_EQ(h.msg_type, 39);
  EXPECT_EQ(h.serial, 6u);
  EXPECT_EQ(h.src_id, 1u);
  EXPECT_EQ(h.dst_id, 2u);
  // Kept as the reference for the server's later messages on this connection, which must all carry
  // the same id unless told otherwise.
  const uint32_t own = h.session;
  EXPECT_NE(own, 0u);
  EXPECT_NE(own, 0x5EC7104Du);
  // The server's own messages are numbered by its session, notifications and requests alike,
  // and carry the same session id.
  gep_msg_296 push;
  push.key = u"msg";
  uint32_t serials[3] = {};
  for (int i = 0; i < 2; ++i) {
    // Serial 0 asks the server to number the message itself; the later call with 9 shows a given
    // serial being kept.
    ASSERT_EQ(server.notify(s.event.connection, 296, 0, Address(1, 2), push), 0);
    ASSERT_TRUE(read_header(&h));
    EXPECT_EQ(h.msg_type, 296);
    EXPECT_EQ(h.session, own);
    serials[i] = h.serial;
  }
  gep_msg_270 upload;
  ASSERT_EQ(server.request(s.event.connection, 270, Address(1, 2), upload), 0);
  ASSERT_TRUE(read_header(&h));
  EXPECT_EQ(h.msg_type, 270);
  EXPECT_EQ(h.session, own);
  serials[2] = h.serial;
  EXPECT_NE(serials[0], 0u);
  // Only the steps are checked, not the starting number: if the first notification is n, the
  // second is n+1 and the request n+2, so both kinds draw on one counter.
  EXPECT_EQ(serials[1], serials[0] + 1);
  EXPECT_EQ(serials[2], serials[1] + 1);
  // A notification given its own serial, and an address that names its own session, keep them.
  gep_address other = Address(1, 2);
  // A session already set in the address wins over the server's own, which is filled in for the
  // plain `Address(1, 2)` above.
  other.session = 77;
  ASSERT_EQ(server.notify(s.event.connection, 296, 9, other, push), 0);
  ASSERT_TRUE(read_header(&h));
  EXPECT_EQ(h.session, 77u);
  EXPECT_EQ(h.serial, 9u);
  ::close(fd);
}

}  // namespace
