// What a time-out leaves behind, against the test site on the virtual clock: a login the user
// was told had timed out never completes, the lobby and its room come back within seconds of a
// silent site answering again, a change of user takes the old session's work with it, and a
// guest page that does not answer in time is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CMsgBoxDlg.h"
#include "app/CServerDlg.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/AccountList.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "lobby/LobbyLayout.h"
#include "platform/base/profile.h"
#include "platform/base/tick_clock.h"
#include "platform/ctl/menu.h"
#include "shell/ShellValues.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/LocalTestSite.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/test_patience.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_context.h"

namespace app_test {
namespace {

using nlohmann::json;

// The screen point at the centre of child `id` of `parent`.
POINT CentreOfChild(HWND parent, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(parent, id), &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

const json kAccepted = {{"dir", "out"}, {"type", 19}, {"result", 0}};
const json kHellos = {{"dir", "in"}, {"type", 16}, {"account", "10001"}};

enum class Start { kTyped, kAutomatic };
enum class Site { kAnswersBefore, kAnswersAfter, kSilent, kRefuses };

struct LoginCase {
  const char* name;
  Start start;
  Site site;
};

class LoginTimeOut : public LobbyScenarioTest, public ::testing::WithParamInterface<LoginCase> {};

// The main window's status popup gives up on a login after eleven seconds and the user is told
// it timed out: from that moment the attempt is over (its connection closed before the box
// shows, a late answer completes nothing), the lobby behind the box is logged out, and each
// attempt used one connection. An answer before the time-out and a refusal are told as they
// were, with no time-out box after them.
TEST_P(LoginTimeOut, TheBoxAndTheLobbyAgreeAndNothingCompletesAfterTheBox) {
  const LoginCase& c = GetParam();
  const std::string held = std::to_string(plinovo_test::PatientMs(3000) / 1000.0);
  std::string scenario = "{}";
  if (c.site == Site::kAnswersAfter)
    scenario = R"({"answers": [{"type": 18, "withhold": )" + held + R"(, "times": 1}]})";
  if (c.site == Site::kSilent) scenario = R"({"answers": [{"type": 16, "no_answer": true}]})";
  if (c.site == Site::kRefuses)
    scenario = R"({"answers": [{"type": 18, "result": "0x800A0002", "times": 1}]})";
  StartSite(scenario);
  if (c.start == Start::kAutomatic) {
    ASSERT_NO_FATAL_FAILURE(RememberForAutomaticLogin());
  }
  // Each box is answered as it comes, and whether the attempt's connection was still open
  // behind it is kept.
  Answered answered;
  std::vector<bool> open_behind_box;
  for (int i = 0; i < 4; ++i) {
    harness_.OnIdle([&] {
      if (ShownBox() == nullptr) return;
      const KyComSession* session = lobby()->login_session();
      open_behind_box.push_back(session != nullptr && session->connection() != nullptr);
      AnswerBox(&answered, CMsgBoxDlg::kOkId);
    });
  }
  if (c.start == Start::kTyped) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    TypeAndLogin("10001", "pass1");
  } else {
    // The login starts by itself when the dialog comes; it may be over before a look finds it.
    ASSERT_NO_FATAL_FAILURE(CreateClient());
  }
  switch (c.site) {
    case Site::kAnswersBefore:
      ASSERT_TRUE(WaitFor([&] {
        return SiteCount(kAccepted) == 1 && SiteCount({{"dir", "in"}, {"type", 38}}) >= 1;
      })) << "no login";
      break;
    case Site::kAnswersAfter:
      ASSERT_TRUE(WaitFor([&] {
        return SiteCount({{"dir", "withheld"}, {"type", 18}}) == 1;
      })) << "no login request";
      break;
    case Site::kSilent:
      ASSERT_TRUE(WaitFor([&] { return SiteCount(kHellos) == 1; })) << "no hello";
      break;
    case Site::kRefuses:
      ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "the refusal was not told";
      break;
  }
  AdvanceWithNetwork(12000, 1000);
  const bool timed_out = c.site == Site::kAnswersAfter || c.site == Site::kSilent;
  // The site's late answer goes out (to a connection the client has closed).
  if (c.site == Site::kAnswersAfter) {
    ASSERT_TRUE(WaitFor([&] { return SiteCount({{"dir", "out"}, {"type", 19}}) == 1; }));
  }
  harness_.RunUntilIdle();

  ASSERT_EQ(answered.boxes, c.site == Site::kAnswersBefore ? 0 : 1);
  if (answered.boxes == 1) {
    EXPECT_NE(answered.texts[0].Find(timed_out ? u"登录大厅超时" : u"密码错误"), -1)
        << CStringA(answered.texts[0]).GetString();
  }
  if (timed_out) {
    ASSERT_EQ(open_behind_box.size(), 1u);
    EXPECT_FALSE(open_behind_box[0]) << "the attempt went on behind the time-out box";
  }
  const bool logged_in = c.site == Site::kAnswersBefore;
  EXPECT_EQ(!lobby()->session_id().empty(), logged_in);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 38}}) > 0, logged_in) << "zones asked for";
  EXPECT_EQ(SiteCount(kHellos), 1u) << "one connection per attempt";
  CLoginDlg* dialog = ShownLoginDialog();
  EXPECT_EQ(dialog == nullptr, logged_in);
  if (logged_in) return;
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->GetDlgItem(CLoginDlg::kLoginId)->IsWindowEnabled());
  // The user's next attempt is a fresh one and logs in (the site answers it at once).
  if (c.site == Site::kSilent) return;
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "pass1"));
  EXPECT_EQ(SiteCount(kHellos), 2u);
  EXPECT_TRUE(WaitFor([&] { return ShownLoginDialog() == nullptr; }));
}

