// What a seal costs at the test site: a room seal (up to 40,000) 1,000 coins, a platform seal
// 100,000,000 coins, more than any demo account holds, so the "too poor" answer can be met;
// clearing a seal (an even number) is free. RoomServer::ChargeSeal takes the price.
#pragma once

#include <cstdint>

namespace sitesim {

constexpr int64_t kRoomSealPrice = 1000;
constexpr int64_t kPlatformSealPrice = 100000000;

int64_t SealPrice(uint32_t seal);

}  // namespace sitesim
