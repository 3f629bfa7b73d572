// What the room server does with spending beyond the sender's room: world props and the world
// big gift (gift requests 0x112 that name a platform in their texts), and the checks of paid
// short messages (chat kind 6).
//
// World gifts: texts[0] is the platform code; the prop's value1 carries the group flags
// (4 hosts, 8 managers, 16 VIP and up, 32 registered and up) when the target is a room, else
// target_id is a user. The site refuses a guest sender (a guest account or level index 0:
// kNoRight), an unknown platform (kBadParameter), a target it does not know on that platform
// (kUnknownUser, kUnknownRoom) and a cost of price x count above the sender's coins (kNoCoins);
// prices are the site file's gift prices (1 when the file has none). A granted gift takes the
// coins, tells the sender his balance ("uown") and every room of the site a "kpar" world-prop
// notice.
//
// Short messages: a guest sender is refused (kNoRight), one with fewer than 10,000 coins too
// (kNoCoins); a granted one costs the sender 1,000 coins.
#pragma once

#include <cstdint>
#include <string>

#include "kycom/msg/gep_msg_records.h"

namespace sitesim {

// Whether a gift request names a platform (a world gift).
bool IsWorldGift(const gep_msg_274& gift);
// The platform code the site's rooms and users belong to; the room lookup answers with it.
std::string OwnPlatformCode();
// The platforms of the network, as the platform list answers them: code and name.
bool IsKnownPlatform(const std::string& code);

}  // namespace sitesim
