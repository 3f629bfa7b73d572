// The room's requests and their answers: each handler decides under the lock, answers, then tells
// the room what changed.
#include <ctime>

#include "tools/sitesim/digest.h"
#include "tools/sitesim/room_codes.h"
#include "tools/sitesim/room_gifts.h"
#include "tools/sitesim/room_population.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/room_world.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {

// Slot number with which a client leaves the choice to the server.
constexpr uint32_t kAnySlot = 0xFFFFFFFFu;

MediaRelay::Key RelayKey(const std::vector<uint8_t>& bytes) {
  MediaRelay::Key key{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
  return key;
}
constexpr uint32_t kViewCut = 0xFFFFFFFFu;
// Seals come in pairs: an odd number puts a seal on and the next even one takes it off, so 10002
// clears 10001.
constexpr uint32_t kFirstSeal = 10001;
constexpr uint32_t kLastSeal = 50001;
constexpr int64_t kSealSeconds = 3600;
// Bits of the room's settings word. The first forbids and the second permits, so a word of 0
// allows private mikes and refuses the acting mike.
constexpr uint32_t kNoPrivateMikes = 0x100;
constexpr uint32_t kActingMike = 0x200;
constexpr uint32_t kMikeQueue = 0x1000;

// The cast is unchecked: R must be the record type of the request being handled. Handlers that
// fill in fields copy the record first, since this reference is const.
template <class R>
const R& Rec(const Received& r) {
  return *static_cast<const R*>(r.record);
}

bool PrivateSlot(int slot) { return slot >= 3 && slot <= 12; }

bool IsSeal(uint32_t value) { return value > 10000 && value < 50000; }

// The seal a user holds at `now`, or 0.
uint32_t ActiveSeal(const gep_room_user& u, int64_t now) {
  // Counts only a seal title that carries the user's own id; one ending exactly at `now` no longer
  // counts.
  for (const gep_user_title& t : u.titles)
    if (t.value1 == u.id && IsSeal(t.value2) && static_cast<int64_t>(t.value3) > now)
      return t.value2;
  return 0;
}

// Whether `actor` may act on `target`'s mike or place: himself, or someone above him.
bool MayActFor(const RoomMember& actor, const RoomMember& target) {
  return &actor == &target || Outranks(actor.user, target.user);
}

}  // namespace

// Runs `decide` with lock_ held, so it must not take the lock again and should queue its sends
// rather than make them. A connection without a member gets kBadSession, and `decide` is not
// called.
int32_t RoomServer::Decide(const Received& r, const std::function<int32_t(Sender&)>& decide) {
  std::lock_guard<std::mutex> lock(lock_);
  Sender s = SenderOf(r.connection);
  if (!s.member) return kBadSession;
  return decide(s);
}

// The usual frame of a handler: decide under the lock, answer, then run the queued notices without
// it. The requester's answer thus goes out before the room hears of the change.
void RoomServer::Act(const Received& r, const std::function<int32_t(Sender&, Sends&)>& decide) {
  Sends out;
  const int32_t result = Decide(r, [&](Sender& s) { return decide(s, out); });
  AnswerResult(r, result);
  Run(out);
}

// Describes the media relay to a client and, as a side effect, admits the room's key there, so a
// viewer holding this record can subscribe.
gep_relay_record RoomServer::Relay(int64_t room_id) const {
  gep_relay_record relay;
  relay.relay.status = 1;  // the transfer mode
  relay.relay.port = media_port_.load();
  relay.relay.addr = u"127.0.0.1";
  // The room's stream key: 16 bytes the media relay and the room agree on.
  const MediaRelay::Key key = RoomStreamKey(room_id);
  relay.guid.assign(key.begin(), key.end());
  if (media_relay_) media_relay_->AllowSubscriberKey(key);
  return relay;
}

// Derived from the room number alone, so it comes out the same at each call and needs no storing;
// PushMedia works it out again to name a stream.
MediaRelay::Key RoomServer::RoomStreamKey(int64_t room_id) {
  std::vector<uint8_t> bytes;
  ParseHex(Md5Hex("room stream " + std::to_string(room_id)), 16, &bytes);
  return RelayKey(bytes);
}

