// The room server of the test site: takes the room login the client makes with the ticket of the
// lobby's enter-room answer (checking the ticket, the lobby session and the room proof computed
// from the site's own record of the password), keeps one RoomModel per room (people, scripted
// members, mikes and queue, settings, posts) and answers the room's requests from it, telling the
// room what changed. Every request is checked against who sent it: the user logged in on that
// connection, never an id the request names, and the site's rank rules (room_model.h). A second
// room login of an account tells its first connection (0x114 kind 3) and closes it.
//
// How the room records carry the room's data (the fields the client reads):
//   261 login answer: ie_heart_time {heart}; user_lists[0] the members (the entering user last);
//       rooms[0] {room_id, text = name, value1 = settings word, posts {type = kind, user_id =
//       sender, value1 = skip flag 0, kadmessage = text}}; extensions {"GMT", epoch seconds};
//       entries[0] the server text {value1, type, id, name, url, desc}; id_lists[0] the mike
//       queue; slots the mike slots by position.
//   user entry: id, nick, level_value, value1 coins, value2 second balance, ipaddr, value4 head,
//       value5 kind, role_value room rank, flags (bit 0 muted), value8 flag byte, titles
//       {value1 = user id, title, value2 = value (10001..49999: a seal), value3 = expiry}.
//   chat 272: message.mode is the chat kind, value1 the server's clock; where each kind goes:
//       room_chat.cc.
//   mike start 278: slot; window {user_id = the mike's user, value1 = stream id, value2 = kind,
//       flags = media flags}; user_id = who acted.
//   266 records (0x10A, 0x10C, 0x120, 0x126): user_id, actor_id, value1, value2 as the room fills
//       them; 292: room_id carries who acted, setroom {text = name, rpasswd = settings text,
//       value1 = settings word}.
//   35 platforms: entries {id = code, name}. 37 lookup: lookups[0] {value1 id, text1 nick,
//       text2 id text, value2 platform, value3 online}. 257 user IP: ie_spec[0] {id, ipaddr}.
//   287 media answer: relays[0] {relay {status = mode 1, port, "127.0.0.1"}, guid 16 bytes},
//       slots as in 261.
//
// Threads: requests on the session's reactor thread; scripted users, timed pushes, floods and the
// sweep of closed connections on the scheduler's thread. The models are kept under `lock_`;
// messages are sent after it is released.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/sitesim/gep_replier.h"
#include "tools/sitesim/media_relay.h"
#include "tools/sitesim/room_model.h"

namespace sitesim {

class RoomServer : public GepReplier {
 public:
  explicit RoomServer(SiteContext& site);
  ~RoomServer() override;

  int StartRoom(uint16_t port = 0);
  void StopRoom();

  // Scripted users (any thread).
  void Enter(int64_t room_id, const gep_room_user& user);
  void Leave(int64_t room_id, int64_t user_id);
  void Say(int64_t room_id, int64_t user_id, const std::string& text);
  // `by` (a scripted manager, or any id) sets member `user_id`'s role in the room to `value` and
  // the room hears of it, as the scenario's "role" push does, but when the caller chooses.
  void SetRole(int64_t room_id, int64_t user_id, uint32_t value, int64_t by);
  // A scenario's room push (see scenario.h) on the connection of person `user_id` in the room,
  // at once: for a test whose moment for it is a step of its own, not a time after the login.
  // False when he has no connection there.
  bool PushNow(int64_t room_id, int64_t user_id, const PushRule& rule);

  // The room logins received so far (user, room, result), for tests and the log.
  struct LoginSeen {
    int64_t user_id = 0;
    int64_t room_id = 0;
    int32_t result = 0;
  };
  std::vector<LoginSeen> logins();
  // A copy of a room's state, for tests; nullopt for a room nobody has entered.
  std::optional<RoomModel> Snapshot(int64_t room_id);
  // The media relay that the media answer and the publish request name (0 until one exists).
  void set_media_port(uint16_t port) { media_port_ = port; }
  // The relay is told the rooms' keys, each publisher's key and the scripted mikes' streams.
  // REQUIRES: set before StartRoom; the relay outlives the room server.
  void set_media_relay(MediaRelay* relay) { media_relay_ = relay; }

