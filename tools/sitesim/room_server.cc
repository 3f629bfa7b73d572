/*
 * Runs the rooms of the test site: numbered messages go to handlers, logins are checked and
 * admitted, and members enter, speak, leave or are kicked. The rooms, the map from connection to
 * room and the record of logins are shared under lock_. Code that changes a room queues its
 * outgoing messages in a Sends list while holding the lock, then passes the list to Run after
 * releasing it. A sweep every half second, begun by StartRoom and ended through StopRoom, removes
 * members whose connection has closed.
 */
#include "tools/sitesim/room_server.h"

#include <chrono>
#include <ctime>

#include "tools/sitesim/digest.h"
#include "tools/sitesim/room_codes.h"
#include "tools/sitesim/room_gifts.h"
#include "tools/sitesim/room_population.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {
// Values for the event field of message 276; RemoveMember sends 2 there for a departure.
constexpr uint32_t kEntered = 0;
constexpr uint32_t kLoggedInElsewhere = 3;
// Leaves time for messages queued before CloseSoon to go out, since they are sent only once the
// lock is released.
constexpr std::chrono::milliseconds kCloseDelay{200};
}  // namespace

// value1 starts from the account's own coins; OnLogin overwrites it with the registry's figure
// before the member is added.
gep_room_user RoomUserOf(const Account& a) {
  gep_room_user u;
  u.id = a.user_id;
  u.nick = Wide(a.nick);
  u.level_value = a.level;
  u.value1 = a.coins;
  u.value2 = a.balance2;
  u.value4 = a.head;
  u.value5 = a.kind;
  u.ipaddr = u"127.0.0.1";
  return u;
}

// Every handler captures this, so none may run once the server is gone.
RoomServer::RoomServer(SiteContext& site) : GepReplier(site, "room") {
  Handle(260, [this](const Received& r) { OnLogin(r); });
  Handle(272, [this](const Received& r) { OnChat(r); });
  Handle(28, [this](const Received& r) { OnKeepAlive(r); });
  Handle(34, [this](const Received& r) { OnPlatforms(r); });
  Handle(36, [this](const Received& r) { OnUserLookup(r); });
  Handle(256, [this](const Received& r) { OnUserIp(r); });
  Handle(262, [this](const Received& r) { OnPresence(r); });
  Handle(264, [this](const Received& r) { OnKick(r); });
  Handle(266, [this](const Received& r) { OnMute(r); });
  Handle(268, [this](const Received& r) { OnRole(r); });
  Handle(274, [this](const Received& r) { OnGift(r); });
  Handle(278, [this](const Received& r) { OnMikeStart(r); });
  Handle(280, [this](const Received& r) { OnMikeStop(r); });
  Handle(282, [this](const Received& r) { OnPosts(r); });
  Handle(284, [this](const Received& r) { OnRoomLookup(r); });
  Handle(286, [this](const Received& r) { OnMediaAddress(r); });
  Handle(288, [this](const Received& r) { OnVideoRequest(r); });
  Handle(290, [this](const Received& r) { OnPersonalMikeCut(r); });
  Handle(292, [this](const Received& r) { OnRoomSettings(r); });
  Handle(294, [this](const Received& r) { OnSlotFlags(r); });
  Handle(298, [this](const Received& r) { OnUserState(r); });
  Handle(300, [this](const Received& r) { OnViewerAccepted(r); });
  Handle(314, [this](const Received& r) { OnSeal(r); });
}

RoomServer::~RoomServer() { StopRoom(); }

// If Start fails, no sweep is scheduled. The flag is set before the first Sweep is scheduled,
// because a sweep that finds it false ends the chain.
int RoomServer::StartRoom(uint16_t port) {
  if (Start(port) != 0) return -1;
  {
    std::lock_guard<std::mutex> lock(lock_);
    sweeping_ = true;
  }
  site_.scheduler.After(std::chrono::milliseconds(500), [this] { Sweep(); });
  return 0;
}

