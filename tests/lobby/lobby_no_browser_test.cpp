// The lobby's page buttons (首页, 代理, 积分, 充值, 帮助) on a machine with and without a web
// browser, clicked on the real main window logged in at the test site in this process.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMsgBoxDlg.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/LobbyLayout.h"
#include "platform/base/process.h"
#include "platform/wnd/window.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"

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

}  // namespace
}  // namespace app_test
