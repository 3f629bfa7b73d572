// RoomEntryState: whether the user's room entry is still wanted.
//
// An entry the user asks for goes out on the login connection as one request whose context is a
// number from this model; its answer opens the room only while that entry is still wanted. The
// entry stops being wanted when:
//   - its answer came (whatever it said);
//   - the user was told it timed out (GiveUp): a late answer opens no room;
//   - the connection it went out on closed, or a login on another connection was accepted: the
//     answer can no longer come on the connection the lobby now has;
//   - the site refused a hello or a login, or the session ended: nobody is logged in to enter.
// A login accepted on the connection the entry went out on, or a silence of that connection,
// changes nothing: the answer may still come on it.
//
// The room's own re-entry takes its numbers from the same count (TakeNumber), so the two
// requests' answers are never taken for each other. Numbers are unique for the model's life.
//
// Plain data; UI thread only (LoginConnectionState owns it and passes its events on).
#pragma once

#include <cstdint>

class RoomEntryState {
 public:
  // The user asks to enter a room on the connection of `attempt`: the number the request carries
  // as its context. An entry asked before is no longer wanted.
  uintptr_t Ask(uint64_t attempt);
  // A number for another entry request (the room's re-entry); changes nothing else.
  uintptr_t TakeNumber();
  // An entry answer carrying `context` on `attempt`: true when it answers the wanted entry, which
  // is then no longer wanted.
  bool TakeAnswer(uintptr_t context, uint64_t attempt);
  // The user was told the entry timed out.
  void GiveUp() { Clear(); }

  // Login events.
  void LoggedIn(uint64_t attempt) {
    if (attempt != askedOn_) Clear();
  }
  void Closed(uint64_t attempt) {
    if (attempt == askedOn_) Clear();
  }
  void Refused() { Clear(); }
  void SessionEnded() { Clear(); }

  bool wanted() const { return wanted_ != 0; }
  // The context of the wanted entry's request; 0 when none is wanted.
  uintptr_t wanted_request() const { return wanted_; }

 private:
  void Clear() {
    wanted_ = 0;
    askedOn_ = 0;
  }

  uintptr_t numbers_ = 0;  // numbers handed out
  uintptr_t wanted_ = 0;
  uint64_t askedOn_ = 0;  // the attempt the wanted entry went out on
};
