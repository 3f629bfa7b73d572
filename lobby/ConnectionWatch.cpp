#include "lobby/ConnectionWatch.h"

void ConnectionWatch::Start(uint32_t now, uint32_t heartbeatSeconds) {
  period_ = heartbeatSeconds == 0 ? 30000u : heartbeatSeconds * 1000u;
  OnAnswer(now);
}

void ConnectionWatch::OnAnswer(uint32_t now) { lastAnswer_ = now; }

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
  return pass;
}
