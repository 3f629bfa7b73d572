// The lobby's web commands against the test site: command links, the session id and the page
// sign (checked by the site's own digest), the toolbar's pages, the options page's signed
// address, the bank and privilege links, the zone panel's requests and the room's favourite and
// points requests on workers.
#include <gtest/gtest.h>
#include <httplib.h>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LobbyWebAddress.h"
#include "client/LobbyWndMessages.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/CBankDlg.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/LobbyListMessages.h"
#include "lobby/LobbyWebRequests.h"
#include "options/COptionDlg.h"
#include "platform/base/process.h"
#include "platform/wnd/posted_records.h"
#include "tests/app/LocalTestSite.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/test_patience.h"
#include "tools/sitesim/digest.h"
#include "tools/sitesim/text.h"
#include "ui/CHtmlCtrl.h"
#include "ui/TreeItemData.h"

namespace app_test {
namespace {

const char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="测试" heartbeat="30" lobby_servers="1">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1" coins="500"/>
    <account name="10002" password="密码2" id="10002" nick="小红" level="1" coins="5"/>
  </accounts>
  <zones><zone id="1" name="热门"/><zone id="2" name="音乐"/></zones>
  <rooms>
    <room id="77" zone="1" name="大厅"/>
    <room id="1234" zone="2" name="ab1"/>
  </rooms>
</site>
)";

std::string Narrow(const CString& text) { return CStringA(text).GetString(); }
CString Wide(const std::string& text) { return CString(CStringA(text.c_str())); }

TEST(LobbyWebAddressTest, CommandParamNeedsAnAmpersandAfterTheValue) {
  struct Case {
    const char16_t* text;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"bank=1&x=2&", u"bank=", u"1"},
      {u"bank=1", u"bank=", u""},  // at the very end: not returned
      {u"a=0&bank=12&", u"bank=", u"12"},
      {u"bank=&", u"bank=", u""},
      {u"privilege=1&", u"bank=", u""},
      {u"", u"bank=", u""},
      {u"bank=1&", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(CLobbyWnd::GetCommandParam(c.text, c.key), CString(c.value));
  }
}

TEST(LobbyWebAddressTest, SessionIdHexAndSignMatchTheSitesDigest) {
  std::vector<uint8_t> id;
  EXPECT_EQ(SessionIdHex(id), CString());
  for (uint8_t b = 0; b < 16; ++b) id.push_back(b);
  EXPECT_EQ(SessionIdHex(id), CString(u"000102030405060708090a0b0c0d0e0f"));
  EXPECT_EQ(SessionIdHex({0xAB, 0xFF}), CString(u"abff"));

  // The site's MD5 (nettle), over the password's GBK bytes.
  const std::string hex = "000102030405060708090a0b0c0d0e0f";
  for (const char* password : {"pass1", "密码2", ""}) {
    SCOPED_TRACE(password);
    const std::string want = sitesim::Md5Hex(hex + sitesim::Md5Hex(sitesim::Ansi(password)));
    EXPECT_EQ(Narrow(PageSignOf(Wide(hex), CString(CStringA(sitesim::Ansi(password).c_str())))),
              want);
    EXPECT_EQ(Narrow(SignedPageAddress(u"http://s/changemoney.aspx?sessionid=", Wide(hex),
                                       CString(CStringA(sitesim::Ansi(password).c_str())))),
              "http://s/changemoney.aspx?sessionid=" + hex + "&sign=" + want);
  }
}

TEST(LobbyWebAddressTest, RoomSearchByNumberOrByEncodedName) {
  const CString base = u"http://s/roomsearch.aspx?sessionid=";
  struct Case {
    const char16_t* text;
    const char* query;
  } cases[] = {
      {u" 1 2 3 4 ", "&roomidx=1234"},
      {u"ab 1", "&ac=ls&roomname=ab1"},
      {u"大 厅", "&ac=ls&roomname=%E5%A4%A7%E5%8E%85"},
      {u"a&b=c#d", "&ac=ls&roomname=a%26b%3Dc%23d"},
      {u"   ", "&ac=ls&roomname="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(Narrow(RoomSearchAddress(base, u"ff", c.text)),
              "http://s/roomsearch.aspx?sessionid=ff" + std::string(c.query));
  }
}

TEST(LobbyWebAddressTest, RequestAddressesAndAnswers) {
  EXPECT_TRUE(LobbyRequestAddress(u"").IsEmpty());
  EXPECT_TRUE(LobbyRequestAddress(u"0http://s/collectroom.aspx?roomid=1").IsEmpty());
  const CString address = LobbyRequestAddress(u"http://s/c?roomid=1");
  EXPECT_EQ(address.Find(u"http://s/c?roomid=1&guid=%7B"), 0) << Narrow(address);
  EXPECT_EQ(address.Find(u'{'), -1);

  EXPECT_EQ(ScoreOfAddress(u"http://s/c?roomid=1&sessionId=ab&score=250"), 250);
  EXPECT_EQ(ScoreOfAddress(u"http://s/c?roomid=1"), 0);
  struct Case {
    const char* body;
    int32_t number;
  } answers[] = {{"0", 0}, {"-1", -1}, {" 3", 3}, {"", 0}, {"<html>", 0}, {"2x", 2}};
  for (const Case& c : answers) {
    // HttpGetString packs the body's bytes two to a unit; a short ASCII body reads the same.
    CString raw;
    const std::string bytes = c.body;
    for (size_t i = 0; i < bytes.size(); i += 2) {
      const auto low = static_cast<unsigned char>(bytes[i]);
      const auto high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
      raw += static_cast<char16_t>(low | (high << 8));
    }
    EXPECT_EQ(ReadAnswerNumber(raw), c.number) << c.body;
  }
}

class TestLobbyWnd : public CLobbyWnd {
 public:
  using CLobbyWnd::BankDialogWindow;
  using CLobbyWnd::m_loginPassword;
  using CLobbyWnd::m_pBankDlg;
  using CLobbyWnd::m_pOptionDlg;
  using CLobbyWnd::m_roomIdText;
  using CLobbyWnd::m_servers;
};

class LobbyWebTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    platform::SetSpawnHook(
        [this](const std::string&, const std::vector<std::string>& args, const std::string&) {
          // The address of a page must never be an argument of the opener: it may carry the
          // session id and a sign.
          const std::string argument = args.empty() ? std::string() : args[0];
          if (argument.find("sign=") != std::string::npos ||
              argument.find("sessionid=") != std::string::npos ||
              argument.find("sessionId=") != std::string::npos)
            ADD_FAILURE() << "an opener's argument holds the session or the sign: " << argument;
          opened_.push_back(OpenedAddress(argument));
          return platform::SpawnResult{0, 4242};
        });
  }
  void TearDown() override {
    platform::SetSpawnHook(nullptr);
    lobby_.reset();
    MainWindowTest::TearDown();
    site_.Stop();
  }