// Clearing the flag first makes a later sweep return without scheduling another. The lock is
// released before Stop, so a handler waiting for it is not held up by the shutdown.
void RoomServer::StopRoom() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    sweeping_ = false;
  }
  Stop();
}

// Picks the fields of a received message worth logging. A missing record or a type without a case
// gives an empty object.
nlohmann::json RoomServer::Describe(const Received& r) {
  nlohmann::json j = nlohmann::json::object();
  if (!r.record) return j;
  switch (r.type) {
    case 260: {
      const auto& c = static_cast<const gep_msg_260*>(r.record)->credentials;
      j["user_id"] = c.user_id;
      j["room_id"] = c.room_id;
      j["presence"] = c.value1;
      j["level_index"] = c.value4;
      j["proof_digest"] = Redacted(std::string(c.rpasswd.begin(), c.rpasswd.end()));
      break;
    }
    case 272: {
      const auto& m = static_cast<const gep_msg_272*>(r.record)->message;
      j["user_id"] = m.user_id;
      j["target_id"] = m.target_id;
      j["kind"] = m.mode;
      // Only the length of the chat text is reported, not the text.
      j["length"] = m.message.size();
      break;
    }
    case 264:
      j["target_id"] = static_cast<const gep_msg_264*>(r.record)->user_id;
      j["kind"] = static_cast<const gep_msg_264*>(r.record)->kind;
      break;
    case 266:
    case 268:
    case 288:
    case 294: {
      // These four types are read as gep_msg_266; another type may join the group only if its
      // record is one too.
      const auto& m = *static_cast<const gep_msg_266*>(r.record);
      j["user_id"] = m.user_id;
      j["actor_id"] = m.actor_id;
      j["value1"] = m.value1;
      j["value2"] = m.value2;
      break;
    }
    case 278: {
      const auto& m = *static_cast<const gep_msg_278*>(r.record);
      j["slot"] = static_cast<int32_t>(m.slot);
      j["user_id"] = m.window.user_id;
      j["kind"] = m.window.value2;
      break;
    }
    case 280:
      j["user_id"] = static_cast<const gep_msg_280*>(r.record)->user_id;
      break;
    case 274:
      DescribeGiftRequest(*static_cast<const gep_msg_274*>(r.record), j);
      break;
    case 292:
      j["settings"] = static_cast<const gep_msg_292*>(r.record)->setroom.value1;
      break;
    case 314: {
      const auto& m = *static_cast<const gep_msg_314*>(r.record);
      j["target_id"] = m.target_id;
      j["seal"] = m.seal;
      break;
    }
    case 256:
      j["user_id"] = static_cast<const gep_msg_256*>(r.record)->user_id;
      break;
    case 36:
      j["user_id"] = static_cast<const gep_msg_36*>(r.record)->value1;
      break;
  }
  return j;
}

// Finds a room or fills it on first use, so it must be called with lock_ held. The unique_ptr
// keeps a returned reference valid when other rooms are added.
RoomModel& RoomServer::Model(int64_t room_id) {
  std::unique_ptr<RoomModel>& slot = rooms_[room_id];
  if (!slot) {
    slot = std::make_unique<RoomModel>();
    slot->id = room_id;
    PopulateRoom(slot.get(), site_.data.FindRoom(room_id), site_.scenario.room(room_id),
                 site_.data.name);
    // Runs only when the room is created: a relay set later gets no streams from here for slots
    // already taken.
    if (media_relay_)
      for (const MikeSlot& m : slot->slots)
        if (m.user_id != 0) media_relay_->StartScriptedStream(RoomStreamKey(room_id), m.stream_id);
  }
  return *slot;
}

// Gives an empty Sender if the connection is in no room or its member is gone. The pointers lead
// into the live room, so use them only under lock_ and before the member is removed.
RoomServer::Sender RoomServer::SenderOf(int connection) {
  auto it = connection_room_.find(connection);
  if (it == connection_room_.end()) return {};
  RoomModel& room = Model(it->second);
  RoomMember* m = room.FindByConnection(connection);
  if (!m) return {};
  return {&room, m};
}

