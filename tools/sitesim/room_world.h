// What the room server does with spending beyond the sender's room: world props and the world
// big gift (gift requests 0x112 that name a platform in their texts), and the checks of paid
// short messages (chat kind 6).
//
// World gifts: texts[0] is the platform code; the prop's value1 carries the group flags
// (4 hosts, 8 managers, 16 VIP and up, 32 registered and up) when the target is a room, else
// target_id is a user. The site refuses a guest sender (a guest account or level index 0:
// kNoRight), an unknown platform (kBadParameter), a target it does not know on that platform
// (kUnknownUser, kUnknownRoom) and a cost of price x count above the sender's coins (kNoCoins);
// prices are the site file's gift prices (1 when the file has none). Only the gifts a room
// shows a notice for are sold this way (WorldGiftNotice); any other is refused (kBadParameter)
// before anything is taken. A granted gift takes the coins, tells the sender his balance
// ("uown") and every room of the site its notice, with the platforms named as the platform list
// names them.
//
// Short messages: a guest sender is refused (kNoRight), one with fewer than 10,000 coins too
// (kNoCoins); a granted one costs the sender 1,000 coins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kycom/msg/gep_msg_records.h"

namespace sitesim {

struct SiteData;

// The name of the notice the rooms are told a world gift with: "worldavatar" (key "kpar") for
// the world props 511, 653, 654 and 655, "bigavatar" (key "mjor") for the big gifts 1205 and
// 1206; null for any other gift, which is not sold as a world gift.
const char* WorldGiftNotice(uint32_t prop_id);
// Whether a gift request names a platform (a world gift).
bool IsWorldGift(const gep_msg_274& gift);
// The platform code the site's rooms and users belong to; the room lookup answers with it.
std::string OwnPlatformCode();
struct Platform {
  std::string code;
  std::string name;
};
// The platforms of the network in the order the platform list answers them: this site's own
// (named as the site file names the site, the name its rooms' server text carries) first.
std::vector<Platform> Platforms(const SiteData& data);
bool IsKnownPlatform(const std::string& code);
// The name of the platform `code` as broadcasts carry it ("" for an unknown code): the rooms
// know their own platform by the name, not the code.
std::string PlatformName(const SiteData& data, const std::string& code);

}  // namespace sitesim
