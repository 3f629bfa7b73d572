// CHtmlCtrl: the command words of navigations (exact messages for exact addresses), clicks and
// right clicks on chat-line links, where clicked links may lead, page commands, writes and
// clears, the Backspace rule and command texts that travel with their messages.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/gdi/surface.h"
#include "platform/wnd/input.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"
#include "shell/ChatText.h"
#include "tests/counting_site.h"
#include "tests/test_output.h"
#include "tests/test_patience.h"
#include "ui/CHtmlCtrl.h"

namespace {

struct Posted {
  UINT message;
  WPARAM wparam;
  std::u16string text;
  bool operator==(const Posted& o) const {
    return message == o.message && wparam == o.wparam && text == o.text;
  }
};

// The owner: records what the control posts, copying and freeing the texts as a receiver must.
class Owner : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_HTML_COMMAND || message == WM_ROOM_BROADCAST_LINK) {
      posted.push_back(Posted{message, wparam, HtmlMessageText(lparam)});
      FreeHtmlMessageText(lparam);
      return 0;
    }
    if (message == WM_COMMAND && wparam >= 100) {
      posted.push_back(Posted{message, wparam, u""});
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
  std::vector<Posted> posted;
};

class CHtmlCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner_.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr));
    ASSERT_TRUE(html_.CreateControl(RECT{10, 10, 310, 210}, &owner_, 1005));
    harness_.RunUntilIdle();
  }
  void TearDown() override {
    html_.DestroyWindow();
    owner_.DestroyWindow();
  }

  platform::ctl::HtmlView* View() { return html_.GetHtmlDocument(); }
  // Screen point of the middle of the first link of the view.
  POINT LinkCentre(size_t index = 0) {
    const RECT r = View()->Links().at(index).rect;
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(View()->hwnd(), &p);
    return p;
  }

  platform::wnd::Harness harness_;
  Owner owner_;
  CHtmlCtrl html_;
};

TEST_F(CHtmlCtrlTest, CommandWordsOfNavigations) {
  struct Case {
    const char16_t* address;
    bool cancelled;
    int index;             // -1: nothing posted
    const char16_t* text;  // the command text kept in m_strCommand
  };
  const Case cases[] = {
      {u"about:blank", false, -1, u""},
      {u"http://site/page.htm", false, -1, u""},
      {u"http://site/page.htm?a=1", false, -1, u""},
      {u"http://site/room.htm?roomid=88&", true, 0, u"roomid=88&"},
      {u"http://site/room.htm?ROOMID=88&", true, 0, u"ROOMID=88&"},
      {u"http://site/room.htm?a=1&roomid=88&", false, -1, u"a=1&roomid=88&"},
      {u"about:blank?signid=3&", true, 19, u"signid=3&"},
      {u"about:blank?userid=5&nick=abc&level=3&", true, 4, u"userid=5&nick=abc&level=3&"},
      {u"about:blank?link=http://a.b/c?d=1&", true, 7, u"link=http://a.b/c?d=1&"},
      {u"a&b?userid=5", false, -1, u""},
      {u"about:blank?broomid=9&x", true, 11, u"broomid=9&"},
  };
  for (const Case& c : cases) {
    owner_.posted.clear();
    html_.m_strCommand = u"";
    BOOL cancel = TRUE;
    html_.OnBeforeNavigate2(c.address, 0, nullptr, nullptr, &cancel);
    harness_.RunUntilIdle();
    EXPECT_EQ(cancel != FALSE, c.cancelled) << platform::Utf16ToUtf8(c.address);
    EXPECT_EQ(html_.m_strCommand, c.text) << platform::Utf16ToUtf8(c.address);
    if (c.index < 0) {
      EXPECT_TRUE(owner_.posted.empty()) << platform::Utf16ToUtf8(c.address);
    } else {
      EXPECT_EQ(owner_.posted,
                (std::vector<Posted>{{WM_HTML_COMMAND, static_cast<WPARAM>(c.index), c.text}}))
          << platform::Utf16ToUtf8(c.address);
    }
  }
}

