// LoginConnectionState: where the lobby's login connection stands, and what it does next.
//
// One value for the login connection, moved on by its events (an attempt starts, it connects,
// a hello goes out and is answered, the login goes out and is answered, the connection closes)
// and read by the watch's passes. Each pass's next step is a function of this state and the
// time alone, never of a window's timer:
//   - logged in and answering: nothing;
//   - logged in and silent since a time past three keep-alive periods (ConnectionWatch), or
//     logged in and closed: the connection is lost, and a try (a reconnect) is due, at once
//     after a silence, kLobbyReconnectDelayMs after a close;
//   - lost: a try at each step of the back-off until a login is accepted. The back-off is one
//     count of tries and one due time; where the last try stands sets the pause. A try whose
//     connection closed is followed kLobbyReconnectDelayMs later, doubling up to
//     kLobbyLongestReconnectDelayMs (a site that refuses connections comes back within that);
//     a try still under way without a login is replaced one keep-alive period (at least
//     ConnectionWatch::kPassIntervalMs) after it began, doubling up to kLongestTryMs or the
//     period, whichever is larger (a connection that hangs is given time to be answered);
//   - a connection of the lobby's own that came back and is not logged in yet, while the site is
//     silent: a hello when none is out on it; with one out, a probe (a keep-alive carrying the
//     hello's number) behind it. The site answers a connection's requests in order, so a probe
//     answered before its hello says the site dropped the hello: only then, or when the hello has
//     waited past the library's time-out for answers, does another hello go out. Never a second
//     hello beside one that may still be answered.
// The site answers each hello of a connection with new values and checks the login against
// the values of its last answer: only the answer of the last hello sent on the current attempt,
// before its login went out, goes on to the login, and only that answer applies anything.
//
// The user's own login (typed, automatic or guest) is part of the state too: from its start until
// the lobby is shown or it ends with a message of its own the attempt is under way, and until its
// answer (or the end of its connection) its login is: another start meanwhile would open a second
// connection beside it.
//
// The user's room entry is part of it too (RoomEntryState): the connection's events (closed,
// logged in, refused, reset) decide whether an entry asked on it is still wanted.
//
// Attempts are the login session's generations (KyComSession::generation). Plain data and
// arithmetic on the tick clock; UI thread only.
#pragma once

#include <cstdint>

#include "client/LobbyWndMessages.h"
#include "lobby/ConnectionWatch.h"
#include "lobby/RoomEntryState.h"

class LoginConnectionState {
 public:
  // The library drops an answer that takes longer than its time-out (30 s); a hello out longer
  // than this is taken as lost.
  static constexpr uint32_t kHelloPatienceMs = 35000;
  // The longest a try still under way is given before it is replaced.
  static constexpr uint32_t kLongestTryMs = 120000;

  enum class Phase {
    kIdle,        // nobody is logged in and no attempt is under way
    kConnecting,  // an attempt is connecting
    kConnected,   // connected; the hello's answer that goes on to the login is awaited
    kLoggingIn,   // the login went out on this attempt
    kLive,        // logged in on this attempt
    kClosed,      // the attempt's connection closed
  };
  enum class Step { kNone, kReconnect, kHello, kProbe };
  struct Pass {
    ConnectionWatch::State state = ConnectionWatch::kNotConnected;
    Step step = Step::kNone;
  };

