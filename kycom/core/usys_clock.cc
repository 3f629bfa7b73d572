#include "kycom/core/usys_clock.h"

#include <atomic>
#include <chrono>

namespace {

uint64_t steady_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::atomic<uint64_t (*)()> g_source{nullptr};

}  // namespace

uint64_t usys_clock_now() {
  uint64_t (*source)() = g_source.load(std::memory_order_acquire);
  return source ? source() : steady_ms();
}

void usys_clock_set_source(uint64_t (*source)()) {
  g_source.store(source, std::memory_order_release);
}
