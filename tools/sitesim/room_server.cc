#include "tools/sitesim/room_server.h"

#include <chrono>
#include <ctime>

#include "tools/sitesim/digest.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {
constexpr int32_t kLoginFailed = static_cast<int32_t>(0x80010018);
constexpr int32_t kBadSession = static_cast<int32_t>(0x800A0004);
constexpr int32_t kBadRoom = static_cast<int32_t>(0x800A0005);
constexpr int32_t kRoomFull = static_cast<int32_t>(0x80140002);
constexpr int32_t kRoomPassword = static_cast<int32_t>(0x80140003);
constexpr uint32_t kEntered = 0;
constexpr uint32_t kLeft = 2;
}  // namespace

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

RoomServer::RoomServer(SiteContext& site) : GepReplier(site, "room") {
  Handle(260, [this](const Received& r) { OnLogin(r); });
  Handle(272, [this](const Received& r) { OnChat(r); });
  Handle(28, [this](const Received& r) { OnKeepAlive(r); });
}

RoomServer::~RoomServer() { StopRoom(); }

int RoomServer::StartRoom() {
  if (Start() != 0) return -1;
  {
    std::lock_guard<std::mutex> lock(lock_);
    sweeping_ = true;
  }
  site_.scheduler.After(std::chrono::milliseconds(500), [this] { Sweep(); });
  return 0;
}

void RoomServer::StopRoom() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    sweeping_ = false;
  }
  Stop();
}

nlohmann::json RoomServer::Describe(const Received& r) {
  nlohmann::json j = nlohmann::json::object();
  if (!r.record) return j;
  if (r.type == 260) {
    const auto& c = static_cast<const gep_msg_260*>(r.record)->credentials;
    j["user_id"] = c.user_id;
    j["room_id"] = c.room_id;
    j["presence"] = c.value1;
    j["level_index"] = c.value4;
    j["proof_digest"] = Redacted(std::string(c.rpasswd.begin(), c.rpasswd.end()));
  } else if (r.type == 272) {
    const auto& m = static_cast<const gep_msg_272*>(r.record)->message;
    j["user_id"] = m.user_id;
    j["target_id"] = m.target_id;
    j["length"] = m.message.size();
  }
  return j;
}

int32_t RoomServer::CheckLogin(const gep_room_credentials& c) {
  auto ticket = site_.registry.TakeTicket(c.srvsessionid);
  if (!ticket || ticket->user_id != c.user_id || ticket->room_id != c.room_id) return kBadSession;
  auto login = site_.registry.LoginBySid(c.sessionid);
  if (!login || login->user_id != c.user_id) return kBadSession;
  const Room* room = site_.data.FindRoom(c.room_id);
  if (!room) return kBadRoom;
  const bool typed = (c.value1 & 2) != 0;
  const std::vector<uint8_t> expected =
      RoomProof(ticket->key, login->sid, login->pwd_hex, typed ? Ansi(room->password) : "",
                std::to_string(c.room_id));
  if (!SameBytes(std::string(expected.begin(), expected.end()),
                 std::string(c.rpasswd.begin(), c.rpasswd.end())))
    return typed ? kRoomPassword : kLoginFailed;
  bool manager = false;
  for (int64_t m : room->managers) manager = manager || m == c.user_id;
  if (!room->password.empty() && !typed && !manager) return kRoomPassword;
  if (!manager && site_.registry.Online(c.room_id) >= room->capacity) return kRoomFull;
  return 0;
}

void RoomServer::OnLogin(const Received& r) {
  const gep_room_credentials& c = static_cast<const gep_msg_260*>(r.record)->credentials;
  gep_msg_261 a;
  a.result = CheckLogin(c);
  {
    std::lock_guard<std::mutex> lock(lock_);
    logins_.push_back({c.user_id, c.room_id, a.result});
  }
  const Account* account = site_.data.FindAccount(c.user_id);
  if (a.result == 0 && account) {
    const Room* room = site_.data.FindRoom(c.room_id);
    a.ie_heart_time.push_back(30);
    gep_room_detail detail;
    detail.room_id = room->id;
    detail.text = Wide(room->name);
    a.room_details.push_back(detail);
    const gep_room_user me = RoomUserOf(*account);
    a.user_lists.emplace_back();
    {
      std::lock_guard<std::mutex> lock(lock_);
      for (const Member& m : rooms_[c.room_id]) a.user_lists[0].push_back(m.user);
    }
    a.user_lists[0].push_back(me);
    Answer(r, a, {{"result", 0}, {"room_id", c.room_id}, {"users", a.user_lists[0].size()}});
    Enter(c.room_id, me);
    std::lock_guard<std::mutex> lock(lock_);
    for (Member& m : rooms_[c.room_id])
      if (m.user.id == me.id) m.connection = r.connection;
    return;
  }
  if (a.result == 0) a.result = kLoginFailed;
  Answer(r, a, {{"result", a.result}, {"room_id", c.room_id}});
}

