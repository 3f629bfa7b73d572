// The scenario's pushes after a room login: notifications (one, a burst, or a paced flood),
// administrative acts of scripted managers on the client, keep-alive stalls, refused logins and
// dropped connections; and a role change, or any of these pushes, that a test asks for when its
// own moment has come.
#include "tools/sitesim/room_notifications.h"
#include "tools/sitesim/room_population.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {
// The time between ticks of a paced push. Rates above 100 a second send several at one tick.
constexpr std::chrono::milliseconds kPaceStep{10};
constexpr size_t kSpeakers = 16;  // scripted members who take turns in a flood

// The `index`-th of the room's first scripted members (in turn), or null when there is none.
const RoomMember* Speaker(const RoomModel& room, int index) {
  // Collected afresh for each call, so members who came or left are taken into account. With 3
  // speakers, index 4 gives the second one (4 % 3 = 1). The pointer leads into the room's list, so
  // use it only under the lock.
  std::vector<const RoomMember*> speakers;
  for (const RoomMember& m : room.members()) {
    if (m.connection >= 0) continue;
    speakers.push_back(&m);
    if (speakers.size() == kSpeakers) break;
  }
  if (speakers.empty()) return nullptr;
  return speakers[static_cast<size_t>(index) % speakers.size()];
}
}  // namespace

void RoomServer::SchedulePushes(int connection) {
  for (const PushRule& p : site_.scenario.Pushes(name(), "login")) {
    // The rule is copied into the task, which runs after this loop's `p` is gone. An "at" of 1.5
    // becomes 1500 ms.
    site_.scheduler.After(std::chrono::milliseconds(static_cast<int64_t>(p.at * 1000)),
                          [this, connection, p] { Push(connection, p); });
  }
}

// Call without lock_ held: several branches take it themselves, and a std::mutex cannot be locked
// twice by one thread.
void RoomServer::Push(int connection, const PushRule& p) {
  switch (p.action) {
    case PushRule::Action::kDrop:
      Drop(connection, "scenario push");
      return;
    case PushRule::Action::kRefuseNext:
      site_.scenario.AddRefusals(p.count);
      site_.log.Write({{"dir", "refuse_next"}, {"server", name()}, {"count", p.count}});
      return;
    case PushRule::Action::kStallKeepAlive: {
      std::lock_guard<std::mutex> lock(lock_);
      stalled_until_[connection] =
          std::chrono::steady_clock::now() +
          std::chrono::milliseconds(static_cast<int64_t>(p.seconds * 1000));
      site_.log.Write({{"dir", "stall_keepalive"}, {"server", name()}, {"seconds", p.seconds}});
      return;
    }
    case PushRule::Action::kRefuseLogin: {
      std::lock_guard<std::mutex> lock(lock_);
      refusals_.push_back(p.result);
      site_.log.Write({{"dir", "refuse_login"}, {"server", name()}, {"result", p.result}});
      return;
    }
    case PushRule::Action::kKick:
    case PushRule::Action::kMute:
    case PushRule::Action::kRole:
      PushAdministration(connection, p);
      return;
    case PushRule::Action::kNotify:
      PushNotifications(connection, p);
      return;
    case PushRule::Action::kMedia:
      PushMedia(connection, p);
      return;
  }
}

// Reads the slot's stream number under the lock, then talks to the relay without it. A connection
// in no room leaves the number 0, which ends the push after the log line.
void RoomServer::PushMedia(int connection, const PushRule& p) {
  uint32_t stream = 0;
  int64_t room_id = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = connection_room_.find(connection);
    if (it != connection_room_.end()) {
      room_id = it->second;
      stream = Model(room_id).slots[static_cast<size_t>(p.slot)].stream_id;
    }
  }
  site_.log.Write({{"dir", "media"},
                   {"server", name()},
                   {"act", p.media},
                   {"slot", p.slot},
                   {"stream", stream}});
  if (!media_relay_ || stream == 0) return;
  const MediaRelay::Key key = RoomStreamKey(room_id);
  if (p.media == "drop") {
    media_relay_->DropStream(key, stream);
    return;
  }
  // Any act but "drop" is a pause, lifted by a scheduled task after p.seconds. The task holds the
  // relay's plain pointer, so the relay must still exist when it runs.
  media_relay_->PauseStream(key, stream, true);
  MediaRelay* relay = media_relay_;
  site_.scheduler.After(std::chrono::milliseconds(static_cast<int64_t>(p.seconds * 1000)),
                        [relay, key, stream] { relay->PauseStream(key, stream, false); });
}

// Without a rate the whole burst goes out in this call; with one, PaceTick spreads it. Either way
// a failed PushOne ends the push.
void RoomServer::PushNotifications(int connection, const PushRule& p) {
  if (p.rate <= 0) {
    for (int i = 0; i < p.count; ++i)
      if (!PushOne(connection, p, i)) return;
    return;
  }
  // Shared by the successive ticks, since each scheduled task takes copies: a plain Pace would
  // lose the count sent.
  auto pace = std::make_shared<Pace>();
  pace->start = std::chrono::steady_clock::now();
  PaceTick(connection, p, pace);
}

