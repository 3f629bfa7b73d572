// ReleaseQueue: big containers whose contents are freed a part at a time. Emptying a list of
// tens of thousands of records that each own heap strings holds a thread for milliseconds (far
// longer on a loaded machine); a thread that has to stay responsive hands such a container over
// here and frees it in parts between its other work.
//
// Containers (a vector, a deque) are freed in the order they were handed over, each from its
// back one element at a time; a hash map goes as the shards of a ShardedMap. Hand an index over
// before the records its keys point into, so that no key outlives its text.
//
// Single-threaded: one thread hands over and releases. What is left is freed with the queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

namespace platform {

class ReleaseQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the contents of `container` (left empty); an empty container is not kept.
  template <typename Container>
  void Take(Container&& container) {
    if (container.empty()) return;
    parts_.push_back(
        std::make_unique<Held<std::remove_cvref_t<Container>>>(std::forward<Container>(container)));
    container.clear();
  }

  // Frees elements until `deadline`, looking at the clock every `per_look` elements; at least
  // one look's worth is freed, so every call makes progress. True when nothing is left.
  bool ReleaseUntil(Clock::time_point deadline, size_t per_look = 16);
  bool empty() const { return parts_.empty(); }
  // Elements not freed yet.
  size_t pending() const;

 private:
  struct Part {
    virtual ~Part() = default;
    // Frees up to `count` elements; the number left.
    virtual size_t Release(size_t count) = 0;
    virtual size_t size() const = 0;
  };
  template <typename Container>
  struct Held final : Part {
    explicit Held(Container&& from) : held(std::move(from)) {}
    size_t Release(size_t count) override {
      for (; count > 0 && !held.empty(); --count) held.pop_back();
      return held.size();
    }
    size_t size() const override { return held.size(); }
    Container held;
  };

  std::deque<std::unique_ptr<Part>> parts_;
};

}  // namespace platform
