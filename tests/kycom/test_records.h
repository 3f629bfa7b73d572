// Addresses and records that the kycom tests, the fuzz seeds and the codec benchmark share.
#pragma once

#include <cstdint>
#include <string>

#include "kycom/gep/gep_header.h"
#include "kycom/msg/gep_msg_records.h"

namespace kycom_test {

// An address whose ids and first session-id bytes name the two ends.
inline gep_address Address(uint64_t src, uint64_t dst) {
  gep_address a;
  a.src_id = src;
  a.dst_id = dst;
  a.src_sid[0] = static_cast<uint8_t>(src);
  a.dst_sid[0] = static_cast<uint8_t>(dst);
  return a;
}

// A room server's login answer listing `users` listeners.
inline gep_msg_261 RoomLoginAnswer(int users) {
  gep_msg_261 r;
  r.ie_heart_time = {30};
  r.user_lists.resize(1);
  for (int i = 0; i < users; ++i) {
    gep_room_user u;
    u.id = 20000 + i;
    u.nick = u"听众" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    u.ipaddr = u"10.0.0.1";
    u.titles.resize(1);
    u.titles[0].title = u"守护";
    r.user_lists[0].push_back(u);
  }
  r.extensions = {{u"GMT", u"8"}};
  return r;
}

}  // namespace kycom_test
