// The lobby window's face: where its children go for a window size, the panel toggle and the
// splitter drag, the painted user area (level line, quick link, avatar), the quick link and
// avatar clicks, the lobby menu, and pictures of the whole face at two sizes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/HostText.h"
#include "client/LobbySettings.h"
#include "client/LobbyWndMessages.h"
#include "client/ServerEntry.h"
#include "client/UserLevel.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CSplitWnd.h"
#include "lobby/LobbyLayout.h"
#include "platform/base/process.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "platform/ctl/menu.h"
#include "platform/ctl/tooltip_window.h"
#include "platform/wnd/window.h"
#include "shell/ShellValues.h"
#include "tests/app/LocalTestSite.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/test_output.h"

namespace app_test {
namespace {

constexpr UINT kChangeLogin = 31783;
constexpr UINT kPersonalSettings = 31793;

// Takes references so that a temporary RECT can be passed, which the pointer parameters of
// EqualRect would not allow directly.
bool Same(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

TEST(LobbyLayoutTest, PlacesFollowTheWindowSizePanelAndSplitter) {
  const LobbyLayout layout = MakeLobbyLayout();
  // The expected places follow from the width, height and offset. With the panel shown, the bar
  // starts at 281 + offset and is 10 wide, the frame starts at the bar's right edge and ends at
  // width - 1, and the page lies one pixel inside it. For width 1200 and offset 40 that gives bar
  // 321-331, frame 331-1199 and page 332-1198. With the panel collapsed, the page's right edge
  // meets the frame's, at width - 1.
  struct Case {
    int width, height;
    bool shown;
    int offset;
    RECT splitter, panel, page, frame;
    bool banner;
  } cases[] = {
      // The banner needs more than 1004 pixels.
      {1004,
       700,
       true,
       0,
       {281, 81, 291, 699},
       {1, 81, 281, 699},
       {292, 81, 1002, 699},
       {291, 80, 1003, 699},
       false},
      {1005,
       700,
       true,
       0,
       {281, 81, 291, 699},
       {1, 81, 281, 699},
       {292, 81, 1003, 699},
       {291, 80, 1004, 699},
       true},
      // A collapsed panel has no size; the page starts 12 pixels from the left edge.
      {1005,
       700,
       false,
       0,
       {1, 81, 11, 699},
       {0, 0, 0, 0},
       {12, 81, 1004, 699},
       {11, 80, 1004, 699},
       true},
      // The splitter's offset widens the panel and moves the bar and the page.
      {1200,
       600,
       true,
       40,
       {321, 81, 331, 599},
       {1, 81, 321, 599},
       {332, 81, 1198, 599},
       {331, 80, 1199, 599},
       true},
      {1200,
       600,
       true,
       -5,
       {276, 81, 286, 599},
       {1, 81, 276, 599},
       {287, 81, 1198, 599},
       {286, 80, 1199, 599},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.shown ? " shown " : " hidden ") +
                 std::to_string(c.offset));
    const LobbyPlaces p = PlaceLobby(layout, RECT{0, 0, c.width, c.height}, c.shown, c.offset);
    EXPECT_TRUE(Same(p.splitter, c.splitter)) << Text(p.splitter);
    EXPECT_TRUE(Same(p.panel, c.panel)) << Text(p.panel);
    EXPECT_TRUE(Same(p.mainPage, c.page)) << Text(p.mainPage);
    EXPECT_TRUE(Same(p.mainFrame, c.frame)) << Text(p.mainFrame);
    EXPECT_EQ(p.bannerShown, c.banner);
    EXPECT_TRUE(Same(p.banner, RECT{245, 6, 560, 60}));
    // The toolbar hangs from the right edge, the user area from the left.
    EXPECT_TRUE(Same(p.tools[kToolHome], RECT{c.width - 434, 0, c.width - 348, 67}));
    // Only the left and right edges depend on the width: at 1005 the help button runs from 915 to
    // 1001, which is where the real window's child is expected in ChildrenFollowTheWindowSize.
    EXPECT_TRUE(Same(p.tools[kToolHelp], RECT{c.width - 90, 0, c.width - 4, 68}));
    EXPECT_TRUE(Same(p.avatarRect, RECT{8, 6, 66, 64}));
    EXPECT_TRUE(Same(p.menuButton, RECT{71, 14, 84, 27}));
    EXPECT_TRUE(Same(p.linkRect, RECT{156, 44, 216, 64}));
    EXPECT_TRUE(Same(p.nameRect, RECT{89, 15, 219, 35}));
  }
}

TEST(LobbyLayoutTest, LevelLineAndQuickLinkByLevel) {
  ASSERT_TRUE(kEnvironment);
  LobbySettings settings;
  settings.urls[u"fastlevel"] = u"http://127.0.0.1/fast.aspx?name=";
  settings.urls[u"bank"] = u"http://127.0.0.1/bank.aspx?user=";
  const CString name = u"小明 a&b#c=d";
  // The name is encoded as UTF-8 bytes with a space as %20, not "+". The "&", "#" and "=" must be
  // escaped too, or they would end the query value or start another one.
  const CString encoded = u"%E5%B0%8F%E6%98%8E%20a%26b%23c%3Dd";
  struct Case {
    int level;
    const char16_t* link;
    const char16_t* address;
  } cases[] = {
      {0, u"快速升级", u"http://127.0.0.1/fast.aspx?name="},
      {1, u"快速升级", u"http://127.0.0.1/fast.aspx?name="},
      {2, u"我要充值", u"http://127.0.0.1/bank.aspx?user="},
      {23, u"我要充值", u"http://127.0.0.1/bank.aspx?user="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(QuickLinkText(c.level), CString(c.link));
    EXPECT_EQ(QuickLinkAddress(settings, c.level, name), CString(c.address) + encoded);
    EXPECT_EQ(LevelLineText(c.level), CString(u"级别：") + UserLevel::Name(c.level));
  }
  EXPECT_EQ(LevelLineText(24), CString(u"级别：未知"));
  EXPECT_EQ(LevelLineText(-1), CString(u"级别：未知"));
  // A site without the page opens nothing rather than the bare name.
  EXPECT_TRUE(QuickLinkAddress(LobbySettings{}, 0, name).IsEmpty());
}

// Reaches the face's protected parts and records the commands the face raises.
class TestLobbyWnd : public CLobbyWnd {
 public:
  using CLobbyWnd::GetSessionIdHex;
  using CLobbyWnd::LoadAvatarImage;
  using CLobbyWnd::m_servers;
  using CLobbyWnd::SetDisplayName;

  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
    // The low word of wParam is the command id. TRUE marks the two recorded commands as handled,
    // so they go no further; every other command still reaches the real lobby, which the tests
    // need for its own buttons.
    const UINT id = LOWORD(wparam);
    // The commands the face only raises are recorded, not run.
    if (id == kChangeLogin || id == kPersonalSettings) {
      commands.push_back(id);
      return TRUE;
    }
    return CLobbyWnd::OnCommand(wparam, lparam);
  }
  std::vector<UINT> commands;
};

class LobbyFaceTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    platform::SetSpawnHook(
        [this](const std::string&, const std::vector<std::string>& args, const std::string&) {
          opened.push_back(OpenedAddress(args.empty() ? std::string() : args.back()));
          return platform::SpawnResult{0, 4242};
        });
  }
  void TearDown() override {
    platform::SetSpawnHook(nullptr);
    // The menu test's hook refers to local variables of the test body, which are gone by now, so
    // it must not stay installed.
    platform::ctl::SetPopupMenuHook(nullptr);
    // The lobby was created inside the main window, so it is destroyed before the base class takes
    // its turn.
    lobby_.reset();
    MainWindowTest::TearDown();
  }

