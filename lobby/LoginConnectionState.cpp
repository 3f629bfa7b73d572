#include "lobby/LoginConnectionState.h"

#include <algorithm>

void LoginConnectionState::Begin(uint64_t attempt, bool relogin) {
  phase_ = Phase::kConnecting;
  attempt_ = attempt;
  relogin_ = relogin;
  helloOut_ = 0;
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
  attempt_ = attempt;
  phase_ = Phase::kLive;
  lost_ = false;
  reconnectDelay_ = kLobbyReconnectDelayMs;
}

void LoginConnectionState::Refused() { phase_ = Phase::kIdle; }

void LoginConnectionState::Closed(uint64_t attempt) {
  if (attempt == attempt_) phase_ = Phase::kClosed;
}

uint32_t LoginConnectionState::Lost() {
  if (!lost_) {
    lost_ = true;
    reconnectDelay_ = kLobbyReconnectDelayMs;
  } else {
    // A reconnect that found the site still away.
    reconnectDelay_ = std::min<uint32_t>(reconnectDelay_ * 2, kLobbyLongestReconnectDelayMs);
  }
  return reconnectDelay_;
}

void LoginConnectionState::Reset() {
  const uintptr_t hellos = hellos_;  // numbers stay unique over the window's life
  *this = LoginConnectionState();
  hellos_ = hellos;
}

LoginConnectionState::Pass LoginConnectionState::Run(uint32_t now) {
  const ConnectionWatch::Pass watched = watch_.Run(now);
  Pass pass;
  pass.state = watched.state;
  if (lost_ && pass.state < ConnectionWatch::kReconnecting)
    pass.state = ConnectionWatch::kReconnecting;
  if (watched.reconnect) {
    pass.step = Step::kReconnect;
  } else if (pass.state >= ConnectionWatch::kReconnecting && relogin_ &&
             phase_ == Phase::kConnected) {
    // A connection that came back while the site is silent: the site that wakes up is heard
    // from within a pass instead of at the next reconnect of the back-off.
    pass.step = HelloDue(now) ? Step::kHello : Step::kProbe;
  }
  return pass;
}
