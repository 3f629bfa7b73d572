/*
 * A worker thread sleeps on a condition variable until the earliest entry of a time-ordered
 * multimap is due, then runs it with the mutex released, so a job can itself call After or Stop.
 */
#include "tools/sitesim/scheduler.h"

namespace sitesim {

Scheduler::Scheduler() : thread_([this] { Run(); }) {}

Scheduler::~Scheduler() { Stop(); }

void Scheduler::After(std::chrono::milliseconds delay, Job job) {
  std::lock_guard<std::mutex> lock(lock_);
  if (stopping_) return;
  jobs_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
  changed_.notify_all();
}

void Scheduler::Stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
    jobs_.clear();
    changed_.notify_all();
  }
  // A job that calls Stop runs on this very thread, which cannot join itself; the loop ends once
  // that job returns.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Scheduler::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  while (!stopping_) {
    if (jobs_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto due = jobs_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      changed_.wait_until(lock, due);
      continue;
    }
    Job job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace sitesim