// Starts from the viewers' record, which also admits the room's key, then swaps in a key made from
// room and stream. SetPublisherKey ties that key to the room's key and the stream, so a new stream
// number means a new publisher key.
gep_relay_record RoomServer::PublisherRelay(int64_t room_id, uint32_t stream) const {
  gep_relay_record relay = Relay(room_id);
  relay.guid.clear();
  ParseHex(Md5Hex("publisher " + std::to_string(room_id) + " " + std::to_string(stream)), 16,
           &relay.guid);
  if (media_relay_)
    media_relay_->SetPublisherKey(RelayKey(relay.guid), RoomStreamKey(room_id), stream);
  return relay;
}

void RoomServer::OnPlatforms(const Received& r) {
  gep_msg_35 a;
  a.result = Decide(r, [&](Sender&) { return 0; });
  if (a.result == 0) {
    uint32_t n = 0;
    for (const auto& [code, name] : Platforms(site_.data)) {
      gep_entry_record e;
      e.value1 = ++n;
      e.id = Wide(code);
      e.name = Wide(name);
      a.entries.push_back(e);
    }
  }
  Answer(r, a, {{"result", a.result}, {"platforms", a.entries.size()}});
}

void RoomServer::OnUserLookup(const Received& r) {
  const gep_msg_36& q = Rec<gep_msg_36>(r);
  gep_msg_37 a;
  a.result = Decide(r, [&](Sender&) {
    // The site's users are all on its own platform.
    if (!q.texts.empty() && Narrow(q.texts[0]) != OwnPlatformCode()) return kUnknownUser;
    gep_lookup_item item;
    bool found = false;
    // People present in a room come first, and only they get value3 = 1; the site file's accounts
    // are the fallback for those absent.
    for (const auto& [id, room] : rooms_) {
      if (const RoomMember* m = room->Find(q.value1)) {
        item.text1 = m->user.nick;
        item.value3 = 1;
        found = true;
        break;
      }
    }
    if (!found) {
      const Account* account = site_.data.FindAccount(q.value1);
      if (!account) return kUnknownUser;
      item.text1 = Wide(account->nick);
    }
    item.value1 = q.value1;
    item.text2 = Wide(std::to_string(q.value1));
    item.value2 = 2001;
    a.lookups = {{item}};
    return 0;
  });
  Answer(r, a, {{"result", a.result}, {"user_id", q.value1}});
}

void RoomServer::OnUserIp(const Received& r) {
  const int64_t user_id = Rec<gep_msg_256>(r).user_id;
  gep_msg_257 a;
  a.result = Decide(r, [&](Sender& s) {
    const RoomMember* target = s.room->Find(user_id);
    if (!target) return kNotInRoom;
    // Anyone in the room may ask for his own address; another's takes at least manager rank.
    if (target != s.member && RankIndex(s.member->user) < kManagerIndex) return kNoRight;
    a.ie_spec.push_back(target->user);  // the entry's first fields: id, nick, ..., ipaddr
    return 0;
  });
  Answer(r, a, {{"result", a.result}, {"user_id", user_id}});
}

void RoomServer::OnPresence(const Received& r) {
  const uint32_t state = Rec<gep_msg_262>(r).update.value2;
  Act(r, [&](Sender& s, Sends& out) {
    if (state != 1 && state != 2) return kBadParameter;
    gep_msg_276 notice;
    notice.event = 1;
    notice.user_lists = {{s.member->user}};
    ToRoom(out, *s.room, 276, notice, {{"event", "changed"}, {"presence", state}}, r.connection);
    return 0;
  });
}

void RoomServer::OnKick(const Received& r) {
  gep_msg_264 kick = Rec<gep_msg_264>(r);
  Act(r, [&](Sender& s, Sends& out) {
    RoomMember* target = s.room->Find(kick.user_id);
    if (!target) return kNotInRoom;
    if (!Outranks(s.member->user, target->user)) return kNoRight;
    // Kind 2 takes a site administrator, on top of outranking the target.
    if (kick.kind == 2 && RankIndex(s.member->user) < kSiteAdminIndex) return kNoRight;
    // Overwritten, so that the room is told the real actor whatever the client sent.
    kick.actor_id = s.member->user.id;
    Kick(out, *s.room, *target, kick);
    return 0;
  });
}

