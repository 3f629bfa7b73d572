#include "platform/base/release_queue.h"

#include <gtest/gtest.h>

#include "platform/base/sharded_map.h"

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

// A hash map's shards go an entry at a time, each shard's buckets after its last entry: a
// shard of a big map is too much to free between two looks at the clock.
TEST(ReleaseQueueTest, FreesAShardedMapAnEntryAtATime) {
  std::vector<int> log;
  platform::ShardedMap<int, std::unique_ptr<Logged>> map;
  constexpr int kEntries = 1000;
  for (int i = 0; i < kEntries; ++i) map[i] = std::make_unique<Logged>(i, &log);
  platform::ReleaseQueue queue;
  queue.Take(map.TakeShards());
  EXPECT_TRUE(map.empty());
  const size_t pending = queue.pending();
  EXPECT_GT(pending, static_cast<size_t>(kEntries));  // the entries and the shards' buckets

  const auto past = platform::ReleaseQueue::Clock::now();
  EXPECT_FALSE(queue.ReleaseUntil(past, 3));
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(queue.pending(), pending - 3);
  size_t calls = 0;
  while (!queue.ReleaseUntil(past, 16) && calls < pending) ++calls;
  EXPECT_EQ(calls + 1, (pending - 3 + 15) / 16);
  EXPECT_EQ(log.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(queue.pending(), 0u);
}

}  // namespace
