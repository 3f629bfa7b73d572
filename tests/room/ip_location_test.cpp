// The IP location worker against the test site's page (plain, continuation, no closing
// "</li>", hostile markup): one line per lookup in chat view 1, shown as text; only address
// texts reach the page; a room window destroyed during the lookup gets nothing and nothing
// leaks (run under ASan).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "room/core/IpLocation.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/test_patience.h"
#include "tools/sitesim/ip_location_page.h"
#include "tools/sitesim/text.h"

namespace {

using room_test::RoomFixture;

// The handler runs on the server's threads while the test changes the variant, the hold and the
// counter from its own, hence the atomics.
class IpPageServer {
 public:
  IpPageServer() {
    server_.Get("/iplocate.asp", [this](const httplib::Request& q, httplib::Response& a) {
      // Counted before the hold, so a test can tell that a request has arrived while its answer is
      // still held back.
      ++fetches_;
      // The hold ends when held_ is cleared, or after 1000 steps of 5 ms times the patience
      // factor, so a failed test can't block the server for good.
      for (int i = 0; i < 1000 * plinovo_test::Patience() && held_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sitesim::IpPageRule rule;
      rule.variant = variant_;
      const std::string page =
          sitesim::IpLocationPage(rule, q.get_param_value("ip"), q.get_param_value("jdfwkey"));
      a.set_content(sitesim::Ansi(page), "text/html; charset=gb2312");
    });
    // Binding comes before the thread starts, so the port is known to Template() even before the
    // server listens.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 * plinovo_test::Patience() && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The order matters: a held handler is let go first, then the server is stopped, then the thread
  // is joined, since destroying a joinable std::thread ends the program.
  ~IpPageServer() {
    held_ = false;
    server_.stop();
    thread_.join();
  }
  // The "%s" stays in the text as the place for the address; the template is not formatted here.
  CString Template() const {
    return CString(u"http://127.0.0.1:") + CString(std::to_string(port_).c_str()) +
           u"/iplocate.asp?ip=%s&action=2";
  }

  std::atomic<int> fetches_{0};
  std::atomic<bool> held_{false};
  std::atomic<sitesim::IpPageRule::Variant> variant_{sitesim::IpPageRule::Variant::kPlain};

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

std::unique_ptr<IpLookupRequest> Request(const CString& ip, const CString& label,
                                         const CString& url) {
  auto request = std::make_unique<IpLookupRequest>();
  request->ipText = ip;
  request->label = label;
  request->urlTemplate = url;
  request->timeoutMs = 5000;
  // A pause of 1 ms keeps lookups that fetch the page several times quick.
  request->pauseMs = 1;
  return request;
}

// A count of zero means the workers have ended, not that their lines are in the view: callers
// still run the queue until idle before they look.
bool WaitForWorkers(RoomFixture& f) {
  return f.harness_.RunUntil([] { return IpLookupsRunning() == 0; }, 10000);
}

TEST(IpLocation, AddressTextsAndPlaces) {
  for (const char16_t* ip : {u"10.1.2.3", u"::1", u"2001:db8::5"})
    EXPECT_TRUE(IsIpAddressText(ip)) << platform::Utf16ToUtf8(ip);
  // Near misses: empty, three parts, a valid address with a parameter tacked on, letters, and a
  // trailing space.
  for (const char16_t* ip : {u"", u"10.1.2", u"10.1.2.3&x=1", u"a.b.c.d", u"10.1.2.3 "})
    EXPECT_FALSE(IsIpAddressText(ip)) << platform::Utf16ToUtf8(ip);
  // The place is the text from the first marker to the next "</li>"; a missing end or a missing
  // marker both give an empty text.
  EXPECT_EQ(IpPlaceInPage(u"<li>M：here</li><li>M：there</li>", u"<li>M："), u"here");
  EXPECT_EQ(IpPlaceInPage(u"<li>M：here", u"<li>M："), u"");
  EXPECT_EQ(IpPlaceInPage(u"none", u"<li>M："), u"");
}

TEST(IpLocation, OneLinePerLookupWithTheSitesPlace) {
  using Variant = sitesim::IpPageRule::Variant;
  IpPageServer site;
  RoomFixture f;
  // The fetch counts tell the paths apart: a continuation page costs a second fetch, a text that
  // is no address is turned down with none, and a page that never shows the marker is given up
  // after four.
  struct Case {
    Variant variant;
    const char16_t* ip;
    const char16_t* label;
    const char16_t* line;  // as the view shows it (escaped)
    int fetches;
  } cases[] = {
      {Variant::kPlain, u"10.1.2.3", u"用户IP", u"用户IP(局域网&nbsp;测试市)", 1},
      {Variant::kContinuation, u"10.1.2.4", u"x", u"x(局域网&nbsp;测试市)", 2},
      {Variant::kNoClose, u"10.1.2.5", u"x", u"x(该IP解析错误)", 1},
      {Variant::kPlain, u"10.1.2.6&action=9", u"x", u"x(该IP解析错误)", 0},
      {Variant::kPlain, u"::1", u"x", u"x(该IP解析错误)", 4},  // the page never shows the marker
      {Variant::kPlain, u"10.9.9.9", u"", u"(局域网&nbsp;测试市)", 1},
  };
  for (const Case& c : cases) {
    site.variant_ = c.variant;
    // Resetting is possible because the previous case waited for its worker to end, so no late
    // fetch can be counted here.
    site.fetches_ = 0;
    const int before = f.room_->ViewLineCount(1);
    // The start succeeds even for a text that is no address; the refusal shows up as an error line
    // in the view.
    ASSERT_TRUE(StartIpLookup(Request(c.ip, c.label, site.Template()), f.room_->m_hWnd));
    ASSERT_TRUE(WaitForWorkers(f));
    f.harness_.RunUntilIdle();
    // Exactly one line, whether the lookup took no fetch or four.
    EXPECT_EQ(f.room_->ViewLineCount(1), before + 1) << platform::Utf16ToUtf8(c.ip);
    EXPECT_NE(f.ViewSource(kChatView1).Find(c.line), -1) << platform::Utf16ToUtf8(c.ip);
    EXPECT_EQ(site.fetches_.load(), c.fetches) << platform::Utf16ToUtf8(c.ip);
  }
}

TEST(IpLocation, TheRoomLooksUpOnTheUrlTablesPage) {
  IpPageServer site;
  RoomFixture f;
  EXPECT_FALSE(f.room_->LookUpIpLocation(u"10.1.2.3", u"IP"));  // no URL table yet
  LobbySettings settings;
  settings.urls[u"lookupip"] = site.Template();
  f.room_->m_pLobbySettings = &settings;
  ASSERT_TRUE(f.room_->LookUpIpLocation(u"10.1.2.3", u"IP"));
  ASSERT_TRUE(WaitForWorkers(f));
  f.harness_.RunUntilIdle();
  EXPECT_NE(f.ViewSource(kChatView1).Find(u"IP(局域网&nbsp;测试市)"), -1);
  // settings is declared after f and so destroyed before it; the room must not keep the pointer.
  f.room_->m_pLobbySettings = nullptr;
}

TEST(IpLocation, HostileMarkupIsShownAsText) {
  IpPageServer site;
  site.variant_ = sitesim::IpPageRule::Variant::kHostile;
  RoomFixture f;
  ASSERT_TRUE(StartIpLookup(Request(u"10.1.2.3", u"IP", site.Template()), f.room_->m_hWnd));
  ASSERT_TRUE(WaitForWorkers(f));
  f.harness_.RunUntilIdle();
  const CString view = f.ViewSource(kChatView1);
  EXPECT_EQ(view.Find(u"<a href=\"?link"), -1);
  EXPECT_EQ(view.Find(u"<script"), -1);
  EXPECT_EQ(view.Find(u"<img src=x"), -1);
  // This shows that the site's text did arrive, escaped; without it an empty view would pass the
  // three checks above.
  EXPECT_NE(view.Find(u"&lt;script&gt;"), -1);
}

TEST(IpLocation, ARoomDestroyedDuringTheLookupGetsNothing) {
  IpPageServer site;
  site.held_ = true;
  RoomFixture f;
  ASSERT_TRUE(StartIpLookup(Request(u"10.1.2.3", u"IP", site.Template()), f.room_->m_hWnd));
  // Waiting for the first fetch makes sure the worker is in the middle of its request when the
  // room goes away.
  ASSERT_TRUE(f.harness_.RunUntil([&] { return site.fetches_.load() == 1; }, 5000));
  f.plugin_->Destroy();
  f.plugin_.reset();
  // The answer is released only now, so the worker finishes with the handle of a window that no
  // longer exists. There is no text to check: the test is that the worker ends and that running
  // the queue afterwards does no harm.
  site.held_ = false;
  ASSERT_TRUE(WaitForWorkers(f));
  f.harness_.RunUntilIdle();
}

}  // namespace
