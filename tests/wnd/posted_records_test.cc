// Posted messages that never reach their window hand their records to the freer of their
// range; the queue's posting quota; FlashWindow; the harness's wait for other threads' posts.
#include "platform/wnd/posted_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/sync.h"
#include "platform/wnd/test_harness.h"
#include "tests/wnd/recorder.h"

using namespace wndtest;

namespace {

constexpr UINT kRecordFirst = 0x10400;
constexpr UINT kRecordLast = 0x303FF;
constexpr UINT kPlain = WM_USER + 9;

struct Record {
  int value;
};

std::vector<int>& Freed() {
  static std::vector<int> freed;
  return freed;
}

void FreeRecord(UINT, WPARAM, LPARAM lparam) {
  auto* record = reinterpret_cast<Record*>(lparam);
  Freed().push_back(record->value);
  delete record;
}

class PostedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    Freed().clear();
    platform::wnd::RegisterPostedRecordFreer(kRecordFirst, kRecordLast, FreeRecord);
  }
  void TearDown() override {
    harness.RunUntilIdle();
    platform::wnd::RegisterPostedRecordFreer(kRecordFirst, kRecordLast, nullptr);
    ClearLog();
  }
  static LPARAM New(int value) { return reinterpret_cast<LPARAM>(new Record{value}); }
  platform::wnd::Harness harness;
};

TEST_F(PostedRecords, QueuedRecordsOfADestroyedWindowGoToTheFreer) {
  HWND doomed = MakeTop(0, 0, 10, 10);
  HWND child = MakeChild(doomed, 1, 0, 0, 5, 5);
  HWND survivor = MakeTop(20, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  PostMessageW(doomed, kRecordFirst + 5, 0, New(1));
  PostMessageW(child, kRecordLast, 0, New(2));
  PostMessageW(doomed, kPlain, 0, 12345);  // outside every range: not a record, not freed
  PostMessageW(survivor, kRecordFirst + 7, 0, New(3));
  DestroyWindow(doomed);
  EXPECT_EQ(Freed(), (std::vector<int>{1, 2}));
  // The survivor's record is dispatched, not freed: its receiver owns it now.
  TestHook() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == kRecordFirst + 7) delete reinterpret_cast<Record*>(l);
    return m == kRecordFirst + 7;
  };
  harness.RunUntilIdle();
  EXPECT_EQ(Count(survivor, kRecordFirst + 7), 1);
  EXPECT_EQ(Freed().size(), 2u);
}

TEST_F(PostedRecords, ClearingTheQueueFreesWhatWaits) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  PostMessageW(w, kRecordFirst, 0, New(4));
  PostMessageW(nullptr, kRecordFirst + 1, 0, New(5));  // a thread message
  platform::wnd::ResetWindowLayerForTests();
  EXPECT_EQ(Freed(), (std::vector<int>{4, 5}));
}

TEST_F(PostedRecords, ARecordTakenOffTheQueueAfterItsWindowWentIsFreedOnDispatch) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  PostMessageW(w, kRecordFirst + 2, 0, New(6));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, kRecordFirst, kRecordLast, PM_REMOVE));
  DestroyWindow(w);
  EXPECT_TRUE(Freed().empty());
  DispatchMessageW(&msg);
  EXPECT_EQ(Freed(), std::vector<int>{6});
}

TEST_F(PostedRecords, QuotaRefusesPostsBeyondTenThousandUntilTheQueueDrains) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  for (size_t i = 0; i < platform::wnd::kPostedMessageQuota; ++i)
    ASSERT_TRUE(PostMessageW(w, kPlain, i, 0)) << i;
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(w, kPlain, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), kPlain, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PostMessageW(w, kPlain, 0, 0));
}

TEST_F(PostedRecords, FlashWindowIsCountedAndGoesThroughTheHook) {
  static std::vector<std::pair<HWND, BOOL>> hooked;
  hooked.clear();
  HWND top = MakeTop(0, 0, 10, 10);
  HWND child = MakeChild(top, 1, 0, 0, 5, 5);
  EXPECT_EQ(platform::wnd::FlashCountForTests(top), 0);
  platform::wnd::SetFlashHook([](HWND h, BOOL invert) { hooked.emplace_back(h, invert); });
  FlashWindow(top, TRUE);
  FlashWindow(top, TRUE);
  FlashWindow(child, FALSE);
  EXPECT_FALSE(FlashWindow(reinterpret_cast<HWND>(0x4), TRUE));
  platform::wnd::SetFlashHook(nullptr);
  EXPECT_EQ(platform::wnd::FlashCountForTests(top), 2);
  EXPECT_EQ(platform::wnd::FlashCountForTests(child), 1);
  EXPECT_EQ(hooked, (std::vector<std::pair<HWND, BOOL>>{{top, TRUE}, {top, TRUE}, {child, FALSE}}));
}

TEST_F(PostedRecords, RunUntilWaitsForPostsFromOtherThreadsWithoutTheVirtualClock) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  std::thread reactor([w] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      PostMessageW(w, kPlain, static_cast<WPARAM>(i), 0);
    }
  });
  const uint64_t virtual_before = platform::VirtualClock::Now();
  EXPECT_TRUE(harness.RunUntil([w] { return Count(w, kPlain) == 3; }, 5000));
  reactor.join();
  EXPECT_EQ(platform::VirtualClock::Now(), virtual_before);

  // A condition that never comes true gives up after the real-time limit, having slept.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(harness.RunUntil([] { return false; }, 60));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(60));

  // A flag set by another thread without any post is still noticed.
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    flag = true;
  });
  EXPECT_TRUE(harness.RunUntil([&] { return flag.load(); }, 5000));
  setter.join();
}

}  // namespace