void RoomServer::OnMute(const Received& r) {
  gep_msg_266 mute = Rec<gep_msg_266>(r);
  Act(r, [&](Sender& s, Sends& out) {
    RoomMember* target = s.room->Find(mute.user_id);
    if (!target) return kNotInRoom;
    if (!Outranks(s.member->user, target->user)) return kNoRight;
    if (mute.value1 > 1) return kBadParameter;
    // With a nonzero value2 the message is passed to the room, but the target's stored state
    // stays.
    if (mute.value2 == 0) SetMuted(target->user, mute.value1 == 0);
    mute.actor_id = s.member->user.id;
    ToRoom(out, *s.room, 266, mute, {{"user_id", mute.user_id}, {"mode", mute.value1}});
    return 0;
  });
}

void RoomServer::OnRole(const Received& r) {
  gep_msg_266 role = Rec<gep_msg_266>(r);
  Act(r, [&](Sender& s, Sends& out) {
    RoomMember* target = s.room->Find(role.user_id);
    if (!target) return kNotInRoom;
    const int actor = RankIndex(s.member->user);
    // Three rules: the actor is at least a room administrator, stands above the target, and gives
    // a rank strictly below his own, so nobody can raise someone to his own level.
    if (actor < kRoomAdminIndex || !Outranks(s.member->user, target->user) ||
        LevelIndex(role.value1) >= actor)
      return kNoRight;
    s.room->SetRank(*target, role.value1);
    role.actor_id = s.member->user.id;
    ToRoom(out, *s.room, 268, role, {{"user_id", role.user_id}, {"value", role.value1}});
    return 0;
  });
}

// Ordinary gifts are checked for receiver, count, right and balance before the price is taken, so
// a refused one costs nothing. The sender's answer goes out before the queued notice and balance.
void RoomServer::OnGift(const Received& r) {
  if (IsWorldGift(Rec<gep_msg_274>(r))) return OnWorldGift(r);
  gep_msg_274 gift = Rec<gep_msg_274>(r);
  Sends out;
  const int32_t result = Decide(r, [&](Sender& s) {
    gep_prop_record& p = gift.prop;
    if (!s.room->Find(p.target_id)) return kNotInRoom;
    if (p.count < 1) return kBadParameter;
    if (const int32_t refused = GiftRefusal(s.member->user, p.prop_id); refused != 0)
      return refused;
    // The count is widened before the multiplication, so that a large one does not overflow 32
    // bits. A price of 10 and a count of 3 cost 30, which a balance of exactly 30 covers.
    const int64_t cost = GiftUnitPrice(site_.data, p.prop_id) * static_cast<int64_t>(p.count);
    gep_room_user& me = s.member->user;
    if (cost > me.value1) return kNoCoins;
    me.value1 -= cost;
    p.user_id = me.id;
    p.send_nick = me.nick;
    if (p.total == 0) p.total = p.count;
    // Running count for this sender, receiver and gift, starting at 0: gifts of 3 and then 2 make
    // it 5.
    int64_t& tally = s.room->gift_tallies[{me.id, p.target_id, p.prop_id}];
    tally += p.count;
    StampGiftNotice(p, static_cast<int64_t>(std::time(nullptr)), tally);
    ToRoom(out, *s.room, 274, gift,
           {{"from", me.id}, {"to", p.target_id}, {"prop", p.prop_id}, {"count", p.count}});
    TellBalance(out, r.connection, me);
    return 0;
  });
  gep_msg_273 a;
  a.result = result;
  Answer(r, a, {{"result", result}});
  Run(out);
}

