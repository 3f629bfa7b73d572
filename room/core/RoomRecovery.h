// RoomRecovery: the state of the room's link to its server, and what the room does next about
// it, as a function of that state and the time.
//
// A logged-in connection is judged by the server's answers to keep-alives and the time since
// the last one, against the keep-alive period of its login: silent for two periods, it is
// unstable and the room asks for itself; silent for four, the network is called lost (again
// every three periods and a look while it stays silent). A period without an answer sends a
// probe (a keep-alive) at the next look, and again each period: the server is heard from at the
// room's pace, not only at the library's keep-alive. What the room header shows follows from
// the state (header()).
//
//   kOut        nothing to bring back: before the first login, or once the room was refused,
//               closed or left.
//   kLive       logged in on the connection, and the server answers it.
//   kSilent     logged in on a connection that stopped answering; the lobby is asked for the
//               room when `ask_at` comes, and again after each pause of the back-off.
//   kLost       no connection logged in and no login out: asked for likewise; after a
//               returning entry failed, not before the back-off's step has passed.
//   kLoggingIn  an entry is under way: its connection is being made, or a probe went out on it
//               and the login waits for the server to answer, or the login is out and
//               unanswered. While it is, nothing else is asked for and no other login goes out:
//               a server that is only stopped reads every login that waits for it, and each one
//               it accepts throws the one before it out as "logged in elsewhere".
//
// A login goes out only on a connection whose server has just answered a probe (a keep-alive)
// on it: into a silent server goes nothing it could take later. A server that answers the probe
// and then stops reads the login when it goes on; the library drops an answer later than its
// time-out, so a returning entry keeps probing behind its login: a probe answered with no login
// answer says the login was read. Whether it was taken is asked with a request that the server
// answers only on a logged-in connection (the platform list): taken, the room is back on that
// connection with what it knew; not taken, the room closes it and asks again. A returning
// entry's login stays out when the user is told the entry timed out, so that its acceptance is
// still the entry.
//
// A first entry's login the program gives up before its answer (the user was told the entry
// timed out, or another entry replaced it) has its connection closed, but a server may still
// hold it unread and accept it when it goes on. Such logins are counted: while one may still be
// accepted, a "logged in elsewhere" on the room's connection is the program's own doing.
//
// The room window reads its session state from here (logged_in, ready, header, TakeTold) and
// keeps none of its own. Used on the room window's thread only; times are the tick clock's
// milliseconds.
#pragma once

#include <cstdint>

class RoomRecovery {
 public:
  enum class Phase { kOut, kLive, kSilent, kLost, kLoggingIn };
  // kAsk: ask the lobby for the room. kProbe: a keep-alive on the room's connection (an entry's,
  // or a logged-in one a period without an answer). kLogin: the login on the entry's connection
  // (the server answered). kCheck: the request only a logged-in connection is answered, after
  // the login's answer was lost.
  enum class Step { kNone, kAsk, kProbe, kLogin, kCheck };

  // What the room header shows of the link.
  enum class Header { kNotConnected = 0, kReconnecting = 1, kUnstable = 2, kNormal = 3 };
  // What a look at a logged-in connection found.
  enum class Verdict { kNone, kUnstable, kNetworkLost };

  static constexpr uint64_t kLookEveryMs = 5000;  // the pace of the window's looks
  static constexpr uint64_t kNoticeMs = 2000;     // from the loss to the first ask
  static constexpr uint64_t kFirstPauseMs = 10000;
  static constexpr uint64_t kLongestPauseMs = 160000;
  // A login answer later than this after the login went out is dropped by the library (its
  // answer time-out is 30 s); a little is added for the reactor seeing the time-out late.
  static constexpr uint64_t kAnswerLostMs = 31000;
  // Probes go out this often while an entry's login waits for the server to answer, and past
  // kAnswerLostMs while a returning entry's login waits for its answer: each well inside the
  // library's answer time-out of the one before, so one is always waiting for its answer.
  static constexpr uint64_t kProbeEveryMs = 25000;
  // How long after a login of ours is accepted a login given up earlier may still be read.
  static constexpr uint64_t kGivenUpGraceMs = 60000;

