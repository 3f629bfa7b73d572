/*
 * Checks the rank or takes the coins a chat kind requires, changing the sender's entry only when a
 * horn is paid.
 */
#include "tools/sitesim/room_horn.h"

#include "tools/sitesim/room_codes.h"
#include "tools/sitesim/room_model.h"

namespace sitesim {

namespace {
constexpr uint32_t kSmallHorn = 2;
constexpr uint32_t kBulletin = 3;
constexpr uint32_t kWorldHorn = 5;
}  // namespace

int32_t ChargeChatKind(gep_room_user& sender, uint32_t kind) {
  if (kind == kBulletin) return RankIndex(sender) >= kManagerIndex ? 0 : kNoRight;
  if (kind != kSmallHorn && kind != kWorldHorn) return 0;
  const int64_t price = kind == kWorldHorn ? kWorldHornPrice : kSmallHornPrice;
  // Exactly the price is enough: 5000 coins buy a world horn and leave 0, 4999 are refused
  // untouched.
  if (sender.value1 < price) return kNoCoins;
  sender.value1 -= price;
  return 0;
}

}  // namespace sitesim
