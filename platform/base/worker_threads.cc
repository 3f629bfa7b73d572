#include "platform/base/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct Worker {
  std::thread thread;
  std::function<void()> wake;
  bool done = false;
};

struct Owner {
  std::string name;
  std::function<bool(std::chrono::milliseconds)> end;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable changed;  // a worker ended, or the end was asked for
  std::list<Worker> workers;  // list: a worker's entry stays where it is while others come and go
  std::vector<Owner> owners;
  int running = 0;
  std::atomic<bool> ending{false};
};

Registry& R() {
  // Never destroyed: a worker the end could not join still holds its entry.
  static Registry* registry = new Registry;
  return *registry;
}

// Joins the workers that have finished. REQUIRES: the registry's lock is held.
void JoinFinished(Registry& r) {
  for (auto it = r.workers.begin(); it != r.workers.end();) {
    if (it->done) {
      it->thread.join();  // its body has returned: only the thread's own end is left
      it = r.workers.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

bool StartWorkerThread(std::function<void()> body, std::function<void()> wake) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.ending.load()) return false;
  JoinFinished(r);
  r.workers.emplace_back();
  Worker* worker = &r.workers.back();
  worker->wake = std::move(wake);
  try {
    // Started under the lock: the new thread marks its entry done only after this returns.
    worker->thread = std::thread([worker, body = std::move(body)] {
      body();
      Registry& r = R();
      std::lock_guard<std::mutex> lock(r.mutex);
      worker->done = true;
      worker->wake = nullptr;  // what it holds goes now, not at the next start
      --r.running;
      r.changed.notify_all();
    });
  } catch (const std::system_error&) {
    r.workers.pop_back();
    return false;
  }
  ++r.running;
  return true;
}

bool WorkerThreadsEnding() { return R().ending.load(std::memory_order_relaxed); }

bool PauseWorker(std::chrono::milliseconds pause) {
  Registry& r = R();
  std::unique_lock<std::mutex> lock(r.mutex);
  return !r.changed.wait_for(lock, pause, [&] { return r.ending.load(); });
}

void AddThreadOwner(std::string name, std::function<bool(std::chrono::milliseconds)> end) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.owners.push_back(Owner{std::move(name), std::move(end)});
}

namespace {

// Sets the end, wakes every worker and asks every owner (with a zero limit, which only asks);
// the owners are returned for the wait that may follow.
std::vector<Owner> AskToEnd(Registry& r) {
  std::vector<std::function<void()>> wakes;
  std::vector<Owner> owners;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ending.store(true);
    for (Worker& w : r.workers)
      if (!w.done && w.wake) wakes.push_back(w.wake);
    owners = r.owners;
    r.changed.notify_all();  // the pauses end
  }
  // Everything is asked before anything is waited for: they all wind down together.
  for (const std::function<void()>& wake : wakes) wake();
  for (const Owner& owner : owners) owner.end(std::chrono::milliseconds(0));
  return owners;
}

}  // namespace

bool AskWorkerThreadsToEnd() {
  Registry& r = R();
  AskToEnd(r);
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.running == 0;
}

bool EndWorkerThreads(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Registry& r = R();
  const std::vector<Owner> owners = AskToEnd(r);
  bool all = true;
  for (const Owner& owner : owners) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!owner.end(std::max(left, std::chrono::milliseconds(0)))) {
      std::fprintf(stderr, "threads: %s still at work at the end\n", owner.name.c_str());
      all = false;
    }
  }
  std::unique_lock<std::mutex> lock(r.mutex);
  if (!r.changed.wait_until(lock, deadline, [&] { return r.running == 0; })) {
    std::fprintf(stderr, "threads: %d worker(s) still at work at the end\n", r.running);
    all = false;
  }
  JoinFinished(r);
  return all;
}

int RunningWorkerThreads() {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.running;
}

}  // namespace platform