  Phase phase() const { return phase_; }
  // The current connection's login was accepted.
  bool logged_in() const { return phase_ == Phase::kLive || phase_ == Phase::kSilent; }
  // Logged in and the login's answer applied: the room is shown and in use.
  bool ready() const { return logged_in() && shown_; }
  // What the header shows: while lost, reconnecting or not connected (after the network was
  // called lost, until a login is accepted); else normal once ready, reconnecting before.
  Header header() const;
  // The keep-alive period the connection is judged by.
  uint64_t keep_alive_ms() const { return keep_alive_ms_; }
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
  // The entry's connection is made: it is probed at once, and every kProbeEveryMs until the
  // server answers; then the login is due.
  void Connected(uint64_t now);
  // The entry's login went out on its connection.
  void LoginSent(uint64_t now);
  // The entry's login was accepted; its connection is judged by `keep_alive_ms` from now on
  // (0: by the period it had).
  void LoggedIn(uint64_t now, uint64_t keep_alive_ms = 0);
  // The login's answer is applied: the room is shown.
  void Shown();
  // The room's server refused the login, or the room closed or was left: nothing comes back.
  void End();
  // The window's look at the connection, every kLookEveryMs: judges the silence since the
  // server's last answer. kUnstable once per loss (the room is silent from then on);
  // kNetworkLost at four periods and again every three periods and kLookEveryMs. A period
  // without an answer makes a probe due (Next).
  Verdict Look(uint64_t now);
  // The server answered a keep-alive on the room's connection. True when that brings the room
  // back (a silent connection speaks again). On an entry's connection it makes the login due
  // (none went out yet), or the check (a returning login's answer can no longer come).
  bool Answered(uint64_t now);
  // The private view told the user the room is disconnected; TakeTold says (once) that it has
  // not said since that the room is back. Another room (End) is not told of.
  void Told() { told_ = true; }
  bool TakeTold() {
    const bool told = told_;
    told_ = false;
    return told;
  }
  // The check is out and unanswered.
  bool checking() const { return phase_ == Phase::kLoggingIn && check_at_ != 0; }
  // The check's answer: the server took the login (the room is live on the connection), or it
  // did not (the room closes the connection and asks at once, as after Restart).
  void Checked(bool logged_in, uint64_t now);
  // The room's connection ended (closed by the other side or the network): a logged-in one is
  // lost; a login out on it is over, unread or refused with it.
  void Closed(uint64_t now);
  // The user was told the entry timed out before its login was answered. True when the room
  // closes the connection: no login went out on it (nothing the server can take), or a first
  // entry's (given up: its server may still read it). A returning entry's login stays out.
  bool GiveUpLogin(uint64_t now);
  // The room closes its connection because the server is answering again and the login was
  // read and not taken (Checked) or the connection was thrown out by a login of ours: the next
  // ask goes out at once, the back-off starting over.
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
  void ResetEntry();
  // A logged-in connection stopped answering (Look's judgement).
  void Silent(uint64_t now);

  Phase phase_ = Phase::kOut;
  bool returning_ = false;
  bool asked_ = false;
  uint64_t ask_at_ = 0;     // kSilent, kLost: the next ask
  bool connected_ = false;  // kLoggingIn: the entry's connection is made
  bool login_due_ = false;  // kLoggingIn: the server answered a probe; the login goes next
  bool check_due_ = false;  // kLoggingIn: the check goes next
  uint64_t probe_at_ = 0;   // kLoggingIn: the next probe
  uint64_t sent_at_ = 0;    // kLoggingIn: when the login went out (0: not yet)
  uint64_t check_at_ = 0;   // kLoggingIn: when the check went out (0: none is out)
  uint64_t pause_ = kFirstPauseMs;
  bool noticed_ = false;  // this loss has its first ask scheduled or made
  bool shown_ = false;    // the current login's answer is applied
  uint64_t keep_alive_ms_ = 30000;
  uint64_t last_answer_at_ = 0;  // kLive, kSilent: the server's last answer (or login)
  uint64_t last_probe_at_ = 0;   // kLive, kSilent: the last probe Look made due
  bool live_probe_due_ = false;
  Header lost_header_ = Header::kReconnecting;
  bool told_ = false;
  int given_up_ = 0;
  uint64_t given_up_until_ = 0;
};
