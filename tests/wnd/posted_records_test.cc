// Posted messages that never reach their window hand their records to the freer they were
// posted with; the queue's posting quota; FlashWindow; the harness's wait for other threads' posts.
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

constexpr UINT kRecordMessage = WM_USER + 5;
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

// Another kind, carried in wParam, under a number the first kind also uses.
struct Other {
  std::vector<unsigned char> bytes;
};
void FreeOther(UINT, WPARAM wparam, LPARAM) {
  auto* other = reinterpret_cast<Other*>(wparam);
  Freed().push_back(-static_cast<int>(other->bytes.size()));
  delete other;
}

class PostedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    Freed().clear();
  }
  void TearDown() override {
    harness.RunUntilIdle();
    ClearLog();
  }
  static LPARAM New(int value) { return reinterpret_cast<LPARAM>(new Record{value}); }
  static bool Post(HWND hwnd, int value, UINT message = kRecordMessage) {
    return platform::wnd::PostRecordMessage(hwnd, message, 0, New(value), FreeRecord);
  }
  platform::wnd::Harness harness;
};

// The freer goes with each post, not with its number: two kinds under one number, and a plain
// post under it too, each come back to their own freer (or to none) when the window goes.
TEST_F(PostedRecords, QueuedRecordsOfADestroyedWindowGoToTheFreerTheyWerePostedWith) {
  HWND doomed = MakeTop(0, 0, 10, 10);
  HWND child = MakeChild(doomed, 1, 0, 0, 5, 5);
  HWND survivor = MakeTop(20, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  ASSERT_TRUE(Post(doomed, 1));
  ASSERT_TRUE(Post(child, 2));
  ASSERT_TRUE(platform::wnd::PostRecordMessage(
      doomed, kRecordMessage, reinterpret_cast<WPARAM>(new Other{{1, 2, 3}}), 0, FreeOther));
  ASSERT_TRUE(PostMessageW(doomed, kRecordMessage, 0, 12345));  // plain: nothing to free
  ASSERT_TRUE(platform::wnd::PostRecordMessageWithin(doomed, kPlain, 0, New(7), FreeRecord, 5));
  ASSERT_TRUE(Post(survivor, 3));
  DestroyWindow(doomed);
  EXPECT_EQ(Freed(), (std::vector<int>{1, -3, 7, 2}));  // the window's, then its child's
  // The survivor's record is dispatched, not freed: its receiver owns it now.
  TestHook() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == kRecordMessage) delete reinterpret_cast<Record*>(l);
    return m == kRecordMessage;
  };
  harness.RunUntilIdle();
  EXPECT_EQ(Count(survivor, kRecordMessage), 1);
  EXPECT_EQ(Freed().size(), 4u);
}

TEST_F(PostedRecords, ARefusedPostFreesItsRecordsAtOnce) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  DestroyWindow(w);
  SetLastError(0);
  EXPECT_FALSE(Post(w, 8));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(platform::wnd::PostRecordMessageWithin(w, kPlain, 0, New(9), FreeRecord, 5));
  EXPECT_EQ(Freed(), (std::vector<int>{8, 9}));
}

TEST_F(PostedRecords, ClearingTheQueueFreesWhatWaits) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ASSERT_TRUE(Post(w, 4));
  ASSERT_TRUE(Post(nullptr, 5));  // a thread message
  platform::wnd::ResetWindowLayerForTests();
  EXPECT_EQ(Freed(), (std::vector<int>{4, 5}));
}

TEST_F(PostedRecords, ARecordTakenOffTheQueueAfterItsWindowWentIsFreedOnDispatch) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ASSERT_TRUE(Post(w, 6));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, kRecordMessage, kRecordMessage, PM_REMOVE));
  DestroyWindow(w);
  EXPECT_TRUE(Freed().empty());
  DispatchMessageW(&msg);
  EXPECT_EQ(Freed(), std::vector<int>{6});
  // Once: a second dispatch of the same message frees nothing more.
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