 private:
  // Messages decided under the lock and sent after it.
  using Sends = std::vector<std::function<void()>>;
  // The room and member of the person on a connection (both null when there is none).
  struct Sender {
    RoomModel* room = nullptr;
    RoomMember* member = nullptr;
  };

  nlohmann::json Describe(const Received& r) override;
  int32_t CheckLogin(const gep_room_credentials& c);
  RoomModel& Model(int64_t room_id);  // REQUIRES: lock_ held
  Sender SenderOf(int connection);    // REQUIRES: lock_ held

  // Queues `record` of `type` to every person in the room but `except`, or to one connection.
  template <class R>
  void ToRoom(Sends& out, const RoomModel& room, uint16_t type, const R& record,
              nlohmann::json fields, int except = -1);
  template <class R>
  void ToConnection(Sends& out, int connection, uint16_t type, const R& record,
                    nlohmann::json fields);
  static void Run(Sends& out);
  // A member leaves (kicked, closed, gone): removed, the rest told (0x114 kind 2).
  void RemoveMember(Sends& out, RoomModel& room, int64_t user_id);
  // `kick` told to the room, its target's connection closed soon and the target removed.
  void Kick(Sends& out, RoomModel& room, const RoomMember& target, const gep_msg_264& kick);
  void ChangeRole(Sends& out, RoomModel& room, RoomMember& target, uint32_t value, int64_t actor);
  // Closes a connection a little later, so that what was sent to it arrives first.
  void CloseSoon(int connection, const std::string& why);
  void AnswerResult(const Received& r, int32_t result, int type = -1);
  // Runs `decide` under the lock for the person on the request's connection (kBadSession when
  // there is none) and returns its result.
  int32_t Decide(const Received& r, const std::function<int32_t(Sender&)>& decide);
  // Decides as above with `decide` queuing what the room is told, answers the request with the
  // result alone, then sends what was queued.
  void Act(const Received& r, const std::function<int32_t(Sender&, Sends&)>& decide);

  // What `user` has left after spending is the account's balance, for the next room too.
  void KeepCoins(const gep_room_user& user) { site_.registry.SetCoins(user.id, user.value1); }
  // After a charge: the balance kept, and told to the payer's connection ("uown"), as the
  // client follows its coins and the visit's spending by it.
  void TellBalance(Sends& out, int connection, const gep_room_user& user);

  // Login, keep-alive (room_server.cc).
  void OnLogin(const Received& r);
  void OnKeepAlive(const Received& r);
  void Sweep();

  // Chat (room_chat.cc). RouteChat sends `line` where its kind goes (the clock set, horn fields
  // added; `source_url` is the world horn's site address) and returns 0, or kNotInRoom when the
  // target is not where the kind needs him. `from_connection` is -1 for scripted senders.
  // REQUIRES: lock_ held.
  void OnChat(const Received& r);
  int32_t RouteChat(Sends& out, RoomModel& room, gep_msg_272& line, int from_connection,
                    const std::string& source_url);
  void AddHornFields(const RoomModel& room, gep_msg_272& line, const std::string& source_url);

