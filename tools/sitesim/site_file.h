// The site file: accounts, zones, rooms, gifts and scripted users of the test site, read from an
// XML file that a person can edit (data/sitesim/site.xml). Plain values after loading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sitesim {

struct Account {
  std::string name;  // what the user types in the login dialog
  std::string password;
  int64_t user_id = 0;
  std::string nick;
  uint32_t level = 0;  // level value
  uint16_t head = 1;
  uint8_t kind = 0;
  int64_t coins = 0;
  int64_t balance2 = 0;
  std::string province;
  std::string city;
  bool frozen = false;
  bool demo = false;    // listed by the run script
  bool guest = false;   // handed out by the guest account page
  bool signup = false;  // handed out by the registration page as a new account
};

struct Zone {
  uint32_t id = 0;
  uint32_t parent = 0;  // 0: top level
  std::string name;
  std::string desc;
  std::string icon;
};

struct Room {
  int64_t id = 0;
  uint32_t zone = 0;
  std::string name;
  std::string password;  // empty: none
  int type = 1;          // 1 ordinary, 10 the ten-seat kind
  int capacity = 100;
  bool hidden = false;     // the directory link asks for an invisible entry
  uint32_t min_level = 0;  // below it: no right to enter
  std::vector<int64_t> managers;
  std::vector<int64_t> owners;  // the room's owners (room rank 1400)
  std::vector<int64_t> mikes;  // scripted performers on the public mikes from the start
};

struct Gift {
  uint32_t id = 0;
  std::string name;
  int64_t price = 0;
};

struct Bot {
  int64_t user_id = 0;
  std::string nick;
  uint32_t level = 0;
  int64_t room = 0;
  std::vector<std::string> lines;
};

struct SiteData {
  std::string name;
  uint16_t heartbeat = 30;  // seconds; 0 sends none
  std::string randstr;      // empty: the hello answer carries none
  std::string update_url;      // the hello's version file address as given (empty: none)
  std::string update_version;  // a version the site offers itself (empty: none)
  int lobby_servers = 1;
  std::string version = "1.4.0.11";  // the client version the hello must carry
  std::string resource_pack = "none";  // the pack /res/ serves unless a scenario says otherwise
  std::vector<Account> accounts;
  std::vector<Zone> zones;
  std::vector<Room> rooms;
  std::vector<Gift> gifts;
  std::vector<Bot> bots;

  // By login name, or by the user number typed as text.
  const Account* FindAccount(const std::string& name) const;
  const Account* FindAccount(int64_t user_id) const;
  const Room* FindRoom(int64_t id) const;
};

// Reads the file; false with a line-numbered message on a malformed file or value.
bool LoadSiteFile(const std::string& path, SiteData* out, std::string* error);

}  // namespace sitesim
