// The room of the media benchmarks: fourteen mike slots (3 public, 10 private, 1 acting) of
// scripted users, answered with the test site's media relay on loopback, in a room shown by
// bench::ShownRoom. The own user sees every private mike. Create on the UI thread after the
// display; the relay must outlive the room.
#pragma once

#include "bench/display/ShownRoom.h"
#include "client/UserId.h"
#include "tests/room/RoomTestSupport.h"
#include "tools/sitesim/media_relay.h"

namespace bench {

class SlotRoom {
 public:
  static constexpr int kSlots = 14;
  static constexpr uint32_t kFirstStream = 500;

  // The relay lets the room's key subscribe; the room gets its slots and the media server.
  SlotRoom(sitesim::MediaRelay& relay, const sitesim::MediaRelay::Key& key) {
    relay.AllowSubscriberKey(key);
    CChatRoomWnd& wnd = *shown_.room_;
    own_.idText = u"1";
    own_.nick = u"bench";
    own_.level = 12;
    own_.rank = 17;
    wnd.m_pOwnUser = &own_;
    server_.relay.status = 1;
    server_.relay.port = relay.port();
    server_.relay.addr = u"127.0.0.1";
    server_.guid.assign(key.begin(), key.end());
    gep_msg_287 answer;
    answer.relays = {server_};
    for (int i = 0; i < kSlots; ++i) {
      RoomUser user;
      user.idText = FormatUserId(100 + i);
      user.nick = u"slot";
      wnd.AddRoomUser(user);
      gep_slot_record slot;
      slot.user_id = 100 + i;
      slot.value1 = kFirstStream + i;
      slot.mic_type = i < 3 ? 0 : (i < 13 ? 2 : 3);
      answer.slots.push_back(slot);
    }
    wnd.OnMediaServerAnswer(answer, SessionMessageRecord{});
  }
  ~SlotRoom() { shown_.room_->m_pOwnUser = nullptr; }
  SlotRoom(const SlotRoom&) = delete;
  SlotRoom& operator=(const SlotRoom&) = delete;

  CChatRoomWnd& wnd() { return *shown_.room_; }
  bool shown() const { return shown_.shown(); }
  // The media server record the room was answered with (relay address and room key).
  const gep_relay_record& server() const { return server_; }

 private:
  ShownRoom shown_;
  OwnUser own_;
  gep_relay_record server_;
};

}  // namespace bench
