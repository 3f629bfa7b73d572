#include "room/core/RoomRecovery.h"

#include <algorithm>

uint64_t RoomRecovery::NextDue() const {
  switch (phase_) {
    case Phase::kSilent:
    case Phase::kLost:
      return ask_at_;
    case Phase::kLoggingIn:
      if (!connected_) return 0;
      if (login_due_ || check_due_) return 1;  // at once
      return sent_at_ == 0 || returning_ ? probe_at_ : 0;
    case Phase::kLive:
      return given_up_ > 0 ? given_up_until_ : 0;
    case Phase::kOut:
      break;
  }
  return 0;
}

RoomRecovery::Header RoomRecovery::header() const {
  if (lost()) return lost_header_;
  return ready() ? Header::kNormal : Header::kReconnecting;
}

void RoomRecovery::Enter(uint64_t) {
  // A login already out is replaced: its server may still read it.
  if (phase_ == Phase::kLoggingIn && sent_at_ != 0) ++given_up_;
  returning_ = lost();
  phase_ = Phase::kLoggingIn;
  asked_ = false;
  shown_ = false;
  ResetEntry();
}

void RoomRecovery::ResetEntry() {
  connected_ = false;
  login_due_ = false;
  check_due_ = false;
  sent_at_ = 0;
  check_at_ = 0;
  probe_at_ = 0;
}

void RoomRecovery::Connected(uint64_t now) {
  if (phase_ != Phase::kLoggingIn || connected_) return;
  connected_ = true;
  probe_at_ = now;
}

void RoomRecovery::LoginSent(uint64_t now) {
  if (phase_ != Phase::kLoggingIn) return;
  connected_ = true;
  login_due_ = false;
  sent_at_ = now;
  // The first probe once the login's answer would have come or been dropped: one answered
  // before that says nothing.
  probe_at_ = now + kAnswerLostMs;
}

void RoomRecovery::LoggedIn(uint64_t now, uint64_t keep_alive_ms) {
  if (keep_alive_ms != 0) keep_alive_ms_ = keep_alive_ms;
  last_answer_at_ = now;
  last_probe_at_ = now;
  live_probe_due_ = false;
  lost_header_ = Header::kReconnecting;
  phase_ = Phase::kLive;
  returning_ = false;
  ResetEntry();
  pause_ = kFirstPauseMs;
  noticed_ = false;
  if (given_up_ > 0) given_up_until_ = now + kGivenUpGraceMs;
}

void RoomRecovery::Shown() {
  if (logged_in()) shown_ = true;
}

void RoomRecovery::End() {
  shown_ = false;
  told_ = false;
  phase_ = Phase::kOut;
  returning_ = false;
  asked_ = false;
  ResetEntry();
  pause_ = kFirstPauseMs;
  noticed_ = false;
}

void RoomRecovery::Silent(uint64_t now) {
  if (phase_ != Phase::kLive) return;
  phase_ = Phase::kSilent;
  if (!noticed_) {
    ask_at_ = now + kNoticeMs;
    noticed_ = true;
  }
}

RoomRecovery::Verdict RoomRecovery::Look(uint64_t now) {
  if (!ready()) return Verdict::kNone;
  const uint64_t t = keep_alive_ms_;
  const uint64_t elapsed = now > last_answer_at_ ? now - last_answer_at_ : 0;
  const uint64_t probed = std::max(last_answer_at_, last_probe_at_);
  if (now >= probed + t) {
    last_probe_at_ = now;
    live_probe_due_ = true;
  }
  if (elapsed >= 4 * t) {
    // Said again after another three periods and a look, while nothing is answered.
    last_answer_at_ = now + kLookEveryMs > t ? now + kLookEveryMs - t : 0;
    Silent(now);
    lost_header_ = Header::kNotConnected;
    return Verdict::kNetworkLost;
  }
  // "Not stable" still counts as present: a room already lost keeps saying so. The loss is
  // judged once; the recovery asks for the room from then on.
  if (elapsed >= 2 * t && phase_ == Phase::kLive) {
    Silent(now);
    lost_header_ = Header::kReconnecting;
    return Verdict::kUnstable;
  }
  return Verdict::kNone;
}