// Puts a user on a mike. The refusals come first and the room is changed only once a slot is
// settled, so a refused request leaves the room as it was. `slot` lives outside the decision
// because the answer needs it after the lock is released.
void RoomServer::OnMikeStart(const Received& r) {
  const gep_msg_278& q = Rec<gep_msg_278>(r);
  const int64_t user_id = q.window.user_id;
  const uint32_t kind = q.window.value2;
  int slot = -1;
  Sends out;
  const int32_t result = Decide(r, [&](Sender& s) {
    RoomModel& room = *s.room;
    RoomMember* user = room.Find(user_id);
    if (!user) return kNotInRoom;
    if (!MayActFor(*s.member, *user)) return kNoRight;
    if (kind > 3) return kBadParameter;
    if ((kind == 1 || kind == 2) && (room.settings & kNoPrivateMikes)) return kNoPrivateMike;
    if (kind == 3 && !(room.settings & kActingMike)) return kNoActingMike;
    if (room.SlotOf(user_id) >= 0) return kSlotTaken;
    // With the queue in force only its first user may start; an empty queue holds no one back.
    if ((room.settings & kMikeQueue) && !room.queue.empty() && room.queue.front() != user_id)
      return kNotAllowedHere;
    if (q.slot == kAnySlot) {
      slot = room.FreeSlot(kind);
      if (slot < 0) return kRoomFull;
    } else {
      slot = static_cast<int>(q.slot);
      if (!RoomModel::SlotFits(slot, kind)) return kBadParameter;
      if (room.slots[static_cast<size_t>(slot)].user_id != 0) return kSlotTaken;
    }
    MikeSlot& m = room.slots[static_cast<size_t>(slot)];
    m.user_id = user_id;
    // A fresh number for each start, so the key of an earlier holder does not name this stream.
    m.stream_id = room.next_stream++;
    m.kind = kind;
    // Keeps the bits worth 2 and 4 only: 7 is stored as 6.
    m.flags = static_cast<uint8_t>(q.window.flags & 6);
    room.Unqueue(user_id);
    gep_msg_278 notice;
    notice.slot = static_cast<uint32_t>(slot);
    notice.window = {user_id, m.stream_id, kind, m.flags};
    notice.user_id = s.member->user.id;
    // The new holder is asked to publish first (server request 0x10E, answered with 0x10F).
    if (user->connection >= 0) {
      gep_msg_270 publish;
      publish.relays = {PublisherRelay(room.id, m.stream_id)};
      publish.video_formats = {{320, 240, 10, 256000, 30, 0}};
      publish.audio_formats = {{16000, 1, 16, 32000, 16, 0}};
      const int connection = user->connection;
      // Captures copies, as it runs after the lock is released, when `user` may no longer be
      // valid.
      out.push_back([this, connection, publish] {
        const int rc = session().request(connection, 270, gep_address{}, publish);
        site_.log.Write({{"dir", "out"},
                         {"server", name()},
                         {"conn", connection},
                         {"type", 270},
                         {"request", true},
                         {"rc", rc}});
      });
    }
    // Announced after the publish request, so that the holder's client can send as soon as
    // the announcement turns its camera on.
    ToRoom(out, room, 278, notice, {{"slot", slot}, {"user_id", user_id}, {"kind", kind}});
    return 0;
  });
  gep_msg_279 a;
  a.result = result;
  if (result == 0) a.values = {static_cast<uint32_t>(slot)};
  Answer(r, a, {{"result", result}, {"slot", slot}});
  Run(out);
}

void RoomServer::OnMikeStop(const Received& r) {
  gep_msg_280 stop = Rec<gep_msg_280>(r);
  Act(r, [&](Sender& s, Sends& out) {
    RoomMember* user = s.room->Find(stop.user_id);
    if (!user) return kNotInRoom;
    if (!MayActFor(*s.member, *user)) return kNoRight;
    if (!s.room->LeaveMike(stop.user_id)) return kBadParameter;
    stop.actor_id = s.member->user.id;
    ToRoom(out, *s.room, 280, stop, {{"user_id", stop.user_id}});
    return 0;
  });
}

void RoomServer::OnPosts(const Received& r) {
  gep_msg_282 posts = Rec<gep_msg_282>(r);
  Act(r, [&](Sender& s, Sends& out) {
    if (RankIndex(s.member->user) < kRoomAdminIndex) return kNoRight;
    // The new list replaces the old one entirely. Items with a nonzero value1 are announced but
    // not kept. The loop writes through a reference, so the author's id goes to the room too.
    s.room->posts.clear();
    for (gep_post_item& p : posts.posts) {
      p.user_id = s.member->user.id;
      if (p.value1 == 0) s.room->posts.push_back({p.type, p.user_id, p.kadmessage});
    }
    ToRoom(out, *s.room, 282, posts, {{"posts", posts.posts.size()}});
    return 0;
  });
}

