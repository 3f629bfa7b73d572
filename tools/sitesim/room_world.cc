/*
 * Takes coins for world gifts and for short messages, and holds the table of platforms a gift may
 * be sent to. A world gift is decided inside Decide, under the lock: every refusal comes first,
 * then the charge, then the notices are queued for the rooms. The request is answered after that,
 * and only then are the queued messages run. Charges change the balance in the sender's member
 * record directly, so a refusal has to return before that point.
 */
#include "tools/sitesim/room_world.h"

#include <ctime>

#include "tools/sitesim/room_codes.h"
#include "tools/sitesim/room_model.h"
#include "tools/sitesim/room_population.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/site_file.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {

// Any one of these bits makes the target a room id. Other bits of value1 are masked off before the
// rooms are told the type: 9 becomes 8.
constexpr uint32_t kGroupFlags = 4 | 8 | 16 | 32;
// The minimum is above the cost, so a charge cannot take a balance below zero: 10,000 coins become
// 9,000, and the next message is refused.
constexpr int64_t kShortMessageMinimum = 10000;
constexpr int64_t kShortMessageCost = 1000;

// A keyed notice's value may not carry the field separators of user texts.
std::string FieldText(std::string text) {
  // Each separator becomes one space: a nickname "a;text=b" goes out as "a text b" and cannot add
  // a field of its own to the notice.
  for (char& c : text)
    if (c == ';' || c == '=') c = ' ';
  return text;
}

// A guest account, or a user below the first level (as for gifts in the room).
bool IsGuest(const SiteData& data, const gep_room_user& user) {
  // A user without an account, such as a scripted member, is judged by his level alone.
  const Account* account = data.FindAccount(user.id);
  return LevelIndex(user.level_value) == 0 || (account != nullptr && account->guest);
}

}  // namespace

// The name returned here also picks the notice's key in OnWorldGift, and null refuses the sale, so
// a new world gift has to be listed here to be sold.
const char* WorldGiftNotice(uint32_t prop_id) {
  switch (prop_id) {
    case 511:
    case 653:
    case 654:
    case 655:
      return "worldavatar";
    case 1205:
    case 1206:
      return "bigavatar";
    default:
      return nullptr;
  }
}

// OnWorldGift reads texts[0] without looking at the size, so only requests that pass this test may
// reach it.
bool IsWorldGift(const gep_msg_274& gift) { return !gift.texts.empty(); }

std::string OwnPlatformCode() { return "2001"; }

std::vector<Platform> Platforms(const SiteData& data) {
  return {{OwnPlatformCode(), data.name}, {"2002", "友站一"}, {"2003", "友站二"}};
}

// These codes must match those of Platforms: a platform added only there would be listed but
// refused as a gift's target.
bool IsKnownPlatform(const std::string& code) {
  return code == "2001" || code == "2002" || code == "2003";
}

std::string PlatformName(const SiteData& data, const std::string& code) {
  for (const Platform& p : Platforms(data))
    if (p.code == code) return p.name;
  return "";
}

// Changes only the record passed in; keeping the new balance and telling the payer are left to the
// caller.
int32_t RoomServer::ChargeShortMessage(gep_room_user& sender) {
  if (IsGuest(site_.data, sender)) return kNoRight;
  if (sender.value1 < kShortMessageMinimum) return kNoCoins;
  sender.value1 -= kShortMessageCost;
  return 0;
}

void RoomServer::OnWorldGift(const Received& r) {
  const gep_msg_274 gift = *static_cast<const gep_msg_274*>(r.record);
  Sends out;
  const int32_t result = Decide(r, [&](Sender& s) {
    const gep_prop_record& p = gift.prop;
    const std::string code = Narrow(gift.texts[0]);
    gep_room_user& me = s.member->user;
    if (IsGuest(site_.data, me)) return kNoRight;
    if (!IsKnownPlatform(code)) return kBadParameter;
    // Nobody would see a gift the rooms have no notice for: it is not sold.
    const char* notice_name = WorldGiftNotice(p.prop_id);
    if (notice_name == nullptr) return kBadParameter;
    // The larger of the two fields is charged and announced: count 1 with total 10 is ten gifts.
    const int64_t count = std::max(p.count, p.total);
    if (count < 1) return kBadParameter;
    const bool to_room = (p.value1 & kGroupFlags) != 0;
    std::string target_nick;
    const Room* room = nullptr;
    if (to_room) {
      room = code == OwnPlatformCode() ? site_.data.FindRoom(p.target_id) : nullptr;
      if (room == nullptr) return kUnknownRoom;
    } else {
      // Only this site's own platform has users.
      if (code != OwnPlatformCode()) return kUnknownUser;
      // People and scripted members inside a room are found here even without an account. The loop
      // does not stop at a match, so for a target in several rooms the one with the highest id
      // gives the nickname.
      for (const auto& [id, model] : rooms_)
        if (const RoomMember* m = model->Find(p.target_id)) target_nick = Narrow(m->user.nick);
      if (target_nick.empty()) {
        const Account* account = site_.data.FindAccount(p.target_id);
        if (account == nullptr) return kUnknownUser;
        target_nick = account->nick;
      }
    }
    int64_t price = 1;
    for (const Gift& g : site_.data.gifts)
      if (g.id == p.prop_id) price = g.price;
    // With a price of 500 and a count of 3 the cost is 1,500; a balance of exactly 1,500 is enough
    // and ends at 0.
    const int64_t cost = price * count;
    if (cost > me.value1) return kNoCoins;
    me.value1 -= cost;

    std::string value =
        std::string("name=") + notice_name + ";srcuid=" + std::to_string(me.id) +
        ";realuid=" + std::to_string(me.id) + ";srcnick=" + FieldText(Narrow(me.nick)) +
        ";srcplat=" + FieldText(PlatformName(site_.data, OwnPlatformCode())) +
        ";detplat=" + FieldText(PlatformName(site_.data, code)) +
        ";avataridx=" + std::to_string(p.prop_id) + ";avatarnum=" + std::to_string(count) +
        ";time=" + std::to_string(static_cast<int64_t>(time(nullptr))) +
        ";text=" + FieldText(Narrow(p.message)) + ";";
    if (to_room)
      value += "roomid=" + std::to_string(room->id) + ";roomname=" + FieldText(room->name) +
               ";type=" + std::to_string(p.value1 & kGroupFlags) + ";";
    else
      value += "detuid=" + std::to_string(p.target_id) + ";detnick=" + FieldText(target_nick) + ";";
    // The world props' notice and the big gifts' come under the keys rooms hear them on.
    const std::string key = std::string(notice_name) == "bigavatar" ? "mjor" : "kpar";
    gep_msg_296 notice;
    notice.key = Wide(key);
    notice.value = Wide(value);
    // Every room hears of it, whichever room the sender or the target is in; ToRoom queues nothing
    // for a room without connections.
    for (const auto& [id, model] : rooms_)
      ToRoom(out, *model, 296, notice,
             {{"key", key},
              {"name", notice_name},
              {"prop", p.prop_id},
              {"to", p.target_id},
              {"count", count}});
    TellBalance(out, r.connection, me);
    return 0;
  });
  gep_msg_273 a;
  a.result = result;
  Answer(r, a,
         {{"result", result},
          {"world", true},
          {"prop", gift.prop.prop_id},
          {"to", gift.prop.target_id},
          {"count", gift.prop.count},
          {"total", gift.prop.total},
          {"platform", Narrow(gift.texts[0])},
          {"flags", gift.prop.value1}});
  Run(out);
}

}  // namespace sitesim
