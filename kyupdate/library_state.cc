/*
 * Keeps the library's process-wide values in one object built on first use. The update state is an
 * atomic; the texts, the two hooks and the thread count share a single mutex. Text getters return
 * copies made under that mutex, so a caller's string never changes under it. Update threads are
 * counted in and out, and the condition variable wakes whoever waits for the count to reach zero.
 */
#include "kyupdate/library_state.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace kyupdate {
namespace {

// Never destroyed: an update thread the program's end could not join may still touch it while
// the process exits.
struct State {
  std::atomic<int> update_state{-1};
  std::mutex lock;
  std::u16string current_version;
  std::u16string product_name;
  std::function<int64_t()> clock;
  std::function<void(int)> end_hook;
  std::condition_variable threads_changed;
  int threads = 0;
};

State& S() {
  static State* state = new State;
  return *state;
}

}  // namespace

void SetUpdateState(int value) { S().update_state.store(value); }
int GetUpdateState() { return S().update_state.load(); }

std::u16string CurrentVersion() {
  std::lock_guard<std::mutex> hold(S().lock);
  return S().current_version;
}

// The first non-empty version wins; passing an empty one leaves the slot open for a later call.
void SetCurrentVersionIfEmpty(const std::u16string& version) {
  std::lock_guard<std::mutex> hold(S().lock);
  if (S().current_version.empty()) S().current_version = version;
}

void SetProductName(std::u16string name) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().product_name = std::move(name);
}

std::u16string ProductName() {
  std::lock_guard<std::mutex> hold(S().lock);
  return S().product_name;
}

int64_t NowSeconds() {
  std::function<int64_t()> clock;
  {
    // Copied under the lock but called after its release: the mutex is not recursive, so a clock
    // that used these functions would otherwise deadlock.
    std::lock_guard<std::mutex> hold(S().lock);
    clock = S().clock;
  }
  if (clock) return clock();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SetWallClockForTests(std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().clock = std::move(clock);
}

void EndProcess(int code) {
  std::function<void(int)> hook;
  {
    std::lock_guard<std::mutex> hold(S().lock);
    hook = S().end_hook;
  }
  if (hook) {
    hook(code);
    return;
  }
  // _exit runs no exit handlers and flushes no stdio buffers, so pending output is written out
  // here.
  std::fflush(nullptr);
  ::_exit(code);
}

void SetEndProcessHookForTests(std::function<void(int)> hook) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().end_hook = std::move(hook);
}

void UpdateThreadStarted() {
  std::lock_guard<std::mutex> hold(S().lock);
  ++S().threads;
}

void UpdateThreadEnded() {
  std::lock_guard<std::mutex> hold(S().lock);
  --S().threads;
  S().threads_changed.notify_all();
}

bool WaitForUpdateThreadsForTests(int timeout_ms) {
  std::unique_lock<std::mutex> hold(S().lock);
  // The predicate is tested before sleeping, so a count already at zero returns true at once;
  // false means the timeout passed with threads still counted.
  return S().threads_changed.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                      [] { return S().threads == 0; });
}

// The installed clock, the end hook and the thread count are left as they are.
void ResetLibraryStateForTests() {
  S().update_state.store(-1);
  std::lock_guard<std::mutex> hold(S().lock);
  S().current_version.clear();
  S().product_name.clear();
}

}  // namespace kyupdate
