/*
 * Plays one lobby server: each request type has a handler that fills an answer record, sets its
 * result and sends it with Answer. A connection gains state in steps: an accepted hello stores the
 * account, server id and seed, a login proven against these adds the user id and session id, and
 * room entry, password and profile changes depend on that user id. First message, hello and login
 * also start the scenario's timed pushes, which look the connection up again when they fire. The
 * lock is held only around connections_, not while an answer is sent.
 */
#include "tools/sitesim/lobby_server.h"

#include <cctype>
#include <chrono>
#include <ctime>

#include "tools/sitesim/digest.h"
#include "tools/sitesim/http_update.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {

// Literals above 0x7FFFFFFF do not fit int32_t, so each code is cast. They all come out negative
// and cannot be mistaken for 0, which the handlers test as success.
constexpr int32_t kVersionTooOld = static_cast<int32_t>(0x8001001E);
constexpr int32_t kFrozen = static_cast<int32_t>(0x800A000B);
constexpr int32_t kWrongPassword = static_cast<int32_t>(0x800A0002);
constexpr int32_t kLoginFailed = static_cast<int32_t>(0x80010018);
constexpr int32_t kBadUser = static_cast<int32_t>(0x800A0003);
constexpr int32_t kBadSession = static_cast<int32_t>(0x800A0004);
constexpr int32_t kBadRoom = static_cast<int32_t>(0x800A0005);
constexpr int32_t kNoRight = static_cast<int32_t>(0x800A0006);
constexpr int32_t kBadParameter = static_cast<int32_t>(0x800A0007);
constexpr int32_t kRoomFull = static_cast<int32_t>(0x80140002);

