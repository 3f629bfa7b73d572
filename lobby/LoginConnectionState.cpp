#include "lobby/LoginConnectionState.h"

#include <algorithm>

void LoginConnectionState::Begin(uint64_t attempt, bool relogin, uint32_t now) {
  phase_ = Phase::kConnecting;
  attempt_ = attempt;
  relogin_ = relogin;
  helloOut_ = 0;
  refused_ = false;
  if (lost_) {
    // Whoever started it, an attempt under way is given its pause before it is replaced.
    tryDue_ = true;
    dueAt_ = now + UnderWayPause();
  }
}

void LoginConnectionState::Connected(uint64_t attempt) {
  if (attempt != attempt_) {
    // An attempt that began without Begin (none should): it is the current one all the same.
    attempt_ = attempt;
    helloOut_ = 0;
  }
  phase_ = Phase::kConnected;
}

bool LoginConnectionState::HelloDue(uint32_t now) const {
  // Unsigned arithmetic, so a wrap of the tick counter still measures the right span.
  return helloOut_ == 0 || static_cast<uint32_t>(now - helloSentAt_) >= kHelloPatienceMs;
}

uintptr_t LoginConnectionState::TakeHelloTurn(uint64_t attempt, uint32_t now) {
  if (!MayHello(attempt, now)) return 0;
  if (++hellos_ == 0) ++hellos_;  // 0 means "none"
  helloOut_ = hellos_;
  helloSentAt_ = now;
  return helloOut_;
}

bool LoginConnectionState::TakeHelloAnswer(uintptr_t context, uint64_t attempt) {
  if (attempt != attempt_ || phase_ != Phase::kConnected || context == 0 || context != helloOut_)
    return false;
  phase_ = Phase::kLoggingIn;
  return true;
}

bool LoginConnectionState::TakeProbeAnswer(uintptr_t context, uint64_t attempt) {
  if (attempt != attempt_ || phase_ != Phase::kConnected || context == 0 || context != helloOut_)
    return false;
  helloOut_ = 0;
  return true;
}

void LoginConnectionState::LoggedIn(uint64_t attempt) {
  entry_.LoggedIn(attempt);
  attempt_ = attempt;
  phase_ = Phase::kLive;
  lost_ = false;
  tries_ = 0;
  tryDue_ = false;
}

void LoginConnectionState::Refused() {
  entry_.Refused();
  phase_ = Phase::kIdle;
  lost_ = false;
  tryDue_ = false;
  refused_ = true;
}

bool LoginConnectionState::Closed(uint64_t attempt, uint32_t now) {
  entry_.Closed(attempt);
  if (attempt != attempt_) return false;
  const bool was_live = phase_ == Phase::kLive;
  phase_ = Phase::kClosed;
  if (was_live && !lost_) {
    BeginLoss(now + kLobbyReconnectDelayMs);
    return true;
  }
  if (lost_) {
    // A try that found the site still away: the next follows after the short pause.
    tryDue_ = true;
    dueAt_ = now + ClosedPause();
  }
  return false;
}

void LoginConnectionState::BeginLoss(uint32_t due) {
  lost_ = true;
  tries_ = 0;
  tryDue_ = true;
  dueAt_ = due;
}

uint32_t LoginConnectionState::ClosedPause() const {
  // The loss's own close is followed after the first step; each try that closed doubles it.
  uint64_t pause = kLobbyReconnectDelayMs;
  for (int i = 0; i < tries_ && pause < kLobbyLongestReconnectDelayMs; ++i) pause *= 2;
  return static_cast<uint32_t>(std::min<uint64_t>(pause, kLobbyLongestReconnectDelayMs));
}

uint32_t LoginConnectionState::UnderWayPause() const {
  const uint32_t period = watch_.period() == 0 ? 30000u : watch_.period();
  const uint64_t cap = std::max(kLongestTryMs, period);
  uint64_t pause = std::max(period, ConnectionWatch::kPassIntervalMs);
  for (int i = 1; i < tries_ && pause < cap; ++i) pause *= 2;
  return static_cast<uint32_t>(std::min(pause, cap));
}

uint32_t LoginConnectionState::DueIn(uint32_t now) const {
  if (!lost_ || !tryDue_) return kNoneDue;
  // Unsigned arithmetic: a due time already passed (by less than half the clock) is due now.
  const uint32_t left = dueAt_ - now;
  return left > UINT32_MAX / 2 ? 0 : left;
}

void LoginConnectionState::Reset() {
  const uintptr_t hellos = hellos_;  // numbers stay unique over the window's life
  const bool refused = refused_;
  RoomEntryState entry = entry_;  // its numbers stay unique too
  entry.SessionEnded();
  *this = LoginConnectionState();
  hellos_ = hellos;
  refused_ = refused;
  entry_ = entry;
}

LoginConnectionState::Pass LoginConnectionState::Run(uint32_t now) {
  const ConnectionWatch::Pass watched = watch_.Run(now);
  Pass pass;
  pass.state = watched.state;
  // Three keep-alive periods of silence on the logged-in connection: it is lost, and tried again
  // at once.
  if (!lost_ && phase_ == Phase::kLive && watched.state >= ConnectionWatch::kReconnecting)
    BeginLoss(now);
  if (lost_ && pass.state < ConnectionWatch::kReconnecting)
    pass.state = ConnectionWatch::kReconnecting;
  if (DueIn(now) == 0) {
    pass.step = Step::kReconnect;
    ++tries_;
    // Nothing more is due until the try begins (its pause is counted from then) or, should it
    // not begin, until the next pass.
    tryDue_ = true;
    dueAt_ = now + ConnectionWatch::kPassIntervalMs;
  } else if (lost_ && relogin_ && phase_ == Phase::kConnected) {
    // A connection that came back while the site is silent: the site that wakes up is heard
    // from within a pass instead of at the next try of the back-off.
    pass.step = HelloDue(now) ? Step::kHello : Step::kProbe;
  }
  return pass;
}
