// What the test site asks of the paid and ranked chat kinds before they travel: a temporary
// bulletin (kind 3) needs a temporary manager or higher; a small horn (kind 2) or world horn
// (kind 5) costs its price, taken from the sender's coins in the room.
// The prices are the default site's text-table prices of the two horns.
//
// Threads: none of its own; the room server calls it under its lock.
#pragma once

#include <cstdint>

#include "kycom/msg/gep_sub_records.h"

namespace sitesim {

constexpr int64_t kSmallHornPrice = 1000;
constexpr int64_t kWorldHornPrice = 5000;

// 0 when `sender` may send a line of `kind` (a horn's price is then taken from his coins,
// user.value1), kNoRight or kNoCoins otherwise. Other kinds pass untouched.
int32_t ChargeChatKind(gep_room_user& sender, uint32_t kind);

}  // namespace sitesim
