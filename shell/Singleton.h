// Singleton<T>: the lazily created, process-wide object of the shared services (site
// configuration, text table, font creator, bitmap pool, member image cache).
//
// T derives from Singleton<T>. Instance() creates the object on first use under T's own lock
// (taken only while the pointer is still null) and returns the same pointer afterwards; it is
// safe from any thread. Deleting the instance clears the pointer, so a later Instance() creates
// a fresh object. The lock exists from static initialisation to exit.
#pragma once

#include <atomic>

#include "platform/base/sync.h"

class SingletonBase {
 public:
  virtual ~SingletonBase() = default;
};

template <typename T>
class Singleton : public SingletonBase {
 public:
  static T* Instance() {
    T* instance = instance_.load(std::memory_order_acquire);
    if (instance != nullptr) return instance;
    typename Lock::Holder hold(lock_);
    instance = instance_.load(std::memory_order_relaxed);
    if (instance == nullptr) {
      instance = new T();  // a throwing constructor frees the memory; the holder unlocks
      instance_.store(instance, std::memory_order_release);
    }
    return instance;
  }

  // Deletes the instance, if there is one, under T's lock; a later Instance() creates a fresh
  // object.
  static void DestroyInstance() {
    typename Lock::Holder hold(lock_);
    delete instance_.exchange(nullptr, std::memory_order_acq_rel);
  }

  ~Singleton() override {
    // Only the registered instance clears the pointer; a stand-alone object leaves it alone.
    T* expected = instance_.load(std::memory_order_acquire);
    if (expected != nullptr && static_cast<Singleton*>(expected) == this)
      instance_.compare_exchange_strong(expected, nullptr);
  }

 protected:
  Singleton() = default;

 private:
  struct Lock {
    Lock() { InitializeCriticalSection(&section); }
    ~Lock() { DeleteCriticalSection(&section); }
    struct Holder {
      explicit Holder(Lock& lock) : lock_(lock) { EnterCriticalSection(&lock_.section); }
      ~Holder() { LeaveCriticalSection(&lock_.section); }
      Lock& lock_;
    };
    CRITICAL_SECTION section;
  };

  static inline std::atomic<T*> instance_{nullptr};
  static inline Lock lock_;
};
