// The room's member dialogs inside a real room window: the lucky-user picker (status texts by
// group, the draw on the virtual clock, the own-mike rule, the winner's link on a right click),
// the private-mike viewers (replacing rows, what the cut hands the room, rows that go only on
// the server's confirmation), the user page dialog and the points exchange's amount checks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/base/codepage.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "tests/app/dialog_fixture.h"
#include "tests/room/RoomPeer.h"
#include "tests/test_patience.h"
// After the client library's headers, whose socket constant the page server's header defines
// as a macro.
#include <httplib.h>  // NOLINT(build/include_order)

namespace {

std::string Utf8(const CString& text) { return platform::Utf16ToUtf8(text.GetString()); }

using room_test::RoomFixture;

// The tick is left at the MemberItem default, which the viewer tests read as 0; a ticked row needs
// Ticked() around the item.
MemberItem Item(int64_t id, const char16_t* nick, int badge_level = 5, int manager = 0) {
  MemberItem item;
  item.idText = FormatUserId(id);
  item.nick = nick;
  item.badgeLevel = badge_level;
  item.managerRole = manager;
  return item;
}

// The texts of the messages of `type` waiting for `window`, taken off its queue and freed.
std::vector<CString> TakeLinks(HWND window) {
  std::vector<CString> texts;
  MSG msg{};
  // The filter has the same message as lower and upper bound, so other messages stay queued for
  // the window. Each text is copied into the result before it is freed, because the message hands
  // its text over to whoever takes it off the queue.
  while (PeekMessageW(&msg, window, WM_ROOM_BROADCAST_LINK, WM_ROOM_BROADCAST_LINK, PM_REMOVE)) {
    texts.emplace_back(HtmlMessageText(msg.lParam));
    FreeHtmlMessageText(msg.lParam);
  }
  return texts;
}

class MemberDialogsTest : public ::testing::Test {
 protected:
  MemberDialogsTest() { f_.harness_.RunUntilIdle(); }
  // Tests point m_pOwnUser at objects of their own: locals of the test body or members of a
  // derived fixture. Those are gone by the time this body runs, while f_ and its room are
  // destroyed after it, so the pointer is cleared here to keep the room's teardown from following
  // it.
  ~MemberDialogsTest() override { room().m_pOwnUser = nullptr; }
  CChatRoomWnd& room() { return *f_.room_; }
  CCheckWnd& picker() { return room().m_checkWnd; }
  // SendMessage returns only after the window's handler has run, so a test can check the result of
  // a press on the next line. The high word of wParam stays 0, which is the code of a button
  // click.
  void Press(CWnd& window, UINT id) { window.SendMessage(WM_COMMAND, id, 0); }
  void RightClick(int x, int y) {
    picker().SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(x, y));
    picker().SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(x, y));
  }

  RoomFixture f_;
};

// ---- Lucky-user picker ------------------------------------------------------------------------

TEST_F(MemberDialogsTest, PickerStatusTextFollowsTheGroupAndWhetherItHasMembers) {
  ASSERT_TRUE(picker().HasWindow());
  const std::vector<MemberItem> some{Item(5, u"a")};
  struct Case {
    int group;
    bool empty;
    const char16_t* status;
  } cases[] = {
      {0, false, u"在所有用户中挑选幸运选手"},
      {0, true, u"没有用户"},
      {1, false, u"在VIP及以上用户中挑选幸运选手"},
      {1, true, u"没有VIP及以上用户"},
      {2, true, u"没有一星主持及以上用户"},
      {3, false, u"在大亨及以上用户中挑选幸运选手"},
      {3, true, u"没有大亨及以上用户"},
  };
  for (const Case& c : cases) {
    picker().SetCandidates(c.empty ? std::vector<MemberItem>{} : some, c.group);
    EXPECT_EQ(picker().StatusText(), CString(c.status)) << c.group << " " << c.empty;
    // New candidates drop the earlier choice, since a position in the old list means nothing in
    // the new one.
    EXPECT_EQ(picker().ChosenPosition(), -1);
  }
  // Group -1 changes nothing; an unknown group keeps the text but takes the members.
  picker().SetCandidates({}, -1);
  EXPECT_EQ(picker().CandidateCount(), 0);
  picker().SetCandidates(some, 9);
  // The text is still the one set by the last row of the table, group 3 without members, although
  // the list now holds one candidate.
  EXPECT_EQ(picker().StatusText(), CString(u"没有大亨及以上用户"));
  EXPECT_EQ(picker().CandidateCount(), 1);
}