  void MakeLobby(int width, int height) {
    lobby_ = std::make_unique<TestLobbyWnd>();
    ASSERT_TRUE(lobby_->CreateInHost(&main()));
    // The queue runs before the resize because the window's first lobby-ready message loads the
    // settings here. Whatever that load should see has to be set before MakeLobby, and whatever
    // should replace its results has to be set afterwards.
    harness_.RunUntilIdle();
    Resize(width, height);
  }

  // The main window keeps the lobby 5 pixels in from its sides, under its 31-pixel caption and
  // over its 22-pixel status strip.
  void Resize(int width, int height) {
    // A lobby of 1005 x 600 needs a main window of 1015 x 653: 5 pixels on both sides, and 31 + 22
    // above and below. The lobby is moved second, so its requested size has the last word.
    main().MoveWindow(0, 0, width + 10, height + 53, TRUE);
    lobby_->MoveWindow(5, 31, width, height, TRUE);
    harness_.RunUntilIdle();
  }

  // A child's rectangle in the lobby's client coordinates.
  RECT ChildRect(CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    lobby_->ScreenToClient(&r);
    return r;
  }

  POINT Screen(CWnd& wnd, int x, int y) {
    POINT p{x, y};
    wnd.ClientToScreen(&p);
    return p;
  }

