// RoomRecovery: the state of the room's link to its server, and what the room does next about
// it, as a function of that state and the time.
//
//   kOut        nothing to bring back: before the first login, or once the room was refused,
//               closed or left.
//   kLive       logged in on the connection, and the server answers it.
//   kSilent     logged in on a connection that stopped answering; the lobby is asked for the
//               room when `ask_at` comes, and again after each pause of the back-off.
//   kLost       no connection logged in and no login out: asked for likewise; after a
//               returning entry failed, not before the back-off's step has passed.
//   kLoggingIn  an entry's login is out and unanswered. While it is, nothing else is asked for
//               and no other login goes out: a server that is only stopped reads every login
//               that waits for it, and each one it accepts throws the one before it out as
//               "logged in elsewhere". The login's answer, or the end of its connection,
//               settles it. The library drops an answer later than its time-out, so an entry
//               that brings a lost room back sends probes (keep-alives) behind its login on the
//               same connection: the server reads a connection in order, so a probe answered
//               with no login answer says the login was read and its answer lost.
//
// A login the program gives up before its answer (the user was told the entry timed out, or
// another entry replaced it) has its connection closed, but a stopped server may still hold it
// unread and accept it when it goes on. Such logins are counted: while one may still be
// accepted, a "logged in elsewhere" on the room's connection is the program's own doing.
//
// Used on the room window's thread only; times are the tick clock's milliseconds.
#pragma once

#include <cstdint>

class RoomRecovery {
 public:
  enum class Phase { kOut, kLive, kSilent, kLost, kLoggingIn };
  enum class Step { kNone, kAsk, kProbe };

  static constexpr uint64_t kNoticeMs = 2000;  // from the loss to the first ask
  static constexpr uint64_t kFirstPauseMs = 10000;
  static constexpr uint64_t kLongestPauseMs = 160000;
  // A login answer later than this after the login went out is dropped by the library (its
  // answer time-out is 30 s); a little is added for the reactor seeing the time-out late.
  static constexpr uint64_t kAnswerLostMs = 31000;
  // Past kAnswerLostMs probes go out this often while a returning entry's login waits, each
  // well inside the library's answer time-out of the one before, so one is always waiting for
  // its answer.
  static constexpr uint64_t kProbeEveryMs = 25000;
  // How long after a login of ours is accepted a login given up earlier may still be read.
  static constexpr uint64_t kGivenUpGraceMs = 60000;

  Phase phase() const { return phase_; }
  // The room was in use and is not back: a connection lost or silent, or a login that would
  // bring it back still out.
  bool lost() const {
    return phase_ == Phase::kSilent || phase_ == Phase::kLost ||
           (phase_ == Phase::kLoggingIn && returning_);
  }
  // The entry being logged in brings back a room that was lost.
  bool returning() const { return phase_ == Phase::kLoggingIn && returning_; }
  // The lobby was asked for the room and no entry has come since.
  bool asked() const { return asked_; }
  int given_up() const { return given_up_; }
  // When the next step is due (0: none is); the window wakes for it then.
  uint64_t NextDue() const;

  // The lobby handed an entry: its connection is being made. A login still out is given up.
  void Enter(uint64_t now);
  // The entry's login went out on its connection.
  void LoginSent(uint64_t now);
  // The entry's login was accepted.
  void LoggedIn(uint64_t now);
  // The room's server refused the login, or the room closed or was left: nothing comes back.
  void End();
  // A logged-in connection stopped answering (the watchdog's judgement).
  void Silent(uint64_t now);
  // The server answered on the room's connection. True when that brings the room back (a
  // silent connection speaks again).
  bool Answered(uint64_t now);
  // A probe behind a returning login was answered and no login answer came: true when that
  // answer can no longer come. The room then closes the connection and asks at once.
  bool LoginAnswerLost(uint64_t now) const;
  // The room's connection ended (closed by the other side or the network): a logged-in one is
  // lost; a login out on it is over, unread or refused with it.
  void Closed(uint64_t now);
  // The room closes its connection with its login still unanswered, not knowing whether the
  // server read it (the entry's time-out).
  void GiveUpLogin(uint64_t now);
  // The room closes its connection because the server is answering again and the login was
  // read (LoginAnswerLost) or the connection was thrown out by a login of ours: the next ask
  // goes out at once, the back-off starting over.
  void Restart(uint64_t now);
  // A "logged in elsewhere" came on the room's connection: true when a login of ours that was
  // given up may have caused it (it is counted as the one that did).
  bool TakeOwnElsewhere();
  // An entry came for an ask while the room came back on its own connection: true (once)
  // when it is not needed.
  bool TakeUnneededEntry();

  // The step due at `now`; the state moves on as if it was taken.
  Step Next(uint64_t now);

 private:
  Phase phase_ = Phase::kOut;
  bool returning_ = false;
  bool asked_ = false;
  uint64_t ask_at_ = 0;    // kSilent, kLost: the next ask
  uint64_t probe_at_ = 0;  // kLoggingIn (returning): the next probe
  uint64_t sent_at_ = 0;   // kLoggingIn: when the login went out (0: not yet)
  uint64_t pause_ = kFirstPauseMs;
  bool noticed_ = false;  // this loss has its first ask scheduled or made
  int given_up_ = 0;
  uint64_t given_up_until_ = 0;
};