TEST_F(MemberDialogsTest, PickerRefusesToStartOffTheMikeAndTheRoomSaysWhy) {
  // One candidate is present, so the refusal below can come only from the mike rule and not from
  // an empty list.
  picker().SetCandidates({Item(5, u"a")}, 0);
  room().m_ownCameraRunning = 0;
  Press(picker(), CCheckWnd::kButtonId);
  EXPECT_FALSE(picker().IsRunning());
  EXPECT_EQ(picker().StatusText(), LoadResString(10541));
  f_.harness_.Advance(100);
  EXPECT_EQ(picker().ChosenPosition(), -1);
  // Find gives -1 when the text is absent, so this asks for the refusal anywhere in the source of
  // the room's first chat view. The picker shows its own text, checked above, in addition.
  EXPECT_NE(f_.ViewSource(kChatView1).Find(u"此功能仅对上麦主持用户开放"), -1);
}

TEST_F(MemberDialogsTest, PickerWithoutCandidatesRunsWithoutShowingAnyone) {
  room().m_ownCameraRunning = 1;
  picker().SetCandidates({}, 0);
  Press(picker(), CCheckWnd::kButtonId);
  EXPECT_TRUE(picker().IsRunning());
  f_.harness_.Advance(200);
  EXPECT_EQ(picker().ChosenPosition(), -1);
  EXPECT_TRUE(picker().ResultLine().IsEmpty());
  // The same button starts and stops the draw; which one it does depends on whether the picker is
  // running.
  Press(picker(), CCheckWnd::kButtonId);
  EXPECT_FALSE(picker().IsRunning());
}

TEST_F(MemberDialogsTest, TheDrawShowsTheLevelNameOnlyOnceStopped) {
  room().m_ownCameraRunning = 1;
  // 4294967301 is 2^32 + 5. Cut to 32 bits it would become 5, the id of the first candidate, so a
  // winner's line built from a shortened id would show the wrong user.
  picker().SetCandidates({Item(5, u"a", 5), Item(4294967301, u"b", 12), Item(7, u"c", 17)}, 0);
  Press(picker(), CCheckWnd::kButtonId);
  ASSERT_TRUE(picker().IsRunning());
  std::vector<int> seen(3, 0);
  for (int tick = 0; tick < 300; ++tick) {
    f_.harness_.Advance(CCheckWnd::kDrawMs);
    // These two checks stop the test before the position is used as an index: -1 cast to size_t
    // would write far outside the three counters.
    ASSERT_GE(picker().ChosenPosition(), 0);
    ASSERT_LT(picker().ChosenPosition(), 3);
    ++seen[static_cast<size_t>(picker().ChosenPosition())];
    ASSERT_EQ(picker().ResultLine().Find(u" -- "), -1);
  }
  // Every candidate comes up during a run of 300 draws.
  for (int n : seen) EXPECT_GT(n, 0);
  Press(picker(), CCheckWnd::kButtonId);
  EXPECT_FALSE(picker().IsRunning());
  const int winner = picker().ChosenPosition();
  // This is a copy, so it stays usable whatever happens to the picker's list afterwards.
  const MemberItem w = picker().Candidate(winner);
  // The stopped line is nick, two spaces, id, two spaces, dashes and the level name. If the third
  // candidate wins, it reads "c  7  -- " followed by the name of level 17.
  EXPECT_EQ(picker().ResultLine(),
            w.nick + u"  " + w.idText + u"  -- " + UserLevel::Name(w.badgeLevel));
  // Stopped: the winner stays whatever time passes, and new members keep it while running only.
  f_.harness_.Advance(1000);
  EXPECT_EQ(picker().ChosenPosition(), winner);
  picker().SetCandidates({Item(9, u"d")}, 1);
  // Even a stopped picker forgets its winner when the members are replaced.
  EXPECT_EQ(picker().ChosenPosition(), -1);
}

