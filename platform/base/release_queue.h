// ReleaseQueue: big containers whose contents are freed a part at a time. Emptying a list of
// tens of thousands of records that each own heap strings holds a thread for milliseconds (far
// longer on a loaded machine); a thread that has to stay responsive hands such a container over
// here and frees it in parts between its other work.
//
// Containers (a vector, a deque) are freed in the order they were handed over, each from its
// back one element at a time; a hash map goes as the shards of a ShardedMap, each shard an
// entry at a time and then its bucket array (a shard of a big map holds a thousand entries,
// too many to free between two looks at the clock). Hand an index over before the records its
// keys point into, so that no key outlives its text.
//
// Single-threaded: one thread hands over and releases. What is left is freed with the queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class ReleaseQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the contents of `container` (left empty); an empty container is not kept.
  template <typename Container>
  void Take(Container&& container) {
    if (container.empty()) return;
    using Plain = std::remove_cvref_t<Container>;
    if constexpr (IsHashShards<Plain>::value)
      parts_.push_back(std::make_unique<HeldShards<Plain>>(std::forward<Container>(container)));
    else
      parts_.push_back(std::make_unique<Held<Plain>>(std::forward<Container>(container)));
    container.clear();
  }

  // Frees elements until `deadline`, looking at the clock every `per_look` elements; at least
  // one look's worth is freed, so every call makes progress. True when nothing is left.
  bool ReleaseUntil(Clock::time_point deadline, size_t per_look = 16);
  bool empty() const { return parts_.empty(); }
  // Elements not freed yet (of a hash map's shards: their entries, and each shard's buckets).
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

  template <typename T>
  struct IsHashShards : std::false_type {};
  template <typename K, typename V, typename H, typename E, typename A, typename VA>
  struct IsHashShards<std::vector<std::unordered_map<K, V, H, E, A>, VA>> : std::true_type {};

  template <typename Shards>
  struct HeldShards final : Part {
    explicit HeldShards(Shards&& from) : held(std::move(from)) {
      for (const auto& shard : held) left += shard.size() + 1;
    }
    size_t Release(size_t count) override {
      for (; count > 0 && !held.empty(); --count, --left) {
        auto& shard = held.back();
        if (shard.empty())
          held.pop_back();  // its bucket array
        else
          shard.erase(shard.begin());
      }
      return left;
    }
    size_t size() const override { return left; }
    Shards held;
    size_t left = 0;  // entries and bucket arrays
  };

  std::deque<std::unique_ptr<Part>> parts_;
};

}  // namespace platform