void RoomServer::OnRoomLookup(const Received& r) {
  const gep_msg_284& q = Rec<gep_msg_284>(r);
  gep_msg_285 a;
  a.result = Decide(r, [&](Sender&) {
    if (q.room_ids.empty()) return kBadParameter;
    const Room* room = site_.data.FindRoom(q.room_ids[0]);
    if (!room) return kUnknownRoom;
    gep_room_record record;
    record.room_id = room->id;
    record.text = Wide(OwnPlatformCode());  // the platform the room belongs to
    a.rooms = {record};
    return 0;
  });
  Answer(r, a, {{"result", a.result}});
}

void RoomServer::OnMediaAddress(const Received& r) {
  gep_msg_287 a;
  a.result = Decide(r, [&](Sender& s) {
    a.relays = {Relay(s.room->id)};
    a.slots = s.room->SlotList();
    return 0;
  });
  Answer(r, a, {{"result", a.result}, {"slots", a.slots.size()}});
}

// A viewer asks the holder of a private slot (actor_id) for his video. Nothing is stored: the
// request goes to the holder alone, who can accept through OnViewerAccepted or cut through
// OnPersonalMikeCut.
void RoomServer::OnVideoRequest(const Received& r) {
  gep_msg_266 ask = Rec<gep_msg_266>(r);
  Act(r, [&](Sender& s, Sends& out) {
    RoomMember* owner = s.room->Find(ask.actor_id);
    if (!owner) return kNotInRoom;
    const int slot = s.room->SlotOf(owner->user.id);
    // The slot sent must be the one he holds now, so a request made for an earlier slot is
    // refused.
    if (!PrivateSlot(slot) || static_cast<uint32_t>(slot) != ask.value1) return kBadParameter;
    ask.user_id = s.member->user.id;
    ToConnection(out, owner->connection, 288, ask, {{"viewer", ask.user_id}, {"slot", slot}});
    return 0;
  });
}

// The sender must hold the private slot he names. The viewer gets a 288 message, as the holder
// does in OnVideoRequest; kViewCut in value2 marks it as a cut.
void RoomServer::OnPersonalMikeCut(const Received& r) {
  const gep_msg_290& q = Rec<gep_msg_290>(r);
  Act(r, [&](Sender& s, Sends& out) {
    const int slot = s.room->SlotOf(s.member->user.id);
    if (!PrivateSlot(slot) || static_cast<uint32_t>(slot) != q.value3) return kNoRight;
    RoomMember* viewer = s.room->Find(q.value2);
    if (!viewer) return kNotInRoom;
    gep_msg_266 cut;
    cut.user_id = viewer->user.id;
    cut.actor_id = s.member->user.id;
    cut.value1 = static_cast<uint32_t>(slot);
    cut.value2 = kViewCut;
    ToConnection(out, viewer->connection, 288, cut, {{"viewer", cut.user_id}, {"cut", true}});
    return 0;
  });
}

void RoomServer::OnRoomSettings(const Received& r) {
  const gep_msg_292& q = Rec<gep_msg_292>(r);
  Act(r, [&](Sender& s, Sends& out) {
    if (RankIndex(s.member->user) < kRoomAdminIndex) return kNoRight;
    // An empty name keeps the old one, while the settings word is replaced whole, so the client
    // must send all its bits.
    if (!q.setroom.text.empty()) s.room->name = q.setroom.text;
    s.room->settings = q.setroom.value1;
    // The settings text carries the room password: kept, never passed on to the room.
    s.room->settings_text = q.setroom.rpasswd;
    gep_msg_292 notice;
    // Carries the acting member's id here, in spite of its name.
    notice.room_id = s.member->user.id;
    notice.setroom.text = s.room->name;
    notice.setroom.value1 = s.room->settings;
    ToRoom(out, *s.room, 292, notice, {{"settings", notice.setroom.value1}});
    return 0;
  });
}

void RoomServer::OnSlotFlags(const Received& r) {
  gep_msg_266 flags = Rec<gep_msg_266>(r);
  Act(r, [&](Sender& s, Sends& out) {
    RoomMember* user = s.room->Find(flags.user_id);
    if (!user) return kNotInRoom;
    if (!MayActFor(*s.member, *user)) return kNoRight;
    const int slot = s.room->SlotOf(flags.user_id);
    // The slot named must be the one held, which also keeps -1 from being used as an index below.
    if (slot < 0 || static_cast<uint32_t>(slot) != flags.value1) return kBadParameter;
    s.room->slots[static_cast<size_t>(slot)].flags = static_cast<uint8_t>(flags.value2 & 6);
    flags.actor_id = s.member->user.id;
    ToRoom(out, *s.room, 294, flags, {{"user_id", flags.user_id}, {"flags", flags.value2}});
    return 0;
  });
}

