#include "tools/sitesim/room_seals.h"

#include <string>

#include "tools/sitesim/room_codes.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {
constexpr uint32_t kLastRoomSeal = 40000;
}  // namespace

int64_t SealPrice(uint32_t seal) {
  if (seal % 2 == 0) return 0;
  return seal <= kLastRoomSeal ? kRoomSealPrice : kPlatformSealPrice;
}

int32_t RoomServer::ChargeSeal(Sends& out, int connection, gep_room_user& sender, uint32_t seal) {
  const int64_t price = SealPrice(seal);
  if (price == 0) return 0;
  if (price > sender.value1) return kNoCoins;
  sender.value1 -= price;
  KeepCoins(sender);
  gep_msg_296 own;
  own.key = u"uown";
  own.user_id = sender.id;
  own.value = Wide("value=" + std::to_string(sender.value1) +
                   ";score=" + std::to_string(sender.value2) + ";");
  ToConnection(out, connection, 296, own, {{"key", "uown"}});
  return 0;
}

}  // namespace sitesim