  void StartSite() {
    std::string error;
    ASSERT_TRUE(site_.Start(PrivateRoot() + "/web-site", kSite, &error)) << error;
    base_ = site_.http_base();
  }

  void MakeLobby() {
    lobby_ = std::make_unique<TestLobbyWnd>();
    ASSERT_TRUE(lobby_->CreateInHost(&main()));
    harness_.RunUntilIdle();
    lobby_->m_servers = {ServerEntry{0, 1, site_.lobby_port(), CString(u"127.0.0.1")}};
  }

  void LogIn(const char16_t* account, const char16_t* password) {
    const std::vector<uint8_t> before = lobby_->session_id();
    ASSERT_TRUE(lobby_->PostMessage(WM_LOBBY_LOGIN_WITH, static_cast<WPARAM>(NewHostText(account)),
                                    NewHostText(password)));
    ASSERT_TRUE(WaitFor([&] {
      return !lobby_->session_id().empty() && lobby_->session_id() != before &&
             !lobby_->zones().zones().empty();
    }));
    harness_.RunUntilIdle();
  }

  void StartLoggedIn() {
    StartSite();
    MakeLobby();
    LogIn(u"10001", u"pass1");
  }

  bool WaitFor(const std::function<bool()>& done) {
    return harness_.RunUntil(done, plinovo_test::PatientMs(15000));
  }

