// The main window's host-message router: where each message goes, with which arguments, and who
// frees what it carries. Heap arguments are real heap blocks, so the sanitizer build reports any
// that nobody frees and any freed twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "app/CMsgBoxDlg.h"
#include "app/HostFunctions.h"
#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/MainWindowHandle.h"
#include "client/RoomEntry.h"
#include "client/ServerEntry.h"
#include "platform/ctl/html/CHtmlView.h"
#include "platform/wnd/damage.h"
#include "shell/LobbyServices.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/dialog_fixture.h"
#include "tests/picture_budgets.h"

namespace app_test {
namespace {

enum class Payload { kNone, kText, kEmptyText, kEntries };
enum class Target { kNobody, kLobby, kRoom };

LPARAM MakeText(Payload payload) {
  return payload == Payload::kText ? NewHostText(u"测试 text") : NewHostText(u"");
}

struct Row {
  const char* name;
  UINT message;
  WPARAM wparam;
  Payload payload;
  bool room_window;  // a room host window (with its plug-in) exists
  bool refused;      // the receiving plug-in refuses the message
  Target target;
  UINT expected_message;
  std::optional<WPARAM> expected_wparam;  // nullopt: the same as sent
  std::optional<LPARAM> expected_lparam;
  LPARAM value = 3;  // lParam of a message without a heap argument
};

class HostRouterTest : public MainWindowTest {};

// Every row: the message goes to the receiver the table names with the arguments it names; a
// heap argument is freed by the receiver when it took it, else by the router.
TEST_F(HostRouterTest, RoutesEachMessageAndFreesWhatNobodyTook) {
  const Row rows[] = {
      {"lobby change score",
       WM_LOBBY_CHANGE_SCORE,
       0,
       Payload::kText,
       false,
       false,
       Target::kLobby,
       WM_LOBBY_CHANGE_SCORE,
       {},
       {}},
      {"lobby change score refused",
       WM_LOBBY_CHANGE_SCORE,
       0,
       Payload::kText,
       false,
       true,
       Target::kLobby,
       WM_LOBBY_CHANGE_SCORE,
       {},
       {}},
      {"room request",
       WM_HOST_ROOM_REQUEST,
       0,
       Payload::kText,
       false,
       false,
       Target::kLobby,
       WM_HOST_ROOM_REQUEST,
       {},
       {}},
      {"room request refused",
       WM_HOST_ROOM_REQUEST,
       0,
       Payload::kEmptyText,
       false,
       true,
       Target::kLobby,
       WM_HOST_ROOM_REQUEST,
       {},
       {}},
      {"set string",
       WM_ROOM_SET_STRING,
       0,
       Payload::kText,
       true,
       false,
       Target::kRoom,
       WM_ROOM_SET_STRING,
       {},
       {}},
      {"set string without room",
       WM_ROOM_SET_STRING,
       0,
       Payload::kText,
       false,
       false,
       Target::kNobody,
       0,
       {},
       {}},
      {"admin page",
       WM_ROOM_SHOW_ADMIN_PAGE,
       0,
       Payload::kText,
       true,
       false,
       Target::kRoom,
       WM_ROOM_SHOW_ADMIN_PAGE,
       {},
       {}},
      {"admin page refused",
       WM_ROOM_SHOW_ADMIN_PAGE,
       0,
       Payload::kText,
       true,
       true,
       Target::kRoom,
       WM_ROOM_SHOW_ADMIN_PAGE,
       {},
       {}},
      {"status text without room",
       WM_ROOM_STATUS_EVENT,
       0,
       Payload::kText,
       false,
       false,
       Target::kNobody,
       0,
       {},
       {}},
      {"status text with room",
       WM_ROOM_STATUS_EVENT,
       2,
       Payload::kText,
       true,
       false,
       Target::kRoom,
       WM_ROOM_STATUS_EVENT,
       {},
       LPARAM{0}},
      {"status kind 5",
       WM_ROOM_STATUS_EVENT,
       5,
       Payload::kNone,
       false,
       false,
       Target::kLobby,
       WM_LOBBY_ROOM_STATUS,
       WPARAM{5},
       {}},
      {"enter room",
       WM_HOST_ENTER_ROOM,
       0,
       Payload::kEntries,
       true,
       false,
       Target::kRoom,
       WM_HOST_ENTER_ROOM,
       {},
       {}},
      {"enter room refused",
       WM_HOST_ENTER_ROOM,
       0,
       Payload::kEntries,
       true,
       true,
       Target::kRoom,
       WM_HOST_ENTER_ROOM,
       {},
       {}},
      {"enter room without room",
       WM_HOST_ENTER_ROOM,
       0,
       Payload::kEntries,
       false,
       false,
       Target::kNobody,
       0,
       {},
       {}},
      {"marquee", WM_HOST_MARQUEE, 0, Payload::kText, false, false, Target::kNobody, 0, {}, {}},
      {"empty marquee",
       WM_HOST_MARQUEE,
       0,
       Payload::kEmptyText,
       false,
       false,
       Target::kNobody,
       0,
       {},
       {}},
      {"empty message text",
       WM_HOST_MESSAGE_TEXT,
       0,
       Payload::kEmptyText,
       false,
       false,
       Target::kNobody,
       0,
       {},
       {}},
      {"null message text",
       WM_HOST_MESSAGE_TEXT,
       0,
       Payload::kNone,
       false,
       false,
       Target::kNobody,
       0,
       {},
       {}},
      {"add favourite", WM_HOST_ADD_FAVOURITE, 9, Payload::kNone, false, false, Target::kLobby,
       WM_HOST_ADD_FAVOURITE, WPARAM{0}, LPARAM{0}},
      {"favourite answer",
       WM_HOST_FAVOURITE_ANSWER,
       0,
       Payload::kNone,
       true,
       false,
       Target::kRoom,
       WM_HOST_FAVOURITE_ANSWER,
       {},
       {}},
      {"open page",
       WM_ROOM_OPEN_PAGE,
       1,
       Payload::kNone,
       false,
       false,
       Target::kLobby,
       WM_ROOM_OPEN_PAGE,
       {},
       {}},
      {"room to host",
       WM_ROOM_TO_HOST,
       4,
       Payload::kNone,
       false,
       false,
       Target::kLobby,
       WM_ROOM_TO_HOST,
       {},
       {}},
      {"url table",
       WM_HOST_URL_TABLE,
       0x1234,
       Payload::kNone,
       true,
       false,
       Target::kRoom,
       WM_HOST_URL_TABLE,
       {},
       {}},
      {"room net state",
       WM_HOST_NET_STATE,
       2,
       Payload::kNone,
       true,
       false,
       Target::kRoom,
       WM_HOST_NET_STATE,
       WPARAM{0},
       {}},
      {"1224",
       WM_HOST_ROOM_1224,
       3,
       Payload::kNone,
       true,
       false,
       Target::kRoom,
       WM_HOST_ROOM_1224,
       {},
       {}},
      {"room entry refused", WM_HOST_ROOM_ENTERED, 0, Payload::kNone, false, false, Target::kLobby,
       WM_LOBBY_RELOGIN, WPARAM{2}, LPARAM{1}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Plugins().refuse_room = row.refused && row.target == Target::kRoom;
    if (row.room_window) OpenRoom();
    lobby().refuse = row.refused && row.target == Target::kLobby;
    lobby().calls.clear();
    if (Plugins().room != nullptr) Plugins().room->calls.clear();

    WPARAM wparam = row.wparam;
    LPARAM lparam = row.value;
    if (row.payload == Payload::kText || row.payload == Payload::kEmptyText)
      lparam = MakeText(row.payload);
    if (row.payload == Payload::kNone && row.message == WM_HOST_MESSAGE_TEXT) lparam = 0;
    if (row.payload == Payload::kEntries) {
      wparam = reinterpret_cast<WPARAM>(new ServerEntry{0, 1, 7000, u"127.0.0.1"});
      lparam = reinterpret_cast<LPARAM>(new RoomEntry);
    }
    Post(row.message, wparam, lparam);
    EXPECT_FALSE(harness_.stuck()) << "a box was shown";

    std::vector<PluginCall> seen;
    if (row.target == Target::kLobby) seen = lobby().calls;
    if (row.target == Target::kRoom && Plugins().room != nullptr) seen = Plugins().room->calls;
    if (row.target == Target::kNobody) {
      EXPECT_TRUE(lobby().calls.empty());
      if (Plugins().room != nullptr) {
        EXPECT_TRUE(Plugins().room->calls.empty());
      }
    } else {
      const PluginCall* call = nullptr;
      for (const PluginCall& c : seen)
        if (c.message == row.expected_message) call = &c;
      ASSERT_NE(call, nullptr);
      EXPECT_EQ(call->wparam, row.expected_wparam.value_or(wparam));
      EXPECT_EQ(call->lparam, row.expected_lparam.value_or(lparam));
      if (row.payload == Payload::kText && !row.refused && row.message != WM_ROOM_STATUS_EVENT) {
        EXPECT_EQ(CString(call->text), CString(u"测试 text"));
      }
    }
    if (row.room_window) {
      main().room_window().DestroyWindow();
      harness_.RunUntilIdle();
    }
  }
}

TEST_F(HostRouterTest, EnterRoomReachesTheRoomPluginAfterTheMainWindowHandle) {
  OpenRoom();
  auto* server = new ServerEntry{0, 2, 7100, u"127.0.0.1"};
  auto* room = new RoomEntry;
  room->roomId = 77;
  Post(WM_HOST_ENTER_ROOM, reinterpret_cast<WPARAM>(server), reinterpret_cast<LPARAM>(room));
  const auto& calls = Plugins().room->calls;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].message, WM_HOST_ENTER_ROOM_RELAY);
  EXPECT_EQ(calls[calls.size() - 2].lparam, reinterpret_cast<LPARAM>(hwnd_));
  EXPECT_EQ(calls.back().message, WM_HOST_ENTER_ROOM);
  EXPECT_EQ(calls.back().lparam, reinterpret_cast<LPARAM>(room));
}

TEST_F(HostRouterTest, UserNumberAndNetStateAreKept) {
  const int64_t user = (int64_t{1} << 31) + 5;
  Post(WM_HOST_USER_IDX, 0, static_cast<LPARAM>(user));
  EXPECT_EQ(GetLobbyUserIdx(), user);
  Post(WM_HOST_NET_STATE, 1, 2);
  EXPECT_EQ(main().net_state(), 2);
  DestroyMainWindow();
  EXPECT_EQ(GetLobbyUserIdx(), 0);
}

// WCAG's contrast ratio of two colours (1 to 21).
double Contrast(COLORREF a, COLORREF b) {
  const auto luminance = [](COLORREF c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
           0.0722 * channel(GetBValue(c));
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(HostRouterTest, EveryNetStateReadsOnTheStatusStrip) {
  // The state's text (at right - 80, bottom - 18 of the client area): its strongest ink stands
  // out from the strip's colour under it (the commonest colour there) at least as far as
  // large text must.
  main().ShowWindow(SW_SHOW);
  for (LPARAM state = 0; state <= 3; ++state) {
    SCOPED_TRACE(state);
    Post(WM_HOST_NET_STATE, 1, state);
    harness_.RunUntilIdle();
    dialog_test::SavedPicture picture(harness_, hwnd_,
                                      "main_window_net_state_" + std::to_string(state));
    ASSERT_TRUE(picture.ok());
    RECT client{};
    GetClientRect(hwnd_, &client);
    std::map<COLORREF, int> counts;
    for (int y = client.bottom - 18; y < client.bottom - 4; ++y)
      for (int x = client.right - 80; x < client.right - 40; ++x) ++counts[picture.Pixel(x, y)];
    const COLORREF strip =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    double best = 1;
    for (const auto& [colour, n] : counts) best = std::max(best, Contrast(colour, strip));
    EXPECT_GE(best, 3.0) << picture.path();
  }
}

TEST_F(HostRouterTest, MessageTextShowsOneBoxAndFreesTheText) {
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  Post(WM_HOST_MESSAGE_TEXT, 0, NewHostText(u"服务器消息"));
  ASSERT_EQ(answered.boxes, 1);
  EXPECT_EQ(answered.texts[0], CString(u"服务器消息"));
}

TEST_F(HostRouterTest, RunDialogRunsModallyThenDeletes) {
  static bool ran = false, deleted = false;
  class OneShot : public CDialog {
   public:
    OneShot() : CDialog(22007, nullptr) {}
    ~OneShot() override { deleted = true; }
    BOOL OnInitDialog() override {
      CDialog::OnInitDialog();
      ran = true;
      EndDialog(IDOK);
      return TRUE;
    }
  };
  Post(WM_HOST_RUN_DIALOG, 0, reinterpret_cast<LPARAM>(new OneShot));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(deleted);
  Post(WM_HOST_RUN_DIALOG, 0, 0);  // nothing to run
}

TEST_F(HostRouterTest, AskEnterAnswersThroughTheCallersHandle) {
  // No room window: null at once.
  HWND answer = reinterpret_cast<HWND>(1);
  LobbyHostCallback(WM_HOST_ASK_ENTER, 0, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(answer, nullptr);

  // A hidden room window is closed without asking.
  OpenRoom();
  answer = reinterpret_cast<HWND>(1);
  LobbyHostCallback(WM_HOST_ASK_ENTER, 0, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(answer, nullptr);
  EXPECT_FALSE(main().HasRoomWindow());

  // A visible one asks; the second button keeps it and answers its handle. The ask comes from
  // a click on a link of the lobby, which brought the main window in front of the room.
  OpenRoom();
  main().room_window().ShowWindow(SW_SHOW);
  main().room_window().SetForegroundWindow();
  main().SetForegroundWindow();
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kCancelId); });
  LobbyHostCallback(WM_HOST_ASK_ENTER, 0, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(answered.boxes, 1);
  EXPECT_EQ(answer, main().room_window().m_hWnd);
  EXPECT_TRUE(main().HasRoomWindow());
  // The room kept is in front again, not the main window the box was over.
  EXPECT_EQ(::GetActiveWindow(), main().room_window().m_hWnd);
  for (HWND w = ::GetWindow(main().room_window().m_hWnd, GW_HWNDFIRST); w != nullptr;
       w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(w)) continue;
    EXPECT_NE(w, main().m_hWnd) << "the main window is stacked over the room";
    if (w == main().room_window().m_hWnd) break;
  }

  // The first button closes it.
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  LobbyHostCallback(WM_HOST_ASK_ENTER, 0, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(answer, nullptr);
  EXPECT_FALSE(main().HasRoomWindow());
}

TEST_F(HostRouterTest, SecondRoomTypeWhileARoomExistsIsIgnored) {
  OpenRoom();
  const HWND first = main().room_window().m_hWnd;
  Post(WM_HOST_ROOM_TYPE, 0, 2);
  EXPECT_EQ(main().room_window().m_hWnd, first);
}

TEST_F(HostRouterTest, DisconnectedGoesToRoomAndLobby) {
  OpenRoom();
  Post(WM_ROOM_DISCONNECTED, 0, 0);
  ASSERT_FALSE(lobby().calls.empty());
  EXPECT_EQ(lobby().calls.back().message, WM_ROOM_DISCONNECTED);
  EXPECT_EQ(lobby().calls.back().lparam, 0);
}

// A second instance hands its launch text over: at most 64 KiB, whole UTF-16 units, up to the
// first zero, always terminated, as a heap copy the lobby frees.
TEST_F(HostRouterTest, CopyDataIsBoundedAndTerminated) {
  std::vector<char16_t> huge(1 << 20, u'x');  // 2 MiB, no terminator
  const char16_t odd[] = u"abcd";
  const char16_t embedded[] = u"ab\0cd";
  const char16_t unterminated[2] = {u'x', u'y'};
  const struct {
    const char* name;
    const void* data;
    DWORD bytes;
    size_t expected_length;
    const char16_t* expected_start;
  } cases[] = {
      {"odd size", odd, 7, 3, u"abc"},
      {"zero size", odd, 0, 0, u""},
      {"no data", nullptr, 10, 0, u""},
      {"embedded zero", embedded, sizeof(embedded), 2, u"ab"},
      {"unterminated", unterminated, sizeof(unterminated), 2, u"xy"},
      {"huge", huge.data(), static_cast<DWORD>(huge.size() * 2), 32768, u"xxxx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lobby().calls.clear();
    COPYDATASTRUCT data{1, c.bytes, const_cast<void*>(c.data)};
    SendMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    harness_.RunUntilIdle();
    ASSERT_EQ(lobby().calls.size(), 1u);
    EXPECT_EQ(lobby().calls[0].message, WM_LOBBY_LAUNCH_TEXT);
    const CString& text = lobby().calls[0].text;
    EXPECT_EQ(static_cast<size_t>(text.GetLength()), c.expected_length);
    EXPECT_EQ(text.Left(4), CString(c.expected_start).Left(4));
  }
}

TEST_F(HostRouterTest, ExitChoiceActsOnTheDialogsAnswer) {
  // Change login: the room closes, the main window hides, the lobby goes back to its login.
  OpenRoom();
  harness_.OnIdle([] { AnswerExitDialog(2302); });
  main().ExitChoice();
  harness_.RunUntilIdle();
  EXPECT_FALSE(main().HasRoomWindow());
  EXPECT_FALSE(main().IsWindowVisible());
  // (The lobby is also told the room has gone, for its popups' places.)
  const auto relogin =
      std::find_if(lobby().calls.rbegin(), lobby().calls.rend(),
                   [](const PluginCall& c) { return c.message != WM_LOBBY_PLACE_POPUP; });
  ASSERT_NE(relogin, lobby().calls.rend());
  EXPECT_EQ(relogin->message, WM_LOBBY_RELOGIN);
  EXPECT_EQ(relogin->wparam, 0u);
  EXPECT_EQ(relogin->lparam, 1);

  // The close button: nothing happens.
  lobby().calls.clear();
  harness_.OnIdle([] { AnswerExitDialog(2301); });
  main().ExitChoice();
  harness_.RunUntilIdle();
  EXPECT_TRUE(lobby().calls.empty());
  EXPECT_FALSE(harness_.quit_seen());

  // Exit: the window closes and the loop ends with code 18.
  harness_.OnIdle([] { AnswerExitDialog(2303); });
  main().ExitChoice();
  harness_.RunUntilIdle();
  EXPECT_TRUE(harness_.quit_seen());
  EXPECT_EQ(harness_.quit_code(), 18);
}

TEST_F(HostRouterTest, BroadcastIconAnimatesTheGeneratedPicture) {
  // The icon's frames, not the window thread's decoding budget, are what is tested here.
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  Post(WM_HOST_ROOM_ENTERED, 0, 2);
  harness_.Advance(400);
  ASSERT_NE(main().broadcast_icon(), nullptr);
  EXPECT_TRUE(main().broadcast_icon()->IsLoaded());
  EXPECT_EQ(main().broadcast_icon()->GetFrameCount(), 4u);
  harness_.Advance(400);
  EXPECT_EQ(main().broadcast_icon()->GetCurrentFrame(), 1u);
  EXPECT_TRUE(harness_.SavePng(hwnd_, std::string(PLINOVO_TEST_OUTPUT_DIR) + "/main_window.png"));
}

// The broadcast strip shows the page the site names: a web address only. A local file, or any
// other scheme, is never opened as the program's own page.
TEST_F(HostRouterTest, TheBroadcastStripOpensWebAddressesOnly) {
  HWND strip = GetDlgItem(hwnd_, CLobbyDlg::kBroadcastId);
  ASSERT_NE(strip, nullptr);
  auto* view = dynamic_cast<CHtmlView*>(CWnd::FromHandle(strip));
  ASSERT_NE(view, nullptr);
  const CString first = view->GetLocationURL();
  for (const char16_t* address :
       {u"file:///etc/passwd", u"FILE:///tmp/mayer.htm", u"/tmp/mayer.htm", u"javascript:alert(1)",
        u"about:blank#x", u"0file:///etc"}) {
    Post(WM_HOST_MARQUEE, 0, NewHostText(address));
    harness_.RunUntilIdle();
    EXPECT_EQ(view->GetLocationURL(), first) << CStringA(CString(address)).GetString();
  }
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An idle lobby repaints only what changes: an animation frame only the icon's rectangle, a
// network state only when it differs; and what the small repaints leave is what a whole repaint
// draws.
TEST_F(HostRouterTest, IdleRepaintsCoverOnlyWhatChanged) {
  main().ShowWindow(SW_SHOW);
  Post(WM_HOST_ROOM_ENTERED, 0, 2);
  harness_.Advance(2 * 400);
  ASSERT_NE(main().broadcast_icon(), nullptr);
  harness_.RunUntilIdle();
  platform::wnd::TakeWindowDamage(hwnd_);

  const auto inside = [](const std::vector<RECT>& damage, const RECT& area) {
    for (const RECT& r : damage)
      if (r.left < area.left || r.top < area.top || r.right > area.right || r.bottom > area.bottom)
        return false;
    return !damage.empty();
  };
  harness_.Advance(400);
  EXPECT_TRUE(inside(platform::wnd::TakeWindowDamage(hwnd_), main().broadcast_icon_rect()));
  const dialog_test::SavedPicture framed(harness_, hwnd_, "main_window_icon_frame");
  ASSERT_TRUE(framed.ok());
  InvalidateRect(hwnd_, nullptr, FALSE);
  const dialog_test::SavedPicture whole(harness_, hwnd_, "main_window_whole");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(FileBytes(framed.path()), FileBytes(whole.path()));
  platform::wnd::TakeWindowDamage(hwnd_);

  RECT client{};
  GetClientRect(hwnd_, &client);
  const RECT net_state{client.right - 140, client.bottom - 18, client.right, client.bottom};
  const LPARAM kept = main().net_state();
  Post(WM_HOST_NET_STATE, 1, kept);
  harness_.RunUntilIdle();
  EXPECT_TRUE(platform::wnd::TakeWindowDamage(hwnd_).empty());
  Post(WM_HOST_NET_STATE, 1, kept == 3 ? 2 : 3);
  harness_.RunUntilIdle();
  EXPECT_TRUE(inside(platform::wnd::TakeWindowDamage(hwnd_), net_state));

  // Minimised or hidden, the window shows nothing: the icon keeps its frame and nothing is
  // painted until it shows again.
  for (int hide : {SW_MINIMIZE, SW_HIDE}) {
    main().ShowWindow(hide);
    harness_.RunUntilIdle();
    platform::wnd::TakeWindowDamage(hwnd_);
    const UINT frame = main().broadcast_icon()->GetCurrentFrame();
    harness_.Advance(3 * 400);
    EXPECT_EQ(main().broadcast_icon()->GetCurrentFrame(), frame) << hide;
    EXPECT_TRUE(platform::wnd::TakeWindowDamage(hwnd_).empty()) << hide;
    main().ShowWindow(SW_RESTORE);
    harness_.RunUntilIdle();
    platform::wnd::TakeWindowDamage(hwnd_);
    harness_.Advance(400);
    EXPECT_EQ(main().broadcast_icon()->GetCurrentFrame(), (frame + 1) % 4) << hide;
    EXPECT_TRUE(inside(platform::wnd::TakeWindowDamage(hwnd_), main().broadcast_icon_rect()))
        << hide;
  }
}

// The icon's frames are painted once and copied at their later turns; every turn shows what a
// whole repaint of the window draws with that frame, also once the window has changed size.
TEST_F(HostRouterTest, IconFramesCopiedShowWhatAWholeRepaintDraws) {
  main().ShowWindow(SW_SHOW);
  Post(WM_HOST_ROOM_ENTERED, 0, 2);
  harness_.Advance(400);
  ASSERT_NE(main().broadcast_icon(), nullptr);
  const UINT frames = main().broadcast_icon()->GetFrameCount();
  ASSERT_GT(frames, 1u);
  for (const SIZE size : {SIZE{0, 0}, SIZE{700, 520}}) {
    if (size.cx != 0) main().MoveWindow(0, 0, size.cx, size.cy, TRUE);
    harness_.RunUntilIdle();
    std::map<UINT, std::string> whole;
    for (UINT i = 0; i < frames; ++i) {
      harness_.Advance(400);
      InvalidateRect(hwnd_, nullptr, FALSE);
      const UINT frame = main().broadcast_icon()->GetCurrentFrame();
      const dialog_test::SavedPicture picture(harness_, hwnd_, "main_window_whole_frame");
      ASSERT_TRUE(picture.ok());
      whole[frame] = FileBytes(picture.path());
    }
    const unsigned copies = main().broadcast_icon_frames().copies();
    for (int round = 0; round < 2; ++round) {
      for (UINT i = 0; i < frames; ++i) {
        harness_.Advance(400);
        const UINT frame = main().broadcast_icon()->GetCurrentFrame();
        const dialog_test::SavedPicture picture(harness_, hwnd_, "main_window_icon_turn");
        ASSERT_TRUE(picture.ok());
        EXPECT_EQ(FileBytes(picture.path()), whole[frame])
            << "width " << size.cx << ", round " << round << ", frame " << frame;
      }
    }
    // The first round painted each frame; the second copied them.
    EXPECT_EQ(main().broadcast_icon_frames().copies(), copies + frames) << size.cx;
  }
}

TEST_F(HostRouterTest, ClosingTheMainWindowReleasesTheLobbyBeforeTheRegistry) {
  DestroyMainWindow();
  DestroyMainWindow();  // a second call does nothing
  const auto& events = Plugins().events;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 2], "destroy lobby");
  EXPECT_EQ(events.back(), "delete lobby");
  EXPECT_EQ(TheMainWindowRecord().registry, nullptr);
  EXPECT_EQ(MainWindowHandle(), nullptr);
}

}  // namespace
}  // namespace app_test
