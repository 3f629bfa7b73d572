/*
 * Fills a room's model when it opens and makes up the scripted members in it. PopulateRoom lays
 * the site file's data down first and the scenario's rule over it, so the rule wins where both set
 * the same thing; without a rule it stops after the first half. Members are computed from their
 * number and the arguments given, with nothing random, so a run can be repeated.
 */
#include "tools/sitesim/room_population.h"

#include <ctime>

#include "tools/sitesim/text.h"

namespace sitesim {

const char kHostileNick[] = "<b onmouseover=\"x()\">坏人</b>&amp;\"'";
const char kHostileText[] =
    "<a href=\"?link=file:///etc/passwd&\">点我</a><script>alert(1)</script>"
    "<img src=x onerror=\"y()\">&lt;";

namespace {
constexpr int64_t kFirstScriptedId = 6000000;

// A scripted user (added to the room when absent) on `slot`, with a new stream.
void SeatScriptedMike(RoomModel* model, int slot, int64_t id, gep_room_user user) {
  // Connection -1 marks a member without a client; the pushes pick their speakers by it.
  if (!model->Find(id)) model->Add({model->EntryOf(std::move(user)), -1});
  MikeSlot& m = model->slots[static_cast<size_t>(slot)];
  // A taken slot stays as it is, and a user holds one slot at most.
  if (m.user_id != 0 || model->SlotOf(id) >= 0) return;
  m.user_id = id;
  m.stream_id = model->next_stream++;
  m.kind = slot == RoomModel::kActingSlot ? 3 : (slot < 3 ? 0 : 1);
}
constexpr uint32_t kManagerRank = 1200;  // what the site file's managers hold in their rooms
constexpr uint32_t kOwnerRank = 1400;    // and its owners
}  // namespace

gep_room_user ScriptedMember(int n, int64_t id, int64_t gmt, bool hostile) {
  gep_room_user u;
  u.id = id;
  u.nick =
      Wide(hostile && n % 100 == 1 ? std::string(kHostileNick) : "听众" + std::to_string(n + 1));
  u.level_value = LevelThreshold(n % 20) + static_cast<uint32_t>(n % 2);  // odd values too
  // Member 0 and each hundredth get the manager's rank; 50, 150 and so on get the threshold of
  // manager level; the others get 0.
  u.role_value = n % 100 == 0 ? kManagerRank : n % 50 == 0 ? LevelThreshold(kManagerIndex) : 0;
  u.value1 = 1000 + n;
  u.value2 = n % 7;
  u.ipaddr = Wide("10." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) +
                  "." + std::to_string(n & 255));
  u.value4 = static_cast<uint16_t>(n % 20);  // 0 too: the client raises it to 1
  u.value5 = static_cast<uint8_t>(n % 3);
  u.value8 = static_cast<uint8_t>(n % 11 == 0);
  if (n % 10 == 3) u.titles.push_back({id, u"守护", 5, 0});
  if (n % 25 == 7) {
    // A seal: odd numbers between 10,000 and 50,000; every second one already expired.
    const uint32_t seal = 10001 + 2 * static_cast<uint32_t>(n % 2000);
    const int64_t end = n % 50 == 7 ? gmt - 60 : gmt + 86400;
    u.titles.push_back({id, u"", seal, static_cast<uint32_t>(end)});
  }
  return u;
}

void PopulateRoom(RoomModel* model, const Room* room, const std::optional<RoomRule>& rule,
                  const std::string& site_name) {
  if (room) {
    model->name = Wide(room->name);
    for (int64_t m : room->managers) model->ranks[m] = kManagerRank;
    // Written after the managers, so a user in both lists ends with the owner's rank.
    for (int64_t o : room->owners) model->ranks[o] = kOwnerRank;
    for (size_t i = 0; i < room->mikes.size(); ++i) {
      gep_room_user performer = ScriptedMember(static_cast<int>(i), room->mikes[i], 0, false);
      performer.nick = Wide("主播" + std::to_string(i + 1));
      SeatScriptedMike(model, static_cast<int>(i), room->mikes[i], performer);
    }
  }
  gep_entry_record server_text;
  server_text.name = Wide(site_name);
  model->server_texts = {server_text};
  if (!rule) return;
  model->heart_time = rule->heart_time;
  model->gmt = rule->gmt;
  model->settings = rule->settings;
  model->queue = rule->queue;
  for (const auto& [id, value] : rule->ranks) model->ranks[id] = value;
  for (const RoomPostRule& p : rule->posts) model->posts.push_back({p.kind, p.from, Wide(p.text)});
  if (rule->hostile) {
    model->posts.push_back({3, 0, Wide(kHostileText)});
    // Kind 0 gets a hostile post only when the scenario brings none of its own.
    bool welcome = false;
    for (const RoomPost& p : model->posts) welcome = welcome || p.kind == 0;
    if (!welcome) model->posts.push_back({0, 0, Wide(kHostileText)});
  }
  if (rule->has_server_text) {
    const auto& t = rule->server_texts;
    gep_entry_record e;
    e.value1 = rule->server_value;
    e.type = Wide(t[0]);
    e.id = Wide(t[1]);
    e.name = Wide(t[2]);
    e.url = Wide(t[3]);
    e.desc = Wide(t[4]);
    model->server_texts = {e};
  }
  const int64_t gmt = RoomClock(*model);
  // `n` runs on through the three loops, so traits do not start over: with 5 members and 2 listed
  // ids, the first mike user is number 7.
  int n = 0;
  for (; n < rule->members; ++n)
    model->Add({model->EntryOf(ScriptedMember(n, kFirstScriptedId + n, gmt, rule->hostile)), -1});
  for (int64_t id : rule->member_ids)
    model->Add({model->EntryOf(ScriptedMember(n++, id, gmt, rule->hostile)), -1});
  for (const auto& [slot, id] : rule->mikes)
    SeatScriptedMike(model, slot, id, ScriptedMember(n++, id, gmt, false));
}

int64_t RoomClock(const RoomModel& model) {
  return model.gmt != 0 ? model.gmt : static_cast<int64_t>(std::time(nullptr));
}

}  // namespace sitesim