  void ClickToggle() {
    CSkinButton& toggle = lobby_->splitter()->toggle_button();
    CRect r;
    toggle.GetClientRect(&r);
    const POINT p = Screen(toggle, r.Width() / 2, r.Height() / 2);
    harness_.Click(p.x, p.y);
  }

  // Drags the splitter bar by `dx` pixels.
  void Drag(int dx) {
    CSplitWnd& bar = *lobby_->splitter();
    CRect r;
    bar.GetClientRect(&r);
    // The press point is taken once in screen coordinates. The bar may move under the pointer
    // during the drag, and `dx` is still measured from where the button went down.
    const POINT from = Screen(bar, r.Width() / 2, 20);
    harness_.MouseDown(from.x, from.y);
    harness_.MouseMove(from.x + dx, from.y);
    harness_.MouseUp(from.x + dx, from.y);
  }

  void SetUser(int level, int head) {
    OwnUser& user = lobby_->own_user();
    user.nick = u"小明";
    user.idText = u"10001";
    user.account = u"小明 a&b";
    user.level = level;
    user.headIndex = head;
    // Setting the fields alone changes nothing on screen. The name and the avatar are derived from
    // them first, then the window is invalidated and the queue run, so that Pixel reads the new
    // painting. The nick and id form the display name, while the account goes into the quick
    // link's address.
    lobby_->SetDisplayName();
    lobby_->LoadAvatarImage();
    lobby_->Invalidate();
    harness_.RunUntilIdle();
  }

  COLORREF Pixel(int x, int y) {
    HDC dc = GetDC(lobby_->m_hWnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(lobby_->m_hWnd, dc);
    return c;
  }

  // Pixels of the area close to `colour` (text is smoothed, so its edges only come near it).
  int CountPixels(const RECT& area, COLORREF colour, int tolerance = 48) {
    const auto near = [tolerance](int a, int b) { return a - b < tolerance && b - a < tolerance; };
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const COLORREF c = Pixel(x, y);
        // A pixel counts only if all three channels are near, with the tolerance itself excluded:
        // at 48, a channel wanted as 200 accepts 153 to 247.
        count += near(GetRValue(c), GetRValue(colour)) && near(GetGValue(c), GetGValue(colour)) &&
                         near(GetBValue(c), GetBValue(colour))
                     ? 1
                     : 0;
      }
    }
    return count;
  }

  std::unique_ptr<TestLobbyWnd> lobby_;
  std::vector<std::string> opened;
};

TEST_F(LobbyFaceTest, ChildrenFollowTheWindowSize) {
  MakeLobby(1004, 700);
  EXPECT_FALSE(lobby_->banner_page().IsWindowVisible());
  EXPECT_TRUE(Same(ChildRect(lobby_->main_page()), RECT{292, 81, 1002, 699}));
  EXPECT_TRUE(Same(ChildRect(*lobby_->splitter()), RECT{281, 81, 291, 699}));

  // One pixel more in width brings the banner in, and the smaller height moves the page's bottom
  // from 699 to 599. The children must match the numbers PlaceLobby gives for the same size.
  Resize(1005, 600);
  EXPECT_TRUE(lobby_->banner_page().IsWindowVisible());
  EXPECT_TRUE(Same(ChildRect(lobby_->banner_page()), RECT{245, 6, 560, 60}));
  EXPECT_TRUE(Same(ChildRect(lobby_->main_page()), RECT{292, 81, 1003, 599}));
  CWnd* help = lobby_->GetDlgItem(3010);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(Same(ChildRect(*help), RECT{915, 0, 1001, 68}));
  CWnd* menu = lobby_->GetDlgItem(kLobbyMenuButtonId);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(Same(ChildRect(*menu), RECT{71, 14, 84, 27}));
  // The score button (the user's points and rights) is named in the lobby's tooltip.
  CWnd* score = lobby_->GetDlgItem(3008);
  ASSERT_NE(score, nullptr);
  ASSERT_NE(lobby_->tooltip().m_hWnd, nullptr);
  CString tip;
  lobby_->tooltip().GetText(tip, score);
  EXPECT_EQ(tip, CString(u"我的权限"));
}

