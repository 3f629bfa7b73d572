#include "lobby/ConnectionWatch.h"

#include <algorithm>

void ConnectionWatch::Start(uint32_t now, uint32_t heartbeatSeconds) {
  period_ = heartbeatSeconds == 0 ? 30000u : heartbeatSeconds * 1000u;
  OnAnswer(now);
}

void ConnectionWatch::OnAnswer(uint32_t now) {
  lastAnswer_ = now;
  attempts_ = 0;
  backoff_ = 0;
}

ConnectionWatch::Pass ConnectionWatch::Run(uint32_t now) {
  Pass pass;
  if (period_ == 0) return pass;
  // Unsigned arithmetic, so a wrap of the tick counter still measures the right span.
  const uint64_t e = static_cast<uint32_t>(now - lastAnswer_);
  const uint64_t t = period_;
  if (e < 2 * t) {
    pass.state = kNormal;
    return pass;
  }
  if (e < 3 * t) {
    pass.state = kNotStable;
    return pass;
  }
  pass.state = e < 4 * t ? kReconnecting : kNotConnected;
  const bool due = attempts_ == 0 || static_cast<uint32_t>(now - lastAttempt_) >= backoff_;
  if (due) {
    pass.reconnect = true;
    lastAttempt_ = now;
    const uint32_t cap = std::max(kMaxBackoffMs, period_);
    backoff_ = attempts_ == 0 ? std::max(period_, kPassIntervalMs) : std::min(cap, backoff_ * 2);
    ++attempts_;
  }
  return pass;
}
