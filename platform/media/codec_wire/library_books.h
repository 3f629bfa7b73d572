// Bookkeeping the decode and capture libraries share: the table of live handles, the one-shot
// failure switches tests set, and the bounded log of calls tests read back.
//
// Every member is safe to call from any thread. Each library keeps one of each as a leaked
// static, so calls that arrive while the program exits still find them intact.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media_shared {

// Live objects by handle. Handles count up from 1 and are never reused; `Object` carries its
// own `handle`, set under the table's lock before anyone can find it.
template <typename Handle, typename Object>
class HandleTable {
 public:
  Handle Add(const std::shared_ptr<Object>& object) {
    std::lock_guard<std::mutex> lock(mutex_);
    object->handle = next_++;
    objects_[object->handle] = object;
    return object->handle;
  }

  std::shared_ptr<Object> Find(Handle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }

  void Remove(Handle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.erase(handle);
  }

 private:
  mutable std::mutex mutex_;
  std::map<Handle, std::shared_ptr<Object>> objects_;
  Handle next_ = 1;
};

// A test's "fail the next call" switch: true once, then off again.
inline bool TakeFailure(std::atomic<bool>& flag) { return flag.exchange(false); }

// The calls a library saw, in order; lines past the first 10000 are dropped.
class CallRecord {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.size() < kMaxLines) lines_.push_back(line);
  }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  static constexpr size_t kMaxLines = 10000;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace media_shared