  std::string Hex() { return Narrow(SessionIdHex(lobby_->session_id())); }

  // A GET of one of the site's full addresses: its status and body.
  std::pair<int, std::string> Get(const std::string& address) {
    httplib::Client http("127.0.0.1", site_.http_port());
    const std::string target = address.substr(address.find('/', std::string("http://").size()));
    const auto got = http.Get(target);
    return got ? std::make_pair(got->status, got->body) : std::make_pair(-1, std::string());
  }
  int Status(const std::string& address) { return Get(address).first; }

  size_t Count(const std::string& needle) { return site_.Count(needle); }

  std::string MainPageUrl() { return Narrow(lobby_->main_page().GetLocationURL()); }
  bool MainPageAt(const std::string& prefix) {
    return WaitFor([&] { return MainPageUrl().rfind(prefix, 0) == 0; });
  }

  // The calls the room plug-in received with `message`.
  std::vector<PluginCall> RoomCalls(UINT message) {
    std::vector<PluginCall> out;
    if (Plugins().room != nullptr)
      for (const PluginCall& call : Plugins().room->calls)
        if (call.message == message) out.push_back(call);
    return out;
  }

  std::unique_ptr<TestLobbyWnd> lobby_;
  LocalTestSite site_;
  std::vector<std::string> opened_;
  std::string base_;
};

TEST_F(LobbyWebTest, ToolbarOpensTheSitesPagesAndOnlyWebAddresses) {
  StartLoggedIn();
  struct Case {
    UINT command;
    std::string opened;
  } cases[] = {
      {3006, base_ + "index.htm"},
      {3007, base_ + "proxy.aspx"},
      {3009, base_ + "bank.aspx?sessionid=10001"},
      {3010, base_ + "help.htm"},
  };
  for (const Case& c : cases) {
    opened_.clear();
    lobby_->SendMessage(WM_COMMAND, c.command, 0);
    ASSERT_EQ(opened_.size(), 1u) << c.command;
    EXPECT_EQ(opened_[0], c.opened);
  }

  // The score page is signed; the site checks the sign with its own digest.
  opened_.clear();
  lobby_->SendMessage(WM_COMMAND, 3008, 0);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].rfind(base_ + "changemoney.aspx?sessionid=" + Hex() + "&sign=", 0), 0u)
      << opened_[0];
  EXPECT_EQ(Status(opened_[0]), 200);
  EXPECT_EQ(
      Status(base_ + "changemoney.aspx?sessionid=" + Hex() + "&sign=" + sitesim::Md5Hex("wrong")),
      403);

  // A site that hands out a local file or a program gets nothing opened.
  for (const char16_t* address : {u"file:///etc/passwd", u"/usr/bin/xterm", u"javascript:x"}) {
    opened_.clear();
    lobby_->settings().urls[u"home"] = address;
    lobby_->SendMessage(WM_COMMAND, 3006, 0);
    EXPECT_TRUE(opened_.empty()) << Narrow(address);
  }
}

// The signed pages the room asks for (the cross rank of a site-wide gift, the coin ranking, the
// question page) reach the browser through a forwarding page: the opener's arguments never hold
// the session or the sign (the spawn hook fails the test when they do).
TEST_F(LobbyWebTest, SignedPagesOfTheRoomNeverReachACommandLine) {
  StartLoggedIn();
  struct Case {
    WPARAM value;
    LPARAM kind;
    const char16_t* key;
  } cases[] = {{0, 9, u"crossrank"}, {1, 9, u"usercoin"}, {0, 6, u"sendqus"}};
  for (const Case& c : cases) {
    const std::string page = Narrow(c.key) + ".aspx?sessionid=";
    lobby_->settings().urls[c.key] = Wide(base_ + page);
    opened_.clear();
    lobby_->SendMessage(WM_ROOM_OPEN_PAGE, c.value, c.kind);
    ASSERT_EQ(opened_.size(), 1u) << Narrow(c.key);
    EXPECT_EQ(opened_[0].rfind(base_ + page + Hex() + "&sign=", 0), 0u) << opened_[0];
  }
}

