// What the site learns while it runs: lobby logins (session ids and the pwdHex the room proof
// needs), room tickets handed out with the enter-room answer, who is in which room, changed
// passwords and profiles, and the coins the accounts have left after spending in the rooms (so
// a balance is the same when its owner comes back into a room or asks the lobby). Shared by the
// lobby servers, the room server, the HTTP server and the scripted users.
//
// Thread-safe: one lock around everything; values are returned as copies.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/sitesim/site_file.h"

namespace sitesim {

struct LobbyLogin {
  int64_t user_id = 0;
  std::vector<uint8_t> sid;  // 16 bytes
  std::string pwd_hex;       // the challenge's pwdHex of this login (randstr applied)
};

struct RoomTicket {
  std::vector<uint8_t> key;  // 16 bytes
  int64_t user_id = 0;
  int64_t room_id = 0;
};

// The profile fields a profile change may replace; empty optionals keep the site file's.
struct ProfileChange {
  std::optional<std::string> nick, province, city;
  std::optional<uint16_t> head;
  std::optional<int64_t> group;
};

class Registry {
 public:
  explicit Registry(const SiteData& data);

  // MD5 hex of the account's ANSI password (after a password change: the new one).
  std::string PasswordMd5(int64_t user_id) const;
  void SetPasswordMd5(int64_t user_id, const std::string& md5_hex);

  void AddLogin(const LobbyLogin& login);
  std::optional<LobbyLogin> LoginBySid(const std::vector<uint8_t>& sid) const;

  void AddTicket(const RoomTicket& ticket);
  // A ticket is good for one room login.
  std::optional<RoomTicket> TakeTicket(const std::vector<uint8_t>& key);

  void Enter(int64_t room_id, int64_t user_id);
  void Leave(int64_t room_id, int64_t user_id);
  int Online(int64_t room_id) const;
  std::vector<int64_t> Occupants(int64_t room_id) const;

  // An account's coins: the site file's until something was spent, 0 for an id that is no
  // account. Setting the coins of an id that is no account (a scripted member) does nothing.
  int64_t Coins(int64_t user_id) const;
  void SetCoins(int64_t user_id, int64_t coins);
  // Every account's coins, by id.
  std::map<int64_t, int64_t> AllCoins() const;

  void ChangeProfile(int64_t user_id, const ProfileChange& change);
  ProfileChange Profile(int64_t user_id) const;

  // Last query of the install report page (empty before the first).
  void RecordInstallReport(const std::string& query);
  std::vector<std::string> InstallReports() const;

 private:
  mutable std::mutex lock_;
  std::map<int64_t, std::string> password_md5_;
  std::vector<LobbyLogin> logins_;
  std::vector<RoomTicket> tickets_;
  std::map<int64_t, std::set<int64_t>> rooms_;
  std::map<int64_t, ProfileChange> profiles_;
  std::map<int64_t, int64_t> coins_;
  std::vector<std::string> install_reports_;
};

}  // namespace sitesim
