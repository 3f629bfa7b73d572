/*
 * Holds the simulated site's run-time state in maps and vectors, seeded once from the site file's
 * accounts. After construction each method holds the one mutex for its whole body, and none calls
 * another: std::mutex is not recursive, so a nested call would deadlock. Unknown ids are treated
 * differently per table: coins are only updated for ids that already have a balance, while
 * password hashes, rooms and profiles gain an entry on first write.
 */
#include "tools/sitesim/registry.h"

#include "tools/sitesim/digest.h"
#include "tools/sitesim/text.h"

namespace sitesim {

// Takes no lock, since no other thread can have the object yet. If two accounts share a user_id,
// the later one's hash and coins win.
Registry::Registry(const SiteData& data) {
  for (const Account& a : data.accounts) {
    password_md5_[a.user_id] = Md5Hex(Ansi(a.password));
    coins_[a.user_id] = a.coins;
  }
}

int64_t Registry::Coins(int64_t user_id) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = coins_.find(user_id);
  return it == coins_.end() ? 0 : it->second;
}

// Stores a whole balance, not a difference: a caller that reads Coins, subtracts and writes back
// must itself keep other writers out between the two calls.
void Registry::SetCoins(int64_t user_id, int64_t coins) {
  std::lock_guard<std::mutex> lock(lock_);
  // operator[] would create a balance for an id without an account, and AllCoins would then list
  // it.
  if (auto it = coins_.find(user_id); it != coins_.end()) it->second = coins;
}

std::map<int64_t, int64_t> Registry::AllCoins() const {
  std::lock_guard<std::mutex> lock(lock_);
  return coins_;
}

std::string Registry::PasswordMd5(int64_t user_id) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = password_md5_.find(user_id);
  return it == password_md5_.end() ? std::string() : it->second;
}

void Registry::SetPasswordMd5(int64_t user_id, const std::string& md5_hex) {
  std::lock_guard<std::mutex> lock(lock_);
  password_md5_[user_id] = md5_hex;
}

void Registry::AddLogin(const LobbyLogin& login) {
  std::lock_guard<std::mutex> lock(lock_);
  logins_.push_back(login);
}

std::optional<LobbyLogin> Registry::LoginBySid(const std::vector<uint8_t>& sid) const {
  std::lock_guard<std::mutex> lock(lock_);
  // Scans from the oldest login on, so if a sid was added twice the earlier login is returned.
  for (const LobbyLogin& l : logins_)
    if (l.sid == sid) return l;
  return std::nullopt;
}

void Registry::AddTicket(const RoomTicket& ticket) {
  std::lock_guard<std::mutex> lock(lock_);
  tickets_.push_back(ticket);
}

std::optional<RoomTicket> Registry::TakeTicket(const std::vector<uint8_t>& key) {
  std::lock_guard<std::mutex> lock(lock_);
  for (auto it = tickets_.begin(); it != tickets_.end(); ++it) {
    if (it->key != key) continue;
    // The copy must come before erase, which invalidates the iterator. Search and removal share
    // one lock hold, so two threads presenting the same key cannot both get the ticket.
    RoomTicket t = *it;
    tickets_.erase(it);
    return t;
  }
  return std::nullopt;
}

void Registry::Enter(int64_t room_id, int64_t user_id) {
  std::lock_guard<std::mutex> lock(lock_);
  // A set, so entering twice counts once in Online and a single Leave undoes it.
  rooms_[room_id].insert(user_id);
}

void Registry::Leave(int64_t room_id, int64_t user_id) {
  std::lock_guard<std::mutex> lock(lock_);
  rooms_[room_id].erase(user_id);
}

int Registry::Online(int64_t room_id) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = rooms_.find(room_id);
  return it == rooms_.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<int64_t> Registry::Occupants(int64_t room_id) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = rooms_.find(room_id);
  if (it == rooms_.end()) return {};
  return std::vector<int64_t>(it->second.begin(), it->second.end());
}

void Registry::ChangeProfile(int64_t user_id, const ProfileChange& change) {
  std::lock_guard<std::mutex> lock(lock_);
  // Changes accumulate: a new nick followed later by a new city leaves both set. An empty optional
  // means "no change", so a field once set can be replaced but not cleared.
  ProfileChange& p = profiles_[user_id];
  if (change.nick) p.nick = change.nick;
  if (change.province) p.province = change.province;
  if (change.city) p.city = change.city;
  if (change.head) p.head = change.head;
  if (change.group) p.group = change.group;
}

ProfileChange Registry::Profile(int64_t user_id) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = profiles_.find(user_id);
  return it == profiles_.end() ? ProfileChange{} : it->second;
}

void Registry::RecordInstallReport(const std::string& query) {
  std::lock_guard<std::mutex> lock(lock_);
  // Reports pile up in order of arrival; the newest is the last element.
  install_reports_.push_back(query);
}

std::vector<std::string> Registry::InstallReports() const {
  std::lock_guard<std::mutex> lock(lock_);
  return install_reports_;
}

}  // namespace sitesim
