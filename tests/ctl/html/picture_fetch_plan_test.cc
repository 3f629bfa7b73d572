// The fetcher's choices on a fake clock: pages of pictures from servers of given speeds and
// sizes (slow, silent, fast, the page's own), carried through the plan every 50 ms as the
// fetcher's workers would, each picture decoded as soon as the plan names it.
#include "platform/ctl/html/picture_fetch_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ctl::html {
namespace {

using Ms = PictureFetchPlan::Ms;
using Plan = PictureFetchPlan;

constexpr Ms kStepMs = 50;
const std::string kSite = "http://site.example";

// `count` pictures of `bytes` each from one server per picture ("many") or from one server,
// sending `bytes_per_second` (0: connects and sends nothing).
struct Group {
  int count;
  bool many_servers;
  std::string name;  // the server's (or servers') name; kSite for the page's own
  size_t bytes;
  size_t bytes_per_second;
};

struct Picture {
  std::string url;
  size_t bytes;
  size_t speed;
  std::optional<Ms> started, done, failed;
  size_t received = 0;
  bool running = false;
};

// The page's pictures asked for at 0 in the order of `groups`, run until every picture ended or
// `until`.
std::vector<Picture> Simulate(const std::vector<Group>& groups, Ms until, Ms transfer_ms = 30000) {
  std::vector<Picture> pictures;
  for (const Group& g : groups)
    for (int i = 0; i < g.count; ++i) {
      const std::string server =
          g.name == kSite ? kSite
                          : "http://" + g.name + (g.many_servers ? std::to_string(i) : "") + ".net";
      pictures.push_back(
          {server + "/p" + std::to_string(i), g.bytes, g.bytes_per_second, {}, {}, {}});
    }
  Plan plan;
  plan.SetPage(kSite + "/room.htm");
  plan.SetTransferMs(transfer_ms);
  for (size_t i = 0; i < pictures.size(); ++i) plan.AskWeb(i, pictures[i].url, 0);
  for (Ms now = 0; now <= until; now += kStepMs) {
    for (size_t i = 0; i < pictures.size(); ++i) {
      Picture& p = pictures[i];
      if (!p.running) continue;
      const size_t before = p.received;
      p.received = std::min(p.bytes, p.received + p.speed * kStepMs / 1000);
      if (before <= Plan::kLargeBody && p.received > Plan::kLargeBody && !plan.GrowLarge(i)) {
        plan.Deferred(i, now);  // asked for again later, from nothing
        p.running = false;
        p.received = 0;
        continue;
      }
      plan.Progress(i, p.received, now);
      if (p.received == p.bytes) {
        plan.Arrived(i, p.bytes > Plan::kLargeBody, p.bytes, p.bytes, now);
        p.done = now;
        p.running = false;
      }
    }
    for (Plan::Id id : plan.TransfersToEnd(now)) {
      pictures[id].failed = now;
      pictures[id].running = false;
      plan.Ended(id);
    }
    while (std::optional<Plan::Id> next = plan.NextTransfer(now)) {
      plan.Started(*next, now);
      Picture& p = pictures[*next];
      if (!p.started) p.started = now;
      p.running = true;
    }
    for (Plan::Decode d = plan.TakeDecode(now); d.kind != Plan::Decode::kNone;
         d = plan.TakeDecode(now))
      plan.Decoded(d.id);
    if (std::all_of(pictures.begin(), pictures.end(),
                    [](const Picture& p) { return p.done || p.failed; }))
      break;
  }
  return pictures;
}

struct Span {
  std::optional<Ms> first_start, last_start, last_end;
  int pictures = 0, ended = 0, failed_unasked = 0;
};

Span SpanOf(const std::vector<Picture>& pictures, const std::string& server_part) {
  Span s;
  for (const Picture& p : pictures) {
    if (p.url.find(server_part) == std::string::npos) continue;
    ++s.pictures;
    if (p.started) {
      s.first_start = std::min(s.first_start.value_or(*p.started), *p.started);
      s.last_start = std::max(s.last_start.value_or(*p.started), *p.started);
    }
    if (p.done || p.failed) {
      ++s.ended;
      s.last_end = std::max(s.last_end.value_or(0), p.done ? *p.done : *p.failed);
    }
    if (p.failed && !p.started) ++s.failed_unasked;
  }
  return s;
}

std::string Seconds(const std::optional<Ms>& ms) {
  if (!ms) return "never";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(*ms) / 1000);
  return text;
}