TEST_F(LobbyWebTest, OptionsPageAddressIsSignedOncePerRun) {
  StartLoggedIn();
  COptionDlg& options = static_cast<COptionDlg&>(*lobby_->m_pOptionDlg);
  ASSERT_FALSE(options.IsWindowVisible());
  options.ShowPage(3);
  lobby_->SendMessage(WM_COMMAND, 31793, 0);
  EXPECT_TRUE(options.IsWindowVisible());
  // Handing the dialog the user's record opens it on the first page.
  EXPECT_EQ(options.page(), 1);
  EXPECT_EQ(options.user_info().idText, CString(u"10001"));
  EXPECT_EQ(options.settings(), &lobby_->settings());
  const CString first = lobby_->settings().GetUrl(u"savepwd");
  EXPECT_EQ(first, CLobbyWnd::save_password_url());
  // Built by an earlier test of this run, or here for this session: signed either way.
  EXPECT_NE(first.Find(u"&sign="), -1) << Narrow(first);
  if (Narrow(first).find(Hex()) != std::string::npos) {
    EXPECT_EQ(Status(Narrow(first)), 200);
  }

  // Another account logs in: the address stays the first one.
  options.ShowWindow(SW_HIDE);
  LogIn(u"10002", u"密码2");
  lobby_->SendMessage(WM_COMMAND, 31793, 0);
  EXPECT_EQ(lobby_->settings().GetUrl(u"savepwd"), first);
  EXPECT_EQ(options.user_info().idText, CString(u"10002"));
}

