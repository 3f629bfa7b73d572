// The gift side of the test site's room server: what one piece of a gift costs, who may give
// gifts at all, and how a gift request is described in the exchange log. The room server's gift
// handler (room_requests.cc) answers a request with 0 (granted, then the gift notification to
// the room), kNotInRoom, kBadParameter, kNoRight (GiftRefusal) or kNoCoins (the count times
// GiftUnitPrice above the sender's coins). A scenario's answer rule for type 274 overrides all.
//
// Plain functions; the caller holds the room server's lock where the data needs it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "kycom/msg/gep_msg_records.h"
#include "tools/sitesim/site_file.h"

namespace sitesim {

// The cheque's prop number: its count is the amount in units of kChequeUnit coins.
constexpr uint32_t kChequeProp = 411;
constexpr int64_t kChequeUnit = 10000;

// The price of one piece of `prop`: the site file's price (1 for a prop it does not list);
// the cheque's unit for the cheque.
int64_t GiftUnitPrice(const SiteData& data, uint32_t prop);
// 0 when `sender` may give `prop`; kNoRight for a cheque from a guest (level index 0): only
// registered users may hand out coins.
int32_t GiftRefusal(const gep_room_user& sender, uint32_t prop);
// Fills what the room's gift notification adds to a granted request: the site's clock
// (`now`, epoch seconds), the count the series reaches with this gift, the number of its last
// piece (`tally`: every piece this sender gave this receiver of this prop in the room, this gift
// included) and the flag that names the sender. A room plays a queued gift line by line and
// numbers the lines up to that last piece, "共 1" to "共 11" for a first gift of 11; a gift
// that joins one still playing continues its numbers.
void StampGiftNotice(gep_prop_record& gift, int64_t now, int64_t tally);
// The request's fields for the exchange log: sender, target, prop, serial, count, full count,
// flags, greeting and the target names (platform codes).
void DescribeGiftRequest(const gep_msg_274& request, nlohmann::json& fields);

}  // namespace sitesim
