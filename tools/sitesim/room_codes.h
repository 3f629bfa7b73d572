// The result codes the test site's room server answers with (the site's result-code table).
#pragma once

#include <cstdint>

namespace sitesim {

// The server could not pack its answer (it would be over the protocol's message size limit).
constexpr int32_t kPackFailed = static_cast<int32_t>(0x80010003);
constexpr int32_t kUnknownUser = static_cast<int32_t>(0x80010013);
constexpr int32_t kUnknownRoom = static_cast<int32_t>(0x80010014);
constexpr int32_t kLoginFailed = static_cast<int32_t>(0x80010018);
constexpr int32_t kNoRight = static_cast<int32_t>(0x80010019);  // also: already sealed
constexpr int32_t kBadSession = static_cast<int32_t>(0x800A0004);
constexpr int32_t kBadRoom = static_cast<int32_t>(0x800A0005);
constexpr int32_t kBadParameter = static_cast<int32_t>(0x800A0007);
constexpr int32_t kNoCoins = static_cast<int32_t>(0x800A000C);
constexpr int32_t kMuted = static_cast<int32_t>(0x80140001);
constexpr int32_t kRoomFull = static_cast<int32_t>(0x80140002);  // also: no free mike
constexpr int32_t kRoomPassword = static_cast<int32_t>(0x80140003);
constexpr int32_t kNotInRoom = static_cast<int32_t>(0x80140004);
constexpr int32_t kSlotTaken = static_cast<int32_t>(0x80140005);
constexpr int32_t kNoPrivateMike = static_cast<int32_t>(0x8014000A);
constexpr int32_t kNoActingMike = static_cast<int32_t>(0x8014000B);
constexpr int32_t kNotAllowedHere = static_cast<int32_t>(0x8014000C);

}  // namespace sitesim
