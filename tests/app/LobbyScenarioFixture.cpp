/*
 * Runs the client's lobby against a simulated site inside the test process. StartSite writes the
 * site and scenario files, starts the site and points the client's environment at its ports, so it
 * has to come before the client is created. CreateClient builds the main window with the real
 * lobby and a catcher in place of the chat room, which keeps the entry data that LogIntoRoom can
 * use. The other helpers work the real windows and pump the harness until a condition holds, often
 * one read from the site's exchange log.
 */
#include "tests/app/LobbyScenarioFixture.h"

#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/CLobbyDlg.h"
#include "app/CMsgBoxDlg.h"
#include "app/ClientPlugins.h"
#include "app/HostFunctions.h"
#include "app/MainWindowRecord.h"
#include "app/PluginRegistry.h"
#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"
#include "client/KyComSession.h"
#include "client/LobbySettings.h"
#include "kycom/kycom.h"
#include "lobby/AccountList.h"
#include "lobby/CLobby.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "platform/base/profile.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/wnd/window.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/RecordingPlugin.h"
#include "tests/test_patience.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/state_file.h"

namespace app_test {

namespace {

// The latest catcher made by the factory, without ownership. It is null before the first one is
// made and after the current one is destroyed.
RoomEntryCatcher* g_caught_room = nullptr;

IplugIns* MakeRoomEntryCatcher(int, CWnd*) {
  g_caught_room = new RoomEntryCatcher;
  return g_caught_room;
}

// Waits for the answer of one request on a kycom connection.
struct RoomAnswer {
  // The kycom callbacks fill these fields under the mutex, and LogIntoRoom waits on the condition
  // variable for them.
  std::mutex m;
  std::condition_variable cv;
  bool connected = false, closed = false, answered = false;
  // Starts as a failure, so a wait that runs out needs no separate handling.
  int32_t result = 1;