// Call without lock_ held. Clearing the list keeps a second call from sending anything twice.
void RoomServer::Run(Sends& out) {
  for (auto& send : out) send();
  out.clear();
}

// Remove hands back the member, so the notice can still carry the user's data. An unknown user
// ends here, so leaving twice sends one notice.
void RoomServer::RemoveMember(Sends& out, RoomModel& room, int64_t user_id) {
  std::optional<RoomMember> gone = room.Remove(user_id);
  if (!gone) return;
  if (gone->connection >= 0) connection_room_.erase(gone->connection);
  site_.registry.Leave(room.id, user_id);
  gep_msg_276 notice;
  notice.event = 2;
  notice.user_lists = {{gone->user}};
  ToRoom(out, room, 276, notice, {{"event", "left"}, {"user_id", user_id}});
}

// The kick is queued while the target is still listed in the room. Removal comes last because
// target may refer to the room's own entry, which is then gone.
void RoomServer::Kick(Sends& out, RoomModel& room, const RoomMember& target,
                      const gep_msg_264& kick) {
  ToRoom(out, room, 264, kick, {{"target_id", kick.user_id}, {"kind", kick.kind}});
  CloseSoon(target.connection, "kicked");
  RemoveMember(out, room, target.user.id);
}

void RoomServer::TellBalance(Sends& out, int connection, const gep_room_user& user) {
  KeepCoins(user);
  gep_msg_296 own;
  own.key = u"uown";
  own.user_id = user.id;
  // With value1 2500 and value2 40 the text is "value=2500;score=40;".
  own.value =
      Wide("value=" + std::to_string(user.value1) + ";score=" + std::to_string(user.value2) + ";");
  ToConnection(out, connection, 296, own, {{"key", "uown"}});
}

void RoomServer::CloseSoon(int connection, const std::string& why) {
  // Members added by Enter have connection -1, so there is nothing to drop.
  if (connection < 0) return;
  site_.scheduler.After(kCloseDelay, [this, connection, why] { Drop(connection, why); });
}

void RoomServer::AnswerResult(const Received& r, int32_t result, int type) {
  gep_msg_result a;
  a.result = result;
  Answer(r, a, {{"result", result}}, type);
}

// Returns 0 or the code of the first check that fails. The ticket must match both user and room,
// and the session must belong to the same user.
int32_t RoomServer::CheckLogin(const gep_room_credentials& c) {
  auto ticket = site_.registry.TakeTicket(c.srvsessionid);
  if (!ticket || ticket->user_id != c.user_id || ticket->room_id != c.room_id) return kBadSession;
  auto login = site_.registry.LoginBySid(c.sessionid);
  if (!login || login->user_id != c.user_id) return kBadSession;
  const Room* room = site_.data.FindRoom(c.room_id);
  if (!room) return kBadRoom;
  // Bit 2 of value1 says that a room password was typed: 3 & 2 is 2, so typed; 1 & 2 is 0, so not.
  const bool typed = (c.value1 & 2) != 0;
  // The room password enters the proof only when one was typed; otherwise an empty string takes
  // its place.
  const std::vector<uint8_t> expected =
      RoomProof(ticket->key, login->sid, login->pwd_hex, typed ? Ansi(room->password) : "",
                std::to_string(c.room_id));
  if (!SameBytes(std::string(expected.begin(), expected.end()),
                 std::string(c.rpasswd.begin(), c.rpasswd.end())))
    return typed ? kRoomPassword : kLoginFailed;
  bool manager = false;
  for (int64_t m : room->managers) manager = manager || m == c.user_id;
  for (int64_t o : room->owners) manager = manager || o == c.user_id;
  // A matching proof is not enough for a room with a password: anyone but a manager or owner must
  // also have typed it.
  if (!room->password.empty() && !typed && !manager) return kRoomPassword;
  // With a capacity of 50, the 50th visitor gets in and the 51st is refused; managers and owners
  // skip the limit.
  if (!manager && site_.registry.Online(c.room_id) >= room->capacity) return kRoomFull;
  return 0;
}

