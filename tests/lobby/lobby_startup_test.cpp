// The lobby window's start: the launch URL, the texts handed to it, the server configuration
// with its probes, and the login session's list.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lobby/CLobbyWnd.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "lobby/ServerList.h"
#include "kycom/msg/gep_msg_records.h"
#include "platform/wnd/test_harness.h"
#include "shell/CEnvConfig.h"
#include "shell/CRegisterKey.h"
#include "shell/ShellValues.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/ClosedPort.h"
#include "ui/CHtmlCtrl.h"

namespace {

using app_test::ClosedPort;

// A tail of two characters or fewer gives an empty address, yet the double slash still counts as
// found: "//ab" and a bare "//" both report true with no text. Later double slashes are plain
// text, so "a//roomid=1&xy//zz" loses just "zz" and keeps its second pair.
TEST(LaunchUrl, TakesTheTextAfterTheFirstDoubleSlashWithoutItsLastTwoCharacters) {
  struct Case {
    const char16_t* line;
    bool found;
    const char16_t* url;
  };
  const Case cases[] = {
      {u"\"/opt/p/Plinovo\" \"Plinovo://roomid=7&type=1&/\"", true, u"roomid=7&type=1&"},
      {u"\"/opt/p/Plinovo\"", false, u""},
      {u"\"/opt/p/Plinovo\" \"Plinovo://ab", true, u""},
      {u"\"/opt/p/Plinovo\" \"Plinovo://", true, u""},
      {u"a//roomid=1&xy//zz", true, u"roomid=1&xy//"},
      {u"x//abc", true, u"a"},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the case.
    bool found = !c.found;
    EXPECT_EQ(CLobbyWnd::ExtractLaunchUrl(c.line, &found), CString(c.url));
    EXPECT_EQ(found, c.found);
  }
}

// The lobby window with a record of the HTML commands it is sent.
class TestLobbyWnd : public CLobbyWnd {
 public:
  std::vector<CString> commands;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    // The override takes over ownership of the text: it is copied into the record, then freed.
    // Returning here keeps the base class from handling a message whose text is already gone.
    if (message == WM_HTML_COMMAND) {
      commands.push_back(HtmlMessageText(lparam));
      FreeHtmlMessageText(lparam);
      return 0;
    }
    return CLobbyWnd::WindowProc(message, wparam, lparam);
  }
  using CLobbyWnd::m_answeringServers;
};

class LobbyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    ASSERT_TRUE(host_.CreateEx(0, nullptr, u"host", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr));
    lobby_ = std::make_unique<TestLobbyWnd>();
    ASSERT_TRUE(lobby_->CreateInHost(&host_));
    harness_.RunUntilIdle();
    CRegisterKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Plinovo", KEY_ALL_ACCESS), ERROR_SUCCESS);
    // Both values outlive a test. A leftover "nettype" would choose the preferred line, and a
    // leftover "ServerAddrs" would add servers to a login's list.
    key.DeleteValue(u"nettype");
    key.DeleteValue(u"ServerAddrs");
  }
  // The window is destroyed while its object still exists, and the loop then runs until idle so
  // that messages left behind are handled before the next test. The flag is put back because two
  // tests set it to 1.
  void TearDown() override {
    lobby_->DestroyWindow();
    lobby_.reset();
    harness_.RunUntilIdle();
    SetServerAddrFlag(0);
  }

  static gep_msg_129 Config(int servers, int first_id, const char16_t* domain) {
    gep_msg_129 config;
    gep_site_record site;
    if (domain != nullptr) site.items.push_back({1, domain});
    std::u16string lines;
    for (int i = 0; i < servers; ++i) {
      const uint16_t port = ClosedPort();
      lines += u"127.0.0.1:" + std::u16string(CString(std::to_string(port).c_str()).view()) + u":" +
               std::u16string(CString(std::to_string(i + 1).c_str()).view()) + u":0;";
      config.servers.push_back(
          {0, static_cast<uint8_t>(i == 0 ? first_id : i + 1), port, u"127.0.0.1"});
    }
    site.items.push_back({11, lines});
    config.sites.push_back(site);
    return config;
  }
  // Looks at every slot, since an empty one can lie between two that are in use.
  int ProbeCount() const {
    int n = 0;
    for (int slot = 0; slot < kMaxProbes; ++slot) n += lobby_->probe(slot) != nullptr;
    return n;
  }

  // Declared first so that it is destroyed last, after the lobby and its host window.
  platform::wnd::Harness harness_;
  CWnd host_;
  std::unique_ptr<TestLobbyWnd> lobby_;
};