TEST_F(LobbyWebTest, BankAndPrivilegeLinksOpenTheirDialogs) {
  StartLoggedIn();
  // Neither page exists before it is first opened.
  EXPECT_EQ(lobby_->m_pBankDlg[0], nullptr);
  EXPECT_EQ(lobby_->m_pBankDlg[1], nullptr);
  CBankDlg& bank = *lobby_->BankDialogWindow(0);
  CBankDlg& privilege = *lobby_->BankDialogWindow(1);
  struct Case {
    WPARAM index;
    const char16_t* text;
    bool bank_shown, privilege_shown;
  } cases[] = {
      {16, u"bank=1", false, false},  // no "&" after the value
      {16, u"bank=2&", false, false},     {17, u"bank=1&", false, false},
      {5, u"bank=1&", false, false},      {16, u"bank=1&x=2&", true, false},
      {17, u"privilege=1&", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    bank.ShowWindow(SW_HIDE);
    privilege.ShowWindow(SW_HIDE);
    lobby_->PostMessage(WM_HTML_COMMAND, c.index, NewHtmlMessageText(c.text));
    harness_.RunUntilIdle();
    EXPECT_EQ(bank.IsWindowVisible() != FALSE, c.bank_shown);
    EXPECT_EQ(privilege.IsWindowVisible() != FALSE, c.privilege_shown);
  }
  // Each is titled as the lobby names it.
  CString title;
  bank.GetWindowText(title);
  EXPECT_EQ(title, CString(u"银行"));
  privilege.GetWindowText(title);
  EXPECT_EQ(title, CString(u"我的权限"));
  const std::string query = "?sessionId=" + Hex() + "&guid=%7B";
  EXPECT_TRUE(WaitFor([&] {
    return Narrow(bank.html().GetLocationURL()).rfind(base_ + "bankcenter.aspx" + query, 0) == 0;
  })) << Narrow(bank.html().GetLocationURL());
  EXPECT_TRUE(WaitFor([&] {
    return Narrow(privilege.html().GetLocationURL()).rfind(base_ + "privilege.aspx" + query, 0) ==
           0;
  })) << Narrow(privilege.html().GetLocationURL());
}

TEST_F(LobbyWebTest, ZonePanelRequestsNavigateTheMainPage) {
  StartLoggedIn();
  const std::string session = Hex();
  auto post = [&](WPARAM kind, LPARAM payload) {
    ASSERT_TRUE(lobby_->PostMessage(WM_LOBBY_LIST, kind, payload));
    harness_.RunUntilIdle();
  };

  post(kLobbyListZone,
       reinterpret_cast<LPARAM>(new ZoneLink{2, Wide(base_ + "zone.aspx?zoneid=2")}));
  EXPECT_TRUE(MainPageAt(base_ + "zone.aspx?zoneid=2&sessionId=" + session + "&guid=%7B"))
      << MainPageUrl();

  post(kLobbyListSearch, NewHostText(u" 1 2 3 4 "));
  EXPECT_TRUE(MainPageAt(base_ + "roomsearch.aspx?sessionid=" + session + "&roomidx=1234"))
      << MainPageUrl();
  post(kLobbyListSearch, NewHostText(u"ab 1"));
  EXPECT_TRUE(MainPageAt(base_ + "roomsearch.aspx?sessionid=" + session + "&ac=ls&roomname=ab1"))
      << MainPageUrl();
  // The site finds room 1234 both ways and lists its room link.
  for (const char* query : {"&roomidx=1234", "&ac=ls&roomname=ab1"}) {
    const auto [status, body] = Get(base_ + "roomsearch.aspx?sessionid=" + session + query);
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("room.aspx?roomid=1234&amp;"), std::string::npos) << body;
    EXPECT_EQ(body.find("roomid=77&amp;"), std::string::npos) << body;
  }

  post(kLobbyListLobbyPage, 0);
  EXPECT_TRUE(MainPageAt(base_ + "lobby.aspx?sessionid=" + session)) << MainPageUrl();

  // Link items: each asks the lobby server for its branch (38); kind 3 opens the browser, kind 0
  // nothing, others the main page. A link to a local file goes nowhere.
  const size_t lists = Count("\"type\":38");
  struct Link {
    int kind;
    std::string address;
    bool opened;
    bool navigated;
  } links[] = {
      {3, base_ + "help.htm?a=1", true, false},
      {0, base_ + "help.htm?a=2", false, false},
      {1, base_ + "zone.aspx?zoneid=1", false, true},
      {3, "file:///etc/passwd?a=1", false, false},
  };
  for (const Link& link : links) {
    SCOPED_TRACE(link.address);
    opened_.clear();
    auto* item = new TreeItemData;
    item->value = 1;
    item->link_kind = link.kind;
    item->text3 = Wide(link.address);
    post(kLobbyListTreeLink, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(opened_.size(), link.opened ? 1u : 0u);
    if (link.opened) {
      EXPECT_EQ(opened_[0].rfind(link.address + "&sessionId=" + session + "&guid=%7B", 0), 0u);
    }
    if (link.navigated) {
      EXPECT_TRUE(MainPageAt(link.address + "&sessionId=" + session)) << MainPageUrl();
    }
  }
  EXPECT_TRUE(WaitFor([&] { return Count("\"type\":38") == lists + std::size(links); }));
}

TEST_F(LobbyWebTest, WithoutASessionTheRequestsAreDroppedAndFreed) {
  StartSite();
  MakeLobby();
  ASSERT_TRUE(lobby_->session_id().empty());
  auto* item = new TreeItemData;
  item->link_kind = 3;
  item->text3 = Wide(base_ + "help.htm?");
  lobby_->PostMessage(WM_LOBBY_LIST, kLobbyListTreeLink, reinterpret_cast<LPARAM>(item));
  lobby_->PostMessage(WM_LOBBY_LIST, kLobbyListSearch, NewHostText(u"77"));
  lobby_->PostMessage(
      WM_LOBBY_LIST, kLobbyListZone,
      reinterpret_cast<LPARAM>(new ZoneLink{1, Wide(base_ + "zone.aspx?zoneid=1")}));
  harness_.RunUntilIdle();
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(Count("zone.aspx"), 0u);
  // Queued when the window goes: the queue frees them (the sanitizer build checks).
  platform::wnd::PostRecordMessage(lobby_->m_hWnd, WM_LOBBY_LIST, kLobbyListSearch,
                                   NewHostText(u"77"), &FreeQueuedLobbyList);
  lobby_->DestroyWindow();
  harness_.RunUntilIdle();
}

TEST_F(LobbyWebTest, FavouriteAndPointsAnswersReachTheRoom) {
  StartLoggedIn();
  OpenRoom();
  auto favourite = [&](const char16_t* room) {
    lobby_->m_roomIdText = room;
    const size_t before = RoomCalls(WM_HOST_FAVOURITE_ANSWER).size();
    lobby_->PostMessage(WM_HOST_ADD_FAVOURITE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return RoomCalls(WM_HOST_FAVOURITE_ANSWER).size() > before; }));
    return RoomCalls(WM_HOST_FAVOURITE_ANSWER).back().lparam;
  };
  EXPECT_EQ(favourite(u"77"), 1);
  EXPECT_EQ(favourite(u"77"), 2);
  EXPECT_EQ(favourite(u"99"), 3);

  // Only a successful exchange ("0") asks the lobby server for the balances again (256); the
  // login's own request has been answered before the first exchange.
  ASSERT_TRUE(WaitFor([&] { return lobby_->own_user().coins == 500; }));
  const size_t infos = Count("\"type\":256");
  lobby_->m_roomIdText = u"77";
  struct Case {
    const char16_t* amount;
    WPARAM score;
    LPARAM result;
  } cases[] = {{u"9999", 9999, -1}, {u"1&score=1", 1, -1}, {u"100", 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.amount));
    const size_t before = RoomCalls(WM_HOST_POINTS_ANSWER).size();
    lobby_->PostMessage(WM_LOBBY_CHANGE_SCORE, 0, NewHostText(c.amount));
    ASSERT_TRUE(WaitFor([&] { return RoomCalls(WM_HOST_POINTS_ANSWER).size() > before; }));
    const PluginCall answer = RoomCalls(WM_HOST_POINTS_ANSWER).back();
    EXPECT_EQ(answer.wparam, c.score);
    EXPECT_EQ(answer.lparam, c.result);
  }
  EXPECT_TRUE(WaitFor([&] { return Count("\"type\":256") == infos + 1; }));
  // Every answer above was handled, so a request they asked for went out on the lobby's
  // connection before a keep-alive sent now: the site has it once it has the keep-alive.
  const size_t keep_alives = Count("\"type\":28");
  const gep_msg_empty keep_alive;
  ASSERT_GE(lobby_->login_session()->Send(28, &keep_alive), 0);
  ASSERT_TRUE(WaitFor([&] { return Count("\"type\":28") > keep_alives; }));
  EXPECT_EQ(Count("\"type\":256"), infos + 1);
  // Room ids and amounts are query values: the "&score=1" above travelled encoded.
  EXPECT_EQ(Count("score=1%26score%3D1"), 1u);
}

