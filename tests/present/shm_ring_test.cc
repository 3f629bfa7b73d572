// Places for pixels in the shared segment: a part is written again only once the server has
// processed the request that reads it, and the segment comes round in turn.
#include "platform/present/shm_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

namespace {

using platform::present::ShmRing;

TEST(ShmRing, GoesRoundWithoutWaitingWhileThereIsRoom) {
  ShmRing ring(100);
  uint64_t request = 1;
  size_t expected = 0;
  for (int i = 0; i < 4; ++i, expected += 25) {
    auto at = ring.Place(25);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, expected);
    ring.Sent(*at, 25, request++);
  }
}

TEST(ShmRing, APartStillInFlightIsNotWrittenAgain) {
  ShmRing ring(100);
  ring.Sent(*ring.Place(40), 40, 7);
  ring.Sent(*ring.Place(40), 40, 9);
  // Too little room at the end: it would go back to the start, where request 7 still reads.
  EXPECT_FALSE(ring.Place(30).has_value());
  EXPECT_EQ(ring.WaitFor(30), 7u);
  // The server has answered something sent before 7 only: still in flight.
  ring.Retire(6);
  EXPECT_FALSE(ring.Place(30).has_value());
  ring.Retire(7);
  auto at = ring.Place(30);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, 0u);
  ring.Sent(*at, 30, 12);
  // Reaching into the part of request 9 waits for 9, not for the newer put at the start.
  EXPECT_FALSE(ring.Place(40).has_value());
  EXPECT_EQ(ring.WaitFor(40), 9u);
}

TEST(ShmRing, AfterTheServerCaughtUpEverythingThatFitsFindsAPlace) {
  ShmRing ring(100);
  for (uint64_t r = 1; r <= 3; ++r) ring.Sent(*ring.Place(30), 30, r);
  EXPECT_FALSE(ring.Place(100).has_value());
  ring.Retire(3);
  EXPECT_TRUE(ring.idle());
  auto at = ring.Place(100);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, 0u);
  // More than the segment holds, or nothing, never finds a place and waits for nothing.
  EXPECT_FALSE(ring.Place(101).has_value());
  EXPECT_EQ(ring.WaitFor(101), 0u);
  EXPECT_FALSE(ring.Place(0).has_value());
}

TEST(ShmRing, AFenceIsAskedForWhilePixelsFlowAndForAPutThatWaits) {
  ShmRing ring(100);
  EXPECT_FALSE(ring.NeedsFence());  // nothing in flight
  ring.Sent(*ring.Place(20), 20, 1);
  EXPECT_FALSE(ring.NeedsFence());
  ring.Sent(*ring.Place(10), 10, 2);
  // A quarter of the segment went since the last fence: the server is asked to say how far it
  // got, before a put ever waits for it.
  EXPECT_TRUE(ring.NeedsFence());
  ring.Fenced(3);
  EXPECT_FALSE(ring.NeedsFence());
  ring.Sent(*ring.Place(60), 60, 4);
  ring.Fenced(5);
  // The next 20 bytes go back to the start, where request 1 still reads: the fence of request
  // 3 answers that, none is needed for it.
  EXPECT_FALSE(ring.Place(20).has_value());
  EXPECT_FALSE(ring.NeedsFence(20));
  ring.Retire(3);
  ring.Sent(*ring.Place(20), 20, 6);
  ring.Fenced(7);
  // 40 bytes at 20 reach into request 4's part; fence 7 came after it.
  EXPECT_FALSE(ring.NeedsFence(40));
  // Without a fence after the part waited for, a put that waits asks for one.
  ShmRing quiet(100);
  quiet.Sent(*quiet.Place(10), 10, 1);
  quiet.Fenced(2);
  quiet.Sent(*quiet.Place(80), 80, 3);
  quiet.Fenced(4);
  quiet.Sent(*quiet.Place(5), 5, 5);
  EXPECT_FALSE(quiet.NeedsFence());
  EXPECT_FALSE(quiet.Place(50).has_value());
  EXPECT_EQ(quiet.WaitFor(50), 3u);
  EXPECT_FALSE(quiet.NeedsFence(50));  // fence 4 answers request 3
  quiet.Sent(95, 5, 6);                // a put after the last fence, at the end
  EXPECT_TRUE(quiet.NeedsFence(100));  // waits for request 6, which no fence follows
}

// Many rounds of puts of mixed sizes, the server answering now and then: what a place waits for
// is always the newest request among the parts in flight that it reaches into.
TEST(ShmRing, APlaceWaitsForTheNewestPartItReachesIntoRoundAfterRound) {
  struct Sent {
    size_t begin, end;
    uint64_t request;
  };
  for (const size_t capacity : {size_t{100}, size_t{4096}}) {
    ShmRing ring(capacity);
    std::deque<Sent> in_flight;
    std::mt19937 random(static_cast<unsigned>(capacity));
    uint64_t request = 0;
    for (int put = 0; put < 20000; ++put) {
      const size_t bytes = 1 + random() % (capacity / 3);
      uint64_t newest = 0;
      const size_t head = in_flight.empty() ? 0 : in_flight.back().end;
      const size_t begin = in_flight.empty() || head + bytes > capacity ? 0 : head;
      for (const Sent& s : in_flight)
        if (s.begin < begin + bytes && begin < s.end) newest = std::max(newest, s.request);
      ASSERT_EQ(ring.WaitFor(bytes), newest) << "put " << put << ", " << bytes << " bytes";
      if (newest != 0 || random() % 4 == 0) {
        // The server answers up to a request in flight (the oldest at least when one waits).
        const uint64_t oldest = in_flight.empty() ? request : in_flight.front().request;
        const uint64_t answered = std::max(newest, oldest + random() % (request - oldest + 1));
        ring.Retire(answered);
        while (!in_flight.empty() && in_flight.front().request <= answered) in_flight.pop_front();
      }
      const auto at = ring.Place(bytes);
      if (!at) continue;
      ring.Sent(*at, bytes, ++request);
      in_flight.push_back(Sent{*at, *at + bytes, request});
    }
  }
}

}  // namespace
