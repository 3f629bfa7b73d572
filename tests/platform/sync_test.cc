/*
 * Checks the Windows-style events, threads, critical sections and interlocked operations on real
 * threads. Waits with a zero timeout just look at the current state, while longer ones let another
 * thread get its work done. Objects shared with a thread stay alive until it has been waited for
 * or joined, except in the detaching test, which shares a static flag instead.
 */
#include "platform/base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/test_patience.h"

namespace {

TEST(SyncTest, AutoResetEventWakesOneWaitThenResets) {
  // The first FALSE selects automatic reset, the second an unsignalled start.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);  // consumed
  EXPECT_TRUE(CloseHandle(event));
}

TEST(SyncTest, ManualResetEventStaysSignalled) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, u"ignored");
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(SyncTest, EventSetFromAnotherThreadEndsAnInfiniteWait) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The delay makes it likely that the wait has begun. If the set came first, the event would stay
  // signalled until the wait took it, so the result is the same.
  std::thread setter([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

// Lives on the test's stack, so the thread must end before the test returns. The test reads
// seen_id only after waiting for the thread, so the two never touch it at once.
struct ThreadArgs {
  HANDLE go;
  DWORD seen_id = 0;
};

DWORD ThreadBody(void* p) {
  auto* args = static_cast<ThreadArgs*>(p);
  args->seen_id = GetCurrentThreadId();
  // Bounded, so the thread still ends if go is never set.
  WaitForSingleObject(args->go, 5000);
  return 42;
}

TEST(SyncTest, ThreadHandleWaitsForTheEndAndGivesTheExitCode) {
  ThreadArgs args;
  args.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &ThreadBody, &args, 0, &id);
  ASSERT_NE(thread, nullptr);
  // The thread is still held by go, so its handle is not signalled and its exit code reads
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(args.go);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(id, args.seen_id);
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(thread);
  CloseHandle(args.go);
}

TEST(SyncTest, ClosingARunningThreadsHandleDetachesIt) {
  // Static because nothing joins the detached thread, which may still be running when the test
  // returns.
  static std::atomic<bool> done{false};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  // With a patience of 1 this polls for about a second, 500 sleeps of 2 ms, and stops as soon as
  // the flag is set.
  for (int i = 0; i < 500 * plinovo_test::Patience() && !done; ++i) Sleep(2);
  EXPECT_TRUE(done);
  // Suspended creation is refused, so ThreadBody never runs and its null argument is never read.
  EXPECT_EQ(CreateThread(nullptr, 0, &ThreadBody, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
}

TEST(SyncTest, CriticalSectionIsRecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // same thread again
  // Neither TRUE nor FALSE, so the check below also shows that the other thread stored a result.
  std::atomic<int> other{-1};
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_EQ(other, FALSE);
  // One leave for each of the two enters; after only the first, this thread would still own the
  // section.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    // The thread that entered has to leave, and before the section is deleted below.
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_EQ(other, TRUE);
  DeleteCriticalSection(&cs);
}

TEST(SyncTest, InterlockedOperations) {
  volatile LONG value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  // The new value comes before the one compared with. The old value is returned either way: 9 is
  // not 8, so nothing is stored.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9);  // no match, unchanged
  EXPECT_EQ(value, 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 1);
  EXPECT_EQ(value, 11);

  volatile LONG counter = 0;
  std::thread threads[4];
  for (auto& t : threads)
    t = std::thread([&] {
      // Four threads adding 10000 each must give 40000; a lost update would leave less.
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(SyncTest, BadHandles) {
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(nullptr));
}

}  // namespace