void RoomServer::OnUserState(const Received& r) {
  gep_msg_298 state = Rec<gep_msg_298>(r);
  Act(r, [&](Sender& s, Sends& out) {
    if (state.user_id == 0) state.user_id = s.member->user.id;
    RoomMember* user = s.room->Find(state.user_id);
    if (!user) return kNotInRoom;
    if (!MayActFor(*s.member, *user)) return kNoRight;
    RoomModel& room = *s.room;
    // Taken out first in each case, so no one is queued twice and asking again moves him to the
    // end: in a queue of 5, 7, 9, state 0 for user 5 gives 7, 9, 5, and another state gives 7, 9.
    room.Unqueue(state.user_id);
    if (state.state == 0) {
      if (room.SlotOf(state.user_id) >= 0) return kSlotTaken;
      room.queue.push_back(state.user_id);
    }
    state.id_lists = {room.queue};
    ToRoom(out, room, 298, state,
           {{"user_id", state.user_id}, {"state", state.state}, {"queue", room.queue.size()}});
    return 0;
  });
}

void RoomServer::OnViewerAccepted(const Received& r) {
  const gep_msg_300& q = Rec<gep_msg_300>(r);
  Act(r, [&](Sender& s, Sends& out) {
    const int slot = s.room->SlotOf(s.member->user.id);
    if (!PrivateSlot(slot) || static_cast<uint32_t>(slot) != q.value1) return kNoRight;
    RoomMember* viewer = s.room->Find(q.user_id);
    if (!viewer) return kNotInRoom;
    gep_msg_266 open;
    open.user_id = s.member->user.id;
    open.actor_id = s.member->user.id;
    open.value1 = static_cast<uint32_t>(slot);
    // Passes the slot's stored flags in a 294 message to this viewer alone; OnSlotFlags sends the
    // same type to the room.
    open.value2 = s.room->slots[static_cast<size_t>(slot)].flags;
    ToConnection(out, viewer->connection, 294, open, {{"viewer", q.user_id}, {"slot", slot}});
    return 0;
  });
}

void RoomServer::OnSeal(const Received& r) {
  gep_msg_314 seal = Rec<gep_msg_314>(r);
  Sends out;
  const int32_t result = Decide(r, [&](Sender& s) {
    if (seal.seal < kFirstSeal || seal.seal > kLastSeal) return kBadParameter;
    RoomMember* target = s.room->Find(seal.target_id);
    if (!target) return kNotInRoom;
    // The room's clock, so a scenario with a fixed time also decides which seals have run out.
    const int64_t now = RoomClock(*s.room);
    const uint32_t held = ActiveSeal(target->user, now);
    const bool clear = seal.seal % 2 == 0;
    // Only the sealed user can clear a seal, and only with the number after it: holding 10001, he
    // sends 10002.
    if (clear && (target != s.member || held == 0 || held + 1 != seal.seal)) return kBadParameter;
    if (!clear && held != 0) return kNoRight;  // already sealed
    // Charged last, once no other check can refuse.
    if (const int32_t refused = ChargeSeal(out, r.connection, s.member->user, seal.seal))
      return refused;
    auto& titles = target->user.titles;
    // Removes expired seals too, not just the one being cleared.
    std::erase_if(titles, [](const gep_user_title& t) { return IsSeal(t.value2); });
    seal.value2 = clear ? 0 : now + kSealSeconds;
    if (!clear)
      titles.push_back({target->user.id, u"", seal.seal, static_cast<uint32_t>(seal.value2)});
    seal.user_id = s.member->user.id;
    ToRoom(out, *s.room, 314, seal, {{"target_id", seal.target_id}, {"seal", seal.seal}});
    return 0;
  });
  gep_msg_315 a;
  a.result = result;
  // After a refusal this is still the client's value, as user_id is filled in only on success.
  a.user_id = seal.user_id;
  a.target_id = seal.target_id;
  a.value1 = seal.value1;
  a.seal = seal.seal;
  Answer(r, a, {{"result", result}});
  Run(out);
}

}  // namespace sitesim
