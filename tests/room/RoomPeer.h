// A room server for request tests: a gep server on 127.0.0.1 that keeps a copy of every record
// the room sends (by type) and answers nothing unless told to, and the wiring that gives the
// room a session connected to it.
#pragma once

#include <any>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kycom/msg/gep_msg_type_table.h"
#include "kycom/msg/gep_server_session.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/test_patience.h"

namespace room_test {

class RoomPeer {
 public:
  struct Sent {
    uint16_t type = 0;
    std::any record;  // gep_msg_type<type>::record
    template <class R>
    R As() const {
      return std::any_cast<R>(record);
    }
  };

  RoomPeer() {
    session_.set_handler([this](gep_server_session&, const gep_server_session::received& r) {
      std::lock_guard<std::mutex> lock(lock_);
      seen_.push_back({r.type, Copy(r)});
    });
    session_.start(0);
  }
  ~RoomPeer() { session_.stop(); }
  uint16_t port() const { return session_.port(); }

  // Every record of `type` received so far.
  std::vector<Sent> Of(uint16_t type) {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<Sent> out;
    for (const Sent& s : seen_)
      if (s.type == type) out.push_back(s);
    return out;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(lock_);
    return seen_.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    seen_.clear();
  }

 private:
  template <uint16_t N>
  static std::any Keep(const void* record) {
    return *static_cast<const typename gep_msg_type<N>::record*>(record);
  }
  static std::any Copy(const gep_server_session::received& r) {
    if (r.record == nullptr) return {};
    switch (r.type) {
#define ROOM_PEER_KEEP(N) \
  case N:                 \
    return Keep<N>(r.record);
      ROOM_PEER_KEEP(0x24)
      ROOM_PEER_KEEP(0x100)
      ROOM_PEER_KEEP(0x106)
      ROOM_PEER_KEEP(0x108)
      ROOM_PEER_KEEP(0x10A)
      ROOM_PEER_KEEP(0x10C)
      ROOM_PEER_KEEP(0x110)
      ROOM_PEER_KEEP(0x112)
      ROOM_PEER_KEEP(0x116)
      ROOM_PEER_KEEP(0x118)
      ROOM_PEER_KEEP(0x11A)
      ROOM_PEER_KEEP(0x11C)
      ROOM_PEER_KEEP(0x120)
      ROOM_PEER_KEEP(0x122)
      ROOM_PEER_KEEP(0x124)
      ROOM_PEER_KEEP(0x126)
      ROOM_PEER_KEEP(0x12A)
      ROOM_PEER_KEEP(0x12C)
      ROOM_PEER_KEEP(0x13A)
#undef ROOM_PEER_KEEP
      default:
        return {};
    }
  }

  gep_server_session session_;
  std::mutex lock_;
  std::vector<Sent> seen_;
};

// Gives the room of `f` a session connected to `peer`; false when it did not connect in time.
inline bool ConnectRoom(RoomFixture& f, RoomPeer& peer) {
  std::vector<ServerEntry> servers{{0, 1, peer.port(), u"127.0.0.1"}};
  auto session = std::make_unique<KyComSession>(f.room_->m_hWnd, u"room", servers, 0);
  session->Connect();
  KyComSession* s = session.get();
  f.room_->AdoptSession(std::move(session));
  return f.harness_.RunUntil([s] { return !s->connecting() && s->connection() != nullptr; },
                             plinovo_test::PatientMs(5000));
}

}  // namespace room_test
