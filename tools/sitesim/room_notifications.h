// Keyed room notifications (0x128) and gift notices (0x112) the test site pushes: every key the
// room knows with realistic values, and the same keys with hostile ones (markup in every text
// field, overlong values, wrong base64, unknown and look-alike field names, ids past 32 bits,
// numbers past 64 bits). Pure builders: the room server sends what they return.
//
// A scenario asks for them with a keyed push whose key is "all" (realistic) or "hostile":
//   {"server": "room", "at": 1, "type": 296, "key": "hostile"}
// and for a gift notice with a push of type 274 (from the room's first scripted member to the
// client; "hostile" rooms get the hostile nickname and greeting).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kycom/msg/gep_msg_records.h"

namespace sitesim {

struct SiteData;

struct KeyedNotice {
  std::string key;
  std::string value;
  int64_t user_id = 0;  // the user a "uown" is about
};

// The keyed notices of one family set for a client `own` in room `room` of site `data`, with
// another member `other` as the sender where one is named. Big gifts name their platforms as
// the platform list does: this site's own by the site's name, which its rooms know as theirs.
std::vector<KeyedNotice> BuildKeyedNotices(const SiteData& data, bool hostile, int64_t own,
                                           int64_t other, int64_t room);

// A gift notice of gift `prop` from `from` to `to`, serial `serial`.
gep_msg_274 BuildGiftNotice(bool hostile, int64_t from, const std::u16string& from_nick, int64_t to,
                            uint32_t prop, uint32_t serial);

}  // namespace sitesim
