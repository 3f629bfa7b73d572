/*
 * Holds picture decoding to a budget of thread CPU time, with decoder warm-up on the same thread
 * left out, and keeps the budgets in atomics that can be replaced at run time. A clock must be
 * used on the thread that made it, as its readings are per thread.
 */
#include "platform/gdi/decode_clock.h"

#include <atomic>

#include "platform/base/thread_cpu_clock.h"
#include "platform/gdi/decoder_warm_up.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_feed.h"

namespace platform::gdi {
namespace {

std::atomic<int64_t> g_window_thread_ns{PictureBudgets().window_thread_ns};
std::atomic<int64_t> g_worker_ns{PictureBudgets().worker_ns};

}  // namespace

DecodeClock::DecodeClock(int64_t budget_ns)
    : start_ns_(platform::ThreadCpuNs()),
      warm_up_at_start_ns_(DecoderWarmUpNsOnThisThread()),
      budget_ns_(budget_ns) {}

int64_t DecodeClock::UsedNs() const {
  const int64_t warm_up_ns = DecoderWarmUpNsOnThisThread() - warm_up_at_start_ns_;
  return platform::ThreadCpuNs() - start_ns_ - warm_up_ns;
}

bool DecodeClock::Spent() {
  if (stopped_) return true;
  if (UsedNs() < budget_ns_) return false;
  // Latched, so one clock counts as a stop at most once however often it is asked.
  stopped_ = true;
  CountStoppedAtBudget();
  return true;
}

PictureBudgets PictureDecodeBudgets() {
  PictureBudgets budgets;
  budgets.window_thread_ns = g_window_thread_ns;
  budgets.worker_ns = g_worker_ns;
  return budgets;
}

PictureBudgets SetPictureDecodeBudgets(const PictureBudgets& budgets) {
  const PictureBudgets before = PictureDecodeBudgets();
  g_window_thread_ns = budgets.window_thread_ns;
  g_worker_ns = budgets.worker_ns;
  return before;
}

}  // namespace platform::gdi