TEST_F(LobbyFaceTest, TheRightsTipShowsWhileThePointerRestsOnTheScoreButton) {
  platform::ctl::ShowToolTipWindows(true);
  // Switches the tooltip windows off again however the test ends, including an early return from a
  // failed ASSERT, so that later tests do not run with them on.
  struct Hide {
    ~Hide() { platform::ctl::ShowToolTipWindows(false); }
  } hide;
  MakeLobby(1005, 600);
  main().ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CWnd* score = lobby_->GetDlgItem(3008);
  ASSERT_NE(score, nullptr);
  const auto* record = platform::ctl::GetToolTipRecord(lobby_->tooltip().m_hWnd);
  ASSERT_NE(record, nullptr);
  CRect button;
  score->GetWindowRect(&button);
  // Off the button first, then onto it: the pointer stays until the initial delay is over.
  harness_.MouseMove(button.left - 40, button.bottom + 40);
  harness_.MouseMove(button.CenterPoint().x, button.CenterPoint().y);
  // The button becomes the hot tool with the move itself; the window appears only after the
  // initial delay, which is why the time is advanced to 10 past it.
  EXPECT_EQ(record->hot_tool, score->m_hWnd);
  harness_.Advance(record->delays.initial + 10);
  EXPECT_TRUE(lobby_->tooltip().IsWindowVisible());
  EXPECT_EQ(record->shown_text, CString(kRightsButtonCaption));
  // Leaving the button takes it away.
  harness_.MouseMove(button.left - 40, button.bottom + 40);
  harness_.Advance(200);
  EXPECT_FALSE(lobby_->tooltip().IsWindowVisible());
}

TEST_F(LobbyFaceTest, ToggleCollapsesThePanelAndSecondClickRestoresIt) {
  MakeLobby(1100, 700);
  ASSERT_NE(lobby_->list_panel(), nullptr);
  CSplitWnd& bar = *lobby_->splitter();
  // The toggle state is read without a bar object, so it is not tied to this window. The test
  // relies on starting from 0 and clicks twice, which brings it back to 0.
  ASSERT_EQ(CSplitWnd::toggle_state(), 0);

  ClickToggle();
  EXPECT_EQ(lobby_->left_panel_shown(), 0);
  EXPECT_FALSE(bar.drag_enabled());
  EXPECT_EQ(bar.toggle_image(), CString(u"btnspliterright.bmp"));
  EXPECT_TRUE(Same(ChildRect(lobby_->main_page()), RECT{12, 81, 1099, 699}));
  EXPECT_TRUE(Same(ChildRect(bar), RECT{1, 81, 11, 699}));
  // The collapsed panel is given an empty rectangle at the origin, so its place tells whether it
  // is collapsed.
  EXPECT_TRUE(Same(ChildRect(*lobby_->list_panel()), RECT{0, 0, 0, 0}));
  // While collapsed, dragging the bar changes nothing.
  Drag(60);
  EXPECT_EQ(lobby_->split_offset(), 0);
  EXPECT_TRUE(Same(ChildRect(lobby_->main_page()), RECT{12, 81, 1099, 699}));

  // The refused drag left the offset at 0, so the second click must bring back exactly the places
  // of an untouched window of this size: bar at 281, page at 292.
  ClickToggle();
  EXPECT_EQ(lobby_->left_panel_shown(), 1);
  EXPECT_TRUE(bar.drag_enabled());
  EXPECT_EQ(bar.toggle_image(), CString(u"btnspliterleft.bmp"));
  EXPECT_EQ(CSplitWnd::toggle_state(), 0);
  EXPECT_TRUE(Same(ChildRect(lobby_->main_page()), RECT{292, 81, 1098, 699}));
  EXPECT_TRUE(Same(ChildRect(bar), RECT{281, 81, 291, 699}));
  EXPECT_TRUE(Same(ChildRect(*lobby_->list_panel()), RECT{1, 81, 281, 699}));
}