void RoomServer::OnChat(const Received& r) {
  gep_msg_272 line = *static_cast<const gep_msg_272*>(r.record);
  int64_t room_id = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto& [id, members] : rooms_)
      for (const Member& m : members)
        if (m.connection == r.connection) {
          room_id = id;
          line.message.user_id = m.user.id;  // the sender is who logged in, not who it claims
          line.message.srcnick = m.user.nick;
        }
  }
  gep_msg_273 a;
  a.result = room_id != 0 ? 0 : kBadSession;
  Answer(r, a, {{"result", a.result}});
  if (room_id == 0) return;
  Broadcast(room_id, 272, r.connection, [&](int connection) {
    Notify(connection, 272, line, {{"from", line.message.user_id}});
  });
}

void RoomServer::OnKeepAlive(const Received& r) {
  gep_msg_29 a;
  a.server_time = static_cast<uint32_t>(std::time(nullptr));
  Answer(r, a, {{"result", 0}});
}

void RoomServer::Broadcast(int64_t room_id, uint16_t, int except_connection,
                           const std::function<void(int connection)>& send) {
  std::vector<int> connections;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (const Member& m : rooms_[room_id])
      if (m.connection >= 0 && m.connection != except_connection)
        connections.push_back(m.connection);
  }
  for (int c : connections) send(c);
}

void RoomServer::Enter(int64_t room_id, const gep_room_user& user) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto& members = rooms_[room_id];
    for (const Member& m : members)
      if (m.user.id == user.id) return;
    members.push_back({user, -1});
  }
  site_.registry.Enter(room_id, user.id);
  gep_msg_276 notice;
  notice.event = kEntered;
  notice.user_lists = {{user}};
  Broadcast(room_id, 276, -1, [&](int connection) {
    Notify(connection, 276, notice, {{"event", "entered"}, {"user_id", user.id}});
  });
}

void RoomServer::Leave(int64_t room_id, int64_t user_id) {
  gep_room_user user;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto& members = rooms_[room_id];
    bool found = false;
    for (auto it = members.begin(); it != members.end(); ++it) {
      if (it->user.id != user_id) continue;
      user = it->user;
      members.erase(it);
      found = true;
      break;
    }
    if (!found) return;
  }
  site_.registry.Leave(room_id, user_id);
  gep_msg_276 notice;
  notice.event = kLeft;
  notice.user_lists = {{user}};
  Broadcast(room_id, 276, -1, [&](int connection) {
    Notify(connection, 276, notice, {{"event", "left"}, {"user_id", user_id}});
  });
}

void RoomServer::Say(int64_t room_id, int64_t user_id, const std::string& text) {
  gep_msg_272 line;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (const Member& m : rooms_[room_id])
      if (m.user.id == user_id) line.message.srcnick = m.user.nick;
  }
  line.message.user_id = user_id;
  line.message.message = Wide(text);
  Broadcast(room_id, 272, -1, [&](int connection) {
    Notify(connection, 272, line, {{"from", user_id}});
  });
}

std::vector<RoomServer::LoginSeen> RoomServer::logins() {
  std::lock_guard<std::mutex> lock(lock_);
  return logins_;
}

void RoomServer::Sweep() {
  // People whose connection closed leave their room.
  std::vector<std::pair<int64_t, int64_t>> gone;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!sweeping_) return;
    for (const auto& [room_id, members] : rooms_)
      for (const Member& m : members)
        if (m.connection >= 0 && session().listener().wait_closed(m.connection, 0))
          gone.emplace_back(room_id, m.user.id);
  }
  for (const auto& [room_id, user_id] : gone) Leave(room_id, user_id);
  site_.scheduler.After(std::chrono::milliseconds(500), [this] { Sweep(); });
}

}  // namespace sitesim
