// Time a thread's CPU clock charged it while its processor was away. On a virtual machine whose
// host gives no steal-time account, the host may pause a virtual processor for milliseconds; the
// thread running on it is charged that time by its CPU clock as if it had worked, so a stretch of
// the program's work seems to cost milliseconds more than it did. The watch has the kernel
// sample the thread's task clock every kPeriodNs of it: a sample's timer cannot fire while the
// processor is paused, so the first sample after a pause comes late, and what the task clock
// advanced beyond one period since the sample before is the time charged while away. Time the
// thread spends in the kernel is sampled like the rest (kernel samples are asked for; without the
// right to them the watch is off and `ok()` false).
#pragma once

#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace bench {

class ProcessorAwayWatch {
 public:
  static constexpr uint64_t kPeriodNs = 500'000;
  static constexpr int64_t kKeptNs = 2'000'000'000;  // how long a pause is kept to be asked for

  // Watches the calling thread.
  ProcessorAwayWatch() {
    perf_event_attr attr{};
    attr.size = sizeof(attr);
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_TASK_CLOCK;
    attr.sample_period = kPeriodNs;
    attr.sample_type = PERF_SAMPLE_TIME | PERF_SAMPLE_READ;
    attr.use_clockid = 1;
    attr.clockid = CLOCK_MONOTONIC;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    if (fd_ < 0) return;
    map_bytes_ = (1 + kDataPages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
      close(fd_);
      fd_ = -1;
      return;
    }
    page_ = static_cast<perf_event_mmap_page*>(map);
  }
  ~ProcessorAwayWatch() {
    if (page_) munmap(page_, map_bytes_);
    if (fd_ >= 0) close(fd_);
  }
  ProcessorAwayWatch(const ProcessorAwayWatch&) = delete;
  ProcessorAwayWatch& operator=(const ProcessorAwayWatch&) = delete;

  bool ok() const { return page_ != nullptr; }
  // Samples lost because they were not read in time: the watch missed pauses.
  uint64_t lost() const { return lost_; }

  // The time charged while away between two readings of CLOCK_MONOTONIC (nanoseconds): each
  // late sample's excess, at most the part of its stretch between the two. Reads the samples
  // the kernel took since the last call; `from_ns` is at most kKeptNs before the latest
  // `from_ns` asked for.
  int64_t AwayBetween(int64_t from_ns, int64_t to_ns) {
    Drain();
    int64_t away = 0;
    for (const Pause& p : pauses_) {
      const int64_t overlap = std::min(p.end_ns, to_ns) - std::max(p.start_ns, from_ns);
      if (overlap > 0) away += std::min(p.away_ns, overlap);
    }
    pauses_.erase(std::remove_if(pauses_.begin(), pauses_.end(),
                                 [&](const Pause& p) { return p.end_ns <= from_ns - kKeptNs; }),
                  pauses_.end());
    return away;
  }
  // Every pause seen so far, in all and the longest (nanoseconds).
  int64_t total_away_ns() const { return total_away_ns_; }
  int64_t longest_away_ns() const { return longest_away_ns_; }

 private:
  static constexpr size_t kDataPages = 64;  // a power of two
  struct Pause {
    int64_t start_ns = 0, end_ns = 0;  // the samples before and after
    int64_t away_ns = 0;
  };

  void Drain() {
    if (!page_) return;
    const uint64_t head = __atomic_load_n(&page_->data_head, __ATOMIC_ACQUIRE);
    uint64_t tail = page_->data_tail;
    const auto* data = reinterpret_cast<const unsigned char*>(page_) + page_->data_offset;
    const uint64_t size = page_->data_size;
    auto copy = [&](uint64_t at, void* to, size_t bytes) {
      for (size_t i = 0; i < bytes; ++i) static_cast<unsigned char*>(to)[i] = data[(at + i) % size];
    };
    while (tail < head) {
      perf_event_header header{};
      copy(tail, &header, sizeof(header));
      if (header.size < sizeof(header)) break;
      if (header.type == PERF_RECORD_SAMPLE && header.size >= sizeof(header) + 16) {
        uint64_t fields[2];  // the time, the task clock's count
        copy(tail + sizeof(header), fields, sizeof(fields));
        Sample(static_cast<int64_t>(fields[0]), fields[1]);
      } else if (header.type == PERF_RECORD_LOST && header.size >= sizeof(header) + 16) {
        uint64_t fields[2];  // the id, the samples lost
        copy(tail + sizeof(header), fields, sizeof(fields));
        lost_ += fields[1];
        have_last_ = false;
      }
      tail += header.size;
    }
    __atomic_store_n(&page_->data_tail, tail, __ATOMIC_RELEASE);
  }
  void Sample(int64_t time_ns, uint64_t count) {
    if (have_last_ && count > last_count_) {
      const int64_t excess =
          static_cast<int64_t>(count - last_count_) - static_cast<int64_t>(kPeriodNs);
      // Late by more than two periods (a timer restarted as the thread comes back to its processor
      // may add nearly one): the timer could not fire when it was due.
      if (excess > 2 * static_cast<int64_t>(kPeriodNs)) {
        pauses_.push_back({last_time_ns_, time_ns, excess});
        total_away_ns_ += excess;
        longest_away_ns_ = std::max(longest_away_ns_, excess);
      }
    }
    have_last_ = true;
    last_time_ns_ = time_ns;
    last_count_ = count;
  }

  int fd_ = -1;
  size_t map_bytes_ = 0;
  perf_event_mmap_page* page_ = nullptr;
  bool have_last_ = false;
  int64_t last_time_ns_ = 0;
  uint64_t last_count_ = 0;
  uint64_t lost_ = 0;
  std::vector<Pause> pauses_;
  int64_t total_away_ns_ = 0, longest_away_ns_ = 0;
};

}  // namespace bench