TEST_F(LobbyWindowTest, StartsTheSiteQueryAndItsRetryTimer) {
  EXPECT_NE(lobby_->site_query(), nullptr);
  EXPECT_TRUE(lobby_->site_query()->is_site_query());
  EXPECT_EQ(lobby_->configured_servers().size(), 0u);
  // Without the environment's word the query goes where the site's configuration says.
  EXPECT_EQ(Singleton<CEnvConfig>::Instance()->GetSiteQueryHosts(), CString(u"127.0.0.1"));
  EXPECT_EQ(Singleton<CEnvConfig>::Instance()->GetSiteQueryPort(), 3210);
}

TEST_F(LobbyWindowTest, ServerConfigSetsTheDomainTheListTheLineAndAtMostTenProbes) {
  const gep_msg_129 twelve = Config(12, 0, u"127.0.0.1:8080");
  // Passing the pending query marks this configuration as its answer. The query is gone
  // afterwards, so its pointer must not be kept across the call.
  lobby_->OnServerConfig(lobby_->site_query(), &twelve);
  EXPECT_EQ(lobby_->site_query(), nullptr) << "the answered query is released";
  EXPECT_EQ(lobby_->settings().netInterface, CString(u"127.0.0.1:8080"));
  EXPECT_EQ(lobby_->settings().GetUrl(u"pwd"), CString(u"http://127.0.0.1:8080/getpwd.aspx"));
  EXPECT_EQ(lobby_->configured_servers().size(), 12u);
  EXPECT_EQ(lobby_->preferred_line(), 1) << "a first address record of line 0 means line 1";
  EXPECT_EQ(ProbeCount(), 10);
  // Slot numbers follow the order of the configured list, so servers 11 and 12 are the ones left
  // without a probe.
  for (int slot = 0; slot < kMaxProbes; ++slot) {
    ASSERT_NE(lobby_->probe(slot), nullptr);
    EXPECT_EQ(lobby_->probe(slot)->servers().at(0).port,
              lobby_->configured_servers()[static_cast<size_t>(slot)].port);
  }

  // Probe 1 answers; then a server pushes a configuration of three, the answering one among
  // them: old probes are closed, not added to, and the answering server is not probed again.
  lobby_->OnProbeAnswer(lobby_->probe(1));
  // A repeated answer must not list the server a second time.
  lobby_->OnProbeAnswer(lobby_->probe(1));
  ASSERT_EQ(lobby_->answering_servers().size(), 1u);
  gep_msg_129 three = Config(3, 4, nullptr);
  three.sites[0].items[0].value = std::u16string(
      FormatServerList({lobby_->configured_servers()[0], lobby_->configured_servers()[1],
                        lobby_->configured_servers()[2]})
          .view());
  // A null query stands for a configuration that was pushed rather than asked for.
  lobby_->OnServerConfig(nullptr, &three);
  EXPECT_EQ(lobby_->configured_servers().size(), 3u);
  EXPECT_EQ(lobby_->preferred_line(), 4);
  EXPECT_EQ(ProbeCount(), 2);
  EXPECT_EQ(lobby_->probe(1), nullptr) << "already answering";
  EXPECT_NE(lobby_->probe(0), nullptr);
  EXPECT_NE(lobby_->probe(2), nullptr);
  EXPECT_EQ(lobby_->settings().netInterface, CString(u"127.0.0.1:8080")) << "no kind 1: kept";
}