  static void OnMessage(kycom*, void* user, int result, unsigned type, const void* record, void*,
                        const kycom_context_header&) {
    auto* self = static_cast<RoomAnswer*>(user);
    // Other message types are passed over and the wait goes on.
    if (type != 261) return;
    std::lock_guard<std::mutex> lock(self->m);
    self->answered = true;
    // A failed result or a missing record also counts as an answer, with result 1. The waiter then
    // wakes at once instead of sitting out its 5 s.
    self->result = result == KYCOM_RESULT_OK && record != nullptr
                       ? static_cast<const gep_msg_261*>(record)->result
                       : 1;
    self->cv.notify_all();
  }
  static void OnEvent(kycom*, void* user, int event, uint32_t, uint16_t) {
    auto* self = static_cast<RoomAnswer*>(user);
    std::lock_guard<std::mutex> lock(self->m);
    if (event == KYCOM_EVENT_CONNECTED) self->connected = true;
    if (event == KYCOM_EVENT_CLOSED) self->closed = true;
    self->cv.notify_all();
  }
};

}  // namespace

RoomEntryCatcher::~RoomEntryCatcher() {
  // A newer catcher may already have taken the pointer; the end of an older one must not clear it.
  if (g_caught_room == this) g_caught_room = nullptr;
}

LRESULT RoomEntryCatcher::SendCommand(UINT message, WPARAM wparam, LPARAM lparam) {
  messages.push_back(message);
  // A relay message without a server entry is just recorded. In the other cases both entries are
  // copied before FreeEnterRoomEntries releases them, so tests can read servers and entries later.
  if (message == WM_HOST_ENTER_ROOM || (message == WM_HOST_ENTER_ROOM_RELAY && wparam != 0)) {
    if (wparam != 0) servers.push_back(*reinterpret_cast<const ServerEntry*>(wparam));
    if (lparam != 0) entries.push_back(*reinterpret_cast<const RoomEntry*>(lparam));
    FreeEnterRoomEntries(wparam, lparam);
  }
  return 1;
}

RoomEntryCatcher* CaughtRoom() { return g_caught_room; }

int32_t LogIntoRoom(const ServerEntry& server, const RoomEntry& entry) {
  // Declared before the connection and so destroyed after it, because the callbacks write into
  // this object for as long as the connection exists.
  RoomAnswer answer;
  kycom com(&RoomAnswer::OnMessage, &RoomAnswer::OnEvent, &answer);
  if (com.connect(server.host.GetString(), server.port) != 0) return 1;
  {
    std::unique_lock<std::mutex> lock(answer.m);
    // A close ends the wait early, so a refused connection need not take the full 3 s. Both a
    // time-out and a close without a connection return 1.
    if (!answer.cv.wait_for(lock, std::chrono::seconds(3),
                            [&] { return answer.connected || answer.closed; }) ||
        !answer.connected)
      return 1;
  }
  // The room login's first fields are the room entry's, in its order.
  gep_msg_260 login;
  login.credentials.user_id = entry.userId;
  login.credentials.room_id = entry.roomId;
  login.credentials.sessionid = entry.sessionId;
  login.credentials.srvsessionid = entry.roomKey;
  login.credentials.rpasswd = entry.proof;
  login.credentials.value1 = entry.presence;
  login.credentials.value2 = entry.hasVideo;
  login.credentials.value3 = entry.hasAudio;
  login.credentials.value4 = entry.levelIndex;
  if (com.send(260, &login, nullptr, nullptr) != 0) return 1;
  std::unique_lock<std::mutex> lock(answer.m);
  // The outcome of the wait is not needed: after a time-out result still holds its initial 1.
  answer.cv.wait_for(lock, std::chrono::seconds(5), [&] { return answer.answered; });
  return answer.result;
}

void AnswerRoomPassword(const char16_t* password, int* asked) {
  struct Search {
    HWND dialog = nullptr;
  } search;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        // The password dialog is recognised as a visible window with a child 3601. Returning FALSE
        // ends the enumeration at the first match, and the handle comes back through the Search
        // object passed as the parameter.
        if (!IsWindowVisible(hwnd) || GetDlgItem(hwnd, 3601) == nullptr) return TRUE;
        reinterpret_cast<Search*>(param)->dialog = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  // Without a dialog nothing is counted, so this can be called repeatedly while waiting and *asked
  // still gives the number of prompts answered.
  if (search.dialog == nullptr) return;
  ++*asked;
  SetWindowTextW(GetDlgItem(search.dialog, 3601), password);
  // Posted and not sent, so the dialog handles the button after this function has returned to the
  // message loop.
  PostMessageW(search.dialog, WM_COMMAND, 3602, 0);
}

// The accounts cover different cases: an id above the signed 32-bit limit of 2147483647, a high
// level, a frozen account and a guest. Room 88 needs a password and room 77 does not.
const char kScenarioSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="场景站" heartbeat="30" randstr="k7Qz" lobby_servers="2" version="1.4.0.11">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1" head="3"/>
    <account name="3000000001" password="pass2" id="3000000001" nick="大号" level="5"/>
    <account name="10002" password="pass3" id="10002" nick="小红" level="150" head="7"/>
    <account name="10009" password="frozen" id="10009" nick="冻结" level="1" frozen="1"/>
    <account name="20001" password="g1" id="20001" nick="游客" level="0" guest="1"/>
  </accounts>
  <zones><zone id="1" name="热门"/><zone id="2" name="音乐"/></zones>
  <rooms>
    <room id="77" zone="1" name="大厅"/>
    <room id="88" zone="2" name="包厢" password="r88"/>
  </rooms>
</site>
)";