TEST_F(LobbyFaceTest, DraggingTheSplitterMovesBarAndPageWithinItsRange) {
  MakeLobby(1100, 700);
  ASSERT_NE(lobby_->list_panel(), nullptr);
  // The distance dragged becomes the offset pixel for pixel: the bar goes from 281 to 321 and the
  // page from 292 to 332.
  Drag(40);
  EXPECT_EQ(lobby_->split_offset(), 40);
  EXPECT_TRUE(Same(ChildRect(*lobby_->splitter()), RECT{321, 81, 331, 699}));
  EXPECT_TRUE(Same(ChildRect(lobby_->main_page()), RECT{332, 81, 1098, 699}));
  EXPECT_TRUE(Same(ChildRect(*lobby_->list_panel()), RECT{1, 81, 321, 699}));
  // A resize keeps the offset.
  Resize(1200, 650);
  EXPECT_TRUE(Same(ChildRect(lobby_->main_page()), RECT{332, 81, 1198, 649}));
  // The line stops at the range's right end (484).
  Drag(600);
  const RECT bar = ChildRect(*lobby_->splitter());
  EXPECT_LE((bar.left + bar.right) / 2, kLobbySplitMax);
  EXPECT_GT(lobby_->split_offset(), 40);
}

TEST_F(LobbyFaceTest, UserAreaShowsNameLevelAndLinkOfTheLevel) {
  MakeLobby(1005, 600);
  const COLORREF red = GetTypeColor(2);
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    SetUser(level, 1);
    EXPECT_EQ(lobby_->link_text(), CString(level > 1 ? u"我要充值" : u"快速升级"));
    EXPECT_EQ(lobby_->display_name(), CString(u"小明(10001)"));
    const RECT link = lobby_->places().linkRect;
    // Counting pixels shows only that something was drawn in this colour; which words it was is
    // settled by link_text above.
    EXPECT_GT(CountPixels(link, red), 10);
    // Right-aligned: the text reaches the rectangle's right part.
    EXPECT_GT(CountPixels(RECT{link.right - 12, link.top, link.right, link.bottom}, red), 0);
    EXPECT_GT(CountPixels(RECT{71, 44, 150, 60}, RGB(0, 0, 0)), 10);
    // The name is matched with a wider tolerance, 100 per channel, than the default used for the
    // link and the level line.
    EXPECT_GT(CountPixels(lobby_->places().nameRect, GetTypeColor(5), 100), 10);
  }
}

TEST_F(LobbyFaceTest, AvatarShowsTheHeadImageOrOnlyItsFrame) {
  MakeLobby(1005, 600);
  const CString path = lobby_->GetHeadImagePath(3);
  EXPECT_EQ(path.Right(18), CString(u"/imageHeader/3.bmp"));
  // A head number without a picture gives an empty path. 9999 is used below for the same reason,
  // to get an avatar without an image.
  EXPECT_TRUE(lobby_->GetHeadImagePath(9999).IsEmpty());

  const RECT avatar = lobby_->places().avatarRect;
  const int cx = (avatar.left + avatar.right) / 2;
  // Sampled before a user is set, as the reference for both cases: without a head image this spot
  // must keep its colour, and with one it must change.
  const COLORREF behind = Pixel(cx, avatar.top + 8);
  SetUser(0, 9999);
  EXPECT_FALSE(lobby_->has_head_image());
  // The frame's edge is drawn; inside it the user area shows through.
  EXPECT_EQ(Pixel(avatar.left, avatar.top + 20), GetTypeColor(0));
  EXPECT_EQ(Pixel(cx, avatar.top + 8), behind);

  SetUser(5, 3);
  EXPECT_TRUE(lobby_->has_head_image());
  EXPECT_NE(Pixel(cx, avatar.top + 8), behind);
}

TEST_F(LobbyFaceTest, QuickLinkOpensTheLevelsPageWithTheEncodedName) {
  MakeLobby(1005, 600);
  lobby_->settings().urls[u"fastlevel"] = u"http://127.0.0.1/fast.aspx?name=";
  lobby_->settings().urls[u"bank"] = u"https://127.0.0.1/bank.aspx?user=";
  const RECT link = lobby_->places().linkRect;
  // The text is right-aligned, so a point 5 pixels in from the right edge falls within its part of
  // the rectangle for either wording. The point is computed once because the link's place does not
  // depend on the level.
  const POINT at = Screen(*lobby_, link.right - 5, (link.top + link.bottom) / 2);
  struct Case {
    int level;
    const char* opened;
  } cases[] = {
      {1, "http://127.0.0.1/fast.aspx?name=%E5%B0%8F%E6%98%8E%20a%26b"},
      {2, "https://127.0.0.1/bank.aspx?user=%E5%B0%8F%E6%98%8E%20a%26b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SetUser(c.level, 1);
    opened.clear();
    harness_.Advance(1000);  // two separate clicks, not a double click
    harness_.Click(at.x, at.y);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], c.opened);
  }
  // A page the site named with another scheme is not opened.
  lobby_->settings().urls[u"fastlevel"] = u"file:///etc/passwd?";
  SetUser(0, 1);
  opened.clear();
  harness_.Advance(1000);
  harness_.Click(at.x, at.y);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(lobby_->commands.empty());
}

