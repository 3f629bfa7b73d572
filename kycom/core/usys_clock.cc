/*
 * Returns milliseconds from a replaceable source held in one atomic pointer, falling back to
 * GetTickCount64 while it is null.
 */
#include "kycom/core/usys_clock.h"

#include <atomic>

#include "platform/base/tick_clock.h"

namespace {

std::atomic<uint64_t (*)()> g_source{nullptr};

}  // namespace

uint64_t usys_clock_now() {
  uint64_t (*source)() = g_source.load(std::memory_order_acquire);
  return source ? source() : GetTickCount64();
}

void usys_clock_set_source(uint64_t (*source)()) {
  g_source.store(source, std::memory_order_release);
}
