// ConnectionWatch: says, on each pass of the lobby's watch timer, how stable the login
// connection is. It only does arithmetic on the tick clock; LoginConnectionState decides from it
// when the connection is lost and when it is tried again.
//
// With T the server's keep-alive period and e the time since the last answer:
//   e < 2T        state 0 (normal)
//   2T <= e < 3T  state 1 (not stable)
//   3T <= e < 4T  state 2 (reconnecting)
//   e >= 4T       state 3 (not connected)
// From 3T on the connection counts as dead. A dead connection is never reported as normal: an
// attempt does not move the last-answer tick, only an answer does. Before the first login
// answer (T = 0) there is nothing to watch: state 3.
#pragma once

#include <cstdint>

class ConnectionWatch {
 public:
  static constexpr uint32_t kPassIntervalMs = 5000;  // the watch timer's period

  enum State { kNormal = 0, kNotStable = 1, kReconnecting = 2, kNotConnected = 3 };
  struct Pass {
    State state = kNotConnected;
  };

  // A login answer: T from the heartbeat seconds (30 s when the server sends 0).
  void Start(uint32_t now, uint32_t heartbeatSeconds);
  // A login or keep-alive answer: the connection is alive again.
  void OnAnswer(uint32_t now);
  // One pass of the watch timer.
  Pass Run(uint32_t now);

  uint32_t period() const { return period_; }
  uint32_t last_answer() const { return lastAnswer_; }

 private:
  uint32_t lastAnswer_ = 0;
  uint32_t period_ = 0;
};
