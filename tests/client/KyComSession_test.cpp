#include "client/KyComSession.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "kycom/msg/gep_msg_records.h"
#include "platform/wnd/test_harness.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/ClosedPort.h"
#include "tests/test_patience.h"

namespace {

using app_test::ClosedPort;

struct Received {
  UINT message;
  int32_t result;
  uint32_t code;
  bool has_payload;
  bool current;
  KyComSession* session;
};

// An owner window that keeps what the sessions post and frees each record as a handler must.
class OwnerWindow : public CWnd {
 public:
  std::vector<Received> received;
  KyComSession* session = nullptr;  // the live session the "handler" knows
  gep_msg_19 last19;

  BOOL Make() { return CreateEx(0, nullptr, u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message >= WM_SESSION_BASE && message <= kLastSessionMessage) {
      auto* record = reinterpret_cast<SessionMessageRecord*>(wparam);
      auto* from = reinterpret_cast<KyComSession*>(lparam);
      const bool live = from == session;
      received.push_back({message, record->result, record->code, record->owns_payload,
                          live && session->IsCurrent(*record), from});
      if (const auto* answer = record->Payload<gep_msg_19>(); answer && record->code == 19)
        last19 = *answer;
      FreeSessionRecord(record);
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
  int Closed() const {
    int n = 0;
    for (const Received& r : received) n += r.message == WM_SESSION_CLOSED;
    return n;
  }
};

class KyComSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    ASSERT_TRUE(owner_.Make());
  }
  // Waits (real time, bounded) for the pending attempt's closed event to be handled.
  bool AwaitClosed(int count) {
    return harness_.RunUntil([&] { return owner_.Closed() >= count; }, 5000);
  }

  // Waits for the attempt's thread to post its event (it stops connecting before it posts),
  // leaving the record in the queue: each wait is woken by a post, not by a clock.
  static bool AwaitAttemptEnded(const KyComSession& session) {
    for (int i = 0; i < 100 && session.connecting(); ++i) {
      MSG look;
      PeekMessageW(&look, nullptr, 0, 0, PM_NOREMOVE);
      if (!session.connecting()) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000 * plinovo_test::Patience(), QS_POSTMESSAGE);
    }
    return !session.connecting();
  }

  platform::wnd::Harness harness_;
  OwnerWindow owner_;
};

std::vector<ServerEntry> Servers(const std::vector<int>& ids) {
  std::vector<ServerEntry> list;
  for (int id : ids) list.push_back({0, static_cast<uint8_t>(id), ClosedPort(), u"127.0.0.1"});
  return list;
}

