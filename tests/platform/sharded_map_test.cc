#include "platform/base/sharded_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace {

// Random inserts, overwrites and erases over a key range wider than the map holds, checked
// against a plain hash map after every step's kind, then the shards handed over hold it all.
TEST(ShardedMapTest, AgreesWithAPlainHashMapAndHandsOverEveryEntryWithItsShards) {
  platform::ShardedMap<int64_t, int> map;
  std::unordered_map<int64_t, int> expected;
  EXPECT_EQ(map.Find(5), nullptr);  // no shards yet
  EXPECT_FALSE(map.Erase(5));
  std::mt19937 random(11);
  for (int step = 0; step < 20000; ++step) {
    const int64_t key = static_cast<int64_t>(random() % 5000) << (step % 2 ? 32 : 0);
    switch (random() % 3) {
      case 0:
        map[key] = step;
        expected[key] = step;
        break;
      case 1: {
        auto [value, made] = map.TryEmplace(key);
        auto [it, added] = expected.try_emplace(key);
        ASSERT_EQ(made, added);
        if (made) value = it->second = -step;
        break;
      }
      default:
        ASSERT_EQ(map.Erase(key), expected.erase(key) == 1);
    }
  }
  ASSERT_EQ(map.size(), expected.size());
  for (const auto& [key, value] : expected) {
    ASSERT_NE(map.Find(key), nullptr) << key;
    EXPECT_EQ(*map.Find(key), value) << key;
  }
  size_t handed = 0, shards_used = 0;
  for (const auto& shard : map.TakeShards()) {
    handed += shard.size();
    shards_used += !shard.empty();
    for (const auto& [key, value] : shard) EXPECT_EQ(expected.at(key), value);
  }
  EXPECT_EQ(handed, expected.size());
  EXPECT_GT(shards_used, 32u) << "keys spread over the shards";
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.Find(expected.begin()->first), nullptr);
}

}  // namespace