void LobbyScenarioTest::SetUp() {
  ASSERT_TRUE(kEnvironment);
  // The scenarios jump minutes of the clock over windows with animation timers: what is
  // checked is the state at the end, drawn once, not every frame on the way.
  harness_.set_paint_at_every_timer(false);
  std::string pattern = std::string(PLINOVO_TEST_OUTPUT_DIR) + "/scenario-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  // Every scenario starts as a first start of the process: the site query takes an answer
  // again, the automatic login has its chance, and no settings, accounts or registry values
  // are left by an earlier scenario.
  KyComSession::ResetSiteAnswerForTests();
  CLobbyWnd::ResetAutoLoginChanceForTests();
  for (const char* sub : {"documents", "appdata", "config", "temp"}) {
    std::error_code ignored;
    // The folders stay and their contents go. A folder that does not exist sets the error code and
    // gives an empty loop.
    for (const auto& entry :
         std::filesystem::directory_iterator(PrivateRoot() + "/" + sub, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
}

void LobbyScenarioTest::TearDown() {
  // The client goes first, while the site still runs, and the loop is drained so that work posted
  // during the closing is done before the site stops.
  if (main_ != nullptr) {
    DestroyMainWindow();
    harness_.RunUntilIdle();
    main_ = nullptr;
  }
  if (site_) site_->Stop();
  site_.reset();
  std::error_code ignored;
  // After a failure the folder is kept, so the exchange log and the site's files can be looked at.
  if (!HasFailure()) std::filesystem::remove_all(dir_, ignored);
}

// First start and restart share these paths, so a restarted site works with the same site, state
// and log files.
sitesim::SiteOptions LobbyScenarioTest::SiteFiles() const {
  sitesim::SiteOptions o;
  o.site_file = dir_ + "/site.xml";
  o.state_file = dir_ + "/state";
  o.log_file = dir_ + "/exchange.jsonl";
  o.scenario_file = dir_ + "/scenario.json";
  o.bots = false;
  o.pack_from = pack_from_;
  return o;
}

void LobbyScenarioTest::StartSite(const std::string& scenario, const std::string& site_xml) {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the site reads it.
  std::ofstream(dir_ + "/site.xml") << site_xml;
  std::ofstream(dir_ + "/scenario.json") << scenario;
  site_ = std::make_unique<sitesim::Site>(SiteFiles());
  std::string error;
  ASSERT_TRUE(site_->Start(&error)) << error;
  const sitesim::StateValues state = sitesim::ReadStateFile(dir_ + "/state");
  // The ports below come from the same state file, so it has to report the site as ready first.
  ASSERT_EQ(sitesim::StateValue(state, "ready"), "1");
  // The client finds the site as a person's client does: the site query, then the net interface
  // for the site's pages.
  setenv("PLINOVO_SITE_QUERY_HOSTS", "127.0.0.1", 1);
  setenv("PLINOVO_SITE_QUERY_PORT", sitesim::StateValue(state, "site_query_port").c_str(), 1);
  const std::string http = sitesim::StateValue(state, "http_port");
  setenv("PLINOVO_SITE_NETINTERFACE", ("127.0.0.1:" + http).c_str(), 1);
}

void LobbyScenarioTest::StopSite() {
  if (site_) site_->Stop();
  site_.reset();
}

void LobbyScenarioTest::RestartSite(const std::string& scenario) {
  // The new scenario has to be on disk before the site starts, since the start is given this file.
  std::ofstream(dir_ + "/scenario.json") << scenario;
  RestartSite();
}

void LobbyScenarioTest::RestartSite() {
  sitesim::SiteOptions o = SiteFiles();
  // Takes the ports from the earlier run's state file. The client's environment still names those
  // ports, so it can find the site again without being set up anew.
  o.ports_from = dir_ + "/state";
  site_ = std::make_unique<sitesim::Site>(o);
  std::string error;
  ASSERT_TRUE(site_->Start(&error)) << error;
}

void LobbyScenarioTest::CreateClient() {
  // The registry is emptied first so that no factory of an earlier test remains. Both types must
  // be registered before the main window is made, because the lobby already exists when
  // CreateMainWindow returns.
  ClearPluginFactoriesForTests();
  RegisterPluginFactory(kLobbyPluginType, CreateLobbyPlugin);
  RegisterPluginFactory(kChatRoomPluginType, MakeRoomEntryCatcher);
  SetArgs({"Plinovo"});
  main_ = CreateMainWindow(nullptr);
  ASSERT_NE(main_, nullptr);
  ASSERT_NE(lobby(), nullptr);
}

void LobbyScenarioTest::StartClient() {
  // A failed ASSERT in a helper leaves just that helper. This wrapper ends the caller too, which
  // would otherwise go on to use a null lobby.
  ASSERT_NO_FATAL_FAILURE(CreateClient());
  ASSERT_TRUE(WaitFor([&] {
    return !lobby()->configured_servers().empty() && ShownLoginDialog() != nullptr;
  })) << "the lobby did not hear from the site ("
      << lobby()->configured_servers().size() << " servers) or show its login dialog ("
      << (ShownLoginDialog() != nullptr) << ")";
}

void LobbyScenarioTest::TypeAndLogin(const std::string& account, const std::string& password) {
  CLoginDlg* dialog = ShownLoginDialog();
  ASSERT_NE(dialog, nullptr);
  CWnd* account_box = dialog->combo().GetDlgItem(10002);
  CWnd* password_box = dialog->GetDlgItem(CLoginDlg::kPasswordId);
  ASSERT_NE(account_box, nullptr);
  ASSERT_NE(password_box, nullptr);
  // As a person types: the account first (the dialog looks it up among the remembered ones
  // and fills or clears the password), then the password.
  account_box->SetWindowText(CString(account.c_str()));
  harness_.RunUntilIdle();
  password_box->SetWindowText(CString(password.c_str()));
  harness_.RunUntilIdle();
  dialog->PostMessage(WM_COMMAND, CLoginDlg::kLoginId, 0);
  harness_.RunUntilIdle();
}

void LobbyScenarioTest::LogIn(const std::string& account, const std::string& password) {
  TypeAndLogin(account, password);
  // The lobby asks for its zones once it has handled the login answer.
  ASSERT_TRUE(WaitFor([&] {
    // Directions are seen from the site: it has sent a record 19 with result 0 and has received a
    // record 38.
    return SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}) >= 1 &&
           SiteCount({{"dir", "in"}, {"type", 38}}) >= 1;
  })) << "no logged-in lobby";
}

void LobbyScenarioTest::LogInAndEnterRoom77(const std::string& account,
                                            const std::string& password) {
  // Puts the real room in place of the catcher that CreateClient registered. It has to happen
  // before the room request below, which makes the client create the room.
  RegisterPluginFactory(kChatRoomPluginType, CreateChatRoomPlugin);
  ASSERT_NO_FATAL_FAILURE(LogIn(account, password));
  lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0,
                       NewHostText(CString(u"roomid=77&roompwd=0&visable=0&type=1&")));
  ASSERT_TRUE(WaitFor(
      [] { return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->session_ready(); }, 15000))
      << "the room did not log in";
}

