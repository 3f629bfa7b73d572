// The room's recovery model on its own: the steps it takes as a function of its state and the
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
  return r;
}

TEST(RoomRecovery, ASilentConnectionIsAskedForWithAGrowingPause) {
  RoomRecovery r = LoggedIn(0);
  r.Silent(60000);
  EXPECT_TRUE(r.lost());
  const auto steps = Steps(r, 60000, 400000);
  std::vector<uint64_t> asks;
  for (const auto& [at, step] : steps) {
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

// However long the server stays silent, a returning login out on its connection is the only
// one: nothing is asked for while it waits, and probes follow it on its connection.
TEST(RoomRecovery, AReturningLoginIsTheOnlyOneOutAndIsProbed) {
  RoomRecovery r = LoggedIn(0);
  r.Closed(10000);
  ASSERT_EQ(r.Next(12000), Step::kAsk);
  r.Enter(13000);
  r.LoginSent(13000);
  ASSERT_TRUE(r.returning());
  std::vector<uint64_t> probes;
  for (const auto& [at, step] : Steps(r, 13000, 600000)) {
    ASSERT_EQ(step, Step::kProbe) << "asked again at " << at;
    probes.push_back(at);
  }
  ASSERT_FALSE(probes.empty());
  EXPECT_EQ(probes.front(), 13000 + RoomRecovery::kAnswerLostMs);
  for (size_t i = 1; i < probes.size(); ++i)
    EXPECT_EQ(probes[i] - probes[i - 1], RoomRecovery::kProbeEveryMs);
  // A probe answered before the login's answer could have been dropped says nothing; after
  // it, the login is over and the next ask goes out at once.
  EXPECT_FALSE(r.LoginAnswerLost(13000 + 30000));
  EXPECT_TRUE(r.LoginAnswerLost(13000 + RoomRecovery::kAnswerLostMs));
  r.Restart(600000);
  EXPECT_EQ(r.Next(600000), Step::kAsk);
  EXPECT_EQ(r.given_up(), 0) << "a login the server read is not given up";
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
    RoomRecovery r = LoggedIn(0);
    r.Closed(0);
    r.Next(2000);
    r.Enter(3000);
    r.LoginSent(3000);
    r.GiveUpLogin(14000);  // the user was told the entry timed out
    ASSERT_EQ(r.given_up(), 1);
    r.Enter(50000);
    r.LoginSent(50000);
    r.LoggedIn(50000);
    Steps(r, 50000, 50000 + c.elsewhere_at);
    EXPECT_EQ(r.TakeOwnElsewhere(), c.own);
    EXPECT_FALSE(r.TakeOwnElsewhere()) << "one given-up login explains one elsewhere";
  }
}

}  // namespace