bool RoomRecovery::Answered(uint64_t now) {
  if (logged_in()) last_answer_at_ = now;
  if (phase_ == Phase::kLoggingIn) {
    if (!connected_) return false;
    if (sent_at_ == 0) {
      login_due_ = true;
    } else if (returning_ && now - sent_at_ >= kAnswerLostMs &&
               (check_at_ == 0 || now - check_at_ >= kAnswerLostMs)) {
      // The server has read the login and its answer can no longer come (nor that of a check
      // sent as long ago).
      check_due_ = true;
    }
    return false;
  }
  if (phase_ != Phase::kSilent) return false;
  phase_ = Phase::kLive;
  pause_ = kFirstPauseMs;
  noticed_ = false;
  return true;
}

void RoomRecovery::Checked(bool logged_in, uint64_t now) {
  if (!checking()) return;
  if (logged_in) {
    // The room is shown with what it knew before the silence.
    LoggedIn(now);
    shown_ = true;
  } else {
    Restart(now);
  }
}

void RoomRecovery::Closed(uint64_t now) {
  shown_ = false;
  switch (phase_) {
    case Phase::kLive:
    case Phase::kSilent:
      phase_ = Phase::kLost;
      if (!noticed_) {
        ask_at_ = now + kNoticeMs;
        noticed_ = true;
      }
      break;
    case Phase::kLoggingIn:
      // A returning entry failed: the next ask waits the back-off's step. A first entry that
      // fails is the user's to try again.
      phase_ = returning_ ? Phase::kLost : Phase::kOut;
      if (returning_) ask_at_ = std::max(ask_at_, now + pause_);
      break;
    case Phase::kLost:
    case Phase::kOut:
      break;
  }
  returning_ = false;
  ResetEntry();
}

bool RoomRecovery::GiveUpLogin(uint64_t now) {
  if (phase_ != Phase::kLoggingIn) return false;
  if (sent_at_ != 0) {
    if (returning_) return false;
    ++given_up_;
  }
  Closed(now);
  return true;
}

void RoomRecovery::Restart(uint64_t now) {
  shown_ = false;
  phase_ = Phase::kLost;
  returning_ = false;
  ResetEntry();
  pause_ = kFirstPauseMs;
  ask_at_ = now;
  noticed_ = true;
}

bool RoomRecovery::TakeOwnElsewhere() {
  if (given_up_ == 0) return false;
  --given_up_;
  return true;
}

bool RoomRecovery::TakeUnneededEntry() {
  if (!asked_ || phase_ != Phase::kLive) return false;
  asked_ = false;
  return true;
}

RoomRecovery::Step RoomRecovery::Next(uint64_t now) {
  if (live_probe_due_) {
    live_probe_due_ = false;
    if (logged_in()) return Step::kProbe;
  }
  switch (phase_) {
    case Phase::kSilent:
    case Phase::kLost:
      if (now < ask_at_) return Step::kNone;
      ask_at_ = now + pause_;
      pause_ = std::min(pause_ * 2, kLongestPauseMs);
      asked_ = true;
      noticed_ = true;
      return Step::kAsk;
    case Phase::kLoggingIn:
      if (!connected_) return Step::kNone;
      if (login_due_) {
        // LoginSent follows when the login went out; one that could not go out is due again at
        // the next answered probe.
        login_due_ = false;
        return Step::kLogin;
      }
      if (check_due_) {
        check_due_ = false;
        check_at_ = now;
        return Step::kCheck;
      }
      if ((sent_at_ != 0 && !returning_) || now < probe_at_) return Step::kNone;
      probe_at_ = now + kProbeEveryMs;
      return Step::kProbe;
    case Phase::kLive:
      // Past the grace a login given up earlier no longer explains a "logged in elsewhere".
      if (given_up_ > 0 && now >= given_up_until_) given_up_ = 0;
      return Step::kNone;
    case Phase::kOut:
      break;
  }
  return Step::kNone;
}
