/*
 * Runs a body on its own thread and keeps the object alive meanwhile: start takes a reference that
 * thread_proc gives back as its last act, so self must not be touched after that.
 */
#include "kycom/core/usys_thread.h"

#include <system_error>

usys_thread::~usys_thread() {
  if (thread_.joinable()) {
    // The last reference can go at the end of the thread's own body.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

int usys_thread::start() {
  std::lock_guard<std::mutex> lock(lock_);
  if (started_) return 0;
  add_ref();  // the thread's own reference, released when run returns
  try {
    thread_ = std::thread(&usys_thread::thread_proc, this);
  } catch (const std::system_error&) {
    release();
    return -1;
  }
  id_.store(thread_.get_id());
  started_ = true;
  return 0;
}

void usys_thread::thread_proc(usys_thread* self) {
  // Stored here too, because run may call is_current before start reaches its own store.
  self->id_.store(std::this_thread::get_id());
  self->running_.store(true);
  self->run();
  self->running_.store(false);
  self->release();
}

bool usys_thread::is_current() const { return id_.load() == std::this_thread::get_id(); }

int usys_thread::join() {
  std::thread to_join;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!started_ || !thread_.joinable()) return 0;
    if (thread_.get_id() == std::this_thread::get_id()) return -1;
    // Moved out so that the wait happens without lock_; the body can still call start or join
    // meanwhile without blocking.
    to_join = std::move(thread_);
  }
  to_join.join();
  return 0;
}
