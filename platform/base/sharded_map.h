// ShardedMap: a hash map kept as many small maps (shards), chosen by the key's hash. A single
// hash map sized for tens of thousands of keys clears a bucket array of hundreds of kilobytes
// when it is sized or grows, and writing that much fresh memory at once can hold a thread for
// many milliseconds on a loaded virtual machine. Shards grow one at a time, each by a few
// kilobytes, and a big map is freed shard by shard (TakeShards, with a ReleaseQueue).
//
// Not thread-safe. Pointers to values stay valid until their key is erased or the map cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class ShardedMap {
 public:
  using Shard = std::unordered_map<Key, Value, Hash>;

  // The value of `key`, or null.
  Value* Find(const Key& key) {
    if (shards_.empty()) return nullptr;
    Shard& shard = ShardOf(key);
    auto it = shard.find(key);
    return it == shard.end() ? nullptr : &it->second;
  }
  const Value* Find(const Key& key) const { return const_cast<ShardedMap*>(this)->Find(key); }
  Value& operator[](const Key& key) { return TryEmplace(key).first; }
  // The value of `key`, made (value-initialised) when there was none; true when made.
  std::pair<Value&, bool> TryEmplace(const Key& key) {
    if (shards_.empty()) shards_.resize(kShards);
    auto [it, made] = ShardOf(key).try_emplace(key);
    size_ += made;
    return {it->second, made};
  }
  bool Erase(const Key& key) {
    if (shards_.empty() || ShardOf(key).erase(key) == 0) return false;
    --size_;
    return true;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    shards_.clear();
    size_ = 0;
  }
  // Empties the map, handing over its shards (to be freed one at a time).
  std::vector<Shard> TakeShards() {
    size_ = 0;
    return std::exchange(shards_, {});
  }

 private:
  static constexpr size_t kShardBits = 6;
  static constexpr size_t kShards = size_t{1} << kShardBits;

  Shard& ShardOf(const Key& key) {
    // The high bits of a multiplied hash: the shard's own buckets use the hash modulo their
    // count, so the two choices stay independent.
    const uint64_t mixed = static_cast<uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ull;
    return shards_[mixed >> (64 - kShardBits)];
  }

  std::vector<Shard> shards_;  // none until the first key
  size_t size_ = 0;
};

}  // namespace platform
