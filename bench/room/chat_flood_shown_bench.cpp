// Chat flood as a person sees it: the room window shown on a private Xvfb display (started
// here), the real clock, and a feeding thread that posts 1,000 public chat lines a second for
// 10 s to the room as its network thread would, plus a probe message every 20 ms to a window of
// its own. Prints, as ratios measured in this run:
//   - public lines shown per second / 100 (the queue's pace, one line a 10 ms tick), the lowest
//     over the whole seconds in which a backlog existed (goal >= 0.95);
//   - the 99th percentile of a probe's latency, posted to handled, / 20 ms (goal <= 1): how long
//     anything else the UI thread is asked to do waits behind the flood.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/display/ShownRoom.h"
#include "bench/display/XvfbDisplay.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kSeconds = 10;
constexpr int kLinesPerSecond = 1000;
constexpr int kProbeEveryMs = 20;
constexpr UINT kProbeMessage = WM_APP + 77;
constexpr double kPace = 100;  // lines a second

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch())
      .count();
}

// Notes how long each probe waited in the queue.
class ProbeWnd : public CWnd {
 public:
  std::vector<double> latencies_ms;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message != kProbeMessage) return CWnd::WindowProc(message, wparam, lparam);
    latencies_ms.push_back(static_cast<double>(NowNs() - static_cast<int64_t>(lparam)) / 1e6);
    return 0;
  }
};

}  // namespace

int main() {
  bench::XvfbDisplay display;
  bench::ShownRoom room;
  ProbeWnd probe;
  probe.CreateEx(0, nullptr, u"probe", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
  bench::RunShownLoop(std::chrono::milliseconds(500));  // the room shows and settles

  const HWND room_wnd = room.room_->m_hWnd;
  const HWND probe_wnd = probe.m_hWnd;
  const KyComSession* session = room.room_->session();
  const uint64_t generation = session->generation();
  std::atomic<bool> feeding{true};
  std::atomic<int> refused{0};
  std::thread feeder([&] {
    // Posts on a fixed schedule; a late thread catches up rather than lowering the rate.
    const auto start = clock_type::now();
    int line = 0;
    for (int ms = 0; ms < kSeconds * 1000; ++ms) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
      for (; line < (ms + 1) * kLinesPerSecond / 1000; ++line) {
        const auto chat = room_test::ChatLine(0, u"line " + std::u16string(1, u'0' + line % 10));
        if (!room_test::PostRecord(room_wnd, session, generation, 0x110, chat)) ++refused;
      }
      if (ms % kProbeEveryMs == 0 &&
          !PostMessageW(probe_wnd, kProbeMessage, 0, static_cast<LPARAM>(NowNs())))
        ++refused;
    }
    feeding = false;
  });

  const ChatQueue& queue = room.room_->chat_queue();
  const size_t released_at_start = queue.released();
  const auto start = clock_type::now();
  auto next_second = start + std::chrono::seconds(1);
  size_t shown_before = released_at_start;
  double lowest_rate = 1e9;
  int seconds_with_backlog = 0;
  std::vector<double> rates;  // of the seconds with a backlog
  bench::RunShownLoop(std::chrono::seconds(kSeconds + 5), [&] {
    const auto now = clock_type::now();
    if (now >= next_second) {
      const size_t shown = queue.released();
      if (!queue.empty()) {
        const double seconds = std::chrono::duration<double>(now - next_second).count() + 1;
        rates.push_back((shown - shown_before) / seconds / kPace);
        lowest_rate = std::min(lowest_rate, rates.back());
        ++seconds_with_backlog;
      }
      shown_before = shown;
      next_second = now + std::chrono::seconds(1);
    }
    return !feeding;
  });
  feeder.join();
  bench::RunShownLoop(std::chrono::milliseconds(200));  // the last probes arrive

  std::vector<double> latencies = probe.latencies_ms;
  std::sort(latencies.begin(), latencies.end());
  const double p99 = latencies.empty() ? 1e9 : latencies[latencies.size() * 99 / 100];
  const double p50 = latencies.empty() ? 1e9 : latencies[latencies.size() / 2];
  if (seconds_with_backlog == 0) lowest_rate = 0;

  std::printf("chat flood, %d public lines/s for %d s, real clock, %s\n", kLinesPerSecond, kSeconds,
              room.shown() ? ("shown on Xvfb " + display.name()).c_str()
                           : "headless (no display could start)");
  std::printf(
      "  lines shown per second / %.0f while a backlog exists, lowest of %d s: %.3f "
      "(goal >= 0.95)\n",
      kPace, seconds_with_backlog, lowest_rate);
  std::printf("  each second:");
  for (double rate : rates) std::printf(" %.2f", rate);
  std::printf("\n");
  std::printf(
      "  probe latency p99 / 20 ms: %.2f ms / 20 ms = %.3f (goal <= 1; median %.2f ms, "
      "%zu probes)\n",
      p99, p99 / 20, p50, latencies.size());
  std::printf("  %zu lines shown, %zu dropped by the queue, %d posts refused by the window layer\n",
              queue.released() - released_at_start, queue.total_dropped(), refused.load());
  probe.DestroyWindow();
  return lowest_rate >= 0.95 && p99 <= 20 ? 0 : 1;
}
