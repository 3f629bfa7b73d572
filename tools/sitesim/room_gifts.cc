/*
 * Prices gifts, refuses cheques from guests, completes a granted gift's record and turns a request
 * into log fields, keeping no state of its own.
 */
#include "tools/sitesim/room_gifts.h"

#include "tools/sitesim/room_codes.h"
#include "tools/sitesim/room_model.h"
#include "tools/sitesim/text.h"

namespace sitesim {

int64_t GiftUnitPrice(const SiteData& data, uint32_t prop) {
  // Tested before the gift list, so a listed price for this prop has no effect.
  if (prop == kChequeProp) return kChequeUnit;
  for (const Gift& g : data.gifts)
    if (g.id == prop) return g.price;
  return 1;
}

int32_t GiftRefusal(const gep_room_user& sender, uint32_t prop) {
  // Only level_value counts here; a room rank in role_value does not lift the refusal.
  return prop == kChequeProp && LevelIndex(sender.level_value) == 0 ? kNoRight : 0;
}

void StampGiftNotice(gep_prop_record& gift, int64_t now, int64_t tally) {
  gift.value1 = static_cast<uint32_t>(now);
  gift.value2 = gift.count;
  gift.value3 = tally;
  // Sets bit 0 and keeps the other bits of value4.
  gift.value4 |= 1;
}

void DescribeGiftRequest(const gep_msg_274& request, nlohmann::json& fields) {
  const gep_prop_record& p = request.prop;
  fields["user_id"] = p.user_id;
  fields["target_id"] = p.target_id;
  fields["prop"] = p.prop_id;
  fields["serial"] = p.serial;
  fields["count"] = p.count;
  fields["total"] = p.total;
  fields["flags"] = p.value1;
  fields["greeting"] = Narrow(p.message);
  nlohmann::json names = nlohmann::json::array();
  for (const gep_text& name : request.texts) names.push_back(Narrow(name));
  fields["target_names"] = names;
}

}  // namespace sitesim