TEST_F(MemberDialogsTest, RightClickOnTheWinnersLineAsksTheRoomForItsMenu) {
  room().m_ownCameraRunning = 1;
  // With a single candidate the winner is known in advance, so the link text can be compared
  // exactly.
  picker().SetCandidates({Item(4294967301, u"b", 12)}, 0);
  picker().MoveWindow(0, 0, 600, 26);
  // Drops links already waiting in the room's queue, so that what is taken later comes from the
  // clicks of this test alone.
  TakeLinks(room().m_hWnd);
  // No winner yet, and nothing while the draw runs.
  RightClick(100, 10);
  Press(picker(), CCheckWnd::kButtonId);
  f_.harness_.Advance(50);
  RightClick(100, 10);
  EXPECT_TRUE(TakeLinks(room().m_hWnd).empty());
  Press(picker(), CCheckWnd::kButtonId);

  // The points sit on both sides of each edge of the sensitive area: x from 77 to 276 and y from 6
  // to 30 ask for the menu, while 76, 277, 5 and 31 are one pixel outside. The messages are sent
  // straight to the picker, so y may exceed the 26 pixels of height given above.
  struct Case {
    int x, y;
    bool asks;
  } cases[] = {{76, 10, false},  {77, 6, true},   {276, 30, true},
               {277, 10, false}, {100, 5, false}, {100, 31, false}};
  for (const Case& c : cases) {
    RightClick(c.x, c.y);
    const std::vector<CString> links = TakeLinks(room().m_hWnd);
    ASSERT_EQ(links.size(), c.asks ? 1u : 0u) << c.x << "," << c.y;
    // The level lets the room show its name-link menu, as for the chat's own name links.
    if (c.asks) {
      EXPECT_EQ(links[0], CString(u"userid=4294967301&level=12&"));
    }
  }
}

// ---- Private-mike viewers ---------------------------------------------------------------------

class ViewerDialogTest : public MemberDialogsTest {
 protected:
  CPersonalMicDlg& dialog() { return room().m_personalMicDlg; }
  // The item is taken by value, so ticking it leaves the caller's item alone.
  MemberItem Ticked(MemberItem item) {
    item.checked = 1;
    return item;
  }
};

TEST_F(ViewerDialogTest, AddingAListedViewerAgainReplacesTheRowAndClearsItsTick) {
  ASSERT_TRUE(dialog().HasWindow());
  EXPECT_FALSE(dialog().IsWindowVisible());
  dialog().AddViewer(Ticked(Item(4294967301, u"old")));
  dialog().AddViewer(Ticked(Item(5, u"five")));
  ASSERT_EQ(dialog().list().GetMemberCount(), 2);
  // The id matches the first row and the item carries no tick, so that row takes the new nick and
  // loses its tick, while the row of id 5 stays ticked.
  dialog().AddViewer(Item(4294967301, u"new"));
  const std::vector<MemberItem> viewers = dialog().Viewers();
  ASSERT_EQ(viewers.size(), 2u);
  for (const MemberItem& v : viewers) {
    // Rows are told apart by id because the list sorts its members; their order does not follow
    // the calls to AddViewer.
    if (v.idText == u"4294967301") {
      EXPECT_EQ(v.nick, CString(u"new"));
      EXPECT_EQ(v.checked, 0);
    } else {
      EXPECT_EQ(v.checked, 1);
    }
  }
  // Ids are whole 64-bit numbers: 5 is not 2^32 + 5.
  EXPECT_TRUE(dialog().HasViewer(4294967301));
  dialog().RemoveViewer(4294967301);
  EXPECT_FALSE(dialog().HasViewer(4294967301));
  EXPECT_TRUE(dialog().HasViewer(5));
  // An id that is not listed removes nothing, so the row of id 5 remains.
  dialog().RemoveViewer(77);
  EXPECT_EQ(dialog().list().GetMemberCount(), 1);
}

class ViewerCutTest : public ViewerDialogTest {
 protected:
  ViewerCutTest() {
    own_.idText = u"9";
    own_.nick = u"me";
    room().m_pOwnUser = &own_;
    // ASSERT macros return from the function and cannot be used in a constructor, so the outcome
    // is kept and the test asserts it first.
    connected_ = room_test::ConnectRoom(f_, peer_);
    // Puts the own user, id 9, on the mike at index 4. The cut requests are later expected to
    // carry both numbers, 9 in value1 and 4 in value3.
    room().m_mikes[4]->SetUser(u"9", u"", 4);
    room().m_mikes[4]->SetState(4, 1);
  }
  // Waits until the peer has `count` cut requests.
  bool Cuts(size_t count) {
    // 0x122 is 290, the number in gep_msg_290. RunUntil gives false when the time runs out, and
    // the comparison accepts more than `count`, so a test must still check the exact requests.
    return f_.harness_.RunUntil([&] { return peer_.Of(0x122).size() >= count; }, 5000);
  }
  void Answer(int32_t result, int64_t viewer) {
    gep_msg_result answer;
    answer.result = result;
    // The answer itself holds only the result; the viewer's id travels in the pointer argument. It
    // goes through intptr_t, so ids above 2^32 need 64-bit pointers.
    ASSERT_TRUE(f_.Post(0x123, answer, reinterpret_cast<void*>(static_cast<intptr_t>(viewer))));
    f_.harness_.RunUntilIdle();
  }