  // An attempt of the login session started at `now`; `relogin` when it is the lobby's own (a
  // connection of a logged-in user coming back), not a login the user asked for.
  void Begin(uint64_t attempt, bool relogin, uint32_t now = 0);
  // The attempt connected (events of other attempts are ignored).
  void Connected(uint64_t attempt);
  // The number the next hello on `attempt` carries as its context, taking it; 0 when no hello
  // may go out now (not connected, the login already sent, or a hello out and still within its
  // patience).
  uintptr_t TakeHelloTurn(uint64_t attempt, uint32_t now);
  // Whether TakeHelloTurn would give a number now.
  bool MayHello(uint64_t attempt, uint32_t now) const {
    return attempt != 0 && attempt == attempt_ && phase_ == Phase::kConnected && HelloDue(now);
  }
  // A hello answer with `context` on `attempt`: true when it goes on to the login (the phase
  // moves on to logging in); false for any other answer, which applies nothing.
  bool TakeHelloAnswer(uintptr_t context, uint64_t attempt);
  // The number a probe sent now behind the hello out carries (0: no hello is out).
  uintptr_t hello_out() const { return phase_ == Phase::kConnected ? helloOut_ : 0; }
  // The answer of a probe that carried `context` on `attempt`: true when it came while the hello
  // it followed is still unanswered, so that hello was lost and another is due.
  bool TakeProbeAnswer(uintptr_t context, uint64_t attempt);
  // The login answer on `attempt` accepted it: the connection is live.
  void LoggedIn(uint64_t attempt);
  // The site refused the attempt's hello or login: the attempt has ended.
  void Refused();
  // The live connection is watched from `now` with the server's keep-alive period.
  void Watch(uint32_t now, uint32_t heartbeat_seconds) { watch_.Start(now, heartbeat_seconds); }
  // A keep-alive answer: the connection is alive.
  void OnAnswer(uint32_t now) { watch_.OnAnswer(now); }
  // The attempt's connection closed at `now` (a close of another attempt is ignored). True when
  // that began a loss: the connection was logged in.
  bool Closed(uint64_t attempt, uint32_t now);
  // How long from `now` until the next try is due (0: due now; kNoneDue: none is): the window
  // wakes for it then, when that is sooner than its next pass.
  static constexpr uint32_t kNoneDue = UINT32_MAX;
  uint32_t DueIn(uint32_t now) const;
  // Nobody is logged in any more: nothing is watched or brought back, no login of the user's is
  // under way and no room entry is wanted. Whether the last answer refused is kept.
  void Reset();

  // The user's login starts; false (nothing changes) while its login is under way.
  bool StartUserLogin() {
    if (loginUnderWay_) return false;
    loginUnderWay_ = attemptUnderWay_ = true;
    return true;
  }
  // The user's login was answered, or its connection went, or the wait for it was given up.
  void EndUserLogin() { loginUnderWay_ = false; }
  // The user's attempt showed the lobby or ended with a message of its own.
  void EndUserAttempt() { attemptUnderWay_ = false; }
  // The attempt goes on on another connection (the site's servers): its login is under way again.
  void ResumeUserLogin() {
    if (attemptUnderWay_) loginUnderWay_ = true;
  }
  bool login_under_way() const { return loginUnderWay_; }
  bool attempt_under_way() const { return attemptUnderWay_; }
  // The site's last answer to a hello or a login refused it.
  bool refused() const { return refused_; }

  // The user's room entry: asked, answered and given up through it; the connection's events
  // above end it.
  RoomEntryState& entry() { return entry_; }
  const RoomEntryState& entry() const { return entry_; }

  // One pass of the watch at `now` on the current attempt. A kReconnect is a try taken: the
  // window starts it (Begin with relogin), and the next one is counted from it.
  Pass Run(uint32_t now);

  Phase phase() const { return phase_; }
  uint64_t attempt() const { return attempt_; }
  bool relogin() const { return relogin_; }
  // The logged-in connection closed or went silent and no login was answered since:
  // reconnecting, however recent the last answer.
  bool lost() const { return lost_; }
  // Tries taken since the loss.
  int tries() const { return tries_; }
  bool LiveOn(uint64_t attempt) const { return phase_ == Phase::kLive && attempt_ == attempt; }
  const ConnectionWatch& watch() const { return watch_; }

 private:
  bool HelloDue(uint32_t now) const;
  void BeginLoss(uint32_t due);
  uint32_t ClosedPause() const;
  uint32_t UnderWayPause() const;

  Phase phase_ = Phase::kIdle;
  uint64_t attempt_ = 0;
  bool relogin_ = false;
  bool lost_ = false;
  bool loginUnderWay_ = false;
  bool attemptUnderWay_ = false;
  bool refused_ = false;
  uintptr_t hellos_ = 0;    // numbers handed out, over every attempt
  uintptr_t helloOut_ = 0;  // the last hello sent on the attempt; 0 before one
  uint32_t helloSentAt_ = 0;
  int tries_ = 0;        // tries taken since the loss
  bool tryDue_ = false;  // a try is due at dueAt_
  uint32_t dueAt_ = 0;
  ConnectionWatch watch_;
  RoomEntryState entry_;
};