void RoomServer::OnLogin(const Received& r) {
  const gep_room_credentials& c = static_cast<const gep_msg_260*>(r.record)->credentials;
  gep_msg_261 a;
  a.result = CheckLogin(c);
  const Account* account = site_.data.FindAccount(c.user_id);
  // The account is dereferenced below, so a login without one must fail here.
  if (a.result == 0 && !account) a.result = kLoginFailed;
  Sends out;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // A queued refusal is used up only by a login that would have succeeded. With one code queued,
    // the first good login gets it and the next is admitted.
    if (a.result == 0 && !refusals_.empty()) {
      a.result = refusals_.front();
      refusals_.erase(refusals_.begin());
    }
    // Recorded after the refusal step, so the entry holds the result the client is sent, failures
    // included.
    logins_.push_back({c.user_id, c.room_id, a.result});
    if (a.result == 0) {
      RoomModel& room = Model(c.room_id);
      // The same account on another connection is logged in elsewhere now.
      if (RoomMember* old = room.Find(c.user_id); old && old->connection != r.connection) {
        gep_msg_276 elsewhere;
        elsewhere.event = kLoggedInElsewhere;
        elsewhere.user_lists = {{old->user}};
        ToConnection(out, old->connection, 276, elsewhere, {{"event", "elsewhere"}});
        CloseSoon(old->connection, "logged in elsewhere");
        // The old entry is taken out by hand instead of through RemoveMember, so the room hears no
        // departure, only the new entry below.
        connection_room_.erase(old->connection);
        room.Remove(c.user_id);
        site_.registry.Leave(room.id, c.user_id);
      }
      gep_room_user entering = RoomUserOf(*account);
      entering.value1 = site_.registry.Coins(account->user_id);  // what earlier rooms left
      const gep_room_user me = room.EntryOf(entering);
      room.Add({me, r.connection});
      connection_room_[r.connection] = room.id;
      site_.registry.Enter(room.id, me.id);

      a.ie_heart_time.push_back(room.heart_time);
      a.user_lists.emplace_back();
      a.user_lists[0].reserve(room.members().size());
      for (const RoomMember& m : room.members())
        if (m.user.id != me.id) a.user_lists[0].push_back(m.user);
      a.user_lists[0].push_back(me);  // the entering user last
      gep_room_record record;
      record.room_id = room.id;
      record.text = room.name;
      record.value1 = room.settings;
      for (const RoomPost& p : room.posts) {
        gep_post_item item;
        item.type = p.kind;
        item.user_id = p.sender;
        item.kadmessage = p.text;
        record.posts.push_back(item);
      }
      a.rooms.push_back(record);
      a.extensions.push_back({u"GMT", Wide(std::to_string(RoomClock(room)))});
      a.entries = room.server_texts;
      if (!room.queue.empty()) a.id_lists.push_back(room.queue);
      a.slots = room.SlotList();

      gep_msg_276 notice;
      notice.event = kEntered;
      notice.user_lists = {{me}};
      ToRoom(out, room, 276, notice, {{"event", "entered"}, {"user_id", me.id}}, r.connection);
    }
  }
  nlohmann::json fields = {{"result", a.result}, {"room_id", c.room_id}};
  // user_lists has an element only after a successful login, hence the test.
  if (a.result == 0) fields["users"] = a.user_lists[0].size();
  // The answer goes out before the queued notices, and the pushes are scheduled after both.
  Answer(r, a, fields);
  Run(out);
  if (a.result == 0) SchedulePushes(r.connection);
}