  // The requests of the room (room_requests.cc).
  void OnPlatforms(const Received& r);
  void OnUserLookup(const Received& r);
  void OnUserIp(const Received& r);
  void OnPresence(const Received& r);
  void OnKick(const Received& r);
  void OnMute(const Received& r);
  void OnRole(const Received& r);
  void OnGift(const Received& r);
  void OnMikeStart(const Received& r);
  void OnMikeStop(const Received& r);
  void OnPosts(const Received& r);
  void OnRoomLookup(const Received& r);
  void OnMediaAddress(const Received& r);
  void OnVideoRequest(const Received& r);
  void OnPersonalMikeCut(const Received& r);
  void OnRoomSettings(const Received& r);
  void OnSlotFlags(const Received& r);
  void OnUserState(const Received& r);
  void OnViewerAccepted(const Received& r);
  void OnSeal(const Received& r);
  // A seal's price taken from the sender, his new balance told to him (room_seals.cc).
  int32_t ChargeSeal(Sends& out, int connection, gep_room_user& sender, uint32_t seal);
  // World gifts and the checks of short messages (room_world.cc).
  void OnWorldGift(const Received& r);
  int32_t ChargeShortMessage(gep_room_user& sender);  // REQUIRES: lock_ held
  gep_relay_record Relay(int64_t room_id) const;
  // The relay record of a publish request: the key the relay takes for `stream` alone.
  gep_relay_record PublisherRelay(int64_t room_id, uint32_t stream) const;
  // The key a room's viewers say to the relay; the room's streams are numbered under it.
  static MediaRelay::Key RoomStreamKey(int64_t room_id);
  void PushMedia(int connection, const PushRule& rule);

  // Scenario pushes after a room login (room_pushes.cc).
  void SchedulePushes(int connection);
  void Push(int connection, const PushRule& rule);
  struct Pace {
    std::chrono::steady_clock::time_point start;
    int sent = 0;
  };
  void PushNotifications(int connection, const PushRule& rule);
  // One step of a paced push: sends what is due by now, then comes back in 10 ms.
  void PaceTick(int connection, const PushRule& rule, std::shared_ptr<Pace> pace);
  // Sends notification `index` of a push; false when the connection has left its room.
  bool PushOne(int connection, const PushRule& rule, int index);
  void PushAdministration(int connection, const PushRule& rule);

  std::mutex lock_;
  std::map<int64_t, std::unique_ptr<RoomModel>> rooms_;
  std::map<int, int64_t> connection_room_;  // people only
  std::vector<LoginSeen> logins_;
  std::vector<int32_t> refusals_;  // codes for the next room logins
  std::vector<int64_t> burst_;     // scripted members a push brought in, newest last
  int64_t next_burst_id_ = 7000000;
  // Connections whose keep-alives go unanswered, until when.
  std::map<int, std::chrono::steady_clock::time_point> stalled_until_;
  bool sweeping_ = false;
  std::atomic<uint16_t> media_port_{0};
  MediaRelay* media_relay_ = nullptr;
};

// `text` in the chat wire format (normal 12-pixel 宋体, black), as clients send it.
std::string ChatWireText(const std::string& text);
// The longest chat text the wire carries (4,096 characters, the font fields included; red 12-pixel
// 宋体): words, eight ideographs a word that differ from line to line, 40 face codes, and the
// line's number `index` + 1 as its second word.
std::string LongestChatWireText(int index);
// A world horn's "src" parameter naming this site and `url`.
std::string WorldHornSource(const std::string& url);

// A room user entry for an account of the site file.
gep_room_user RoomUserOf(const Account& a);

template <class R>
void RoomServer::ToRoom(Sends& out, const RoomModel& room, uint16_t type, const R& record,
                        nlohmann::json fields, int except) {
  const std::vector<int> connections = room.Connections(except);
  if (connections.empty()) return;
  auto shared = std::make_shared<R>(record);
  for (int c : connections)
    out.push_back([this, c, type, shared, fields] { Notify(c, type, *shared, fields); });
}

template <class R>
void RoomServer::ToConnection(Sends& out, int connection, uint16_t type, const R& record,
                              nlohmann::json fields) {
  if (connection < 0) return;
  out.push_back(
      [this, connection, type, record, fields] { Notify(connection, type, record, fields); });
}

}  // namespace sitesim
