// PendingCharges: the room's requests that cost coins, on their way to the site. Each takes a
// ticket, sent as the request's context, with the row the gift details get once the site grants
// it: the site's answer is the only place a given gift is recorded, so a gift counts once, and
// only when charged, whichever dialog sent it. A ticket is taken back once; a refused request's
// row is dropped with it.
//
// Tickets whose answer never comes (a connection that went) are dropped oldest first past
// kLimit. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/base/CString.h"

class PendingCharges {
 public:
  static constexpr size_t kLimit = 1024;
  // Tickets start far above the small contexts other requests carry (0, 1).
  static constexpr int64_t kFirstTicket = int64_t{1} << 48;

  struct Row {
    CString name;         // the gift's or seal's name
    CString party;        // the receiver's name as the room knows it
    int64_t partyId = 0;  // the receiving user (or room, for a room's groups)
    int64_t value = 0;    // coins of one piece
    int64_t count = 0;    // pieces charged
    bool quiet = false;   // a refusal shows no line (the group gift's bursts)
  };

  // The ticket of a new charge.
  int64_t Add(Row row);
  // The row of `ticket`, once; nullopt for a ticket not pending (or no ticket).
  std::optional<Row> Take(int64_t ticket);
  size_t size() const { return rows_.size(); }

 private:
  std::map<int64_t, Row> rows_;
  int64_t next_ = kFirstTicket;
};