TEST_F(CHtmlCtrlTest, EveryCommandWordHasItsIndex) {
  const char16_t* words[] = {u"roomid=",    u"video=",   u"open=",      u"photo=",    u"userid=",
                             u"close=",     u"url=",     u"link=",      u"money=",    u"name=",
                             u"worldchat=", u"broomid=", u"crossrank=", u"luckgift=", u"flash=",
                             u"replay=",    u"bank=",    u"privilege="};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(HtmlCommandWord(CString(words[i]) + u"1&"), i) << i;
  EXPECT_EQ(HtmlCommandWord(u"signid=1&"), 19);
  EXPECT_EQ(HtmlCommandWord(u"sign=1&"), -1);
  EXPECT_EQ(HtmlCommandWord(u"room"), -1);
}

TEST_F(CHtmlCtrlTest, ClickOnAChatLinkPostsTheCommandAndStays) {
  html_.WriteHtml(u"<dt>张三 进入房间 <a href=\"?roomid=1234&\">去看看</a></dt>");
  harness_.RunUntilIdle();
  const POINT p = LinkCentre();
  harness_.Click(p.x, p.y);
  EXPECT_EQ(owner_.posted, (std::vector<Posted>{{WM_HTML_COMMAND, 0, u"roomid=1234&"}}));
  EXPECT_EQ(View()->Links().size(), 1u);  // the navigation was cancelled
  EXPECT_EQ(html_.GetLocationURL(), u"about:blank");
}

// Whatever a chat line links to, a click leaves the log where it is: the owner gets the
// command or nothing.
TEST_F(CHtmlCtrlTest, ClicksInAChatLogNeverLeaveIt) {
  const struct {
    const char16_t* href;
    std::vector<Posted> posted;
  } cases[] = {
      {u"?page=2&", {}},      {u"file:///etc/hostname", {}},
      {u"/etc/hostname", {}}, {u"http://127.0.0.1:1/page.htm", {}},
      {u"about:blank", {}},   {u"?userid=5&", {{WM_HTML_COMMAND, 4, u"userid=5&"}}},
  };
  for (const auto& c : cases) {
    const std::string href = platform::Utf16ToUtf8(c.href);
    owner_.posted.clear();
    html_.Clear();
    html_.WriteHtml(CString(u"<dt>earlier line</dt><dt><a href=\"") + c.href + u"\">go</a></dt>");
    harness_.RunUntilIdle();
    const POINT p = LinkCentre();
    harness_.Advance(GetDoubleClickTime() + 1);  // one click each, not a double-click
    harness_.Click(p.x, p.y);
    harness_.RunUntilIdle();
    EXPECT_EQ(owner_.posted, c.posted) << href;
    EXPECT_EQ(html_.GetLocationURL(), u"about:blank") << href;
    EXPECT_FALSE(View()->loading()) << href;
    EXPECT_NE(View()->Source().Find(u"earlier line"), -1) << href;
  }
  // The owner's own navigation is not a click: it still loads.
  html_.Navigate2(u"about:blank?fresh");
  EXPECT_EQ(html_.GetLocationURL(), u"about:blank?fresh");
}