// Sends what is due and schedules itself until p.count is reached. The due number is counted from
// the start, not from the last tick, so a late tick catches up. At rate 250, 10 ms gives 2 + 1 = 3
// due and 20 ms gives 5 + 1 = 6.
void RoomServer::PaceTick(int connection, const PushRule& p, std::shared_ptr<Pace> pace) {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pace->start).count();
  // What the rate allows by now, counting the first one at once.
  const int due = std::min<int64_t>(p.count, static_cast<int64_t>(elapsed * p.rate) + 1);
  for (; pace->sent < due; ++pace->sent)
    if (!PushOne(connection, p, pace->sent)) return;
  if (pace->sent >= p.count) return;
  site_.scheduler.After(kPaceStep, [this, connection, p, pace] { PaceTick(connection, p, pace); });
}

// Builds one notification under the lock, collecting the sends in `out`, and runs them after the
// lock is released. False comes back only when the client has left; a type it does not know or a
// subject who is absent gives true, so a burst goes on.
bool RoomServer::PushOne(int connection, const PushRule& p, int index) {
  Sends out;
  {
    std::lock_guard<std::mutex> lock(lock_);
    Sender s = SenderOf(connection);
    if (!s.member) return false;  // the client has left: the push ends
    RoomModel& room = *s.room;
    const int64_t client = s.member->user.id;
    const int64_t target = p.target != 0 ? p.target : client;
    const std::optional<RoomRule> rule = site_.scenario.room(room.id);
    const bool hostile = rule && rule->hostile;
    if (p.type == 272) {
      gep_msg_272 line;
      // "from" -1: a line of the site itself (user 0), such as a system horn.
      const RoomMember* from = p.from < 0    ? nullptr
                               : p.from != 0 ? room.Find(p.from)
                                             : Speaker(room, index);
      // -1 becomes user 0, while the id of someone not in the room is kept as the sender.
      line.message.user_id = from ? from->user.id : std::max<int64_t>(p.from, 0);
      line.message.srcnick = !p.nick.empty() ? Wide(p.nick) : from ? from->user.nick : u"";
      line.message.mode = p.kind;
      if (p.longest) {
        line.message.message = Wide(LongestChatWireText(index));
      } else {
        std::string text = !p.text.empty() ? p.text : hostile ? kHostileText : "大家好";
        // Numbers a burst's lines from 1, so that a lost or swapped one shows.
        if (p.count > 1) text += " " + std::to_string(index + 1);
        line.message.message = Wide(ChatWireText(text));
      }
      line.message.target_id = p.kind == 1 || p.kind == 6 ? target : p.target;
      // A world horn whose "src" value is about src_bytes characters long.
      std::string url = site_.HttpBase() + "horn";
      const size_t prefix = Wide(WorldHornSource("")).size();
      // Turns the characters left after the prefix into address bytes, 3 for each 4 characters:
      // src_bytes 1000 with a prefix of 40 leaves 960, hence 720 bytes. The comparison keeps the
      // unsigned subtraction from wrapping when src_bytes is the smaller.
      const size_t room_left = static_cast<size_t>(p.src_bytes) > prefix
                                   ? (static_cast<size_t>(p.src_bytes) - prefix) / 4 * 3
                                   : 0;
      if (room_left > url.size()) url += std::string(room_left - url.size(), 'a');
      RouteChat(out, room, line, -1, url);
    } else if (p.type == 276 && p.kind == 0) {
      // Each newcomer gets an id of its own and goes on the `burst_` stack, from which kind 2
      // takes the latest first.
      const int64_t id = next_burst_id_++;
      gep_room_user u = ScriptedMember(static_cast<int>(id % 100000), id, RoomClock(room), hostile);
      u.nick = Wide("新人" + std::to_string(index + 1));
      room.Add({u, -1});
      burst_.push_back(id);
      site_.registry.Enter(room.id, id);
      gep_msg_276 notice;
      notice.user_lists = {{u}};
      ToRoom(out, room, 276, notice, {{"event", "entered"}, {"user_id", id}});
    } else if (p.type == 276 && p.kind == 2) {
      while (!burst_.empty() && !room.Find(burst_.back())) burst_.pop_back();
      // The loop above dropped ids whose members have already gone, so what is left on top is
      // still in the room.
      if (!burst_.empty()) {
        const int64_t id = burst_.back();
        burst_.pop_back();
        RemoveMember(out, room, id);
      }
    } else if (p.type == 276) {
      const RoomMember* subject = room.Find(target);
      if (!subject) return true;
      gep_msg_276 notice;
      notice.event = p.kind;
      notice.user_lists = {{subject->user}};
      const nlohmann::json fields = {{"event", p.kind}, {"user_id", target}};
      // Events 3 and 4 concern the subject alone. The rest go to the room, and 5 also closes each
      // connection the room lists.
      if (p.kind == 3 || p.kind == 4) {
        ToConnection(out, subject->connection, 276, notice, fields);
      } else {
        ToRoom(out, room, 276, notice, fields);
        if (p.kind == 5)
          for (int c : room.Connections()) CloseSoon(c, "room closed");
      }
    } else if (p.type == 296 && (p.key == "all" || p.key == "hostile")) {
      // Every key the room knows, realistic or hostile (room_notifications.h).
      const RoomMember* other = Speaker(room, index);
      for (const KeyedNotice& n : BuildKeyedNotices(site_.data, p.key == "hostile", client,
                                                    other ? other->user.id : 0, room.id)) {
        gep_msg_296 keyed;
        keyed.key = Wide(n.key);
        keyed.user_id = n.user_id;
        keyed.value = Wide(n.value);
        ToConnection(out, connection, 296, keyed, {{"key", n.key}});
      }
    } else if (p.type == 274) {
      const RoomMember* from = p.from != 0 ? room.Find(p.from) : Speaker(room, index);
      // A sender not in the room keeps its id with an empty nickname. p.kind carries the gift's
      // number, 501 when it is 0, and serials start at 1.
      const gep_msg_274 gift =
          BuildGiftNotice(hostile, from ? from->user.id : p.from, from ? from->user.nick : u"",
                          target, p.kind != 0 ? p.kind : 501, static_cast<uint32_t>(index + 1));
      ToRoom(out, room, 274, gift, {{"from", gift.prop.user_id}, {"push", index}});
    } else if (p.type == 296) {
      gep_msg_296 keyed;
      keyed.key = Wide(p.key);
      keyed.user_id = target;
      keyed.value = Wide(p.value);
      ToConnection(out, connection, 296, keyed, {{"key", p.key}, {"value", p.value}});
    }
  }
  Run(out);
  return true;
}