TEST_F(LobbyFaceTest, AvatarHoverShowsTheHandAndAClickAsksForTheSettings) {
  MakeLobby(1005, 600);
  const RECT avatar = lobby_->places().avatarRect;
  const POINT in = Screen(*lobby_, avatar.left + 20, avatar.top + 20);
  // This point is in the lobby's top area but outside the avatar (8-66 across) and the quick link
  // (44-64 down), so the plain arrow is expected there.
  const POINT out = Screen(*lobby_, 150, 72);
  // The cursor is chosen before the move is handled, so it follows from the second point on.
  harness_.MouseMove(in.x, in.y);
  harness_.MouseMove(in.x + 1, in.y);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  harness_.MouseMove(out.x, out.y);
  harness_.MouseMove(out.x + 1, out.y);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));

  harness_.Click(in.x, in.y);
  // The exact comparison also shows that hovering alone raised nothing and that one click asks
  // once.
  EXPECT_EQ(lobby_->commands, std::vector<UINT>{kPersonalSettings});
  EXPECT_TRUE(opened.empty());
}

TEST_F(LobbyFaceTest, LobbyMenuOffersChangeLoginAndSettings) {
  MakeLobby(1005, 600);
  std::vector<std::pair<UINT, CString>> items;
  bool separator = false;
  // The hook answers in place of a user: it reads the menu it is handed and returns the id of the
  // chosen entry, which the lobby must then raise as a command. Reading by position matters
  // because a separator has no id or text to look it up by.
  platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& r) -> UINT {
    for (int i = 0; i < GetMenuItemCount(r.menu); ++i) {
      WCHAR text[64] = {};
      GetMenuStringW(r.menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      items.emplace_back(GetMenuItemID(r.menu, i), CString(text));
    }
    separator = (GetMenuState(r.menu, 1, MF_BYPOSITION) & MF_SEPARATOR) != 0;
    return kChangeLogin;
  });
  CWnd* button = lobby_->GetDlgItem(kLobbyMenuButtonId);
  ASSERT_NE(button, nullptr);
  const POINT at = Screen(*button, 6, 6);
  harness_.Click(at.x, at.y);
  // Two commands with a separator between them make three entries. The count also shows that one
  // click opened the menu only once.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], std::make_pair(kChangeLogin, CString(u"换名登录")));
  EXPECT_TRUE(separator);
  EXPECT_EQ(items[2], std::make_pair(kPersonalSettings, CString(u"个人设置")));
  EXPECT_EQ(lobby_->commands, std::vector<UINT>{kChangeLogin});
}