// "XX-XX-XX-XX-XX-XX" with upper-case hex digits, or empty (no adapter).
bool MacTextForm(const std::string& mac) {
  if (mac.empty()) return true;
  // Six pairs and five dashes: 6 * 2 + 5 = 17.
  if (mac.size() != 17) return false;
  for (size_t i = 0; i < mac.size(); ++i) {
    const char c = mac[i];
    // Dashes stand at 2, 5, 8, 11 and 14, the positions whose remainder by 3 is 2; the others must
    // hold a digit or A to F, so lower case fails.
    if (i % 3 == 2) {
      if (c != '-') return false;
    } else if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// The dotted form is compared as text with the site file's version, so that one must be written
// the same way, with four parts and no leading zeros.
std::string VersionText(const gep_version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
         std::to_string(v.revision) + "." + std::to_string(v.build);
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const std::vector<std::pair<const char*, const char*>>& LobbyServer::Extensions() {
  // The order here is the order in the hello answer. Each path is appended directly to the HTTP
  // base, and the "%s" of "lookupip" goes out unfilled.
  static const std::vector<std::pair<const char*, const char*>> table = {
      {"reg", "reg_c.aspx?introducer="},
      {"userdata", "userdata.aspx?uid="},
      {"lobby", "lobby.aspx?sessionid="},
      {"lobbypic", "lobbypic.htm"},
      {"mayer", "mayer.htm"},
      {"msg", "msg.aspx?sessionid="},
      {"filter", "filter.aspx"},
      {"res_update", "res/"},
      {"home", "index.htm"},
      {"proxy", "proxy.aspx"},
      {"help", "help.htm"},
      {"bank", "bank.aspx?sessionid="},
      {"bankcenter", "bankcenter.aspx"},
      {"privilege", "privilege.aspx"},
      {"changemoney", "changemoney.aspx?sessionid="},
      {"savepwd", "savepwd.aspx?sessionid="},
      {"roomsearch", "roomsearch.aspx?sessionid="},
      {"collectroom", "collectroom.aspx?roomid="},
      {"changescore", "changescore.aspx?roomid="},
      {"roomchangemoney", "roomchangemoney.aspx?"},
      {"uploadroompic", "uploadroompic.aspx?"},
      {"roomadmin", "roomadmin.aspx?"},
      {"sendqus", "sendqus.aspx?"},
      {"icon_dcr", "icon_dcr.aspx?"},
      {"usercoin", "usercoin.aspx?"},
      {"crossrank", "crossrank.aspx?"},
      {"fastlevel", "fastlevel.aspx?"},
      {"game_mordal", "game.aspx?sessionid="},
      {"titlesurl", "titles.aspx?"},
      {"fileupdate", "fileupdate/"},
      {"loginurl", "guest_info.aspx?"},
      {"lookupip", "iplocate.asp?ip=%s&action=2"},
      {"signdown", "sign"},
      {"roompic", "roompic.aspx?roomid="},
  };
  return table;
}

LobbyServer::LobbyServer(SiteContext& site, int line, ServerConfigBuilder config)
    : GepReplier(site, "lobby" + std::to_string(line)), line_(line), config_(std::move(config)) {
  // Each handler casts the received record to the type of its message number without a check, so a
  // number must stay paired with the handler written for it.
  Handle(16, [this](const Received& r) { OnHello(r); });
  Handle(18, [this](const Received& r) { OnLogin(r); });
  Handle(22, [this](const Received& r) { OnPasswordChange(r); });
  Handle(24, [this](const Received& r) { OnProfileChange(r); });
  Handle(28, [this](const Received& r) { OnKeepAlive(r); });
  Handle(38, [this](const Received& r) { OnList(r); });
  Handle(256, [this](const Received& r) { OnUserInfo(r); });
  Handle(258, [this](const Received& r) { OnEnterRoom(r); });
}

bool LobbyServer::OnFirstMessage(int connection) {
  // No hello has been accepted yet, so a push that fires before the login finds no user and
  // carries user id 0.
  SchedulePushes(connection, "connect");
  return true;
}

nlohmann::json LobbyServer::Describe(const Received& r) {
  nlohmann::json j = nlohmann::json::object();
  // Without a record there is nothing to cast; the object stays empty, as it does for the types
  // not listed below.
  if (!r.record) return j;
  switch (r.type) {
    case 16: {
      const auto& m = *static_cast<const gep_msg_16*>(r.record);
      j["account"] = Narrow(m.client_info.my_userid);
      j["mac"] = Narrow(m.client_info.machine_id);
      j["version"] = VersionText(m.client_info.version);
      break;
    }
    case 18: {
      const auto& m = *static_cast<const gep_msg_18*>(r.record);
      // Proofs and password digests go through Redacted, because the exchange log must never show
      // them.
      j["proof_digest"] = Redacted(Narrow(m.proof));
      if (!m.texts.empty()) j["introducer"] = Narrow(m.texts[0]);
      break;
    }
    case 22: {
      const auto& m = *static_cast<const gep_msg_22*>(r.record);
      j["old_digest"] = Redacted(Narrow(m.old_passwd));
      j["new_digest"] = Redacted(Narrow(m.new_passwd));
      break;
    }
    case 38:
      j["value"] = static_cast<const gep_msg_38*>(r.record)->value1;
      break;
    case 256:
      j["user_id"] = static_cast<const gep_msg_256*>(r.record)->user_id;
      break;
    case 258:
      j["room_id"] = static_cast<const gep_msg_258*>(r.record)->room_id;
      break;
  }
  return j;
}

// Gives 0 both for a connection without an accepted hello and for one that has not logged in. It
// takes lock_ itself, so a caller must not hold it: the mutex is not recursive.
int64_t LobbyServer::LoggedInUser(int connection) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = connections_.find(connection);
  return it == connections_.end() ? 0 : it->second.user_id;
}

void LobbyServer::OnHello(const Received& r) {
  const auto& hello = *static_cast<const gep_msg_16*>(r.record);
  const std::string account = Narrow(hello.client_info.my_userid);
  const std::string mac = Narrow(hello.client_info.machine_id);
  gep_msg_17 a;
  nlohmann::json fields;
  // A malformed MAC is only logged; the hello is still answered as usual.
  if (!MacTextForm(mac))
    site_.log.Write({{"dir", "problem"},
                     {"server", name()},
                     {"conn", r.connection},
                     {"what", "the MAC text is not in the XX-XX-XX-XX-XX-XX form"}});
  // An empty account is a probe and passes without a user. An unknown name passes too, and is
  // refused at login with the same code as a wrong password.
  const Account* user = account.empty() ? nullptr : site_.data.FindAccount(account);
  if (VersionText(hello.client_info.version) != site_.data.version) {
    a.result = kVersionTooOld;
  } else if (user && user->frozen) {
    a.result = kFrozen;
  } else {
    // The fresh entry replaces an earlier one, so a second hello on the same connection drops its
    // login, and the next proof must use the new server id and seed.
    Connection c;
    c.account = account;
    c.server_id = RandomBytes(16);
    c.seed = RandomBytes(16);
    c.hello_ok = true;
    gep_server_hello nego;
    nego.version = hello.client_info.version;
    nego.server_id = c.server_id;
    nego.server_session_id = RandomBytes(16);
    nego.encrypt_seed = c.seed;
    nego.address.addr = u"127.0.0.1";
    nego.ie_update_url = Wide(UpdateAddress(site_));
    a.ie_nego_res.push_back(nego);
    const std::string base = site_.HttpBase();
    for (const auto& [name, path] : Extensions())
      a.extensions.push_back({Wide(name), Wide(base + path)});
    // The client needs this string for its proof: OnLogin mixes the same one into the password
    // digest.
    if (!site_.data.randstr.empty()) a.extensions.push_back({u"randstr", Wide(site_.data.randstr)});
    // The entry is stored before the answer goes out, so a login that follows at once finds its
    // server id and seed.
    std::lock_guard<std::mutex> lock(lock_);
    connections_[r.connection] = c;
  }
  fields["result"] = a.result;
  fields["probe"] = account.empty();
  Answer(r, a, fields);
  // Only an accepted hello starts these pushes.
  if (a.result == 0) SchedulePushes(r.connection, "hello");
}

void LobbyServer::OnLogin(const Received& r) {
  const auto& login = *static_cast<const gep_msg_18*>(r.record);
  // The handler works on a copy, so the lock is not held during the account lookup and the
  // digests. With no entry the copy keeps hello_ok false and the login fails.
  Connection c;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = connections_.find(r.connection);
    if (it != connections_.end()) c = it->second;
  }
  gep_msg_19 a;
  const Account* user = c.hello_ok ? site_.data.FindAccount(c.account) : nullptr;
  std::string pwd_hex;
  // A probe's connection has an accepted hello but no account, so it cannot log in either.
  if (!c.hello_ok || c.account.empty()) {
    a.result = kLoginFailed;
  } else if (!user) {
    a.result = kWrongPassword;
  } else if (user->frozen) {
    a.result = kFrozen;
  } else {
    // The proof is built in two steps: the stored password MD5 and the site's random string give
    // pwd_hex, then pwd_hex with this connection's server id and seed gives the expected text. A
    // proof recorded on another connection therefore does not match.
    pwd_hex = PasswordHex(site_.registry.PasswordMd5(user->user_id), Ansi(site_.data.randstr));
    const std::string expected = LoginProof(c.server_id, c.seed, pwd_hex);
    // Folded to lower case, so a client may send its hex digits in either case.
    if (!SameBytes(expected, Lower(Narrow(login.proof)))) a.result = kWrongPassword;
  }
  if (a.result == 0) {
    // Changes made while the site runs win over the site file; a field that was never changed
    // falls back to the account's own value.
    const ProfileChange changed = site_.registry.Profile(user->user_id);
    gep_user_profile p;
    p.user_id = user->user_id;
    p.sid = RandomBytes(16);
    p.userid = Wide(user->name);
    p.nick = Wide(changed.nick.value_or(user->nick));
    p.level_value = user->level;
    p.value1 = changed.head.value_or(user->head);
    p.value5 = user->kind;
    p.province = Wide(changed.province.value_or(user->province));
    p.city = Wide(changed.city.value_or(user->city));
    p.value14 = changed.group.value_or(0);
    a.users.push_back(p);
    if (site_.data.heartbeat > 0) a.ie_heart_time.push_back(site_.data.heartbeat);
    // Registered before the answer is sent, so the client's first web request with this session id
    // is already known. The digest is kept with the login.
    site_.registry.AddLogin({user->user_id, p.sid, pwd_hex});
    std::lock_guard<std::mutex> lock(lock_);
    // Written to the stored entry, since c is only a copy; the later handlers and pushes read the
    // user and session from here.
    Connection& live = connections_[r.connection];
    live.user_id = user->user_id;
    live.sid = p.sid;
  }
  nlohmann::json fields = {{"result", a.result}, {"account", c.account}};
  if (user) fields["user_id"] = user->user_id;
  Answer(r, a, fields);
  if (a.result == 0) SchedulePushes(r.connection, "login");
}

void LobbyServer::OnKeepAlive(const Received& r) {
  gep_msg_29 a;
  a.server_time = static_cast<uint32_t>(std::time(nullptr));
  gep_count_group group;
  // Each zone counts only the rooms placed directly in it: two rooms with 3 and 4 users give 7,
  // and a zone that holds only other zones gives 0.
  for (const Zone& z : site_.data.zones) {
    gep_count_node node;
    node.id = z.id;
    node.text1 = Wide(z.name);
    for (const Room& room : site_.data.rooms)
      if (room.zone == z.id) node.count += static_cast<uint32_t>(site_.registry.Online(room.id));
    group.nodes.push_back(node);
  }
  a.groups.push_back(group);
  Answer(r, a, {{"result", 0}, {"zones", group.nodes.size()}});
}

void LobbyServer::OnUserInfo(const Received& r) {
  const auto& q = *static_cast<const gep_msg_256*>(r.record);
  gep_msg_257 a;
  const Account* user = site_.data.FindAccount(q.user_id);
  if (!user) {
    a.result = kBadUser;
  } else {
    gep_user_spec spec;
    spec.id = user->user_id;
    spec.nick = Wide(user->nick);
    spec.level_value = user->level;
    // The coins come from the registry, not from the site file's account, the same source the web
    // pages use.
    spec.value1 = site_.registry.Coins(user->user_id);
    spec.value2 = user->balance2;
    a.ie_spec.push_back(spec);
  }
  Answer(r, a, {{"result", a.result}});
}

// Answers one level of the directory: the zones whose parent is the asked id. An unknown parent is
// no error; it gets an empty list with result 0.
void LobbyServer::OnList(const Received& r) {
  const uint32_t parent = static_cast<const gep_msg_38*>(r.record)->value1;
  gep_msg_39 a;
  gep_dir_tree tree;
  tree.entry.id = parent;
  tree.entry.name = Wide(site_.data.name);
  for (const Zone& z : site_.data.zones) {
    if (z.parent != parent) continue;
    gep_dir_branch b;
    b.entry.id = z.id;
    b.entry.name = Wide(z.name);
    b.entry.desc = Wide(z.desc);
    b.entry.url = Wide(site_.HttpBase() + "zone.aspx?zoneid=" + std::to_string(z.id));
    b.entry.icon = Wide(z.icon);
    // Kept apart from the sum, because a zone whose rooms are all empty must show 0 and not the
    // mark for no count.
    bool has_rooms = false;
    uint32_t online = 0;
    for (const Room& room : site_.data.rooms) {
      if (room.zone != z.id) continue;
      has_rooms = true;
      online += static_cast<uint32_t>(site_.registry.Online(room.id));
    }
    b.entry.value4 = has_rooms ? online : 0xFFFFFFFFu;  // a zone of zones shows no count
    tree.branches.push_back(b);
  }
  // Taken now, because the tree is moved into the answer on the next line and its branches can no
  // longer be counted.
  const size_t count = tree.branches.size();
  a.directories.push_back(std::move(tree));
  Answer(r, a, {{"result", 0}, {"zones", count}});
}

void LobbyServer::OnEnterRoom(const Received& r) {
  const int64_t room_id = static_cast<const gep_msg_258*>(r.record)->room_id;
  gep_msg_259 a;
  // Without a login this is 0, which the lookup below must not find, so no account may have the id
  // 0.
  const int64_t user_id = LoggedInUser(r.connection);
  const Account* user = site_.data.FindAccount(user_id);
  const Room* room = site_.data.FindRoom(room_id);
  if (!user) {
    a.result = kBadSession;
  } else if (!room) {
    a.result = kBadRoom;
  } else {
    bool manager = false;
    for (int64_t m : room->managers) manager = manager || m == user_id;
    // Managers pass both the level and the capacity test. For others the minimum level itself is
    // enough, and a room of capacity 50 takes the 50th user but refuses when 50 are online.
    if (!manager && user->level < room->min_level)
      a.result = kNoRight;
    else if (!manager && site_.registry.Online(room_id) >= room->capacity)
      a.result = kRoomFull;
  }
  if (a.result == 0) {
    RoomTicket ticket{RandomBytes(16), user_id, room_id};
    // The ticket is registered before the client hears of it, so it is known when the client
    // connects to the room server at once.
    site_.registry.AddTicket(ticket);
    // When omit() names "key" or "server", that part is left out while the result stays 0; a test
    // can thus see how the client takes an incomplete success. The ticket exists either way.
    if (omit() != "key") a.texts.push_back(Wide(HexLower(ticket.key)));
    if (omit() != "server") a.servers.push_back({0, 1, site_.room_port.load(), u"127.0.0.1"});
    gep_room_record rec;
    rec.room_id = room_id;
    rec.text = Wide(room->name);
    a.rooms.push_back(rec);
  }
  nlohmann::json fields = {{"result", a.result}, {"room_id", room_id}};
  if (!omit().empty()) fields["omitted"] = omit();
  Answer(r, a, fields);
}

void LobbyServer::OnPasswordChange(const Received& r) {
  const auto& m = *static_cast<const gep_msg_22*>(r.record);
  gep_msg_result a;
  const int64_t user_id = LoggedInUser(r.connection);
  std::vector<uint8_t> digest;
  const std::string old_hex = Lower(Narrow(m.old_passwd));
  const std::string new_hex = Lower(Narrow(m.new_passwd));
  // The login is tested first, since the old digest can only be compared with that of a known
  // user.
  if (user_id == 0) {
    a.result = kBadSession;
  } else if (!SameBytes(old_hex, site_.registry.PasswordMd5(user_id))) {
    // Parsed only to check the form: 32 hex digits make 16 bytes. The text is what gets stored, in
    // lower case, as the comparisons here and the web pages' signs use it.
    a.result = kWrongPassword;
  } else if (!ParseHex(new_hex, 16, &digest)) {
    a.result = kBadParameter;
  } else {
    site_.registry.SetPasswordMd5(user_id, new_hex);
  }
  Answer(r, a, {{"result", a.result}});
}

void LobbyServer::OnProfileChange(const Received& r) {
  const auto& m = *static_cast<const gep_msg_24*>(r.record);
  gep_msg_result a;
  const int64_t user_id = LoggedInUser(r.connection);
  if (user_id == 0) {
    // The empty test must come first, as the second test reads element 0.
    a.result = kBadSession;
  } else if (m.ie_basic.empty() || m.ie_basic[0].user_id != user_id) {
    a.result = kBadParameter;  // one's own profile only
  } else {
    // The fields the login answer reads back: nickname, avatar, province, city, group.
    const gep_user_profile& p = m.ie_basic[0];
    // Assigning sets each optional, even with an empty text; an unset one is what makes the login
    // answer fall back to the site file.
    ProfileChange change;
    change.nick = Narrow(p.nick);
    change.head = p.value1;
    change.province = Narrow(p.province);
    change.city = Narrow(p.city);
    change.group = p.value14;
    site_.registry.ChangeProfile(user_id, change);
  }
  Answer(r, a, {{"result", a.result}});
}

void LobbyServer::SchedulePushes(int connection, const std::string& after) {
  for (const PushRule& p : site_.scenario.Pushes(name(), after)) {
    // The delay is given in seconds and cut to whole milliseconds: 1.5 becomes 1500. The rule is
    // captured by value, because the loop's reference is gone when the timer fires.
    site_.scheduler.After(std::chrono::milliseconds(static_cast<int64_t>(p.at * 1000)),
                          [this, connection, p] { Push(connection, p); });
  }
}

void LobbyServer::Push(int connection, const PushRule& p) {
  // With no default case, a compiler that warns about unhandled enum values will point here when
  // an action is added.
  switch (p.action) {
    case PushRule::Action::kDrop:
      Drop(connection, "scenario push");
      return;
    case PushRule::Action::kRefuseNext:
      // Refusals are counted in the scenario, not on this connection, which stays open.
      site_.scenario.AddRefusals(p.count);
      site_.log.Write({{"dir", "refuse_next"}, {"server", name()}, {"count", p.count}});
      return;
    case PushRule::Action::kNotify:
      break;
    case PushRule::Action::kKick:
    case PushRule::Action::kMute:
    case PushRule::Action::kRole:
    case PushRule::Action::kStallKeepAlive:
    case PushRule::Action::kRefuseLogin:
    case PushRule::Action::kMedia:
      return;  // the room server's acts: a lobby push never carries them
  }
  // Only the types below can be pushed; another number sends nothing.
  if (p.type == 296) {
    gep_msg_296 m;
    m.key = Wide(p.key);
    m.user_id = LoggedInUser(connection);
    m.value = Wide(p.value);
    Notify(connection, 296, m, {{"key", p.key}, {"value", p.value}});
  } else if (p.type == 32) {
    gep_msg_32 m;
    {
      std::lock_guard<std::mutex> lock(lock_);
      auto it = connections_.find(connection);
      if (it != connections_.end()) {
        m.login.value1 = it->second.user_id;
        m.login.sid = it->second.sid;
      }
    }
    // "same" keeps the session id of this connection's login. Before a login the stored id is
    // empty, not 16 bytes, so a random one is sent even then.
    if (p.sid != "same" || m.login.sid.size() != 16) m.login.sid = RandomBytes(16);
    m.login.serverid = RandomBytes(16);
    m.login.text1 = Wide(p.addr.empty() ? "127.0.0.1" : p.addr);
    // The address is logged from the record, so the default shows up when the rule names none.
    Notify(connection, 32, m, {{"sid", p.sid}, {"addr", Narrow(m.login.text1)}});
  } else if (p.type == 129) {
    // The builder is called when the push fires, so the configuration reflects the site at that
    // moment.
    Notify(connection, 129, config_(p.servers), {{"servers", p.servers}});
  }
}

}  // namespace sitesim
