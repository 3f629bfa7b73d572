// The room server's chat: the client's chat requests (0x110) and how each chat kind travels.
//   0 public chat and 3 temporary bulletins: to everyone in the room, the sender included (his
//     client shows his own line when it comes back);
//   1 whispers: to the target and back to the sender (to the room when there is no target);
//   2 small horns and 5 world horns: to every room, with the sender's room in items[0]
//     {room id, room name, bit 0: the room has a password} and the params "roomtype",
//     "stampseal" and, for world horns, "src" ("id=…;name=…;url=" + 3 characters + base64);
//   6 paid short messages: to the target in whatever room he is, and back to the sender.
// Every line carries the server's clock in value1. A target who is not where the kind needs
// him refuses the line with kNotInRoom and his id in the answer.
#include <ctime>

#include "kycom/kycom.h"
#include "tools/sitesim/room_codes.h"
#include "tools/sitesim/room_horn.h"
#include "tools/sitesim/room_population.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/site_file.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {

std::string Base64(const std::string& bytes) {
  std::string out(bytes.size() * 2 + 8, '\0');
  const int n =
      kycom_base64_encode(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool IsHorn(uint32_t kind) { return kind == 2 || kind == 4 || kind == 5; }

}  // namespace

std::string ChatWireText(const std::string& text) {
  return "┃400┃┃0┃┃0┃┃0┃┃12┃┃宋体┃┃" + text + "┃";
}

std::string LongestChatWireText(int index) {
  // Red, so that a picture of the chat view tells these lines from every other text in it.
  const std::string head = "┃400┃┃0┃┃0┃┃255┃┃12┃┃宋体┃┃";
  const size_t room = 4096 - Wide(head + "┃").size();
  std::u16string text = u"long " + Wide(std::to_string(index + 1));
  for (int i = 0; text.size() < room; ++i) {
    text += u" lorem ";
    for (int k = 0; k < 8; ++k)
      text += static_cast<char16_t>(0x4E00 + (index * 3001 + i * 8 + k) % 20900);
    if (i % 6 == 0 && i / 6 < 40) text += u"[/" + Wide(std::to_string(1 + (i / 6) % 9)) + u"]";
  }
  text.resize(room);
  return head + Narrow(text) + "┃";
}

std::string WorldHornSource(const std::string& url) {
  return "id=1;name=本站;url=src" + Base64(url);
}

void RoomServer::AddHornFields(const RoomModel& room, gep_msg_272& line,
                               const std::string& source_url) {
  const Room* site_room = site_.data.FindRoom(room.id);
  gep_chat_item from;
  from.value1 = room.id;
  from.text = room.name;
  from.value2 = site_room != nullptr && !site_room->password.empty() ? 1 : 0;
  line.items = {from};
  int64_t seal = 0;
  if (const RoomMember* sender = room.Find(line.message.user_id))
    for (const gep_user_title& t : sender->user.titles)
      if (t.value2 > 10000 && t.value2 < 50000) seal = t.value2;
  line.extensions.push_back({u"roomtype", u"1"});
  line.extensions.push_back({u"stampseal", Wide(std::to_string(seal))});
  if (line.message.mode == 5)
    line.extensions.push_back({u"src", Wide(WorldHornSource(source_url))});
}

int32_t RoomServer::RouteChat(Sends& out, RoomModel& room, gep_msg_272& line, int from_connection,
                              const std::string& source_url) {
  const uint32_t kind = line.message.mode;
  line.message.value1 = static_cast<uint32_t>(RoomClock(room));
  const nlohmann::json fields = {{"from", line.message.user_id}, {"kind", kind}};
  const int64_t to = line.message.target_id;
  switch (kind) {
    case 0:
    case 3:
      if (kind == 0 && to != 0 && room.Find(to) == nullptr) return kNotInRoom;
      ToRoom(out, room, 272, line, fields);
      return 0;
    case 1: {
      if (to == 0) {
        ToRoom(out, room, 272, line, fields);
        return 0;
      }
      const RoomMember* target = room.Find(to);
      if (target == nullptr) return kNotInRoom;
      ToConnection(out, target->connection, 272, line, fields);
      if (from_connection != target->connection)
        ToConnection(out, from_connection, 272, line, fields);
      return 0;
    }
    case 6: {
      const RoomMember* target = nullptr;
      for (auto& [id, other] : rooms_)
        if (const RoomMember* m = other->Find(to); m != nullptr && m->connection >= 0) target = m;
      if (target == nullptr) return kNotInRoom;
      ToConnection(out, target->connection, 272, line, fields);
      if (from_connection != target->connection)
        ToConnection(out, from_connection, 272, line, fields);
      return 0;
    }
    default:
      if (!IsHorn(kind)) return kBadParameter;
      AddHornFields(room, line, source_url);
      for (auto& [id, other] : rooms_) ToRoom(out, *other, 272, line, fields);
      return 0;
  }
}

void RoomServer::OnChat(const Received& r) {
  gep_msg_272 line = *static_cast<const gep_msg_272*>(r.record);
  Sends out;
  int64_t missing = 0;
  const int32_t result = Decide(r, [&](Sender& s) {
    // The sender is who logged in, not who the line claims.
    line.message.user_id = s.member->user.id;
    line.message.srcnick = s.member->user.nick;
    const bool manager = RankIndex(s.member->user) >= kManagerIndex;
    if ((s.member->user.flags & 1) != 0 ||
        ((s.room->settings & 1) != 0 && !manager && line.message.mode == 0))
      return kMuted;
    gep_room_user& sender = s.member->user;
    const int64_t coins_before = sender.value1;
    if (line.message.mode == 6)
      if (const int32_t refused = ChargeShortMessage(sender); refused != 0) return refused;
    if (const int32_t paid = ChargeChatKind(sender, line.message.mode)) return paid;
    // The horn's own kind carries no level threshold the site checks; its room is the sender's.
    const int32_t routed = RouteChat(out, *s.room, line, r.connection, site_.HttpBase() + "horn");
    if (routed == kNotInRoom) missing = line.message.target_id;
    // A line that reached nobody is not paid for; a paid one is told like any charge.
    if (routed != 0)
      sender.value1 = coins_before;
    else if (sender.value1 != coins_before)
      TellBalance(out, r.connection, sender);
    return routed;
  });
  gep_msg_273 a;
  a.result = result;
  if (missing != 0) a.ids = {missing};
  Answer(r, a, {{"result", a.result}});
  Run(out);
}

}  // namespace sitesim
