/*
 * Matches each entry answer on number and connection attempt together, using one running count for
 * all requests.
 */
#include "lobby/RoomEntryState.h"

uintptr_t RoomEntryState::TakeNumber() {
  if (++numbers_ == 0) ++numbers_;  // 0 means "none"
  return numbers_;
}

uintptr_t RoomEntryState::Ask(uint64_t attempt) {
  wanted_ = TakeNumber();
  askedOn_ = attempt;
  return wanted_;
}

bool RoomEntryState::TakeAnswer(uintptr_t context, uint64_t attempt) {
  // A cleared state holds 0 in both fields, so without the zero test an answer with context 0
  // could match.
  if (wanted_ == 0 || context != wanted_ || attempt != askedOn_) return false;
  Clear();
  return true;
}