// The site's pages on loopback: every path answers a small page.
class PageSite {
 public:
  PageSite() {
    server_.Get(".*", [](const httplib::Request&, httplib::Response& answer) {
      answer.set_content("<html><body>banner</body></html>", "text/html; charset=utf-8");
    });
    // Binding comes before the thread starts, so the port the system picked is known to the
    // constructor. The loop then waits up to 500 x 10 ms for the server to run, so that a page is
    // not requested too early.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~PageSite() {
    // listen_after_bind returns only once the server is stopped, so joining first would wait
    // forever; leaving the thread unjoined would end the program when it is destroyed.
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(LobbyFaceTest, BannerGetsItsAddressOnceAfterTheFirstSettingsLoad) {
  PageSite site;
  const std::string host = "127.0.0.1:" + std::to_string(site.port());
  // The variable must be in place before MakeLobby, whose first settings load reads the host from
  // it. It is removed right afterwards so that later loads and other tests do not pick it up.
  setenv("PLINOVO_SITE_NETINTERFACE", host.c_str(), 1);
  MakeLobby(1005, 600);  // the window's first lobby-ready message loads the settings
  unsetenv("PLINOVO_SITE_NETINTERFACE");
  const CString first = lobby_->settings().bannerUrl;
  EXPECT_EQ(first, CString(CStringA(("http://" + host + "/clientImg/clientImg.htm").c_str())));
  EXPECT_TRUE(
      harness_.RunUntil([&] { return lobby_->banner_page().GetLocationURL() == first; }, 10000));

  // A later load (the login dialog shown again) builds a new address but leaves the page.
  lobby_->settings().netInterface =
      CString(CStringA(("localhost:" + std::to_string(site.port())).c_str()));
  lobby_->SendMessage(WM_LOBBY_READY, 0, 1);
  harness_.RunUntilIdle();
  // Proves that the second load really built a new address; without it, the unchanged page below
  // would show nothing.
  EXPECT_NE(lobby_->settings().bannerUrl, first);
  EXPECT_EQ(lobby_->banner_page().GetLocationURL(), first);
}

TEST_F(LobbyFaceTest, PicturesOfTheFaceAtTwoSizes) {
  MakeLobby(1005, 640);
  SetUser(2, 3);
  EXPECT_TRUE(
      harness_.SavePng(lobby_->m_hWnd, plinovo_test::TestOutputPath("lobby_face_1005.png")));
  // The offset survives the resize, so the second picture has a widened panel, no banner at width
  // 900 and an avatar without a head image. The pictures are only saved, not compared with
  // anything.
  Drag(30);
  Resize(900, 560);
  SetUser(0, 9999);
  EXPECT_FALSE(lobby_->banner_page().IsWindowVisible());
  EXPECT_TRUE(harness_.SavePng(lobby_->m_hWnd, plinovo_test::TestOutputPath("lobby_face_900.png")));
}

const char kFaceSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="测试" heartbeat="30" lobby_servers="1">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅"/></rooms>
</site>
)";

// After a login the main page shows the site's room directory of the session, the small banner
// its picture page, and the user area the user's name and head image.
class LobbyFaceLoginTest : public LobbyFaceTest {
 protected:
  void TearDown() override {
    // The lobby goes first, while the site it is connected to still runs; the site is stopped
    // afterwards.
    LobbyFaceTest::TearDown();
    site_.Stop();
  }
  void StartSite() {
    std::string error;
    ASSERT_TRUE(site_.Start(PrivateRoot() + "/face-site", kFaceSite, &error)) << error;
  }
  LocalTestSite site_;
};

TEST_F(LobbyFaceLoginTest, LoginShowsTheRoomDirectoryAndTheUser) {
  StartSite();
  MakeLobby(1005, 600);
  // The server list is replaced after MakeLobby, once the first settings load is done, and before
  // the login is posted, so the login goes to the local site's port.
  lobby_->m_servers = {ServerEntry{0, 1, site_.lobby_port(), CString(u"127.0.0.1")}};
  ASSERT_TRUE(lobby_->PostMessage(WM_LOBBY_LOGIN_WITH, static_cast<WPARAM>(NewHostText(u"10001")),
                                  NewHostText(u"pass1")));
  // The zones come from the site, so a list that is no longer empty serves as the sign that the
  // login went through. The user's name and picture are checked only after that.
  ASSERT_TRUE(harness_.RunUntil([&] { return !lobby_->zones().zones().empty(); }, 10000));
  EXPECT_EQ(lobby_->display_name(), CString(u"小明(10001)"));
  EXPECT_TRUE(lobby_->has_head_image());
  const CString directory = lobby_->settings().GetUrl(u"lobby") + lobby_->GetSessionIdHex();
  // The session id adds 32 hexadecimal digits to the address. Checking the length first makes sure
  // that the page is not compared with an address whose session id is empty.
  ASSERT_EQ(directory.GetLength(), lobby_->settings().GetUrl(u"lobby").GetLength() + 32);
  EXPECT_TRUE(
      harness_.RunUntil([&] { return lobby_->main_page().GetLocationURL() == directory; }, 10000))
      << CStringA(lobby_->main_page().GetLocationURL()).GetString();
  // After the login the small banner shows the site's own picture page, in place of the address
  // built at the first settings load.
  const CString pictures = lobby_->settings().GetUrl(u"lobbypic");
  EXPECT_TRUE(
      harness_.RunUntil([&] { return lobby_->banner_page().GetLocationURL() == pictures; }, 10000));
  EXPECT_TRUE(
      harness_.SavePng(lobby_->m_hWnd, plinovo_test::TestOutputPath("lobby_face_logged_in.png")));
}

}  // namespace
}  // namespace app_test
