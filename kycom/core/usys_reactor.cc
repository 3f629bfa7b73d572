/*
 * Runs a loop that fires due timers, runs posted tasks and, once no task was waiting, sleeps in
 * handle_events, which the derived class supplies. Other threads hand over work through the task
 * and timer queues and signal an eventfd when a sleeping loop has to look again. The trigger is
 * created here but must be opened separately; until then a signal does nothing.
 */
#include "kycom/core/usys_reactor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "kycom/core/usys_clock.h"
#include "kycom/core/usys_log.h"

namespace {

class reactor_terminate_task : public usys_task {
 public:
  explicit reactor_terminate_task(usys_reactor* reactor) : reactor_(reactor) {}
  void execute() override { reactor_->stop(); }

 private:
  // Not counted: the task sits in the reactor's own queue, so a counted pointer would form a cycle
  // if the task never ran.
  usys_reactor* reactor_;
};

}  // namespace

usys_reactor::usys_reactor()
    : thread_id_(std::this_thread::get_id()), timer_queue_(new reactor_timer_queue) {
  trigger_ = new reactor_trigger(this);
}

usys_reactor::~usys_reactor() {
  timer_queue_->clear();
}

bool usys_reactor::in_reactor_thread() const {
  return thread_id_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool usys_reactor::has_trigger() const { return trigger_ && trigger_->socket_fd() >= 0; }

uint64_t usys_reactor::wakeups() const { return trigger_ ? trigger_->signals() : 0; }

void usys_reactor::stop() {
  stop_.store(true, std::memory_order_release);
  timer_queue_->close();
}

bool usys_reactor::run_tasks() {
  std::deque<usys_smartptr<usys_task>> local;
  {
    std::lock_guard<std::mutex> lock(task_lock_);
    // Taking the whole queue lets tasks run without the lock, so a task may post another; that one
    // waits for the next call.
    local.swap(tasks_);
  }
  const bool none = local.empty();
  while (!local.empty()) {
    usys_smartptr<usys_task> task = std::move(local.front());
    local.pop_front();
    task->execute();
  }
  return none;
}

int usys_reactor::run() {
  thread_id_.store(std::this_thread::get_id(), std::memory_order_release);
  do {
    timer_queue_->expire(usys_clock_now());
    // In a do-while, continue jumps to the condition, so a stop made by a task ends the loop.
    // Otherwise timers and tasks are checked again before any sleep.
    if (!run_tasks()) continue;
    if (stopped()) break;
    if (handle_events(timer_queue_->plan_wait(usys_clock_now())) < 0) break;
  } while (!stopped());
  return 0;
}

void usys_reactor::terminate() {
  usys_smartptr<usys_task> task(new reactor_terminate_task(this));
  post_task(task.get(), true);
}

usys_reactor::timer_handle& usys_reactor::schedule_timer(timer_handle& out, uint32_t delay_ms,
                                                         bool periodic, usys_timer_doozer* doozer,
                                                         uint32_t arg, bool exact) {
  bool earlier = false;
  out = timer_queue_->schedule(usys_clock_now(), delay_ms, periodic, doozer, arg, exact, &earlier);
  // Only a timer due before the planned end of the reactor's wait needs it to look again; any
  // other is seen when the wait ends. (An answer time-out armed per request would otherwise
  // cost the reactor thread a wake-up for every request.)
  if (earlier) wake();
  return out;
}

int usys_reactor::cancel_timer(const timer_handle& timer) { return timer_queue_->cancel(timer); }

int usys_reactor::post_task(usys_task* task, bool inline_ok) {
  if (task == nullptr) {
    usys_log(__FILE__, __LINE__, "USYS_ASSERT: assertion failed for '%s'.\n", "task_ptr != 0");
    return -1;
  }
  if (inline_ok && in_reactor_thread()) {
    // Holds a reference during the call, so a task passed in with a count of 0 is deleted
    // afterwards, as a queued one would be.
    usys_smartptr<usys_task> hold(task);
    task->execute();
    return 0;
  }
  bool was_empty;
  {
    std::lock_guard<std::mutex> lock(task_lock_);
    // The post that finds the queue empty sends the signal; later ones rely on it, since run_tasks
    // takes them all together.
    was_empty = tasks_.empty();
    tasks_.emplace_back(task);
  }
  if (was_empty) wake();
  return 0;
}

void usys_reactor::wake() {
  if (trigger_) trigger_->signal();
}

reactor_trigger::reactor_trigger(usys_reactor* reactor)
    : usys_socket_handler("reactor_trigger"), reactor_(reactor) {}

reactor_trigger::~reactor_trigger() {
  if (socket_ >= 0) ::close(socket_);
}

bool reactor_trigger::open() {
  if (socket_ >= 0) return true;
  socket_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return socket_ >= 0;
}

void reactor_trigger::signal() {
  if (socket_ < 0) return;
  signals_.fetch_add(1, std::memory_order_relaxed);
  const uint64_t one = 1;
  ssize_t r;
  do {
    r = ::write(socket_, &one, sizeof one);
  } while (r < 0 && errno == EINTR);
}

void reactor_trigger::handle_input() {
  uint64_t value;
  // A read resets the eventfd counter, however many signals it merged, and the next one fails with
  // EAGAIN. Left unread, the descriptor would make poll return at once.
  while (::read(socket_, &value, sizeof value) > 0) {
  }
  reactor_->run_tasks();
}
