// The lobby's page buttons (首页, 代理, 积分, 充值, 帮助), the login dialog's 找回密码 and the
// system message popup's 详情 on a machine with and without a web browser, clicked on the real
// main window at the test site in this process.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMsgBoxDlg.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "lobby/LobbyLayout.h"
#include "platform/base/process.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/wnd/window.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tools/sitesim/state_file.h"

namespace app_test {
namespace {

POINT ButtonOnScreen(HWND lobby, UINT id) {
  RECT r{};
  GetWindowRect(GetDlgItem(lobby, static_cast<int>(id)), &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct PageButton {
  LobbyToolButton button;
  const char* page;  // what the opened address holds
};
constexpr PageButton kPageButtons[] = {
    {kToolHome, "index.htm"},   {kToolProxy, "proxy.aspx"}, {kToolScore, "changemoney.aspx"},
    {kToolCharge, "bank.aspx"}, {kToolHelp, "help.htm"},
};

class LobbyPageButtonsTest : public LobbyScenarioTest {
 protected:
  void SetUp() override {
    LobbyScenarioTest::SetUp();
    StartSite();
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(WaitFor([&] { return ShownLoginDialog() == nullptr && IsWindowVisible(main_); }));
  }
  void TearDown() override {
    platform::SetSpawnHook(nullptr);
    LobbyScenarioTest::TearDown();
  }
  void Click(const PageButton& b) {
    const POINT at = ButtonOnScreen(lobby()->m_hWnd, kLobbyToolCommands[b.button]);
    harness_.Click(at.x, at.y);
  }
};

// No desktop opener: every page button tells the user in a box over the main window, and the log
// names the missing browser, not a refused address.
TEST_F(LobbyPageButtonsTest, WithoutAWebBrowserEachButtonSaysSoInABox) {
  platform::SetSpawnHook([](const std::string&, const std::vector<std::string>&,
                            const std::string&) { return platform::SpawnResult{ENOENT, 0}; });
  for (const PageButton& b : kPageButtons) {
    SCOPED_TRACE(b.page);
    Answered answered;
    HWND owner = nullptr;
    harness_.OnIdle([&] {
      if (CMsgBoxDlg* box = FindShownWindow<CMsgBoxDlg>()) owner = ::GetWindow(box->m_hWnd, GW_OWNER);
      AnswerBox(&answered, CMsgBoxDlg::kOkId);
    });
    testing::internal::CaptureStderr();
    Click(b);
    ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "no box";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(answered.texts[0].Find(u"浏览器"), -1);
    EXPECT_EQ(owner, main_);
    EXPECT_NE(log.find("no web browser"), std::string::npos) << log;
    EXPECT_EQ(log.find("not a web address"), std::string::npos) << log;
    harness_.RunUntilIdle();
    EXPECT_EQ(ShownBox(), nullptr);
  }
}

// With a browser the page opens and no box shows.
TEST_F(LobbyPageButtonsTest, WithAWebBrowserEachButtonOpensItsPage) {
  std::vector<std::string> opened;
  platform::SetSpawnHook(
      [&opened](const std::string&, const std::vector<std::string>& args, const std::string&) {
        opened.push_back(OpenedAddress(args.empty() ? std::string() : args.back()));
        return platform::SpawnResult{0, 4242};
      });
  for (const PageButton& b : kPageButtons) {
    SCOPED_TRACE(b.page);
    opened.clear();
    Click(b);
    harness_.RunUntilIdle();
    EXPECT_EQ(ShownBox(), nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(b.page), std::string::npos) << opened[0];
  }
}

// The links that open a page of the site: 找回密码 in the login dialog (shown before the site's
// late answer, whose address it takes) and 详情 in the system message popup after the login.
// Without a browser each says so in a box; with one the site's page opens. The popup sits
// clear of the main window's status strip and goes once its link is clicked.
class LobbyPageLinksTest : public LobbyScenarioTest {
 protected:
  void SetUp() override {
    LobbyScenarioTest::SetUp();
    StartSite(R"({"site_query": {"delay": 0.2},
                  "pushes": [{"after": "login", "at": 0.1, "type": 296, "key": "msg",
                              "value": "name=msg;"}]})");
    // The site's address comes with its answer only, as on a first start.
    unsetenv("PLINOVO_SITE_NETINTERFACE");
    ASSERT_NO_FATAL_FAILURE(StartClient());
  }
  void TearDown() override {
    platform::SetSpawnHook(nullptr);
    LobbyScenarioTest::TearDown();
  }
  void ClickRecoveryLink() {
    CLoginDlg* dialog = ShownLoginDialog();
    ASSERT_NE(dialog, nullptr);
    POINT at{293 + 12, 185 + 8};
    dialog->ClientToScreen(&at);
    harness_.Click(at.x, at.y);
  }
  // Logs in, waits for the popup with its page and clicks its 详情 link.
  void ClickDetailsLink() {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    CSysMsgDlg* popup = nullptr;
    platform::ctl::HtmlView* page = nullptr;
    RECT link{};
    ASSERT_TRUE(WaitFor([&] {
      popup = FindShownWindow<CSysMsgDlg>();
      HWND browser = popup ? ::GetDlgItem(popup->m_hWnd, CSysMsgDlg::kBrowserId) : nullptr;
      page =
          browser ? platform::ctl::HtmlView::FromHandle(::GetWindow(browser, GW_CHILD)) : nullptr;
      if (page == nullptr) return false;
      for (const platform::ctl::HtmlLink& l : page->Links())
        if (l.text == u"详情") {
          link = l.rect;
          return true;
        }
      return false;
    })) << "no system message popup with its 详情 link";
    // Clear of the status strip: the main window's rows under the lobby.
    RECT placed{}, lobby_rect{}, frame{}, covered{};
    ::GetWindowRect(popup->m_hWnd, &placed);
    ::GetWindowRect(lobby()->m_hWnd, &lobby_rect);
    ::GetWindowRect(main_, &frame);
    const RECT strip{frame.left, lobby_rect.bottom, frame.right, frame.bottom};
    EXPECT_FALSE(::IntersectRect(&covered, &placed, &strip))
        << "the popup (" << placed.top << ".." << placed.bottom << ") covers the strip ("
        << strip.top << ".." << strip.bottom << ")";
    popup_ = popup->m_hWnd;
    POINT at{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    ::ClientToScreen(page->hwnd(), &at);
    harness_.Click(at.x, at.y);
  }
  HWND popup_ = nullptr;
};

TEST_F(LobbyPageLinksTest, WithoutAWebBrowserEachLinkSaysSoInABox) {
  platform::SetSpawnHook(
      [](const std::string&, const std::vector<std::string>&, const std::string&) {
        return platform::SpawnResult{ENOENT, 0};
      });
  for (int link = 0; link < 2; ++link) {
    SCOPED_TRACE(link == 0 ? "找回密码" : "详情");
    Answered answered;
    harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
    if (link == 0)
      ASSERT_NO_FATAL_FAILURE(ClickRecoveryLink());
    else
      ASSERT_NO_FATAL_FAILURE(ClickDetailsLink());
    ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "no box";
    EXPECT_NE(answered.texts[0].Find(u"浏览器"), -1);
    harness_.RunUntilIdle();
    EXPECT_EQ(ShownBox(), nullptr);
  }
  EXPECT_FALSE(::IsWindowVisible(popup_)) << "the popup stayed";
}

TEST_F(LobbyPageLinksTest, WithAWebBrowserEachLinkOpensTheSitesPage) {
  std::vector<std::string> opened;
  platform::SetSpawnHook(
      [&opened](const std::string&, const std::vector<std::string>& args, const std::string&) {
        opened.push_back(OpenedAddress(args.empty() ? std::string() : args.back()));
        return platform::SpawnResult{0, 4242};
      });
  const std::string base = "http://127.0.0.1:" + sitesim::StateValue(site_->State(), "http_port");
  ASSERT_NO_FATAL_FAILURE(ClickRecoveryLink());
  harness_.RunUntilIdle();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], base + "/getpwd.aspx");
  ASSERT_NO_FATAL_FAILURE(ClickDetailsLink());
  ASSERT_TRUE(WaitFor([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened[1], base + "/notice.htm");
  EXPECT_EQ(ShownBox(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return !::IsWindowVisible(popup_); })) << "the popup stayed";
}

}  // namespace
}  // namespace app_test