void LobbyScenarioTest::FindRoom77Link(POINT* at) {
  platform::ctl::HtmlView* page = lobby()->main_page().GetHtmlDocument();
  ASSERT_NE(page, nullptr);
  RECT link{};
  // The page fills in as the site answers, so its links are read again on each try. The "&" in the
  // search text keeps a room such as 770 from matching, and the rectangle is copied because the
  // links are gone after the loop.
  ASSERT_TRUE(WaitFor([&] {
    for (const platform::ctl::HtmlLink& l : page->Links())
      if (l.href.Find(u"roomid=77&") >= 0) {
        link = l.rect;
        return true;
      }
    return false;
  })) << "the room directory shows no link to room 77";
  *at = {(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  ClientToScreen(page->hwnd(), at);
}

void LobbyScenarioTest::RememberForAutomaticLogin(const std::string& account,
                                                  const std::string& password) {
  // The saved list holds this one account, and the autologin key is set beside it. Call this after
  // SetUp, which clears saved settings.
  AccountRecord remembered;
  SetAccountField(remembered.account, CString(account.c_str()));
  SetAccountField(remembered.password, CString(password.c_str()));
  remembered.rememberPassword = 1;
  ASSERT_TRUE(SaveAccountList({remembered}));
  WritePrivateProfileStringW(u"Sysconfig", u"autologin", u"1", GetConfigDatPath().GetString());
}

// Returns false when the time runs out, so callers have to check the result. The limit is
// stretched by the patience factor of the test run.
bool LobbyScenarioTest::WaitFor(const std::function<bool()>& done, int ms) {
  return harness_.RunUntil(done, plinovo_test::PatientMs(ms));
}

void LobbyScenarioTest::AdvanceWithNetwork(uint64_t ms, uint64_t step) {
  // Whole steps are taken, so 2500 ms in steps of 1000 advances the clock by 3000. The step must
  // be above zero or the loop does not end.
  for (uint64_t passed = 0; passed < ms; passed += step) {
    harness_.Advance(step);
    // The condition is never true, so this pumps for its whole 20 ms of real time. Site answers
    // get handled between steps; one big jump would fire the timers before they could arrive.
    harness_.RunUntil([] { return false; }, plinovo_test::PatientMs(20));
  }
}

CLobbyWnd* LobbyScenarioTest::lobby() const { return g_CurrentLobbyWnd; }

CLoginDlg* LobbyScenarioTest::ShownLoginDialog() const { return FindShownWindow<CLoginDlg>(); }

CMsgBoxDlg* LobbyScenarioTest::ShownBox() const { return FindShownWindow<CMsgBoxDlg>(); }

CString LobbyScenarioTest::PasswordBoxText() const {
  CLoginDlg* dialog = FindShownWindow<CLoginDlg>();
  // No dialog and an empty password box give the same empty text.
  return dialog != nullptr ? dialog->GetPasswordBoxText() : CString();
}

size_t LobbyScenarioTest::SiteCountOnceLogged(const nlohmann::json& match) {
  // The record may reach the log a little after the client's action, so an immediate count could
  // come too early. If nothing appears in time the count is 0 and the caller's check fails.
  WaitFor([&] { return SiteCount(match) >= 1; });
  return SiteCount(match);
}

// Reads the whole log again on each call, one JSON value per line, and returns the matches in the
// order they were logged.
std::vector<nlohmann::json> LobbyScenarioTest::SiteSaw(const nlohmann::json& match) const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_ + "/exchange.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    // With exceptions turned off, a line that does not parse, such as one still being written,
    // gives a discarded value, and the object test below skips it.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    bool all = true;
    // Each pair in match must be present with an equal value. Further fields of the record do not
    // matter, and an empty match accepts every object.
    for (const auto& [key, value] : match.items())
      all = all && j.contains(key) && j.at(key) == value;
    if (all) out.push_back(j);
  }
  return out;
}

}  // namespace app_test