std::string LoginCaseName(const ::testing::TestParamInfo<LoginCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    AnswersAndStarts, LoginTimeOut,
    ::testing::Values(LoginCase{"TypedAnsweredBefore", Start::kTyped, Site::kAnswersBefore},
                      LoginCase{"TypedAnsweredAfter", Start::kTyped, Site::kAnswersAfter},
                      LoginCase{"TypedSilent", Start::kTyped, Site::kSilent},
                      LoginCase{"TypedRefused", Start::kTyped, Site::kRefuses},
                      LoginCase{"AutomaticAnsweredBefore", Start::kAutomatic, Site::kAnswersBefore},
                      LoginCase{"AutomaticAnsweredAfter", Start::kAutomatic, Site::kAnswersAfter},
                      LoginCase{"AutomaticSilent", Start::kAutomatic, Site::kSilent},
                      LoginCase{"AutomaticRefused", Start::kAutomatic, Site::kRefuses}),
    LoginCaseName);

// The whole site hangs for minutes with the client in a room, then answers again: the lobby
// logs in again and asks for the room within seconds, not at its next reconnect.
TEST_F(LobbyScenarioTest, AfterALongSilenceTheLobbyAndItsRoomAreBackWithinSecondsOfTheSite) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0,
                       NewHostText(CString(u"roomid=77&roompwd=0&visable=0&type=1&")));
  ASSERT_TRUE(WaitFor([&] { return CaughtRoom() != nullptr && CaughtRoom()->entries.size() == 1; }))
      << "the room was not entered";
  // The entry asked during the silence times out with its box.
  Answered answered;
  for (int i = 0; i < 10; ++i) harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });

  site_->context().silent = true;
  // The room finds its own connection silent and asks for the room again, as the room does.
  PostMessageW(main_, WM_ROOM_DISCONNECTED, 0, 0);
  AdvanceWithNetwork(250000, 1000);
  ASSERT_EQ(SiteCount(kAccepted), 1u);
  site_->context().silent = false;

  constexpr uint64_t kStep = 250;
  constexpr uint64_t kLimit = 130000;
  uint64_t took = 0;
  while (took <= kLimit && !WaitFor([&] { return SiteCount(kAccepted) == 2; }, 100)) {
    harness_.Advance(kStep);
    took += kStep;
  }
  std::printf("[ figure ] logged in again %llu ms (clock) after the site answered again\n",
              static_cast<unsigned long long>(took));
  EXPECT_LE(took, 6000u) << "the lobby came back late";
  EXPECT_TRUE(WaitFor([&] { return CaughtRoom() != nullptr && CaughtRoom()->entries.size() == 2; }))
      << "the room was not entered again";
}

