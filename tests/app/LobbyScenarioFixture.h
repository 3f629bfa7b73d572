// Scenarios of the lobby against the test site, headless: the site runs in this process on
// loopback with a site file and a scenario of the test's own, the client is the real main window
// with the real lobby plug-in (and a recording room plug-in) on a harness with a virtual clock,
// pointed at the site by the site-query settings. Waits for the network are bounded in real time
// (Harness::RunUntil); the lobby's timers move only with the virtual clock.
//
// What the site saw is read from its exchange log, so the scenarios check the conversation from
// the server's side without trusting the client's own account of it.
//
// The client takes the first site-query answer of its process only; each scenario resets that
// and whatever else a process keeps, so a binary's scenarios pass together and in any order.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/IplugIns.h"
#include "client/RoomEntry.h"
#include "client/ServerEntry.h"
#include "platform/wnd/test_harness.h"
#include "tests/app/AppTestEnvironment.h"
#include "tools/sitesim/site.h"

class CLobbyWnd;
class CLoginDlg;
class CLobbyDlg;
class CMsgBoxDlg;

namespace app_test {

// The site file of the scenarios: two lobby servers, a keep-alive period of 30 seconds.
//   10001 / pass1 (level 1), 3000000001 / pass2 (level 5, a number above 2^31),
//   10002 / pass3 (a member, level 150),
//   10009 / frozen (frozen), 20001 / g1 (a guest account);
//   room 77 open, room 88 with the password "r88".
extern const char kScenarioSite[];

// The room side of the scenarios: a chat-room plug-in that keeps what the lobby hands it (the
// messages in order, copies of the room server and room entry of 1125, which it frees as the
// real plug-in does).
class RoomEntryCatcher : public IplugIns {
 public:
  ~RoomEntryCatcher() override;
  void MoveWindow(const RECT&, BOOL) override {}
  void ShowWindow(int) override {}
  void Destroy() override {}
  LRESULT SendCommand(UINT message, WPARAM wparam, LPARAM lparam) override;
  void SetHostCallback(HostCallback) override {}

  std::vector<UINT> messages;
  std::vector<ServerEntry> servers;
  std::vector<RoomEntry> entries;
};
// The catcher the room host window made last (null before).
RoomEntryCatcher* CaughtRoom();

// Logs in to the site's room server with `entry` as the room window will (request 260 over the
// client library) and returns the answer's result; 1 when no answer came.
int32_t LogIntoRoom(const ServerEntry& server, const RoomEntry& entry);

// Types `password` into the shown room password dialog (its edit 3601) and presses OK (3602);
// for use as a harness idle step while the dialog runs.
void AnswerRoomPassword(const char16_t* password, int* asked);

class LobbyScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the site with `scenario` (JSON, see tools/sitesim/scenario.h); `site_xml` replaces
  // the default site file.
  void StartSite(const std::string& scenario = "{}", const std::string& site_xml = kScenarioSite);
  // Stops the site as a crash would end it: every connection closes. RestartSite starts it
  // again on the ports of its state file, with the same files, continuing the exchange log.
  void StopSite();
  void RestartSite();
  // The same with `scenario` in place of the one the site had.
  void RestartSite(const std::string& scenario);
  // Creates the main window with the lobby (the lobby sends its site query).
  void CreateClient();
  // The same, then waits until the lobby has heard from the site and shows its login dialog.
  void StartClient();
  // Types the account and password into the login dialog's boxes and presses its login button.
  void TypeAndLogin(const std::string& account, const std::string& password);
  // Logs in and waits for the site's login answer 0 and the logged-in lobby.
  void LogIn(const std::string& account = "10001", const std::string& password = "pass1");
  // With the real chat-room plug-in registered, logs `account` in and asks the lobby for room 77
  // as the room directory's links do; waits until the room window's session is ready.
  void LogInAndEnterRoom77(const std::string& account = "10001",
                           const std::string& password = "pass1");
  // Waits for room 77's link in the lobby's room directory and sets *at to its middle on the
  // screen, where a person clicks it.
  void FindRoom77Link(POINT* at);
  // Saves `account` with its password as the one remembered account and turns the automatic
  // login on, as an earlier run where the user chose both left them; before CreateClient.
  void RememberForAutomaticLogin(const std::string& account = "10001",
                                 const std::string& password = "pass1");

  // Runs the loop until `done` or `ms` of real time passed, `ms` stretched on a loaded machine
  // (tests/test_patience.h).
  bool WaitFor(const std::function<bool()>& done, int ms = 8000);
  // Moves the virtual clock by `ms` in steps of `step`, waiting briefly for the network after
  // each step (longer on a loaded machine).
  void AdvanceWithNetwork(uint64_t ms, uint64_t step = 1000);

  CLobbyWnd* lobby() const;
  // The login dialog when it is shown, else null.
  CLoginDlg* ShownLoginDialog() const;
  CMsgBoxDlg* ShownBox() const;
  CString PasswordBoxText() const;

  // Exchange-log lines that hold every field of `match` with the same value.
  std::vector<nlohmann::json> SiteSaw(const nlohmann::json& match) const;
  size_t SiteCount(const nlohmann::json& match) const { return SiteSaw(match).size(); }
  // The site logs what it sent once it has sent it, so a client that already has a message may
  // look before its line is written: waits (as WaitFor) for a first matching line, then counts.
  size_t SiteCountOnceLogged(const nlohmann::json& match);

  // The site's options with this test's files.
  sitesim::SiteOptions SiteFiles() const;

  platform::wnd::Harness harness_;
  std::unique_ptr<sitesim::Site> site_;
  std::string dir_;        // this test's folder: site file, scenario, log
  std::string pack_from_;  // the series folder whose gift and face folders the site packs
  HWND main_ = nullptr;
};

}  // namespace app_test
