// The room's server-message dispatch table: one handler per message type, chosen by the type a
// session message carries (WM_SESSION_BASE + type). A handler registered for type N receives
// the decoded record of exactly that type (gep_msg_type<N>::record), so it can never read
// another type's record; the two connection events get the session record itself.
//
// How a topic adds its handlers: in its own registration function (a CChatRoomWnd member
// declared in the topic's block of CChatRoomWnd.h and defined in the topic's .cpp), write
//   table.On<0x105, &CChatRoomWnd::OnRoomLoginAnswer>();
// for a handler `void OnRoomLoginAnswer(const gep_msg_261& msg, const SessionMessageRecord& r)`
// (r carries the result, the request's context and the received header), or
//   table.OnEvent(KYCOM_EVENT_CLOSED, [](CChatRoomWnd& w, const SessionMessageRecord& r) {...});
// A handler is called only for a live record of the room's current session, on the UI thread;
// it never frees anything (the dispatch owns the record and frees it when the handler
// returns or throws) and must not keep pointers into the record. A message whose record has
// no payload never reaches a typed handler.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "client/KyComSession.h"
#include "kycom/msg/gep_msg_type_table.h"

class CChatRoomWnd;

// Frees a session record (and the payload it owns) on every path.
struct SessionRecordFreer {
  void operator()(SessionMessageRecord* record) const { FreeSessionRecord(record); }
};
using SessionRecordPtr = std::unique_ptr<SessionMessageRecord, SessionRecordFreer>;

class RoomDispatchTable {
 public:
  using Thunk = void (*)(CChatRoomWnd& room, const SessionMessageRecord& record);

  // Registers the typed handler of message type N (replacing an earlier one).
  template <uint16_t N, auto Handler>
  void On() {
    using Record = typename gep_msg_type<N>::record;
    Set(N, [](CChatRoomWnd& room, const SessionMessageRecord& record) {
      if (const Record* payload = record.Payload<Record>()) (room.*Handler)(*payload, record);
    });
  }
  // Registers the handler of a connection event (KYCOM_EVENT_CONNECTED or _CLOSED).
  void OnEvent(uint32_t event, Thunk thunk) { Set(event, thunk); }
  // Registers a raw handler (tests, and types whose handler wants the whole record).
  void Set(uint32_t code, Thunk thunk) { handlers_[code] = thunk; }

  // The handler of `code`, or null when the type has none (the message is then dropped).
  Thunk Find(uint32_t code) const {
    auto it = handlers_.find(code);
    return it == handlers_.end() ? nullptr : it->second;
  }
  size_t size() const { return handlers_.size(); }

 private:
  std::unordered_map<uint32_t, Thunk> handlers_;
};