// A page the owner loaded keeps its links among the pages it may show: a page of the program's
// own files may lead to the files of its folder and to the web, a web page only to the web.
TEST_F(CHtmlCtrlTest, LinksOfLoadedPagesStayAmongTheirKind) {
  const std::string root = plinovo_test::MakeTestFolder("html_ctrl_pages");
  ASSERT_FALSE(root.empty());
  const std::string folder = root + "/pages";
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen((root + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  httplib::Server server;
  const int port = server.bind_to_any_port("127.0.0.1");
  const std::string web = "http://127.0.0.1:" + std::to_string(port);
  server.Get("/web.htm", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<a href=\"file://" + folder + "/two.htm\">local</a> <a href=\"/more.htm\">more</a>",
        "text/html; charset=utf-8");
  });
  server.Get("/more.htm", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<p>more</p>", "text/html; charset=utf-8");
  });
  // Stops and joins the listener however the test ends.
  struct Listener {
    httplib::Server& server;
    std::thread thread;
    ~Listener() {
      for (int i = 0; i < 500 * plinovo_test::Patience() && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      server.stop();
      thread.join();
    }
  } listener{server, std::thread([&] { server.listen_after_bind(); })};
  // Beside the page's folder, one level up, a file elsewhere on the disk and a link inside the
  // folder that points out of it.
  write("outside.htm", "<p>outside</p>");
  std::filesystem::create_symlink(root + "/outside.htm", folder + "/link.htm");
  write("pages/one.htm",
        "<a href=\"../outside.htm\">up</a> <a href=\"file:///etc/hostname\">etc</a> "
        "<a href=\"link.htm\">link</a> <a href=\"two.htm\">two</a>");
  write("pages/two.htm", "<a href=\"" + web + "/web.htm\">web</a>");
  const auto wait_for_page = [&] {
    for (int i = 0; i < 500 * plinovo_test::Patience() && View()->loading(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      harness_.RunUntilIdle();
    }
    harness_.RunUntilIdle();
  };
  const auto click_link = [&](size_t index) {
    const POINT p = LinkCentre(index);
    harness_.Click(p.x, p.y);
    wait_for_page();
  };
  const auto location = [&] { return platform::Utf16ToUtf8(html_.GetLocationURL().view()); };

  html_.Navigate2(CString(platform::Utf8ToUtf16("file://" + folder + "/one.htm")));
  wait_for_page();
  ASSERT_EQ(View()->Links().size(), 4u);
  for (size_t outside = 0; outside < 3; ++outside) {
    click_link(outside);  // out of the page's folder: refused
    EXPECT_NE(location().find("/pages/one.htm"), std::string::npos) << outside << location();
    ASSERT_EQ(View()->Links().size(), 4u);
  }
  click_link(3);  // own files to own files
  ASSERT_EQ(View()->Links().size(), 1u);
  EXPECT_NE(location().find("/two.htm"), std::string::npos) << location();
  click_link(0);  // own files to the web
  EXPECT_EQ(location(), web + "/web.htm");
  ASSERT_EQ(View()->Links().size(), 2u);
  click_link(0);  // the web to a local file: refused
  EXPECT_EQ(location(), web + "/web.htm");
  ASSERT_EQ(View()->Links().size(), 2u);
  click_link(1);  // the web to the web
  EXPECT_EQ(location(), web + "/more.htm");
  EXPECT_TRUE(owner_.posted.empty());
  std::filesystem::remove_all(root);
}

TEST_F(CHtmlCtrlTest, TextsTravelWithTheirMessages) {
  // Two commands before the owner handles either: each message keeps its own text.
  BOOL cancel = FALSE;
  html_.OnBeforeNavigate2(u"about:blank?userid=1&", 0, nullptr, nullptr, &cancel);
  html_.OnBeforeNavigate2(u"about:blank?roomid=2&", 0, nullptr, nullptr, &cancel);
  harness_.RunUntilIdle();
  EXPECT_EQ(owner_.posted, (std::vector<Posted>{{WM_HTML_COMMAND, 4, u"userid=1&"},
                                                {WM_HTML_COMMAND, 0, u"roomid=2&"}}));
}

TEST_F(CHtmlCtrlTest, RightClicksOnLinksAndTheContextMenuRule) {
  html_.WriteHtml(
      u"<dt><a href=\"?broomid=9&\">房间</a> <a href=\"?userid=5&level=3&\">李四</a> "
      u"<a href=\"?roomid=1&\">r</a> text</dt>");
  harness_.RunUntilIdle();
  POINT broom = LinkCentre(0), user = LinkCentre(1), room = LinkCentre(2);
  EXPECT_EQ(html_.OnShowContextMenu(platform::ctl::kHtmlMenuAnchor, &broom, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(html_.OnShowContextMenu(platform::ctl::kHtmlMenuAnchor, &user, nullptr, nullptr), S_OK);
  EXPECT_EQ(html_.OnShowContextMenu(platform::ctl::kHtmlMenuAnchor, &room, nullptr, nullptr), S_OK);
  harness_.RunUntilIdle();
  EXPECT_EQ(owner_.posted,
            (std::vector<Posted>{{WM_ROOM_BROADCAST_LINK, 1, u"broomid=9&"},
                                 {WM_ROOM_BROADCAST_LINK, 0, u"userid=5&level=3&"}}));
  POINT text{0, 0};
  EXPECT_EQ(html_.OnShowContextMenu(platform::ctl::kHtmlMenuDefault, &text, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(html_.OnShowContextMenu(platform::ctl::kHtmlMenuControl, &text, nullptr, nullptr),
            S_FALSE);
  EXPECT_EQ(html_.OnShowContextMenu(platform::ctl::kHtmlMenuTextSelection, &text, nullptr, nullptr),
            S_FALSE);
  html_.m_bHideContextMenu = 0;
  EXPECT_EQ(html_.OnShowContextMenu(platform::ctl::kHtmlMenuDefault, &text, nullptr, nullptr),
            S_FALSE);

  // A real right click reaches the same rule through the browser.
  owner_.posted.clear();
  ::ScreenToClient(View()->hwnd(), &broom);
  PostMessageW(View()->hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(broom.x, broom.y));
  harness_.RunUntilIdle();
  EXPECT_EQ(owner_.posted, (std::vector<Posted>{{WM_ROOM_BROADCAST_LINK, 1, u"broomid=9&"}}));
}

TEST_F(CHtmlCtrlTest, PageCommandsPostTheirIds) {
  static const HtmlCommandEntry table[] = {
      {u"refresh", 101}, {u"Close", 102}, {u"close", 103}, {nullptr, 0}};
  html_.OnPageCommand(u"CLOSE");  // no table yet: nothing
  html_.m_pCommandTable = table;
  html_.OnPageCommand(u"CLOSE");
  html_.OnPageCommand(u"other");
  harness_.RunUntilIdle();
  EXPECT_EQ(owner_.posted, (std::vector<Posted>{{WM_COMMAND, 102, u""}, {WM_COMMAND, 103, u""}}));
}

TEST_F(CHtmlCtrlTest, WritesClearsAndScrolling) {
  html_.m_bAutoScroll = 1;
  for (int i = 0; i < 40; ++i) html_.WriteHtml(u"<dt>line</dt>");
  platform::ctl::HtmlView* view = View();
  EXPECT_GT(view->ScrollY(), 0);
  EXPECT_EQ(view->ScrollY() + 204, view->ScrollHeight());  // the browser is 4 px taller
  EXPECT_EQ(view->Source().Find(u"<dt>line</dt><dt>line</dt>"), 0);
  html_.m_bHideScrollBar = 1;
  html_.WriteHtml(u"<dt>x</dt>");
  EXPECT_TRUE(view->scroll_bar_hidden());
  html_.Clear();
  EXPECT_TRUE(view->Source().IsEmpty());
  EXPECT_EQ(view->ScrollY(), 0);
}

// The road of a chat line: the chat text format turned into HTML, written into the view,
// painted in the sender's colour with its face picture.
TEST_F(CHtmlCtrlTest, FormattedChatLineShowsItsColourAndFace) {
  const std::string folder = plinovo_test::MakeTestFolder("html_face");
  ASSERT_FALSE(folder.empty());
  std::filesystem::create_directories(folder + "/face");
  HBITMAP green = CreateBitmap(10, 10, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, green);
  RECT all{0, 0, 10, 10};
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  ASSERT_TRUE(platform::gdi::SaveBitmapPng(green, folder + "/face/12.gif"));
  DeleteObject(green);

  LOGFONTW font{};
  font.lfWeight = 700;
  font.lfHeight = 16;
  const CString line =
      FormatChatLine(u"红字 [/12] hi", u"", font, RGB(255, 0, 0), u"http://127.0.0.1:1",
                     CString(platform::WindowsPath(folder + "/face")));
  html_.WriteHtml(line);
  harness_.RunUntilIdle();
  // The face is read and decoded on the view's worker.
  platform::ctl::HtmlView* view = html_.GetHtmlDocument();
  ASSERT_NE(view, nullptr);
  platform::wnd::PaintTree(owner_.m_hWnd);
  ASSERT_TRUE(harness_.RunUntil([&] { return view->pictures_pending() == 0; }, 10000));
  platform::wnd::PaintTree(owner_.m_hWnd);
  int w = 0, h = 0, stride = 0;
  const uint32_t* px =
      platform::gdi::SurfacePixels(platform::wnd::WindowSurface(owner_.m_hWnd), &w, &h, &stride);
  ASSERT_TRUE(px);
  int red = 0, face = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 10; x < 300; ++x) {
      const uint32_t v =
          px[static_cast<size_t>(y) * static_cast<size_t>(stride / 4) + static_cast<size_t>(x)];
      const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      if (r > 150 && g < 100 && b < 100) ++red;
      if (r == 0 && g == 255 && b == 0) ++face;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(face, 100);  // the whole 10 x 10 picture
  std::filesystem::remove_all(folder);
}

// Chat lines of faces only the site has, a hundred lines a second of the clock: the view asks
// for at most HtmlView::kWrittenPicturesPerSecond new addresses a second, each face once however
// many zeros its number was written with.
TEST_F(CHtmlCtrlTest, ChatLinesAskTheSiteForNewFacesAtABoundedRate) {
  plinovo_test::CountingSite faces;
  faces.Count(R"(/face/\d+\.gif)");
  const CString site(platform::Utf8ToUtf16(faces.Start()));
  platform::ctl::HtmlView* view = View();
  ASSERT_NE(view, nullptr);
  html_.m_bAutoScroll = 1;
  LOGFONTW font{};
  font.lfHeight = 12;
  const int rate = static_cast<int>(platform::ctl::HtmlView::kWrittenPicturesPerSecond);
  int face = 100;
  for (int second = 0; second < 3; ++second) {
    for (int line = 0; line < 100; ++line) {
      std::u16string text = u"[/1][/01][/001]";
      for (int i = 0; i < 10; ++i)
        text += u"[/" + platform::Utf8ToUtf16(std::to_string(face++)) + u"]";
      html_.WriteHtml(FormatChatLine(CString(text), u"", font, 0, site, u"/nowhere"));
      harness_.Advance(10);
    }
    ASSERT_TRUE(harness_.RunUntil([&] { return view->pictures_pending() == 0; },
                                  10000 * plinovo_test::Patience()));
    const auto [addresses, total, most] = faces.counts();
    EXPECT_LE(total, rate * (second + 2)) << "after second " << second;
    EXPECT_EQ(most, 1);
    EXPECT_EQ(faces.count("/face/1.gif"), 1) << "face 1 under its one address";
  }
  std::printf("300 lines naming %d faces in 3 s of the clock: %d requests\n", face - 100 + 1,
              faces.counts().total);
}

TEST(CHtmlCtrlWithoutWindow, WritesDoNothing) {
  platform::wnd::Harness harness;
  CHtmlCtrl html;
  html.WriteHtml(u"<dt>x</dt>");
  html.Clear();
  html.ScrollToEnd();
  EXPECT_EQ(html.GetHtmlDocument(), nullptr);
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"o", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  ASSERT_TRUE(html.CreateControl(RECT{0, 0, 50, 50}, &owner, 1));
  html.DestroyWindow();
  EXPECT_EQ(html.GetHtmlDocument(), nullptr);
  html.WriteHtml(u"<dt>x</dt>");  // after destruction: nothing, no crash
  owner.DestroyWindow();
}

TEST_F(CHtmlCtrlTest, BackspaceIsKeptOnlyForTheFocusedField) {
  html_.WriteHtml(u"<dt>name <input value=ab></dt><dt>text</dt>");
  harness_.RunUntilIdle();
  MSG msg{View()->hwnd(), WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
  EXPECT_TRUE(html_.PreTranslateMessage(&msg));  // the body has the focus: swallowed
  // Focus the field; Backspace then reaches it, wherever the mouse is.
  const platform::ctl::html::HtmlNode* field = nullptr;
  int field_x = 0;
  for (int x = 0; x < 300 && !field; x += 4) {
    const auto* e = View()->ElementAt(POINT{x, 14});
    if (e && e->Is("input")) field = e, field_x = x;
  }
  ASSERT_TRUE(field);
  POINT p{field_x + 4, 14};
  ::ClientToScreen(View()->hwnd(), &p);
  harness_.Click(p.x, p.y);
  EXPECT_FALSE(html_.PreTranslateMessage(&msg));
  harness_.Key(VK_BACK);
  EXPECT_EQ(field->value, u"a");
  MSG other{View()->hwnd(), WM_KEYDOWN, VK_DOWN, 0, 0, {0, 0}};
  EXPECT_FALSE(html_.PreTranslateMessage(&other));
}

}  // namespace
