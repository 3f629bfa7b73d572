/*
 * Prices a seal by its number and takes that price from the sender's coins in value1, telling the
 * sender the new balance.
 */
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
  // A balance equal to the price passes; 999 coins against 1000 are refused with value1 untouched.
  if (price > sender.value1) return kNoCoins;
  sender.value1 -= price;
  TellBalance(out, connection, sender);
  return 0;
}

}  // namespace sitesim