// A room entry whose answer comes after the main window told the user it timed out opens no
// room; the user's next request for it does. The lobby servers hold the request until the box
// has been told, then answer it.
TEST_F(LobbyScenarioTest, ARoomEntryToldAsTimedOutOpensNoRoomWhenItsAnswerComesLate) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  // The login's own status popup is gone first: the main window hides it by a posted message,
  // which would otherwise hide the entry's popup shown meanwhile.
  ASSERT_TRUE(WaitFor([] { return FindShownWindow<CServerDlg>() == nullptr; }))
      << "the login's status popup stayed";
  site_->Hold(sitesim::Site::Servers::kLobby);
  const CString request = u"roomid=77&roompwd=0&visable=0&type=1&";
  lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0, NewHostText(request));
  ASSERT_TRUE(WaitFor([] { return FindShownWindow<CServerDlg>() != nullptr; }))
      << "the entry's status popup was not shown";
  // The popup gives up on its eleventh tick of the clock. The clock goes on until the box is
  // told: a tick the loop took late on a loaded machine costs a step more, not the test.
  uint64_t waited = 0;
  while (answered.boxes == 0 && waited < 30000) {
    AdvanceWithNetwork(1000, 1000);
    waited += 1000;
  }
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "the time-out was not told";
  EXPECT_GE(waited, 11000u) << "the entry was told as timed out before its time";
  EXPECT_NE(answered.texts[0].Find(u"进入房间超时"), -1);
  site_->Resume(sitesim::Site::Servers::kLobby);
  ASSERT_TRUE(WaitFor([&] { return SiteCount({{"dir", "out"}, {"type", 259}}) == 1; }));
  // The late answer came on the connection before the answer of a keep-alive sent now: once
  // the lobby has that answer (the watch takes its tick), it has handled the entry's.
  const uint32_t sent_at = GetTickCount();
  ASSERT_NE(lobby()->watch().last_answer(), sent_at);
  const gep_msg_empty keep_alive;
  ASSERT_GE(lobby()->login_session()->Send(28, &keep_alive), 0);
  ASSERT_TRUE(WaitFor([&] { return lobby()->watch().last_answer() == sent_at; }));
  harness_.RunUntilIdle();
  EXPECT_TRUE(CaughtRoom() == nullptr || CaughtRoom()->entries.empty())
      << "the late answer opened the room";
  lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0, NewHostText(request));
  EXPECT_TRUE(WaitFor([&] { return CaughtRoom() != nullptr && CaughtRoom()->entries.size() == 1; }))
      << "the next request did not open the room";
}

// "切换用户" from the lobby menu within the daily message's five seconds of a login: the login
// dialog stands alone; the old session's system message does not come back beside it, and no
// time-out is told of a login nobody started.
TEST_F(LobbyScenarioTest, AChangeOfUserSoonAfterALoginLeavesNoOldPopupAndNoBox) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(WaitFor([&] { return ShownLoginDialog() == nullptr && IsWindowVisible(main_); }));
  platform::ctl::SetPopupMenuHook(
      [](const platform::ctl::PopupRequest&) -> UINT { return kLobbyChangeLoginCommand; });
  const POINT menu = CentreOfChild(lobby()->m_hWnd, kLobbyMenuButtonId);
  harness_.Click(menu.x, menu.y);
  platform::ctl::SetPopupMenuHook({});
  ASSERT_TRUE(WaitFor([&] { return ShownLoginDialog() != nullptr; })) << "no login dialog";
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  AdvanceWithNetwork(15000, 500);
  EXPECT_EQ(FindShownWindow<CSysMsgDlg>(), nullptr) << "the old session's popup came back";
  EXPECT_EQ(answered.boxes, 0) << (answered.boxes ? CStringA(answered.texts[0]).GetString() : "");
  EXPECT_NE(ShownLoginDialog(), nullptr);
}

