/*
 * Tests the reactor's timer queue alone with made-up times, then a whole reactor on its own thread
 * under a virtual clock. The queue tests call schedule and expire from one thread, so what fires
 * at which time is exact. The fixture tests advance the clock by hand, wake the reactor so that it
 * looks at its timers again, and poll until the effect shows. Recorder and CountTask report what
 * ran; both can be reached from the reactor thread and the test at once, so one locks and the
 * other counts atomically.
 */
#include "kycom/core/usys_reactor_select.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "kycom/core/usys_thread.h"
#include "tests/kycom/virtual_clock.h"

namespace {

// Keeps the timer arguments in firing order. Tests with a running reactor poll count(), which
// locks; reading fired directly is for moments when no timer can fire.
struct Recorder : usys_timer_doozer {
  std::mutex m;
  std::vector<uint32_t> fired;
  void on_timer(uint32_t arg) override {
    std::lock_guard<std::mutex> lock(m);
    fired.push_back(arg);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(m);
    return fired.size();
  }
};

// The counter is borrowed, so it has to outlive the task's last run.
struct CountTask : usys_task {
  std::atomic<int>* counter;
  explicit CountTask(std::atomic<int>* c) : counter(c) {}
  void execute() override { ++*counter; }
};

// A due timer takes along those that are nearly due: 5 ms ahead goes with it, 11 ms ahead does
// not, and an exact timer stays behind even at 5 ms.
TEST(ReactorTimerQueue, EarlyWindowAndOrder) {
  usys_smartptr<reactor_timer_queue> q(new reactor_timer_queue);
  usys_smartptr<Recorder> r(new Recorder);
  const uint64_t now = 5000;
  q->schedule(now, 0, false, r.get(), 1, false);   // due
  q->schedule(now, 5, false, r.get(), 2, false);   // 5 ms ahead: fires with the due one
  q->schedule(now, 11, false, r.get(), 3, false);  // 11 ms ahead: waits
  q->schedule(now, 5, false, r.get(), 4, true);    // exact: never early
  q->expire(now);
  EXPECT_EQ(r->fired, (std::vector<uint32_t>{1, 2}));
  // Timers 3 and 4 are left, with expiries 5011 and 5005. They also go out in the expire at 5100
  // below, so the second half needs a recorder of its own.
  EXPECT_EQ(q->size(), 2u);

  // Equal expiries fire in the order they were scheduled.
  usys_smartptr<Recorder> o(new Recorder);
  for (uint32_t i = 0; i < 5; ++i) q->schedule(now, 100, false, o.get(), i, false);
  q->expire(now + 100);
  EXPECT_EQ(o->fired, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

// The same 5 ms lead as above, but with nothing due at 1000 the timer waits for its own expiry at
// 1005.
TEST(ReactorTimerQueue, NothingFiresEarlyWithoutADueTimer) {
  usys_smartptr<reactor_timer_queue> q(new reactor_timer_queue);
  usys_smartptr<Recorder> r(new Recorder);
  q->schedule(1000, 5, false, r.get(), 1, false);
  q->expire(1000);
  EXPECT_EQ(r->count(), 0u);
  q->expire(1005);
  EXPECT_EQ(r->count(), 1u);
}

// A small deviation does not shift the schedule: fired 7 ms late, at 20007, the timer is next due
// at 40000. Fired 50 ms late, at 20050, it counts from the actual time and is next due at 40050.
TEST(ReactorTimerQueue, PeriodicRearmKeepsThePeriod) {
  struct Case {
    int64_t fired_at;  // relative to the expiry
    uint64_t next;     // expected next expiry relative to the first expiry
  };
  const Case cases[] = {{7, 20000}, {-4, 20000}, {0, 20000}, {50, 20050}};
  for (const Case& c : cases) {
    usys_smartptr<reactor_timer_queue> q(new reactor_timer_queue);
    usys_smartptr<Recorder> r(new Recorder);
    auto t = q->schedule(0, 20000, true, r.get(), 0, false);
    if (c.fired_at < 0) {
      // Early firing needs another timer that is due.
      q->schedule(0, 20000 + static_cast<uint32_t>(c.fired_at), false, r.get(), 9, false);
    }
    q->expire(static_cast<uint64_t>(20000 + c.fired_at));
    EXPECT_EQ(t->expiry, 20000 + c.next) << c.fired_at;
    EXPECT_EQ(t->lateness, c.fired_at);
  }
}

TEST(ReactorTimerQueue, CancelDropsTheDoozerAtOnce) {
  usys_smartptr<reactor_timer_queue> q(new reactor_timer_queue);
  usys_smartptr<Recorder> r(new Recorder);
  auto one_shot = q->schedule(0, 10, false, r.get(), 1, false);
  auto periodic = q->schedule(0, 10, true, r.get(), 2, false);
  // One reference is the test's own and each of the two scheduled timers holds one.
  EXPECT_EQ(r->ref_count(), 3);
  EXPECT_EQ(q->cancel(periodic), 0);
  EXPECT_EQ(q->cancel(periodic), -1);
  EXPECT_EQ(q->cancel(reactor_timer_queue::handle()), -1);
  EXPECT_EQ(r->ref_count(), 2);
  EXPECT_EQ(q->size(), 1u);
  q->expire(10);
  EXPECT_EQ(r->fired, std::vector<uint32_t>{1});
  // A fired one-shot keeps no reference to its doozer, and cannot be cancelled any more.
  EXPECT_EQ(r->ref_count(), 1);
  EXPECT_EQ(q->cancel(one_shot), -1);
  EXPECT_EQ(q->size(), 0u);
}

class ReactorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reactor = usys_reactor_select::create();
    ASSERT_TRUE(reactor->has_trigger());
    thread = new usys_reactor_thread(reactor.get());
  }
  // The loop has to be told to end before the join. Both calls must also bear a thread that never
  // started or has already been joined, as some tests leave it.
  void TearDown() override {
    reactor->terminate();
    thread->join();
  }
  template <class Pred>
  static bool WaitFor(Pred pred, int ms = 2000) {
    // Each round sleeps at least 1 ms, so ms is a lower bound for the real wait.
    for (int i = 0; i < ms; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
  // Declared first, so it is installed before SetUp creates the reactor and is destroyed after the
  // reactor and thread pointers.
  VirtualReactorClock clock;
  usys_smartptr<usys_reactor_select> reactor;
  usys_smartptr<usys_reactor_thread> thread;
};

TEST_F(ReactorTest, PostTaskWakesOnlyOnceForAnEmptyQueue) {
  std::atomic<int> ran{0};
  // Before the reactor runs, the creating thread counts as its thread: inline runs at once.
  usys_smartptr<CountTask> task(new CountTask(&ran));
  EXPECT_EQ(reactor->post_task(task.get(), true), 0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(reactor->post_task(nullptr, false), -1);

  // Only the post that finds the queue empty wakes the reactor; the other two tasks ride on that
  // wake.
  const uint64_t wakes = reactor->wakeups();
  for (int i = 0; i < 3; ++i) reactor->post_task(new CountTask(&ran), false);
  EXPECT_EQ(reactor->wakeups(), wakes + 1);
  // The first call runs all three tasks, 1 + 3 = 4, and returns false; with nothing queued the
  // next returns true.
  EXPECT_FALSE(reactor->run_tasks());
  EXPECT_EQ(ran.load(), 4);
  EXPECT_TRUE(reactor->run_tasks());

  ASSERT_EQ(thread->start(), 0);
  // Until the new thread has taken over, this one still counts as the reactor's, and the inline
  // post below would run here.
  ASSERT_TRUE(WaitFor([&] { return !reactor->in_reactor_thread(); }));
  reactor->post_task(new CountTask(&ran), true);  // from another thread: queued and woken
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 5; }));
}

TEST_F(ReactorTest, TimersFireOnVirtualTimeAndStopDropsThem) {
  ASSERT_EQ(thread->start(), 0);
  usys_smartptr<Recorder> r(new Recorder);
  usys_reactor::timer_handle periodic, later;
  reactor->schedule_timer(periodic, 20000, true, r.get(), 1, false);
  reactor->schedule_timer(later, 30000, false, r.get(), 2, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(r->count(), 0u);  // no real time passes for a 20-second timer
  // Expiries lie at +20000 and +40000 for the periodic timer and +30000 for the other. Waiting
  // after each step lets one firing finish before the clock moves on, which gives the order 1, 2,
  // 1.
  clock.Advance(20000);
  reactor->wake();
  ASSERT_TRUE(WaitFor([&] { return r->count() == 1; }));
  clock.Advance(10000);
  reactor->wake();
  ASSERT_TRUE(WaitFor([&] { return r->count() == 2; }));
  clock.Advance(10000);
  reactor->wake();
  ASSERT_TRUE(WaitFor([&] { return r->count() == 3; }));
  EXPECT_EQ(r->fired, (std::vector<uint32_t>{1, 2, 1}));
  EXPECT_EQ(reactor->cancel_timer(periodic), 0);
  // This reaches +60000, where the cancelled timer would have fired again.
  clock.Advance(20000);
  reactor->wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(r->count(), 3u);

  reactor->schedule_timer(periodic, 5000, false, r.get(), 3, false);
  reactor->stop();
  reactor->wake();
  // The clock passes the 5000 ms expiry only after the thread has ended, so timer 3 has no loop
  // left to fire it.
  ASSERT_TRUE(WaitFor([&] { return !thread->running(); }));
  clock.Advance(6000);
  EXPECT_EQ(r->count(), 3u);
  EXPECT_EQ(r->ref_count(), 1);  // nothing of the stopped reactor holds it
}

TEST_F(ReactorTest, HandlersAreListedOnce) {
  struct Idle : usys_socket_handler {
    bool want_read() override { return false; }
    bool want_write() override { return false; }
    bool want_except() override { return false; }
    void handle_input() override {}
    void handle_output() override {}
    void handle_exception() override {}
  };
  usys_smartptr<Idle> h(new Idle);
  // Compared with a base count because the reactor may list handlers of its own.
  const size_t base = reactor->handler_count();
  EXPECT_EQ(reactor->register_handler(h.get()), 0);
  EXPECT_EQ(reactor->register_handler(h.get()), 0);
  // The second registration succeeds without adding an entry, so a single removal undoes both.
  EXPECT_EQ(reactor->handler_count(), base + 1);
  EXPECT_EQ(reactor->remove_handler(h.get()), 0);
  EXPECT_EQ(reactor->remove_handler(h.get()), -1);
}

TEST(UsysThread, JoinWithoutStartIsANoOp) {
  usys_smartptr<usys_reactor_select> reactor = usys_reactor_select::create();
  usys_smartptr<usys_reactor_thread> thread(new usys_reactor_thread(reactor.get()));
  EXPECT_EQ(thread->join(), 0);
}

TEST_F(ReactorTest, TerminateFromAnotherThreadEndsTheLoop) {
  ASSERT_EQ(thread->start(), 0);
  EXPECT_TRUE(WaitFor([&] { return thread->running(); }));
  reactor->terminate();
  EXPECT_EQ(thread->join(), 0);
  EXPECT_TRUE(reactor->stopped());
}

}  // namespace