TEST_F(KyComSessionTest, ConnectsRoundRobinPassingOverFailedServersAndPreferringTheLine) {
  struct Case {
    const char* what;
    std::vector<int> ids;
    int preferred;
    std::vector<int> attempts;  // entry index of each attempt, one Connect after each close
  };
  const Case cases[] = {
      {"three servers, no preferred line", {1, 2, 3}, 0, {0, 1, 2, 0}},
      {"preferred line is entry 2 of four", {1, 1, 7, 1}, 7, {2, 3}},
      {"preferred line matches nothing", {1, 2}, 9, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.received.clear();
    KyComSession session(owner_.m_hWnd, u"login", Servers(c.ids), c.preferred);
    owner_.session = &session;
    for (size_t i = 0; i < c.attempts.size(); ++i) {
      session.Connect();
      EXPECT_EQ(session.attempted_index(), c.attempts[i]) << "attempt " << i;
      ASSERT_TRUE(AwaitClosed(static_cast<int>(i) + 1));
      EXPECT_FALSE(session.connecting());
      EXPECT_EQ(session.servers()[static_cast<size_t>(c.attempts[i])].status, 255);
    }
    for (const Received& r : owner_.received) EXPECT_TRUE(r.current);
    session.Close();
    EXPECT_EQ(session.connection(), nullptr);
    EXPECT_FALSE(session.active());
  }
}

TEST_F(KyComSessionTest, AnEmptyListStartsNothing) {
  KyComSession empty(owner_.m_hWnd, u"", {}, 0);
  empty.Connect();
  EXPECT_EQ(empty.connection(), nullptr);
  EXPECT_EQ(empty.attempted_index(), -1);
  EXPECT_FALSE(empty.connecting());
}

TEST_F(KyComSessionTest, AnEventOfAReplacedOrClosedAttemptIsNotCurrent) {
  KyComSession session(owner_.m_hWnd, u"", Servers({1, 1}), 0);
  owner_.session = &session;
  session.Connect();
  // Let the first attempt end on its own thread, but keep its record queued.
  ASSERT_TRUE(AwaitAttemptEnded(session));
  const uint64_t first = session.generation();
  session.Connect();  // replaces the first attempt while its record waits
  EXPECT_NE(session.generation(), first);
  ASSERT_TRUE(AwaitClosed(2));
  ASSERT_EQ(owner_.received.size(), 2u);
  EXPECT_FALSE(owner_.received[0].current) << "the replaced attempt's closed event";
  EXPECT_TRUE(owner_.received[1].current);

  // An attempt the owner closed while its record waits: the owner gave up on it.
  session.Connect();
  ASSERT_TRUE(AwaitAttemptEnded(session));
  session.Close();
  EXPECT_EQ(session.generation(), 0u);
  ASSERT_TRUE(AwaitClosed(3));
  EXPECT_FALSE(owner_.received[2].current) << "the closed attempt's closed event";
}

TEST_F(KyComSessionTest, AnswersArePostedWithTheirCopiesAndFailuresAreDropped) {
  KyComSession session(owner_.m_hWnd, u"", {}, 0);
  owner_.session = &session;
  gep_msg_19 login;
  login.result = 0;
  login.users.resize(1);
  login.users[0].nick = u"小明";
  const kycom_context_header header(5, 6, 7);
  const gep_msg_330 update;

  session.OnMessage(KYCOM_RESULT_TIMEOUT, 19, &login, nullptr, header, session.generation());
  session.OnMessage(KYCOM_RESULT_FAILED, 19, &login, nullptr, header, session.generation());
  session.OnMessage(KYCOM_RESULT_OK, 19, &login, nullptr, header, session.generation());
  session.OnMessage(KYCOM_RESULT_OK, 330, &update, nullptr, header, session.generation());
  login.users[0].nick = u"changed after the call";
  harness_.RunUntilIdle();

  ASSERT_EQ(owner_.received.size(), 2u) << "time-out and failure never reach the window";
  EXPECT_EQ(owner_.received[0].message, WM_SESSION_BASE + 19);
  EXPECT_TRUE(owner_.received[0].has_payload);
  ASSERT_EQ(owner_.last19.users.size(), 1u);
  EXPECT_EQ(owner_.last19.users[0].nick, u"小明") << "a deep copy, not the caller's record";
  EXPECT_EQ(owner_.received[1].message, WM_SESSION_BASE + 330);
  EXPECT_FALSE(owner_.received[1].has_payload);
}

TEST_F(KyComSessionTest, RecordsOfAGoneOwnerAreFreed) {
  gep_msg_39 zones;
  zones.directories.resize(1);
  {
    OwnerWindow gone;
    ASSERT_TRUE(gone.Make());
    KyComSession session(gone.m_hWnd, u"", {}, 0);
    for (int i = 0; i < 3; ++i)
      session.OnMessage(KYCOM_RESULT_OK, 39, &zones, nullptr, kycom_context_header(), 1);
    gone.DestroyWindow();  // the queued records go with the window
    // Posting to a window that no longer exists frees the record at once.
    session.OnMessage(KYCOM_RESULT_OK, 39, &zones, nullptr, kycom_context_header(), 1);
  }
  harness_.RunUntilIdle();
  EXPECT_TRUE(owner_.received.empty());
  // Leaks, if any, are reported by the leak checker of the sanitizer build.
}

TEST_F(KyComSessionTest, SessionClosedBeforeItsRecordsArriveStillDeliversThem) {
  auto session = std::make_unique<KyComSession>(owner_.m_hWnd, u"", Servers({1}), 0);
  owner_.session = session.get();
  session->Connect();
  ASSERT_TRUE(AwaitAttemptEnded(*session));
  session->Close();
  session.reset();
  owner_.session = nullptr;
  harness_.RunUntilIdle();
  ASSERT_EQ(owner_.received.size(), 1u);
  EXPECT_FALSE(owner_.received[0].current) << "the session is no longer live";
}

}  // namespace