TEST_F(LobbyWindowTest, TheSavedNetTypeIsThePreferredLine) {
  CRegisterKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Plinovo", KEY_ALL_ACCESS), ERROR_SUCCESS);
  // The saved value is read again at each configuration: 2 wins over the record's 5, while a saved
  // 0 counts as no choice and lets the 5 through.
  key.WriteDword(u"nettype", 2);
  const gep_msg_129 one = Config(1, 5, nullptr);
  lobby_->OnServerConfig(nullptr, &one);
  EXPECT_EQ(lobby_->preferred_line(), 2);
  key.WriteDword(u"nettype", 0);
  lobby_->OnServerConfig(nullptr, &one);
  EXPECT_EQ(lobby_->preferred_line(), 5);
}

TEST_F(LobbyWindowTest, TheLoginListComesFromTheAnsweringThenTheSiteThenTheSavedServers) {
  SetServerAddrFlag(1);
  CRegisterKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Plinovo", KEY_ALL_ACCESS), ERROR_SUCCESS);
  const uint16_t port = ClosedPort();
  // The text holds two entries with the same host and port but different trailing numbers, and an
  // empty entry between them. Only one server may come out of it. No probe has answered and no
  // configuration has arrived, so this saved text is the sole source.
  const CString saved = u"127.0.0.1:" + CString(std::to_string(port).c_str()) +
                        u":2:3;;127.0.0.1:" + CString(std::to_string(port).c_str()) + u":5:6;";
  key.WriteString(u"ServerAddrs", saved);

  lobby_->ConnectLoginSession(u"10001");
  KyComSession* login = lobby_->login_session();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->name(), CString(u"10001"));
  EXPECT_EQ(login->server_count(), 1u) << "the saved duplicate by host and port is skipped";
  EXPECT_NE(login->connection(), nullptr);
  // Closing ends the connection but not the object: the lobby keeps the session, so the pointer
  // can still be compared and read after the second login.
  login->Close();

  // A second login reuses the session under the new account name.
  lobby_->ConnectLoginSession(u"10002");
  EXPECT_EQ(lobby_->login_session(), login);
  EXPECT_EQ(login->name(), CString(u"10002"));
}

TEST_F(LobbyWindowTest, AnsweringServersReplaceTheConfiguredListAtTheFirstLogin) {
  SetServerAddrFlag(1);
  const gep_msg_129 three = Config(3, 1, nullptr);
  lobby_->OnServerConfig(nullptr, &three);
  // Only the third server answers, so the login shrinks the configured list from three entries to
  // that one.
  lobby_->OnProbeAnswer(lobby_->probe(2));
  lobby_->ConnectLoginSession(u"10001");
  ASSERT_EQ(lobby_->configured_servers().size(), 1u);
  EXPECT_EQ(lobby_->configured_servers()[0].port, three.servers[2].port);
  CString saved;
  // The login also saves the reduced list, in the same text form that a later start reads back.
  ASSERT_TRUE(ReadServerAddrs(saved));
  EXPECT_EQ(saved, FormatServerList(lobby_->configured_servers()));
}

TEST_F(LobbyWindowTest, HandedTextsBecomeRoomRequestsAndAreAlwaysFreed) {
  // Each post hands its text to the lobby, which forwards a usable one to itself as an HTML
  // command, where TestLobbyWnd records it. Four posts give two commands, in posting order,
  // because the empty text and the null one ask for nothing.
  lobby_->PostMessage(WM_LOBBY_LAUNCH_TEXT, 0, NewHostText(u"roomid=7&type=1&"));
  lobby_->PostMessage(WM_LOBBY_LAUNCH_TEXT, 0, NewHostText(u""));  // freed, nothing requested
  lobby_->PostMessage(WM_LOBBY_LAUNCH_TEXT, 0, 0);
  lobby_->PostMessage(WM_HOST_ROOM_REQUEST, 0, NewHostText(u"roomid=8&"));
  harness_.RunUntilIdle();
  ASSERT_EQ(lobby_->commands.size(), 2u);
  EXPECT_EQ(lobby_->commands[0], CString(u"roomid=7&type=1&"));
  EXPECT_EQ(lobby_->commands[1], CString(u"roomid=8&"));
}

}  // namespace
