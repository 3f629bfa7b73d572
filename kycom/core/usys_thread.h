// A thread object: `start` runs `run` on a new thread once. The running thread holds a reference
// to its object until `run` returns. `join` waits for the end; it is a no-op for a thread that
// never started and refuses (-1) to wait for itself. Any thread may start and join.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "kycom/core/usys_reactor.h"

class usys_thread : public virtual usys_smartptr_mtbase {
 public:
  ~usys_thread() override;
  // 0 when started (also when already started), -1 when the thread could not be created.
  int start();
  int join();
  bool running() const { return running_.load(); }
  bool is_current() const;

 protected:
  virtual int run() = 0;

 private:
  static void thread_proc(usys_thread* self);

  std::mutex lock_;
  std::atomic<bool> running_{false};
  bool started_ = false;
  std::thread thread_;
  std::atomic<std::thread::id> id_{};
};

// The thread of one reactor: its body is the reactor's run loop.
class usys_reactor_thread : public usys_thread {
 public:
  explicit usys_reactor_thread(usys_reactor* reactor) : reactor_(reactor) {}
  usys_reactor* reactor() const { return reactor_.get(); }

 protected:
  int run() override { return reactor_->run(); }

 private:
  usys_smartptr<usys_reactor> reactor_;
};
