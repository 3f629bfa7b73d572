// The room server of the test site: takes the room login the client makes with the ticket of the
// lobby's enter-room answer (checking the ticket, the lobby session and the room proof computed
// from the site's own record of the password), keeps who is in which room (people and scripted
// users) and sends what the room records allow to the people in a room: enter and leave notices
// and chat lines. The conversation grows by adding rows to the type table.
//
// Threads: requests on the session's reactor thread, scripted users and the sweep of closed
// connections on the scheduler's thread; members are kept under `lock_`.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sitesim/gep_replier.h"

namespace sitesim {

class RoomServer : public GepReplier {
 public:
  explicit RoomServer(SiteContext& site);
  ~RoomServer() override;

  int StartRoom();
  void StopRoom();

  // Scripted users (any thread).
  void Enter(int64_t room_id, const gep_room_user& user);
  void Leave(int64_t room_id, int64_t user_id);
  void Say(int64_t room_id, int64_t user_id, const std::string& text);

  // The room logins received so far (user, room, result), for tests and the log.
  struct LoginSeen {
    int64_t user_id = 0;
    int64_t room_id = 0;
    int32_t result = 0;
  };
  std::vector<LoginSeen> logins();

 private:
  struct Member {
    gep_room_user user;
    int connection = -1;  // -1: a scripted user
  };

  nlohmann::json Describe(const Received& r) override;
  void OnLogin(const Received& r);
  void OnChat(const Received& r);
  void OnKeepAlive(const Received& r);
  int32_t CheckLogin(const gep_room_credentials& c);
  void Broadcast(int64_t room_id, uint16_t type, int except_connection,
                 const std::function<void(int connection)>& send);
  void Sweep();

  std::mutex lock_;
  std::map<int64_t, std::vector<Member>> rooms_;
  std::vector<LoginSeen> logins_;
  bool sweeping_ = false;
};

// A room user entry for an account of the site file.
gep_room_user RoomUserOf(const Account& a);

}  // namespace sitesim