// Each row: the page's pictures in page order; the five site pictures (2 KB each from the page's
// own fast server) come last. The row says by when they have all started and all arrived.
TEST(PictureFetchPlanTest, TheSitesOwnPicturesAreNeverHeldBySlowOrSilentServers) {
  const Group site{5, false, kSite, 2048, 10 << 20};
  const struct Row {
    const char* name;
    std::vector<Group> before;  // the pictures before the site's
    Ms started_by, arrived_by;
  } rows[] = {
      {"30 servers sending 1 MB at 5,000 B/s", {{30, true, "slow", 1 << 20, 5000}}, 0, 50},
      {"30 servers sending 1 MB at 1,000 B/s", {{30, true, "slow", 1 << 20, 1000}}, 0, 50},
      {"64 servers sending 1 MB at 5,000 B/s", {{64, true, "slow", 1 << 20, 5000}}, 0, 50},
      {"30 silent servers", {{30, true, "silent", 4096, 0}}, 0, 50},
      {"30 pictures of one silent server", {{30, false, "silent", 4096, 0}}, 0, 50},
      {"a fast site alone", {}, 0, 50},
      {"30 fast pictures of the site before them", {{30, false, kSite, 20000, 10 << 20}}, 250, 300},
      {"mixed: 12 slow, 12 silent, 12 fast servers",
       {{12, true, "slow", 1 << 20, 5000},
        {12, true, "silent", 4096, 0},
        {12, true, "fast", 50000, 1 << 20}},
       0,
       50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Group> groups = row.before;
    groups.push_back(site);
    const std::vector<Picture> pictures = Simulate(groups, 600'000);
    const Span mine = SpanOf(pictures, kSite);
    std::printf("%-45s the site's pictures started by %s, arrived by %s\n", row.name,
                Seconds(mine.last_start).c_str(), Seconds(mine.last_end).c_str());
    EXPECT_EQ(mine.ended, mine.pictures);
    ASSERT_TRUE(mine.last_start && mine.last_end);
    EXPECT_LE(*mine.last_start, row.started_by);
    EXPECT_LE(*mine.last_end, row.arrived_by);
    // Whatever else happened, nothing failed without being asked for.
    EXPECT_EQ(SpanOf(pictures, "http://").failed_unasked, 0);
  }
}

// Other servers' pictures are not held for long by slow or silent ones before them either, and
// every transfer's time counts from its own start: a picture that waited its turn behind the
// per-server limit still gets its whole time, and none fails unasked.
TEST(PictureFetchPlanTest, SlowTransfersGiveWayAndEachRunsItsOwnTime) {
  {
    SCOPED_TRACE("30 slow servers, then 5 pictures of a fast server that is not the site");
    const std::vector<Picture> p =
        Simulate({{30, true, "slow", 1 << 20, 5000}, {5, false, "fast", 2048, 10 << 20}}, 600'000);
    const Span fast = SpanOf(p, "//fast");
    ASSERT_TRUE(fast.last_end);
    // The slow ones give way a slot's fresh time after they start, six at a time.
    EXPECT_LE(*fast.last_end, 30 / 6 * Plan::kFreshMs + 500);
    std::printf("30 slow servers, then another fast server:    its pictures arrived by %s\n",
                Seconds(fast.last_end).c_str());
    // 1 MB at 5,000 B/s takes 210 s: each slow transfer ends at its own 30 s.
    for (const Picture& q : p)
      if (q.url.find("//slow") != std::string::npos) {
        ASSERT_TRUE(q.started && q.failed);
        EXPECT_EQ(*q.failed - *q.started, 30000);
      }
  }
  {
    SCOPED_TRACE("64 slow servers, more than the places, then 5 pictures of a fast server");
    const std::vector<Picture> p =
        Simulate({{64, true, "slow", 1 << 20, 5000}, {5, false, "fast", 2048, 10 << 20}}, 600'000);
    const Span fast = SpanOf(p, "//fast");
    ASSERT_TRUE(fast.last_end);
    // Once every place is taken the slowest that had their slow window give way, a slot's worth
    // at a time: the fast pictures come after the other slow servers were asked for, well within
    // the time-out the places' holders would otherwise keep them.
    EXPECT_LE(*fast.last_end, 15000);
    EXPECT_EQ(SpanOf(p, "//slow").failed_unasked, 0);
    std::printf("64 slow servers, then another fast server:    its pictures arrived by %s\n",
                Seconds(fast.last_end).c_str());
  }
  {
    SCOPED_TRACE("30 pictures of one silent server");
    const std::vector<Picture> p = Simulate({{30, false, "silent", 4096, 0}}, 600'000);
    const Span silent = SpanOf(p, "//silent");
    EXPECT_EQ(silent.failed_unasked, 0);
    EXPECT_EQ(silent.ended, 30);
    // Six at a time, each ended when it brought nothing for the slow window.
    for (const Picture& q : p) {
      ASSERT_TRUE(q.started && q.failed);
      EXPECT_EQ(*q.failed - *q.started, Plan::kSlowMs);
    }
    EXPECT_EQ(*silent.last_end, 30 / 6 * Plan::kSlowMs);
  }
  {
    SCOPED_TRACE("a server trickling 600 B/s keeps its transfer alive until the fetch time-out");
    const std::vector<Picture> p = Simulate({{1, false, "trickle", 1 << 20, 600}}, 600'000, 20000);
    ASSERT_TRUE(p[0].failed);
    EXPECT_EQ(*p[0].failed - *p[0].started, 20000);
  }
  {
    SCOPED_TRACE("fast servers alone: six from each at once, the rest as they end");
    const std::vector<Picture> p = Simulate({{20, false, "fast", 200000, 100000}}, 600'000);
    for (const Picture& q : p) EXPECT_TRUE(q.done);
    // Six at a time, two seconds each.
    EXPECT_EQ(*SpanOf(p, "//fast").last_end, 8000);
  }
}

// The picture worker's order: local pictures first, then plain web ones the cheapest first, then
// costly ones only once no plain one can still come or they waited kCostlyWaitMs.
TEST(PictureFetchPlanTest, PlainPicturesAreDecodedBeforeCostlyOnes) {
  Plan plan;
  plan.SetPage(kSite + "/room.htm");
  for (Plan::Id id : {1, 2, 3}) plan.AskWeb(id, kSite + "/" + std::to_string(id), 0);
  for (Plan::Id id : {1, 2, 3}) {
    ASSERT_EQ(plan.NextTransfer(0), std::optional<Plan::Id>(id));
    plan.Started(id, 0);
  }
  plan.Arrived(1, true, 5'000'000, 300'000, 10);  // costly
  plan.Arrived(2, false, 9000, 9000, 20);
  plan.AskLocal(7, 30);
  Plan::Decode d = plan.TakeDecode(40);
  EXPECT_EQ(d.kind, Plan::Decode::kLocal);
  EXPECT_EQ(d.id, 7u);
  d = plan.TakeDecode(40);
  EXPECT_EQ(d.kind, Plan::Decode::kWeb);
  EXPECT_EQ(d.id, 2u);
  plan.Decoded(2);
  // Picture 3 may still turn out plain: the costly one waits, at most kCostlyWaitMs.
  d = plan.TakeDecode(50);
  EXPECT_EQ(d.kind, Plan::Decode::kNone);
  ASSERT_TRUE(d.retry_at);
  EXPECT_EQ(*d.retry_at, 10 + Plan::kCostlyWaitMs);
  // Once it arrived (plain) it goes first, and then the costly one.
  plan.Arrived(3, false, 100, 100, 60);
  EXPECT_EQ(plan.TakeDecode(60).id, 3u);
  EXPECT_EQ(plan.TakeDecode(60).kind, Plan::Decode::kNone);  // asked for lately: more may come
  EXPECT_EQ(plan.TakeDecode(30 + Plan::kAskingSettledMs).id, 1u);
  plan.Decoded(1);
  EXPECT_TRUE(plan.Idle());
}

// One large body at a time: a second growing past kLargeBody is asked for again once the first
// was decoded, before the pictures queued meanwhile; dropping everything frees the place.
TEST(PictureFetchPlanTest, OneLargeBodyAtATime) {
  Plan plan;
  for (Plan::Id id : {1, 2}) {
    plan.AskWeb(id, "http://a.net/" + std::to_string(id), 0);
    plan.Started(*plan.NextTransfer(0), 0);
  }
  EXPECT_TRUE(plan.GrowLarge(1));
  EXPECT_FALSE(plan.GrowLarge(2));
  plan.Deferred(2, 100);
  plan.AskWeb(3, "http://a.net/3", 100);
  EXPECT_EQ(plan.NextTransfer(100), std::optional<Plan::Id>(3));  // the large one waits
  plan.Arrived(1, true, 1, Plan::kLargeBody + 1, 200);
  EXPECT_EQ(plan.NextTransfer(200), std::optional<Plan::Id>(3));  // the body waits for decode
  EXPECT_EQ(plan.TakeDecode(200 + Plan::kCostlyWaitMs).id, 1u);
  plan.Decoded(1);
  EXPECT_EQ(plan.NextTransfer(300), std::optional<Plan::Id>(2));
  plan.Started(2, 300);
  EXPECT_TRUE(plan.large_place_taken());
  plan.Ended(2);
  EXPECT_FALSE(plan.large_place_taken());
  plan.DropAll();
  EXPECT_EQ(plan.NextTransfer(400), std::nullopt);
}

}  // namespace
}  // namespace platform::ctl::html
