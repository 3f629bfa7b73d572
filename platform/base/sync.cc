/*
 * Win32-style events, threads, critical sections and interlocked operations on top of the C++
 * standard library and compiler atomics. Events and threads are KernelObjects whose Wait blocks on
 * a condition variable; the functions taking their handles reach them through As, and report
 * ERROR_INVALID_HANDLE when it yields null. CreateThread returns once the new thread has published
 * its id, and thread and handle then talk only through a ThreadState.
 */
#include "platform/base/sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace {

// Waits on 'cv' until 'ready' holds or 'ms' pass (INFINITE: for ever).
template <typename Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms,
             Ready ready) {
  // INFINITE is itself a DWORD, which wait_for would take as a finite number of milliseconds.
  if (ms == INFINITE) {
    cv.wait(lock, ready);
    return true;
  }
  // False only if `ready` still fails at the timeout; with 0 ms this is a plain test.
  return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

class Event : public platform::KernelObject {
 public:
  Event(bool manual_reset, bool signalled) : manual_reset_(manual_reset), signalled_(signalled) {}

  DWORD Wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!WaitFor(cv_, lock, ms, [this] { return signalled_; })) return WAIT_TIMEOUT;
    // Cleared under the lock the wait returned with, so one Set releases a single waiter. Two Sets
    // with no Wait between them count as one.
    if (!manual_reset_) signalled_ = false;
    return WAIT_OBJECT_0;
  }

  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    if (manual_reset_)
      cv_.notify_all();
    else
      cv_.notify_one();
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  const bool manual_reset_;
  bool signalled_;
};

// What a thread and its handle share; it lives until both are done with it.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
  bool finished = false;
  DWORD id = 0;
  DWORD exit_code = STILL_ACTIVE;
};

class Thread : public platform::KernelObject {
 public:
  Thread(std::shared_ptr<ThreadState> state, std::thread thread)
      : state_(std::move(state)), thread_(std::move(thread)) {}

  // Closing a handle never waits for a running thread: it is detached, since destroying a joinable
  // std::thread ends the program. A thread dropping its own handle cannot join itself, so that
  // case comes first.
  ~Thread() override {
    std::lock_guard<std::mutex> lock(join_mutex_);
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
      else if (Finished())
        thread_.join();
      else
        thread_.detach();
    }
  }

  DWORD Wait(DWORD ms) override {
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      // A thread waiting for itself could never see `finished` set, so it gets WAIT_TIMEOUT at
      // once, even with INFINITE.
      if (!state_->finished && state_->id == GetCurrentThreadId()) return WAIT_TIMEOUT;
      if (!WaitFor(state_->cv, lock, ms, [this] { return state_->finished; })) return WAIT_TIMEOUT;
    }
    // Several threads may wait on one handle: the first joins, and the others then find the thread
    // no longer joinable.
    std::lock_guard<std::mutex> lock(join_mutex_);
    if (thread_.joinable()) thread_.join();
    return WAIT_OBJECT_0;
  }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exit_code;
  }

 private:
  bool Finished() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->finished;
  }

  std::shared_ptr<ThreadState> state_;
  std::mutex join_mutex_;
  std::thread thread_;
};

template <typename T>
T* As(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  // Gives null for a handle of another kind, but the object must still be alive for the cast to
  // look at it.
  return dynamic_cast<T*>(handle);
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION*) {}
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION*, DWORD) { return TRUE; }
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
  return section->mutex.try_lock() ? TRUE : FALSE;
}

HANDLE CreateEventW(void*, BOOL manual_reset, BOOL initial_state, const WCHAR*) {
  return new Event(manual_reset != FALSE, initial_state != FALSE);
}

BOOL SetEvent(HANDLE handle) {
  Event* event = As<Event>(handle);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  Event* event = As<Event>(handle);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Reset();
  return TRUE;
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, void* arg, DWORD flags,
                    DWORD* id) {
  // The thread runs as soon as it is made, so a suspended start is refused.
  if (start == nullptr || (flags & CREATE_SUSPENDED) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  std::thread thread([state, start, arg] {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->id = GetCurrentThreadId();
      state->started = true;
    }
    state->cv.notify_all();
    DWORD code = start(arg);
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      // Set under the same lock as `finished`, so whoever sees the thread finished also reads its
      // final exit code instead of STILL_ACTIVE.
      state->exit_code = code;
      state->finished = true;
    }
    state->cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    // Only the new thread can find out its id, hence the wait. The `started` flag covers a
    // notification sent before this wait begins.
    state->cv.wait(lock, [&state] { return state->started; });
    if (id != nullptr) *id = state->id;
  }
  return new Thread(state, std::move(thread));
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* code) {
  Thread* thread = As<Thread>(handle);
  if (thread == nullptr || code == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *code = thread->ExitCode();
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetCurrentThreadId() {
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

LONG InterlockedIncrement(volatile LONG* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(volatile LONG* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Returns the value before the addition, unlike InterlockedIncrement, which returns the one after
// it.
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
  // On a mismatch the builtin stores the current value in `comparand`, so the old value is
  // returned either way. With comparand 5 and exchange 9, a target of 5 becomes 9 and 5 is
  // returned; a target of 7 stays and 7 is returned.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}
