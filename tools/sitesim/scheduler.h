// Runs small jobs at a later time on one thread of its own: withheld answers, timed pushes and
// the scripted users' turns. Jobs must not block; they run one after another.
//
// Threads: `After` and `Stop` may be called from any thread (also from a job). Stop ends the
// thread; jobs not yet due are dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace sitesim {

class Scheduler {
 public:
  using Job = std::function<void()>;

  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void After(std::chrono::milliseconds delay, Job job);
  void Stop();

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable changed_;
  std::multimap<std::chrono::steady_clock::time_point, Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sitesim
