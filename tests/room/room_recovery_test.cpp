// The room's recovery model on its own: the silence it judges from the server's answers and
// the time, what the header shows, and the steps it takes as a function of its state and the
// time.
#include <gtest/gtest.h>

#include <vector>

#include "room/core/RoomRecovery.h"

namespace {

using Phase = RoomRecovery::Phase;
using Step = RoomRecovery::Step;

// The steps taken from `from` to `to` (ms), looking every `every` ms, with their times.
std::vector<std::pair<uint64_t, Step>> Steps(RoomRecovery& r, uint64_t from, uint64_t to,
                                             uint64_t every = 1000) {
  std::vector<std::pair<uint64_t, Step>> taken;
  for (uint64_t now = from; now <= to; now += every)
    for (Step s = r.Next(now); s != Step::kNone; s = r.Next(now)) taken.push_back({now, s});
  return taken;
}

RoomRecovery LoggedIn(uint64_t now) {
  RoomRecovery r;
  r.Enter(now);
  r.LoginSent(now);
  r.LoggedIn(now);
  r.Shown();
  return r;
}

TEST(RoomRecovery, ASilentConnectionIsAskedForWithAGrowingPause) {
  RoomRecovery r = LoggedIn(0);
  ASSERT_EQ(r.Look(60000), RoomRecovery::Verdict::kUnstable);  // two periods of 30 s
  EXPECT_TRUE(r.lost());
  const auto steps = Steps(r, 60000, 400000);
  std::vector<uint64_t> asks;
  for (const auto& [at, step] : steps) {
    if (step == Step::kProbe) continue;  // the probe the silent period made due
    ASSERT_EQ(step, Step::kAsk);
    asks.push_back(at);
  }
  EXPECT_EQ(asks, (std::vector<uint64_t>{62000, 72000, 92000, 132000, 212000, 372000}));
  // The silent connection answers again: back, and an entry for the ask is not taken.
  EXPECT_TRUE(r.Answered(400000));
  EXPECT_FALSE(r.lost());
  EXPECT_TRUE(r.TakeUnneededEntry());
  EXPECT_FALSE(r.TakeUnneededEntry());
}

// An entry's login goes out only once the server answered a probe on its connection: into a
// silent server goes nothing but probes, one every kProbeEveryMs, and nothing is asked for.
TEST(RoomRecovery, TheLoginWaitsForTheServerToAnswerAProbe) {
  RoomRecovery r = LoggedIn(0);
  r.Closed(10000);
  ASSERT_EQ(r.Next(12000), Step::kAsk);
  r.Enter(13000);
  EXPECT_EQ(r.Next(13000), Step::kNone) << "probed before the connection was made";
  r.Connected(13500);
  std::vector<uint64_t> probes;
  for (const auto& [at, step] : Steps(r, 13500, 300500, 500)) {
    ASSERT_EQ(step, Step::kProbe) << "at " << at;
    probes.push_back(at);
  }
  ASSERT_GE(probes.size(), 2u);
  EXPECT_EQ(probes.front(), 13500u);
  for (size_t i = 1; i < probes.size(); ++i)
    EXPECT_EQ(probes[i] - probes[i - 1], RoomRecovery::kProbeEveryMs);
  // The server answers: the login, and nothing before it.
  EXPECT_FALSE(r.Answered(301000));
  EXPECT_EQ(r.Next(301000), Step::kLogin);
  r.LoginSent(301000);
  EXPECT_EQ(r.Next(301000), Step::kNone);
  r.LoggedIn(301100);
  EXPECT_FALSE(r.lost());
  EXPECT_EQ(r.NextDue(), 0u);
}

// A returning login the server read after the library dropped its answer: probes follow it,
// and a probe answered once the answer can no longer come sends the check. The check's answer
// says whether the server took it: the room is live on the connection, or asks again at once.
TEST(RoomRecovery, AReturningLoginWhoseAnswerWasLostIsChecked) {
  const struct {
    const char* what;
    bool taken;
  } cases[] = {{"taken", true}, {"not taken", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoomRecovery r = LoggedIn(0);
    r.Closed(10000);
    ASSERT_EQ(r.Next(12000), Step::kAsk);
    r.Enter(13000);
    r.Connected(13000);
    ASSERT_EQ(r.Next(13000), Step::kProbe);
    r.Answered(13010);
    ASSERT_EQ(r.Next(13010), Step::kLogin);
    r.LoginSent(13010);
    ASSERT_TRUE(r.returning());
    // A probe answered while the login's answer may still come says nothing.
    r.Answered(13010 + 30000);
    EXPECT_EQ(r.Next(13010 + 30000), Step::kNone);
    std::vector<uint64_t> probes;
    for (const auto& [at, step] : Steps(r, 13010, 200010, 500)) {
      ASSERT_EQ(step, Step::kProbe) << "asked again at " << at;
      probes.push_back(at);
    }
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes.front(), 13010 + RoomRecovery::kAnswerLostMs);
    r.Answered(200100);
    ASSERT_EQ(r.Next(200100), Step::kCheck);
    EXPECT_TRUE(r.checking());
    // Another probe answered while the check's answer may still come sends no second check.
    r.Answered(200200);
    EXPECT_EQ(r.Next(200200), Step::kNone);
    r.Checked(c.taken, 200300);
    EXPECT_EQ(r.lost(), !c.taken);
    EXPECT_EQ(r.Next(200300), c.taken ? Step::kNone : Step::kAsk);
    EXPECT_EQ(r.given_up(), 0) << "a login the server read is not given up";
  }
}

// The user is told an entry timed out: with no login out nothing is left for the server to
// take; a returning login stays out, so that its acceptance is the entry; a first entry's is
// given up.
TEST(RoomRecovery, AnEntryToldAsTimedOutLeavesNothingToTakeLater) {
  const struct {
    const char* what;
    bool returning;
    bool login_out;
    bool closes;
    int given_up;
  } cases[] = {{"returning, probing", true, false, true, 0},
               {"returning, login out", true, true, false, 0},
               {"first, probing", false, false, true, 0},
               {"first, login out", false, true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoomRecovery r;
    if (c.returning) {
      r = LoggedIn(0);
      r.Closed(1000);
      ASSERT_EQ(r.Next(3000), Step::kAsk);
    }
    r.Enter(4000);
    r.Connected(4000);
    ASSERT_EQ(r.Next(4000), Step::kProbe);
    if (c.login_out) {
      r.Answered(4010);
      ASSERT_EQ(r.Next(4010), Step::kLogin);
      r.LoginSent(4010);
    }
    EXPECT_EQ(r.GiveUpLogin(16000), c.closes);
    EXPECT_EQ(r.given_up(), c.given_up);
    EXPECT_EQ(r.phase() == Phase::kLoggingIn, !c.closes);
    if (c.returning && !c.closes) {
      r.LoggedIn(20000);  // the late answer
      EXPECT_FALSE(r.lost());
    }
  }
}

TEST(RoomRecovery, AFailedReturningLoginWaitsForTheBackOffsStep) {
  RoomRecovery r = LoggedIn(0);
  r.Closed(0);
  ASSERT_EQ(r.Next(2000), Step::kAsk);  // the next ask is due at 12 s, the pause now 20 s
  r.Enter(3000);
  r.LoginSent(3000);
  r.Closed(4000);  // refused at the door
  EXPECT_EQ(r.phase(), Phase::kLost);
  EXPECT_EQ(r.Next(23000), Step::kNone);
  EXPECT_EQ(r.Next(24000), Step::kAsk);
  // A first entry that fails is not brought back.
  RoomRecovery first;
  first.Enter(0);
  first.LoginSent(0);
  first.Closed(1000);
  EXPECT_EQ(first.phase(), Phase::kOut);
  EXPECT_EQ(first.NextDue(), 0u);
}

// A login given up before its answer may still be accepted by its server: one "logged in
// elsewhere" is then taken as its doing, not another person's, until the grace after the next
// accepted login has passed.
TEST(RoomRecovery, ALoginGivenUpExplainsOneElsewhereWithinItsGrace) {
  const struct {
    const char* what;
    uint64_t elsewhere_at;  // after the accepted login at 0
    bool own;
  } cases[] = {{"at once", 100, true},
               {"within the grace", RoomRecovery::kGivenUpGraceMs - 1000, true},
               {"past the grace", RoomRecovery::kGivenUpGraceMs + 1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoomRecovery r;
    r.Enter(3000);
    r.LoginSent(3000);
    ASSERT_TRUE(r.GiveUpLogin(14000));  // the user was told the first entry timed out
    ASSERT_EQ(r.given_up(), 1);
    r.Enter(50000);
    r.LoginSent(50000);
    r.LoggedIn(50000);
    Steps(r, 50000, 50000 + c.elsewhere_at);
    EXPECT_EQ(r.TakeOwnElsewhere(), c.own);
    EXPECT_FALSE(r.TakeOwnElsewhere()) << "one given-up login explains one elsewhere";
  }
}

// The silence judged from the server's answers and the time, at the watchdog's looks: what the
// looks find and what the header shows after each, for keep-alive periods and answers.
TEST(RoomRecovery, TheSilenceIsJudgedFromTheAnswersAndTheTime) {
  using Verdict = RoomRecovery::Verdict;
  using Header = RoomRecovery::Header;
  struct Found {
    uint64_t at;
    Verdict verdict;
    Header header;
  };
  const struct {
    const char* what;
    uint64_t period;
    bool shown;                     // the login's answer applied
    std::vector<uint64_t> answers;  // when the server answered a keep-alive
    uint64_t until;
    std::vector<Found> found;
  } cases[] = {
      {"answered every period", 30000, true, {30000, 60000, 90000, 120000}, 170000, {}},
      {"silent from the login",
       30000,
       true,
       {},
       320000,
       {{60000, Verdict::kUnstable, Header::kReconnecting},
        {120000, Verdict::kNetworkLost, Header::kNotConnected},
        {215000, Verdict::kNetworkLost, Header::kNotConnected},
        {310000, Verdict::kNetworkLost, Header::kNotConnected}}},
      {"a short heart time",
       20000,
       true,
       {},
       150000,
       {{40000, Verdict::kUnstable, Header::kReconnecting},
        {80000, Verdict::kNetworkLost, Header::kNotConnected},
        {145000, Verdict::kNetworkLost, Header::kNotConnected}}},
      {"answered again while unstable, then silent again",
       30000,
       true,
       {70000},
       200000,
       {{60000, Verdict::kUnstable, Header::kReconnecting},
        {130000, Verdict::kUnstable, Header::kReconnecting},
        {190000, Verdict::kNetworkLost, Header::kNotConnected}}},
      {"the login's answer still being applied", 30000, false, {}, 300000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoomRecovery r;
    r.Enter(0);
    r.LoginSent(0);
    r.LoggedIn(0, c.period);
    if (c.shown) r.Shown();
    EXPECT_EQ(r.header(), c.shown ? Header::kNormal : Header::kReconnecting);
    std::vector<Found> found;
    size_t next_answer = 0;
    for (uint64_t now = RoomRecovery::kLookEveryMs; now <= c.until;
         now += RoomRecovery::kLookEveryMs) {
      if (next_answer < c.answers.size() && c.answers[next_answer] == now) {
        r.Answered(now);
        ++next_answer;
        EXPECT_EQ(r.header(), Header::kNormal) << "answered at " << now;
      }
      const Verdict v = r.Look(now);
      if (v != Verdict::kNone) found.push_back({now, v, r.header()});
    }
    ASSERT_EQ(found.size(), c.found.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].at, c.found[i].at) << i;
      EXPECT_EQ(found[i].verdict, c.found[i].verdict) << i;
      EXPECT_EQ(found[i].header, c.found[i].header) << i;
    }
  }
}

// The header says "not connected" from the network's loss until a login is accepted: the next
// loss starts at "reconnecting" again.
TEST(RoomRecovery, TheHeaderStaysNotConnectedUntilALoginIsAccepted) {
  using Header = RoomRecovery::Header;
  RoomRecovery r;
  r.Enter(0);
  r.LoginSent(0);
  r.LoggedIn(0, 30000);
  r.Shown();
  ASSERT_EQ(r.Look(120000), RoomRecovery::Verdict::kNetworkLost);
  r.Closed(121000);
  EXPECT_EQ(r.header(), Header::kNotConnected);
  ASSERT_EQ(r.Next(123000), Step::kAsk);
  r.Enter(124000);
  r.Connected(124000);
  EXPECT_EQ(r.header(), Header::kNotConnected) << "an entry under way is not the room back";
  r.LoginSent(125000);
  r.LoggedIn(125100, 30000);
  EXPECT_EQ(r.header(), Header::kReconnecting) << "accepted, its answer not yet applied";
  r.Shown();
  EXPECT_EQ(r.header(), Header::kNormal);
  r.Closed(130000);
  EXPECT_EQ(r.header(), Header::kReconnecting);
}

// A keep-alive period without an answer makes a probe due at the next look, and again each
// period while nothing is answered; an answer puts it a period off again.
TEST(RoomRecovery, APeriodWithoutAnAnswerSendsAProbe) {
  RoomRecovery r;
  r.Enter(0);
  r.LoginSent(0);
  r.LoggedIn(0, 30000);
  r.Shown();
  std::vector<uint64_t> probes;
  for (uint64_t now = 5000; now <= 100000; now += RoomRecovery::kLookEveryMs) {
    if (now == 40000) r.Answered(now);
    r.Look(now);
    for (Step s = r.Next(now); s != Step::kNone; s = r.Next(now))
      if (s == Step::kProbe) probes.push_back(now);
  }
  EXPECT_EQ(probes, (std::vector<uint64_t>{30000, 70000, 100000}));
}

}  // namespace
