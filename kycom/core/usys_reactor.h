// The loop of one library thread: watches its handlers' sockets, runs posted tasks and fires
// timers.
//
// Threads: `run` and every callback it makes (handler operations, tasks, on_timer) happen on the
// reactor's thread. Any thread may post_task, schedule_timer, cancel_timer, register_handler,
// remove_handler, wake, stop and terminate; each of the task, handler and timer-queue locks is
// taken alone and never while a callback runs. A reactor runs once: after stop it never restarts;
// pending timers are dropped without firing and queued tasks are not run.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "kycom/core/reactor_timer_queue.h"
#include "kycom/core/usys_handler.h"

class reactor_trigger;

class usys_reactor : public virtual usys_smartptr_mtbase {
 public:
  using timer_handle = reactor_timer_queue::handle;

  usys_reactor();
  ~usys_reactor() override;

  // Waits at most `wait_ms` (-1: no limit) for socket events and dispatches them; negative ends
  // `run`.
  virtual int handle_events(int64_t wait_ms) = 0;
  virtual void stop();
  // True when there was no task to run.
  virtual bool run_tasks();
  virtual int run();
  // Stops the reactor on its own thread (at once when called from it).
  virtual void terminate();
  virtual int register_handler(usys_handler* handler) = 0;
  virtual int remove_handler(usys_handler* handler) = 0;
  virtual timer_handle& schedule_timer(timer_handle& out, uint32_t delay_ms, bool periodic,
                                       usys_timer_doozer* doozer, uint32_t arg, bool exact);
  virtual int cancel_timer(const timer_handle& timer);
  // Runs the task at once when `inline_ok` and the caller is the reactor's thread; else queues it.
  virtual int post_task(usys_task* task, bool inline_ok);
  virtual void wake();

  bool stopped() const { return stop_.load(std::memory_order_acquire); }
  bool in_reactor_thread() const;
  reactor_timer_queue& timers() { return *timer_queue_; }
  // False when the wake-up could not be set up (the reactor then notices work only at its next
  // socket event or time-out).
  bool has_trigger() const;
  // Wake-ups sent so far; for tests.
  uint64_t wakeups() const;

 protected:
  usys_smartptr<reactor_trigger> trigger_;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::thread::id> thread_id_;
  usys_smartptr<reactor_timer_queue> timer_queue_;
  std::mutex task_lock_;
  std::deque<usys_smartptr<usys_task>> tasks_;
};

// The reactor's wake-up: an eventfd watched like any socket. Any thread may `signal`.
class reactor_trigger : public usys_socket_handler {
 public:
  explicit reactor_trigger(usys_reactor* reactor);
  ~reactor_trigger() override;
  bool open();
  void signal();
  bool want_read() override { return true; }
  bool want_write() override { return false; }
  bool want_except() override { return false; }
  void handle_input() override;
  void handle_output() override {}
  void handle_exception() override {}
  // Count of signals sent; for tests.
  uint64_t signals() const { return signals_.load(); }

 private:
  usys_reactor* reactor_;  // not owned: the reactor owns the trigger
  std::atomic<uint64_t> signals_{0};
};
