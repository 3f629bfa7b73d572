#include "platform/base/release_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Logged {
  Logged(int id, std::vector<int>* log) : id(id), log(log) {}
  ~Logged() { log->push_back(id); }
  int id;
  std::vector<int>* log;
};

std::vector<std::unique_ptr<Logged>> Items(std::vector<int>* log, int first, int count) {
  std::vector<std::unique_ptr<Logged>> items;
  for (int i = 0; i < count; ++i) items.push_back(std::make_unique<Logged>(first + i, log));
  return items;
}

// Containers go in the order they were handed over, each from its back; a call past its
// deadline still frees one look's worth, so every call makes progress.
TEST(ReleaseQueueTest, FreesContainersInOrderFromTheBackOneLookACallPastTheDeadline) {
  std::vector<int> log;
  platform::ReleaseQueue queue;
  auto first = Items(&log, 0, 3);
  queue.Take(std::move(first));
  EXPECT_TRUE(first.empty());
  std::vector<std::unique_ptr<Logged>> none;
  queue.Take(std::move(none));  // an empty container is not kept
  queue.Take(Items(&log, 10, 2));
  EXPECT_EQ(queue.pending(), 5u);
  EXPECT_TRUE(log.empty());

  const auto past = platform::ReleaseQueue::Clock::now();
  EXPECT_FALSE(queue.ReleaseUntil(past, 2));
  EXPECT_EQ(log, (std::vector<int>{2, 1}));
  EXPECT_FALSE(queue.ReleaseUntil(past, 2));
  EXPECT_EQ(log, (std::vector<int>{2, 1, 0, 11}));
  EXPECT_EQ(queue.pending(), 1u);
  EXPECT_TRUE(queue.ReleaseUntil(past, 2));
  EXPECT_EQ(log, (std::vector<int>{2, 1, 0, 11, 10}));
  EXPECT_TRUE(queue.empty());

  // With time to spare, one call frees everything.
  queue.Take(Items(&log, 20, 100));
  EXPECT_TRUE(queue.ReleaseUntil(past + std::chrono::hours(1), 4));
  EXPECT_EQ(log.size(), 105u);
}

}  // namespace
