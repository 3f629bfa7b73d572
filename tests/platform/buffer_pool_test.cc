#include "platform/base/buffer_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Filled(size_t bytes, uint8_t value) {
  return std::vector<uint8_t>(bytes, value);
}

TEST(BufferPoolTest, TakeHandsBackAKeptBufferOfTheSizeAskedForOrAFreshOne) {
  platform::BufferPool pool(1 << 20);
  std::vector<uint8_t> small = Filled(100, 1), exact = Filled(1000, 2), big = Filled(5000, 3);
  const uint8_t* exact_data = exact.data();
  pool.GiveBack(small);
  pool.GiveBack(exact);
  pool.GiveBack(big);
  EXPECT_TRUE(small.empty() && exact.empty() && big.empty());
  EXPECT_EQ(pool.kept(), 3u);

  // The buffer of that very size, although a bigger one was given back later.
  std::vector<uint8_t> taken = pool.Take(1000);
  EXPECT_EQ(taken.size(), 1000u);
  EXPECT_EQ(taken.data(), exact_data);
  EXPECT_EQ(taken[999], 2);
  // Neither the 100-byte buffer nor the 5000-byte one (too big to tie up at this size) serves.
  taken = pool.Take(2000);
  EXPECT_EQ(taken.size(), 2000u);
  EXPECT_EQ(pool.kept(), 2u);
  taken = pool.Take(60);
  EXPECT_EQ(taken.size(), 60u);
  EXPECT_EQ(pool.kept(), 1u);
  taken = pool.Take(2600);
  ASSERT_EQ(taken.size(), 2600u);
  EXPECT_EQ(taken[0], 3);
  EXPECT_EQ(pool.kept(), 0u);
  EXPECT_EQ(pool.reused(), 3u);
  std::vector<uint8_t> fresh = pool.Take(10);
  EXPECT_EQ(fresh, std::vector<uint8_t>(10, 0));
}

TEST(BufferPoolTest, KeepsNoMoreThanItsBoundAndLetsTheOldestGo) {
  constexpr size_t kBound = 10000;
  platform::BufferPool pool(kBound);
  std::vector<uint8_t> too_big = Filled(kBound + 1, 9);
  pool.GiveBack(too_big);
  EXPECT_TRUE(too_big.empty());
  EXPECT_EQ(pool.kept(), 0u);

  // A stream of buffers given back far beyond the bound: the pool stays at it.
  const uint8_t* newest = nullptr;
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> b = Filled(1500, uint8_t(i));
    newest = b.data();
    pool.GiveBack(b);
    ASSERT_LE(pool.kept_bytes(), kBound);
  }
  EXPECT_EQ(pool.kept(), kBound / 1500);
  // Of another size now: the oldest make room for it, the newest stays.
  std::vector<uint8_t> other = Filled(8000, 7);
  pool.GiveBack(other);
  EXPECT_EQ(pool.kept(), 2u);
  EXPECT_EQ(pool.Take(8000)[0], 7);
  const std::vector<uint8_t> last = pool.Take(1500);
  EXPECT_EQ(last.data(), newest);
  EXPECT_EQ(last[0], 199);
}

}  // namespace