void RoomServer::OnKeepAlive(const Received& r) {
  gep_msg_29 a;
  {
    std::lock_guard<std::mutex> lock(lock_);
    const auto stalled = stalled_until_.find(r.connection);
    // While the stall lasts, the message is logged as withheld and gets no answer. The steady
    // clock keeps the stall's length independent of changes to the system time.
    if (stalled != stalled_until_.end() && std::chrono::steady_clock::now() < stalled->second) {
      site_.log.Write({{"dir", "withheld"},
                       {"server", name()},
                       {"conn", r.connection},
                       {"type", r.type},
                       {"why", "keep-alive stall"}});
      return;
    }
  }
  // The room header shows this as the server's clock.
  a.server_time = static_cast<uint32_t>(std::time(nullptr));
  Answer(r, a, {{"result", 0}, {"server_time", a.server_time}});
}

// Adds a member without a connection. It has no entry in connection_room_, so Sweep does not
// remove it; Leave does. If Add refuses, neither the registry nor the room is told.
void RoomServer::Enter(int64_t room_id, const gep_room_user& user) {
  Sends out;
  {
    std::lock_guard<std::mutex> lock(lock_);
    RoomModel& room = Model(room_id);
    const gep_room_user entry = room.EntryOf(user);
    if (!room.Add({entry, -1})) return;
    site_.registry.Enter(room_id, user.id);
    gep_msg_276 notice;
    notice.event = kEntered;
    notice.user_lists = {{entry}};
    ToRoom(out, room, 276, notice, {{"event", "entered"}, {"user_id", user.id}});
  }
  Run(out);
}

void RoomServer::Leave(int64_t room_id, int64_t user_id) {
  Sends out;
  {
    std::lock_guard<std::mutex> lock(lock_);
    RemoveMember(out, Model(room_id), user_id);
  }
  Run(out);
}

// Speaks only for a current member; for anyone else nothing is sent. The line carries the nick
// from the member's room entry and the room's own clock.
void RoomServer::Say(int64_t room_id, int64_t user_id, const std::string& text) {
  Sends out;
  {
    std::lock_guard<std::mutex> lock(lock_);
    RoomModel& room = Model(room_id);
    const RoomMember* m = room.Find(user_id);
    if (!m) return;
    gep_msg_272 line;
    line.message.user_id = user_id;
    line.message.srcnick = m->user.nick;
    line.message.message = Wide(ChatWireText(text));
    line.message.value1 = static_cast<uint32_t>(RoomClock(room));
    ToRoom(out, room, 272, line, {{"from", user_id}});
  }
  Run(out);
}

// Returns a copy, so the caller can read it while new logins arrive.
std::vector<RoomServer::LoginSeen> RoomServer::logins() {
  std::lock_guard<std::mutex> lock(lock_);
  return logins_;
}

// Copies the room under the lock. Unlike Model, it does not create a room that has not been used
// yet, but returns nullopt.
std::optional<RoomModel> RoomServer::Snapshot(int64_t room_id) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = rooms_.find(room_id);
  if (it == rooms_.end()) return std::nullopt;
  return *it->second;
}

void RoomServer::Sweep() {
  // People whose connection closed leave their room.
  Sends out;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!sweeping_) return;
    // Departures are collected first because RemoveMember erases from connection_room_, which must
    // not change while the loop walks it.
    std::vector<std::pair<int64_t, int64_t>> gone;
    for (const auto& [connection, room_id] : connection_room_)
      if (session().listener().wait_closed(connection, 0)) {
        const RoomMember* m = Model(room_id).FindByConnection(connection);
        if (m) gone.emplace_back(room_id, m->user.id);
      }
    for (const auto& [room_id, user_id] : gone) RemoveMember(out, Model(room_id), user_id);
  }
  Run(out);
  // The next sweep is scheduled only after this one has finished its sends, so two sweeps of one
  // chain do not overlap.
  site_.scheduler.After(std::chrono::milliseconds(500), [this] { Sweep(); });
}

}  // namespace sitesim
