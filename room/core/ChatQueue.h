// ChatQueue: the public chat lines waiting for their turn on the room's chat view. The room
// releases one line per tick of its chat-queue timer whatever the arrival rate, so a flood
// shows at a steady pace instead of freezing the window.
//
// The queue holds at most kCapacity lines. Only public lines and whispers ever wait (horns,
// kicks, system lines and every answer are handled on arrival), so when a line arrives at a
// full queue the oldest waiting line that is not kept (the own user's lines and lines
// addressed to him are kept) is dropped (its record freed) to make room, and counted; when
// every waiting line is kept the oldest goes. TakeDropped hands the count over once. Entries
// own their records: clearing or destroying the queue frees them. UI thread only.
#pragma once

#include <cstddef>
#include <deque>

#include "room/core/RoomDispatch.h"

class ChatQueue {
 public:
  static constexpr size_t kCapacity = 1000;

  struct Entry {
    UINT message = 0;
    SessionRecordPtr record;
    LPARAM session = 0;
    bool keep = false;  // the own user's line or one addressed to him
  };

  // Appends the line; at capacity the oldest line is dropped first. True when one was dropped.
  bool Push(Entry entry);
  // The oldest line. REQUIRES: !empty().
  Entry Pop();
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  // Frees every waiting line (not counted as dropped).
  void Clear() { entries_.clear(); }

  // The lines dropped since the last call, and resets the count.
  size_t TakeDropped();
  size_t dropped() const { return dropped_; }
  size_t total_dropped() const { return total_dropped_; }
  size_t released() const { return released_; }

 private:
  std::deque<Entry> entries_;
  size_t dropped_ = 0;
  size_t total_dropped_ = 0;
  size_t released_ = 0;
};