  room_test::RoomPeer peer_;
  OwnUser own_;
  bool connected_ = false;
};

TEST_F(ViewerCutTest, CutSendsOnlyTheTickedViewersAndARowGoesOnlyOnTheConfirmedAnswer) {
  ASSERT_TRUE(connected_);
  // Nothing ticked: the room hears of the cut but sends nothing.
  dialog().AddViewer(Item(4294967301, u"a"));
  dialog().AddViewer(Item(6, u"b"));
  dialog().AddViewer(Item(7, u"c"));
  Press(dialog(), CPersonalMicDlg::kCutId);
  // The lookup is sent after the cut and serves as a marker: once the peer has it, a cut request
  // sent earlier would have arrived too. Without it, the count of 0 could simply be read too soon.
  room().SendRoomLookup(1);
  ASSERT_TRUE(f_.harness_.RunUntil([&] { return peer_.Of(0x11C).size() == 1; }, 5000));
  EXPECT_EQ(peer_.Of(0x122).size(), 0u);

  // Adding the listed ids again replaces their rows with ticked ones. Id 6 stays unticked and must
  // not appear among the requests.
  dialog().AddViewer(Ticked(Item(4294967301, u"a")));
  dialog().AddViewer(Ticked(Item(7, u"c")));
  Press(dialog(), CPersonalMicDlg::kCutId);
  ASSERT_TRUE(Cuts(2));
  std::vector<int64_t> cut;
  for (const auto& sent : peer_.Of(0x122)) {
    const auto request = sent.As<gep_msg_290>();
    EXPECT_EQ(request.value1, 9);
    EXPECT_EQ(request.value3, 4u);
    cut.push_back(request.value2);
  }
  // Sorting makes the comparison independent of the order in which the requests were sent.
  // Comparing the whole vector also catches a request for the unticked id 6 that came with the
  // other two.
  std::sort(cut.begin(), cut.end());
  EXPECT_EQ(cut, (std::vector<int64_t>{7, 4294967301}));
  // The rows stay until the server answers; a refusal keeps the row, a confirmation removes it.
  EXPECT_EQ(dialog().list().GetMemberCount(), 3);
  // The value has its top bit set, so as an int32_t it is negative; the dialog must take it as a
  // refusal, whereas 0 confirms.
  Answer(static_cast<int32_t>(0x80140004), 7);
  EXPECT_TRUE(dialog().HasViewer(7));
  Answer(0, 4294967301);
  EXPECT_FALSE(dialog().HasViewer(4294967301));
  EXPECT_TRUE(dialog().HasViewer(6));
  EXPECT_TRUE(dialog().HasViewer(7));
}

TEST_F(ViewerDialogTest, ADoubleClickOnAViewerStillTargetsTheUser) {
  dialog().ShowWindow(SW_SHOW);
  dialog().SendMessage(WM_SIZE, 0, 0);
  f_.harness_.RunUntilIdle();
  dialog().AddViewer(Item(4294967301, u"a"));
  CMemberPage& list = dialog().list();
  const CRect row = list.GetItemRect(0);
  // A row without a rectangle has no middle to click, and the test would go on to click at a
  // meaningless point.
  ASSERT_FALSE(row.IsRectEmpty());
  // Clear what the room had waiting, then double-click the middle of the row.
  MSG msg{};
  while (PeekMessageW(&msg, room().m_hWnd, WM_ROOM_USER_ACTION, WM_ROOM_USER_ACTION, PM_REMOVE)) {
  }
  const int x = row.left + row.Width() / 2, y = row.top + row.Height() / 2;
  // This is the order in which Windows reports a double click: down, up, double click, up. The
  // double click message replaces the second down.
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  bool targeted = false;
  // The single clicks within the sequence may post actions of their own, so the queue is read to
  // its end and one message with action 0 and the full 64-bit id is enough.
  while (PeekMessageW(&msg, room().m_hWnd, WM_ROOM_USER_ACTION, WM_ROOM_USER_ACTION, PM_REMOVE))
    targeted |= msg.wParam == 0 && msg.lParam == static_cast<LPARAM>(4294967301);
  EXPECT_TRUE(targeted);
}

// ---- User page --------------------------------------------------------------------------------