TEST_F(LobbyWebTest, AnswerArrivingAfterTheWindowIsGoneGoesNowhere) {
  HeldPage page("/collectroom.aspx", "1", "text/plain");
  MakeLobby();
  OpenRoom();
  lobby_->settings().urls[u"collectroom"] = Wide(page.Url("?roomid="));
  lobby_->m_roomIdText = u"77";
  lobby_->SendMessage(WM_HOST_ADD_FAVOURITE, 0, 0);
  ASSERT_EQ(lobby_->pending_workers(), 1u);
  ASSERT_TRUE(WaitFor([&] { return page.asked_.load(); }));
  lobby_->DestroyWindow();
  page.Release();
  // The worker is the program's: its owner never waits for it, so the test does.
  ASSERT_TRUE(WaitFor([&] { return lobby_->pending_workers() == 0; }));
  lobby_.reset();
  EXPECT_TRUE(page.answered_);
  harness_.RunUntilIdle();
  EXPECT_TRUE(RoomCalls(WM_HOST_FAVOURITE_ANSWER).empty());

  // A turned-off request starts no worker.
  MakeLobby();
  lobby_->settings().urls[u"collectroom"] = u"0";
  lobby_->SendMessage(WM_HOST_ADD_FAVOURITE, 0, 0);
  EXPECT_EQ(lobby_->pending_workers(), 0u);
}

}  // namespace
}  // namespace app_test