void RoomServer::PushAdministration(int connection, const PushRule& p) {
  Sends out;
  {
    std::lock_guard<std::mutex> lock(lock_);
    Sender s = SenderOf(connection);
    if (!s.member) return;
    RoomModel& room = *s.room;
    RoomMember* target = p.target != 0 ? room.Find(p.target) : s.member;
    const RoomMember* by = p.by != 0 ? room.Find(p.by) : Speaker(room, 0);
    if (!target) {
      site_.log.Write({{"dir", "problem"}, {"server", name()}, {"what", "push target absent"}});
      return;
    }
    // Falls back to the id in the rule when no such member is here, which is 0 when none was
    // named.
    const int64_t actor = by ? by->user.id : p.by;
    const int64_t target_id = target->user.id;
    if (p.action == PushRule::Action::kKick) {
      gep_msg_264 kick;
      kick.user_id = target_id;
      kick.actor_id = actor;
      kick.kind = p.number;
      Kick(out, room, *target, kick);
    } else if (p.action == PushRule::Action::kMute) {
      gep_msg_266 act;
      act.user_id = target_id;
      act.actor_id = actor;
      act.value1 = p.number;
      SetMuted(target->user, p.number == 0);
      ToRoom(out, room, 266, act, {{"user_id", target_id}, {"mode", p.number}});
    } else {
      ChangeRole(out, room, *target, p.number, actor);
    }
  }
  Run(out);
}

// The caller holds lock_ and runs `out` afterwards. The message is number 268, though it travels
// in the 266 record.
void RoomServer::ChangeRole(Sends& out, RoomModel& room, RoomMember& target, uint32_t value,
                            int64_t actor) {
  gep_msg_266 act;
  act.user_id = target.user.id;
  act.actor_id = actor;
  act.value1 = value;
  room.SetRank(target, value);
  ToRoom(out, room, 268, act, {{"user_id", target.user.id}, {"value", value}});
}

// Looks the member up by id and asks for no connection, so a scripted member's rank can be changed
// too.
void RoomServer::SetRole(int64_t room_id, int64_t user_id, uint32_t value, int64_t by) {
  Sends out;
  {
    std::lock_guard<std::mutex> lock(lock_);
    RoomModel& room = Model(room_id);
    RoomMember* target = room.Find(user_id);
    if (!target) {
      site_.log.Write({{"dir", "problem"}, {"server", name()}, {"what", "role target absent"}});
      return;
    }
    ChangeRole(out, room, *target, value, by);
  }
  Run(out);
}

// Finds the connection under the lock and lets go of it before Push, which locks again. False
// means that the user is absent or scripted, with connection -1; true says that the push was
// handed on, not that it had an effect.
bool RoomServer::PushNow(int64_t room_id, int64_t user_id, const PushRule& rule) {
  int connection = -1;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (const RoomMember* person = Model(room_id).Find(user_id)) connection = person->connection;
  }
  if (connection < 0) return false;
  Push(connection, rule);
  return true;
}

}  // namespace sitesim