TEST(UserInfoDialog, NavigateBeforeTheWindowExistsDoesNothing) {
  platform::wnd::Harness harness;
  CUserInfoDlg dialog;
  // Navigating must not create the window or its page view as a side effect; both are checked
  // below.
  dialog.Navigate(u"http://127.0.0.1:1/userinfo?id=5");
  EXPECT_FALSE(dialog.HasWindow());
  EXPECT_EQ(dialog.view().m_hWnd, nullptr);
}

// A page server on loopback for the user page.
class UserPageServer {
 public:
  UserPageServer() {
    server_.Get("/userinfo", [](const httplib::Request&, httplib::Response& a) {
      a.set_content("<p>user page</p>", "text/html; charset=utf-8");
    });
    // The port is bound before the thread starts, so port_ is already known and Base() is valid
    // when the constructor returns. Letting the system choose the port avoids clashes with other
    // processes.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits in steps of 2 ms, at most 500 of them times the patience factor, which is one second
    // of sleeping for a factor of 1.
    for (int i = 0; i < 500 * plinovo_test::Patience() && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~UserPageServer() {
    // Stopping makes the listening call return, which lets the join finish. A std::thread
    // destroyed while still joinable would end the process.
    server_.stop();
    thread_.join();
  }
  CString Base() const {
    return CString(u"http://127.0.0.1:") + CString(std::to_string(port_).c_str()) +
           u"/userinfo?id=";
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(MemberDialogsTest, TheUserPageOpensTheAddressAndShowsTheDialog) {
  UserPageServer pages;
  OwnUser own;
  own.idText = u"9";
  own.userDataUrl = pages.Base();
  room().m_pOwnUser = &own;
  RoomUser five;
  five.idText = u"5";
  room().m_users = {five};
  room().ShowUserInfo(5);
  CUserInfoDlg& dialog = room().m_userInfoDlg;
  EXPECT_TRUE(dialog.IsWindowVisible());
  // The room appends the user's id and a guid parameter to the configured address. Only this
  // beginning is compared, so whatever follows "guid=" is left open.
  const CString wanted = pages.Base() + u"5&guid=";
  ASSERT_TRUE(f_.harness_.RunUntil(
      [&] { return dialog.view().GetLocationURL().Find(wanted.GetString()) == 0; }, 5000))
      << Utf8(dialog.view().GetLocationURL());
  CRect client, view;
  dialog.GetClientRect(&client);
  dialog.view().GetWindowRect(&view);
  // GetWindowRect gives screen coordinates, while the expected rectangle is in the dialog's client
  // area. For a client area of 400 by 300 the view would span from (2, 28) to (398, 270).
  dialog.ScreenToClient(&view);
  EXPECT_EQ(view, CRect(2, 28, client.right - 2, client.bottom - 30));
  // Only web pages: a file or a script address leaves the page as it is.
  const CString shown = dialog.view().GetLocationURL();
  dialog.Navigate(u"file:///etc/passwd");
  dialog.Navigate(u"javascript:alert(1)");
  // Lets a navigation that was wrongly accepted get under way before the address is compared.
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(dialog.view().GetLocationURL(), shown);
}

// ---- Points exchange --------------------------------------------------------------------------

class ExchangeTest : public MemberDialogsTest {
 protected:
  ExchangeTest() {
    // The dialog posts to a window handle, so the host has to be a real window with a queue to
    // read from. It is never shown.
    host_.CreateEx(0, nullptr, u"lobby host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0);
  }
  CChargeDlg& dialog() { return room().m_chargeDlg; }
  CString FieldText() {
    CString text;
    dialog().amount_field().GetWindowText(text);
    return text;
  }
  // Types `amount`, presses the exchange button; the texts the host received.
  std::vector<std::u16string> Exchange(const CString& amount) {
    // Overwrites the points that SetPoints put into the field, as a user's typing would.
    dialog().amount_field().SetWindowText(amount);
    Press(dialog(), CChargeDlg::kExchangeId);
    std::vector<std::u16string> posted;
    MSG msg{};
    while (
        PeekMessageW(&msg, host_.m_hWnd, WM_LOBBY_CHANGE_SCORE, WM_LOBBY_CHANGE_SCORE, PM_REMOVE)) {
      // The text is copied before it is freed, since taking the message off the queue also means
      // owning its text.
      posted.emplace_back(HostText(msg.lParam));
      FreeHostText(msg.lParam);
    }
    return posted;
  }
  CWnd host_;
};

TEST_F(ExchangeTest, OnlyWholeNumbersFromAThousandGoToTheHostAsTyped) {
  ASSERT_TRUE(dialog().HasWindow());
  const CString too_small = LoadResString(10374);
  const CString not_digits = LoadResString(10375);
  // At 25 digits this exceeds the 64-bit range, whose largest value has 19 or 20 digits. It must
  // still pass, so the amount check cannot rely on converting the text to such an integer.
  const CString huge = u"1234567890123456789012345";
  // The size is judged by value and the text is kept: "0999" counts as 999 and is refused, while
  // "01000" passes and is posted with its zero. A sign, a comma, a space or an empty field gets
  // the note about digits, not the one about size.
  struct Case {
    const char16_t* amount;
    bool posted;
    const CString* note;  // null: the dialog closed
  } cases[] = {
      {u"999", false, &too_small},    {u"0999", false, &too_small},
      {u"0", false, &too_small},      {u"-5", false, &not_digits},
      {u"", false, &not_digits},      {u"1,000", false, &not_digits},
      {u" 1000", false, &not_digits}, {u"1000", true, nullptr},
      {u"01000", true, nullptr},      {huge.GetString(), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.amount));
    // Done anew for each case, because the previous one left its own amount in the field. The
    // number is beyond 32 bits and must appear in full.
    dialog().SetPoints(123456789012, host_.m_hWnd);
    EXPECT_EQ(FieldText(), CString(u"123456789012"));
    // An accepted amount hides the dialog, so it is shown again before each case.
    dialog().ShowWindow(SW_SHOW);
    const std::vector<std::u16string> posted = Exchange(c.amount);
    if (c.posted) {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0], std::u16string(c.amount));
      EXPECT_FALSE(dialog().IsWindowVisible());
    } else {
      EXPECT_TRUE(posted.empty());
      EXPECT_EQ(dialog().Note(), *c.note);
      EXPECT_TRUE(dialog().IsWindowVisible());
    }
  }
}

TEST_F(ExchangeTest, WithoutAHostAValidAmountOnlyClosesAndCancelCloses) {
  dialog().SetPoints(5000, nullptr);
  dialog().ShowWindow(SW_SHOW);
  f_.harness_.RunUntilIdle();
  // The points sit in the middle of their framed field (50 to 70 down), not at its top.
  const RECT field = dialog_test::ChildRect(dialog().m_hWnd, CChargeDlg::kAmountId);
  EXPECT_GT(field.top, 50);
  // Dividing by 2.0 keeps half pixels. A field from 53 to 67 has its middle at 60 and passes,
  // while one from 51 to 65 has it at 58 and fails.
  EXPECT_NEAR((field.top + field.bottom) / 2.0, 60.0, 1.0);
  dialog_test::SavedPicture picture(f_.harness_, dialog().m_hWnd, "exchange_dialog");
  // The fixture's host window exists but was not given to the dialog, so its queue must stay empty
  // even for a valid amount.
  EXPECT_TRUE(Exchange(u"2000").empty());
  EXPECT_FALSE(dialog().IsWindowVisible());
  dialog().ShowWindow(SW_SHOW);
  Press(dialog(), CChargeDlg::kCancelId);
  f_.harness_.RunUntilIdle();
  EXPECT_FALSE(dialog().IsWindowVisible());
  EXPECT_FALSE(dialog().RateText().IsEmpty());
}

TEST_F(ExchangeTest, TheRoomsButtonOpensItWithTheOwnPoints) {
  OwnUser own;
  own.idText = u"9";
  // 2^32 + 5 again: a balance shortened to 32 bits would show as 5 in the field.
  own.balance2 = 4294967301;
  room().m_pOwnUser = &own;
  room().SendMessage(WM_COMMAND, kChargeButtonId, 0);
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(dialog().IsWindowVisible());
  EXPECT_EQ(FieldText(), CString(u"4294967301"));
  // The amount goes to the room's host window, which hands it to the lobby.
  dialog().amount_field().SetWindowText(u"1000");
  Press(dialog(), CChargeDlg::kExchangeId);
  MSG msg{};
  // This is the host window of the room fixture, not the host_ of this class: opened through its
  // button, the dialog gets its host from the room and not from a SetPoints call in the test.
  ASSERT_TRUE(
      PeekMessageW(&msg, f_.host_.m_hWnd, WM_LOBBY_CHANGE_SCORE, WM_LOBBY_CHANGE_SCORE, PM_REMOVE));
  EXPECT_EQ(std::u16string(HostText(msg.lParam)), u"1000");
  FreeHostText(msg.lParam);
}

}  // namespace