// A guest login whose guest page does not answer in time is told as a failed login is, and the
// dialog takes input again.
TEST_F(LobbyScenarioTest, AGuestPageThatDoesNotAnswerInTimeIsTold) {
  HeldPage page("/guest_info.aspx", "<root><user id=\"20001\" pwd=\"g1\"/></root>",
                "text/xml; charset=utf-8");
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  lobby()->settings().urls[u"loginurl"] = CString(CStringA(page.Url("?introducer=t").c_str()));
  lobby()->set_guest_page_timeout_ms(300);
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  CLoginDlg* dialog = ShownLoginDialog();
  ASSERT_NE(dialog, nullptr);
  const POINT guest = CentreOfChild(dialog->m_hWnd, CLoginDlg::kGuestId);
  harness_.Click(guest.x, guest.y);
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; }))
      << "the failed guest login was not told";
  page.Release();
  EXPECT_TRUE(page.asked_);
  EXPECT_NE(answered.texts[0].Find(u"登录大厅超时"), -1) << CStringA(answered.texts[0]).GetString();
  harness_.RunUntilIdle();
  ASSERT_EQ(ShownLoginDialog(), dialog);
  EXPECT_TRUE(dialog->GetDlgItem(CLoginDlg::kGuestId)->IsWindowEnabled());
  EXPECT_TRUE(dialog->GetDlgItem(CLoginDlg::kLoginId)->IsWindowEnabled());
}

enum class Reach {
  kNoServerKnown,  // the site answered neither its query nor the query asked again
  kServersGone,    // the servers the site named are gone (each connection closes at once)
  kTypedAtOnce,    // a login typed before the query's wait is over, with no server known
  kAutomatic,      // the saved automatic login of the start, with no server known
};

struct ReachCase {
  const char* name;
  Reach reach;
};

class UnreachableSite : public LobbyScenarioTest,
                        public ::testing::WithParamInterface<ReachCase> {};

// A login that finds nothing to talk to is told at once that the site cannot be reached, not
// eleven seconds on as a time-out. A login made while the site's query may still answer waits
// for it (a late answer starts the login, see
// AnAutomaticLoginOnAStaleSavedListTakesTheSitesLateAnswer) and is told when the query's wait
// is over. The dialog takes input again and nothing more is told when the popup's time would
// have run out.
TEST_P(UnreachableSite, ALoginThatCannotConnectIsToldAtOnce) {
  const Reach reach = GetParam().reach;
  StartSite();
  if (reach == Reach::kServersGone) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    StopSite();
  } else {
    StopSite();
    if (reach == Reach::kAutomatic) RememberForAutomaticLogin();
    ASSERT_NO_FATAL_FAILURE(CreateClient());
    ASSERT_TRUE(WaitFor([&] { return ShownLoginDialog() != nullptr; })) << "no login dialog";
    if (reach == Reach::kNoServerKnown) {
      AdvanceWithNetwork(2 * kLobbySiteQueryDelayMs + 1000, 500);
      ASSERT_TRUE(lobby()->configured_servers().empty());
    }
  }
  Answered answered;
  for (int i = 0; i < 2; ++i) harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  if (reach != Reach::kAutomatic) TypeAndLogin("10001", "pass1");
  // The clock stays short of the popup's time-out: a login made at once is told when the
  // query's wait ends, any other without the clock.
  if (reach == Reach::kTypedAtOnce || reach == Reach::kAutomatic)
    AdvanceWithNetwork(kLobbySiteQueryDelayMs + 500, 250);
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "the failed login was not told";
  EXPECT_NE(answered.texts[0].Find(u"无法连接到服务器"), -1)
      << CStringA(answered.texts[0]).GetString();
  AdvanceWithNetwork(12000, 1000);
  harness_.RunUntilIdle();
  EXPECT_EQ(answered.boxes, 1) << CStringA(answered.texts.back()).GetString();
  CLoginDlg* dialog = ShownLoginDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->GetDlgItem(CLoginDlg::kLoginId)->IsWindowEnabled());
}

INSTANTIATE_TEST_SUITE_P(KnownOrNot, UnreachableSite,
                         ::testing::Values(ReachCase{"NoServerKnown", Reach::kNoServerKnown},
                                           ReachCase{"ServersGone", Reach::kServersGone},
                                           ReachCase{"TypedAtOnce", Reach::kTypedAtOnce},
                                           ReachCase{"Automatic", Reach::kAutomatic}),
                         [](const ::testing::TestParamInfo<ReachCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace app_test
