// Intrusive reference counting of every runtime object of the library.
//
// `usys_smartptr_mtbase` is a virtual base of every runtime class, so an object has one count
// however many paths lead to it. The count starts at 0; the release that brings it back to 0
// deletes the object. `usys_smartptr<T>` adds a reference when it takes a pointer and releases it
// when it lets go. Counts change atomically; a single holder object is not itself thread-safe
// (share objects between threads by copying holders, not by writing one holder from two threads).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

class usys_smartptr_mtbase {
 public:
  usys_smartptr_mtbase() = default;
  usys_smartptr_mtbase(const usys_smartptr_mtbase&) = delete;
  usys_smartptr_mtbase& operator=(const usys_smartptr_mtbase&) = delete;
  virtual ~usys_smartptr_mtbase() = default;

  void add_ref() const { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t ref_count() const { return count_.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<int32_t> count_{0};
};

template <class T>
class usys_smartptr {
 public:
  usys_smartptr() = default;
  usys_smartptr(std::nullptr_t) {}
  usys_smartptr(T* p) : p_(p) { if (p_) base(p_)->add_ref(); }
  usys_smartptr(const usys_smartptr& o) : usys_smartptr(o.p_) {}
  usys_smartptr(usys_smartptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  usys_smartptr(const usys_smartptr<U>& o) : usys_smartptr(o.get()) {}
  ~usys_smartptr() { reset(); }

  usys_smartptr& operator=(const usys_smartptr& o) { return assign(o.p_); }
  usys_smartptr& operator=(usys_smartptr&& o) noexcept {
    if (this != &o) {
      T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
      if (old) base(old)->release();
    }
    return *this;
  }
  usys_smartptr& operator=(T* p) { return assign(p); }

  void reset() {
    if (T* old = std::exchange(p_, nullptr)) base(old)->release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const usys_smartptr& o) const { return p_ == o.p_; }

 private:
  static const usys_smartptr_mtbase* base(const T* p) { return p; }
  usys_smartptr& assign(T* p) {
    // Adding the new reference first makes self-assignment safe.
    if (p == p_) return *this;
    if (p) base(p)->add_ref();
    T* old = std::exchange(p_, p);
    if (old) base(old)->release();
    return *this;
  }
  T* p_ = nullptr;
};

// Type-testing down-cast between holders: an empty holder when the object is not a T.
template <class T, class U>
usys_smartptr<T> usys_smartptr_cast(const usys_smartptr<U>& from) {
  return usys_smartptr<T>(dynamic_cast<T*>(from.get()));
}
