// The room window's own messages: link commands (web addresses only, whole keys), notice
// selectors, the answers' lines, the menus greyed by the rights table and the users' state,
// and the user link that carries a nick from the server. Every posted text is freed on every
// path (run under ASan).
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/HostMessageBox.h"
#include "client/HostText.h"
#include "client/LobbySettings.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/base/file.h"
#include "platform/base/process.h"
#include "platform/ctl/menu.h"
#include "platform/wnd/posted_records.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomRights.h"
#include "shell/ResultCodeTable.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using room_test::RoomFixture;

// Drives a live chat room window with posted and sent messages, then checks its chat views, its
// user list, its dialogs and the calls it makes outward. RoomCommandsTest gives the room a
// session, an own user and one other member, and replaces the confirm box and process launching
// with recorders. Its helpers post a link command or a server answer and run the queue until idle,
// so the effects can be checked on the next line. RoomMenuTest adds a popup hook that copies a
// menu's items and returns a chosen command in place of a click. The own user exists twice, as
// own_ and as a copy in m_users[0], and a test has to change the one that the tested path reads.
constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
// 2147483648 is one more than a signed 32-bit integer can hold, and kOwnId needs 33 bits
// (4294967301, which would shrink to 5). Ids cut to 32 bits anywhere on the way would therefore
// fail to match. Several expected strings below spell this id out in decimal.
constexpr int64_t kOtherId = int64_t{1} << 31;

// Builds a member who is off the microphone. Fields not set here, such as the seal and the mute
// flag, keep the values RoomUser gives them, so a test that depends on one sets it itself.
RoomUser User(int64_t id, const char16_t* nick, int level, int rank) {
  RoomUser u;
  u.idText = FormatUserId(id);
  u.nick = nick;
  u.level = level;
  u.rank = rank;
  u.micState = 0;
  return u;
}

class RoomCommandsTest : public ::testing::Test {
 protected:
  RoomCommandsTest() {
    f_.GiveSession();
    own_ = OwnUser(User(kOwnId, u"me", 17, 17));
    // The room keeps only a pointer to own_, while the next line copies own_ into the list. Later
    // edits to own_ do not reach m_users[0], nor the other way round.
    room().m_pOwnUser = &own_;
    room().m_users = {own_, User(kOtherId, u"other", 3, 3)};
    room().m_confirmBox = [this](const CString& text, HWND) {
      questions_.push_back(text);
      // 2 is IDCANCEL, so a question is recorded and then declined. A test that needs the action
      // to go ahead installs its own box returning 1.
      return 2;
    };
    // Launches are recorded and reported as successful, so no browser starts during the tests. The
    // first field of the result is an errno value, and 0 there means no error.
    platform::SetSpawnHook(
        [this](const std::string&, const std::vector<std::string>& args, const std::string&) {
          // A web page arrives through a forwarding page: the address it leads to is kept.
          spawned_.push_back(app_test::OpenedAddress(args.empty() ? std::string() : args.back()));
          return platform::SpawnResult{0, 4242};
        });
  }
  ~RoomCommandsTest() override {
    // The hooks are process-wide and hold references into this fixture or into a test's locals, so
    // they must be gone before those are destroyed.
    platform::SetSpawnHook({});
    platform::ctl::SetPopupMenuHook({});
    // Members are destroyed in reverse order, own_ before f_. Without this reset the room would be
    // torn down while still pointing at a destroyed user.
    room().m_pOwnUser = nullptr;
  }
  CChatRoomWnd& room() { return *f_.room_; }
  void Command(int index, const CString& text) {
    // The heap text goes with the message, and the receiver has to free it. A failed ASSERT here
    // leaves only this helper; the calling test carries on.
    ASSERT_TRUE(room().PostMessage(WM_HTML_COMMAND, index, NewHtmlMessageText(text)));
    f_.harness_.RunUntilIdle();
  }
  CString View1() { return f_.ViewSource(kChatView1); }
  template <class R>
  void Answer(uint32_t type, const R& payload, int64_t context = 0) {
    // The context travels as a pointer-sized value beside the payload. The chat answer test uses
    // it to name the user whom the failed message was meant for.
    ASSERT_TRUE(f_.Post(type, payload, reinterpret_cast<void*>(static_cast<intptr_t>(context))));
    f_.harness_.RunUntilIdle();
  }

  RoomFixture f_;
  OwnUser own_;
  std::vector<CString> questions_;
  std::vector<std::string> spawned_;
};

// The traps are keys that end in a shorter key. For "uid=" in "realuid=5&uid=0&" the answer must
// be 0, not the 5 that a plain substring search would hit first. A value counts only when "&"
// closes it, and an empty value is still a find.
TEST(RoomLinkValue, MatchesWholeKeysOnly) {
  struct Case {
    const char16_t* text;
    const char16_t* key;
    bool found;
    const char16_t* value;
  } cases[] = {
      {u"realuid=5&uid=0&", u"uid=", true, u"0"},
      {u"realuid=5&", u"uid=", false, u""},
      {u"userid=7&nick=x&", u"userid=", true, u"7"},
      {u"userid=7", u"userid=", false, u""},  // no "&" ends the value
      {u"video=1&userid=&", u"userid=", true, u""},
      {u"roomname=bigavatar&name=x&", u"name=", true, u"x"},
  };
  for (const Case& c : cases) {
    CString value;
    EXPECT_EQ(CChatRoomWnd::LinkValue(c.text, c.key, &value), c.found)
        << platform::Utf16ToUtf8(c.text);
    // The output is compared only after a find, so the test does not fix what a miss leaves in it.
    if (c.found) {
      EXPECT_EQ(value, c.value) << platform::Utf16ToUtf8(c.text);
    }
  }
}

// On a machine without a web browser a web link of the chat says so in the program's box, as
// every other page the user asks for does.
std::vector<CString>* g_boxTexts = nullptr;

TEST_F(RoomCommandsTest, AWebLinkWithoutABrowserSaysSo) {
  std::vector<CString> texts;
  // The box handler captures nothing and reaches the local vector through this global pointer.
  g_boxTexts = &texts;
  SetHostMessageBoxHandler([](const CString& text, HWND, int) {
    g_boxTexts->push_back(text);
    return 1;
  });
  // Replaces the fixture's recorder: ENOENT is what a launch reports when the program does not
  // exist.
  platform::SetSpawnHook(
      [](const std::string&, const std::vector<std::string>&, const std::string&) {
        return platform::SpawnResult{ENOENT, 0};
      });
  Command(7, u"link=http://127.0.0.1/a.htm&");
  Command(11, u"broomid=5&url=https://127.0.0.1/r&");
  // Handler and pointer are reset before the ASSERT, which would leave the test at once on failure
  // and let a later box write into a dead local vector.
  SetHostMessageBoxHandler(nullptr);
  g_boxTexts = nullptr;
  // One box for each command: 7 takes its address from "link=", 11 from "url=", and both must
  // report the failed launch.
  ASSERT_EQ(texts.size(), 2u);
  for (const CString& text : texts) EXPECT_NE(text.Find(u"浏览器"), -1);
}

// An address is opened only with an http or https scheme, in either letter case, without a space
// and closed by "&". Everything else is dropped without a launch.
TEST_F(RoomCommandsTest, LinksOpenWebAddressesOnly) {
  struct Case {
    int index;
    // Escapes in the value are undone once only: "a=1%26b=%2541%E4" becomes "a=1&b=%41%E4". The
    // "%41" that comes out of "%2541" is not decoded again to "A", and the non-ASCII byte "%E4"
    // stays escaped.
    const char16_t* text;
    const char* opened;  // null: nothing opened
  } cases[] = {
      {7, u"link=http://127.0.0.1/a.htm&", "http://127.0.0.1/a.htm"},
      {7, u"link=HTTPS://127.0.0.1/&", "HTTPS://127.0.0.1/"},
      {7, u"link=file:///etc/passwd&", nullptr},
      {7, u"link=/usr/bin/xterm&", nullptr},
      {7, u"link=javascript:alert(1)&", nullptr},
      {7, u"link=http://a b/&", nullptr},
      {7, u"link=http://127.0.0.1/", nullptr},  // no "&" ends the value
      {11, u"broomid=5&url=https://127.0.0.1/r&", "https://127.0.0.1/r"},
      {11, u"broomid=5&url=file:///tmp/x&", nullptr},
      {11, u"broomid=5&url=https://127.0.0.1/r?a=1%26b=%2541%E4&",
       "https://127.0.0.1/r?a=1&b=%41%E4"},
      {11, u"broomid=5&myurl=http://127.0.0.1/&", nullptr},
      {6, u"url=http://127.0.0.1/&", nullptr},  // "url=" alone does nothing in a room
  };
  for (const Case& c : cases) {
    // Cleared for each case, since a launch left from an earlier row would fail the rows that
    // expect none.
    spawned_.clear();
    Command(c.index, c.text);
    if (c.opened == nullptr) {
      EXPECT_TRUE(spawned_.empty()) << platform::Utf16ToUtf8(c.text);
    } else {
      // Comparing the whole vector also proves that there was exactly one launch.
      EXPECT_EQ(spawned_, std::vector<std::string>{c.opened});
    }
  }
}

TEST_F(RoomCommandsTest, UserAndToggleLinks) {
  Command(4, u"userid=" + FormatUserId(kOtherId) + u"&");
  // One link has to move the target in two places, the tool window and the tool bar, or they would
  // disagree on who is being spoken to.
  EXPECT_EQ(room().m_toolWnd.SelectedTarget(), kOtherId);
  EXPECT_EQ(room().m_toolBar.GetChatTarget(), kOtherId);
  // 99 is in nobody's list entry, so the link may only produce the notice.
  Command(4, u"userid=99&");
  EXPECT_NE(View1().Find(u"该用户已经不在房间中"), -1);
  Command(13, u"luckgift=1&");
  EXPECT_EQ(room().m_hideLuckTips, 1);
  EXPECT_NE(View1().Find(u"您已经取消了幸运道具中奖提示"), -1);
  // The same link with the same value 1 switches the setting back, so the command toggles and does
  // not store the value it carries.
  Command(13, u"luckgift=1&");
  EXPECT_EQ(room().m_hideLuckTips, 0);
  // Only own_ is lowered, not the list copy, so the refusal comes from the user behind m_pOwnUser.
  own_.rank = 1;
  Command(10, u"worldchat=5&");
  EXPECT_NE(View1().Find(u"您不能发送短信"), -1);
}

TEST_F(RoomCommandsTest, FlashLinkPlaysACatalogueGiftUnlessFlashIsOff) {
  GiftItem gift;
  SetGiftText(gift.id, u"12");
  room().m_toolWnd.m_gifts = {gift};
  // The counter is read before both commands. A total of one more after them means that unknown
  // gift 99 played nothing and gift 12 played once.
  const int played = room().m_giftFlashes;
  Command(14, u"flash=1&giftid=99&");  // not in the catalogue
  room().m_viewState.magic = 1;
  Command(14, u"flash=1&giftid=12&");
  EXPECT_EQ(room().m_giftFlashes, played + 1);
  // Here 0 is the blocking value, the reverse of chatPublic and chatPrivate, where a nonzero value
  // blocks.
  room().m_viewState.magic = 0;
  Command(14, u"flash=1&giftid=12&");
  EXPECT_EQ(room().m_giftFlashes, played + 1);
  EXPECT_NE(View1().Find(u"您已经设置了屏蔽flash动画"), -1);
}

// An odd seal number is in force and an even one has been cleared. The room compares the link with
// the seal in the own user's list entry: 40000 gives the notice, 40003 is not the own seal and
// gives no question, and 40001 reaches the confirm box.
TEST_F(RoomCommandsTest, SealLinkChecksTheOwnSealAndAsksFirst) {
  room().m_users[0].seal = 40000;  // even: cleared already
  Command(19, u"signid=40000&flag=1&");
  EXPECT_NE(View1().Find(u"此印章已经被清除或者已失效"), -1);
  EXPECT_TRUE(questions_.empty());
  room().m_users[0].seal = 40001;
  Command(19, u"signid=40003&flag=1&");  // not the own seal
  EXPECT_TRUE(questions_.empty());
  Command(19, u"signid=40001&flag=1&");
  EXPECT_EQ(questions_.size(), 1u);
}

// Selector 0 writes to view 0 and 1 to view 1, each subject to that view's flag. Selectors 2 and 3
// write to views 2 and 0 even with both flags set, and 4 writes to view 3. Selector 5 covers views
// 0 and 1, each under its own flag, so {5, 1, 0} leaves a line in view 1 alone. The unknown
// selector 9 writes nowhere.
TEST_F(RoomCommandsTest, NoticeSelectorsFollowTheViewFlags) {
  struct Case {
    int selector;
    int public_blocked, private_blocked;
    std::array<int, 4> lines;  // per chat view index
  } cases[] = {
      {0, 0, 0, {1, 0, 0, 0}}, {0, 1, 0, {0, 0, 0, 0}}, {1, 0, 1, {0, 0, 0, 0}},
      {1, 1, 0, {0, 1, 0, 0}}, {2, 1, 1, {0, 0, 1, 0}}, {3, 1, 1, {1, 0, 0, 0}},
      {4, 0, 0, {0, 0, 0, 1}}, {5, 1, 0, {0, 1, 0, 0}}, {5, 0, 0, {1, 1, 0, 0}},
      {9, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    room().m_viewState.chatPublic = c.public_blocked;
    room().m_viewState.chatPrivate = c.private_blocked;
    std::array<int, 4> before{};
    // The views keep their lines from row to row, so each row is judged by the difference and not
    // by the total.
    for (int i = 0; i < 4; ++i) before[i] = room().ViewLineCount(i);
    ASSERT_TRUE(
        room().PostMessage(WM_ROOM_NOTICE_TEXT, c.selector, NewHostText(u"<dt>notice</dt>")));
    f_.harness_.RunUntilIdle();
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(room().ViewLineCount(i) - before[i], c.lines[i]) << c.selector << " view " << i;
  }
  // An empty text and a null text show nothing and are freed.
  ASSERT_TRUE(platform::wnd::PostRecordMessage(room().m_hWnd, WM_ROOM_NOTICE_TEXT, 0,
                                               NewHostText(u""), &FreeQueuedHostText));
  ASSERT_TRUE(room().PostMessage(WM_ROOM_NOTICE_TEXT, 0, 0));
  // Queued texts of a room that goes are freed by the queue, through the freers they were
  // posted with.
  ASSERT_TRUE(platform::wnd::PostRecordMessage(room().m_hWnd, WM_ROOM_SYSTEM_TEXT, 0,
                                               NewHostText(u"late"), &FreeQueuedHostText));
  // The queue is not run again after this, so the record is still waiting when the room is
  // destroyed. The freer given here must belong to the allocator used, and it differs from the one
  // for host texts.
  ASSERT_TRUE(platform::wnd::PostRecordMessage(room().m_hWnd, WM_HTML_COMMAND, 7,
                                               NewHtmlMessageText(u"link=x&"),
                                               &FreeQueuedHtmlMessageText));
}

// Both refusals are tested one coin from the limit. Item 1201 is refused at 3199999 coins and
// opens side pane mode 3 at 3200000. The cheque priced 3200001 is refused against those 3200000
// coins, and at price 1 it opens its dialog.
TEST_F(RoomCommandsTest, UsingItemsChecksCoinsFirst) {
  GiftItem side;
  SetGiftText(side.id, u"1201");
  own_.coins = 3199999;
  // SendMessage returns only after the room has handled the item, so passing the address of a
  // local is fine here. A posted message would outlive it.
  room().SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&side));
  EXPECT_NE(View1().Find(u"不足，请充值"), -1);
  EXPECT_EQ(room().m_sidePaneMode, 1);
  own_.coins = 3200000;
  room().SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&side));
  EXPECT_EQ(room().m_sidePaneMode, 3);
  GiftItem cheque;
  SetGiftText(cheque.id, u"411");
  cheque.price = 3200001;
  const int lines = room().ViewLineCount(1);
  room().SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&cheque));
  EXPECT_EQ(room().ViewLineCount(1), lines + 1);
  EXPECT_FALSE(room().m_checkToolDlg.IsWindowVisible());
  cheque.price = 1;
  room().SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&cheque));
  EXPECT_TRUE(room().m_checkToolDlg.IsWindowVisible());
  EXPECT_EQ(CString(room().m_checkToolDlg.item().id), CString(u"411"));
}

// Markup inside a system text has to appear as characters. Inserted raw, the "<a" would turn into
// a working link in the chat view, so the view must hold "&lt;a" instead.
TEST_F(RoomCommandsTest, SystemTextIsShownAsText) {
  ASSERT_TRUE(room().PostMessage(WM_ROOM_SYSTEM_TEXT, 0,
                                 NewHostText(u"IP(<a href=\"?link=file:///x&\">x</a>)")));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(View1().Find(u"<a href=\"?link"), -1);
  EXPECT_NE(View1().Find(u"&lt;a"), -1);
}

TEST_F(RoomCommandsTest, AnswerLinesPerType) {
  // Gives the error table's text for a code or, when the table has none, the bare lower-case hex
  // digits: 0x8FFF0001 becomes "8fff0001".
  auto hex = [](uint32_t code) {
    CString text = GetErrorText(code);
    if (!text.IsEmpty()) return text;
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%x", code);
    return CString(platform::Utf8ToUtf16(buffer).c_str());
  };
  struct Case {
    uint32_t type;
    // The failure codes have the top bit set, so they are negative in the signed result field and
    // need the casts.
    int32_t result;
    // The view keeps earlier lines and is searched as a whole, so the expected texts must differ
    // from one another; a repeated one would be found in an older line. The closing "</font>" pins
    // the text to the end of its coloured run.
    CString expected;  // empty: no line at all
  } cases[] = {
      {0x113, static_cast<int32_t>(0x80010019), hex(0x80010019) + u"</font>"},
      {0x12B, static_cast<int32_t>(0x80010002), hex(0x80010002) + u"</font>"},
      {0x125, static_cast<int32_t>(0x8FFF0001), u"8fff0001</font>"},
      {0x13B, static_cast<int32_t>(0x8FFF0001), u""},
      {0x13B, static_cast<int32_t>(0x80010019), u"该用户已被加盖了平台印章</font>"},
      {0x117, static_cast<int32_t>(0x8014000C), u"只能报排在第一位的排麦用户</font>"},
      {0x117, static_cast<int32_t>(0x8FFF0002), u"请于五秒后重试。(0x8fff0002)</font>"},
      {0x10B, 0, u""},
  };
  for (const Case& c : cases) {
    const int before = room().ViewLineCount(1);
    // The payload struct depends on the message type. The number in a struct's name is a type in
    // decimal: 279 is 0x117 and 315 is 0x13B. Type 0x113 shares the struct of 273, which is 0x111.
    if (c.type == 0x113) {
      gep_msg_273 msg;
      msg.result = c.result;
      Answer(c.type, msg);
    } else if (c.type == 0x117) {
      gep_msg_279 msg;
      msg.result = c.result;
      Answer(c.type, msg);
    } else if (c.type == 0x13B) {
      gep_msg_315 msg;
      msg.result = c.result;
      Answer(c.type, msg);
    } else {
      gep_msg_result msg;
      msg.result = c.result;
      Answer(c.type, msg);
    }
    if (c.expected.IsEmpty()) {
      // Some results must stay silent: success for 0x10B, and for 0x13B a code that it has no line
      // for, although 0x125 prints that same code.
      EXPECT_EQ(room().ViewLineCount(1), before) << std::hex << c.type;
    } else {
      EXPECT_NE(View1().Find(c.expected.GetString()), -1)
          << std::hex << c.type << " " << platform::Utf16ToUtf8(c.expected.GetString());
    }
  }
}

// Code 0x80140007 has a sentence of its own, without the "(0x111)" tag. Code 0x80140004 means that
// the target is no longer there, so the room drops the user named by the context from its list and
// from the target box.
TEST_F(RoomCommandsTest, ChatAnswersRemoveAnAbsentTargetOrShowTheirOwnLine) {
  gep_msg_273 msg;
  msg.result = static_cast<int32_t>(0x80140007);
  Answer(0x111, msg);
  EXPECT_NE(View1().Find(u"您聊天的频率过快"), -1);
  EXPECT_EQ(View1().Find(u"(0x111)"), -1);
  msg.result = static_cast<int32_t>(0x80140004);
  Answer(0x111, msg, kOtherId);
  EXPECT_EQ(room().FindUserById(kOtherId), nullptr);
  EXPECT_EQ(room().m_toolWnd.TargetIndex(kOtherId), -1);
  const int lines = room().ViewLineCount(1);
  // The user has already been removed, so the second answer must cope with a failed lookup and
  // still add its one line.
  Answer(0x111, msg, kOtherId);  // already gone: only the line
  EXPECT_EQ(room().ViewLineCount(1), lines + 1);
}

// Shared storage for the host callback, which captures nothing. It lives as long as the process,
// so a test clears it before use.
std::vector<std::pair<UINT, CString>>& HostTexts() {
  static std::vector<std::pair<UINT, CString>> texts;
  return texts;
}

TEST_F(RoomCommandsTest, KickLimitAlsoGoesToTheHostAsAHeapText) {
  HostTexts().clear();
  g_RoomHostCallback = [](UINT message, WPARAM, LPARAM text) {
    // The callback owns the text it is given. It is copied into a CString first and freed after
    // that; the other order would read freed memory.
    HostTexts().push_back({message, HostText(text)});
    FreeHostText(text);
  };
  gep_msg_result msg;
  msg.result = static_cast<int32_t>(0x80140002);
  Answer(0x109, msg);
  // Removed before the ASSERT so that an early exit cannot leave the callback installed for later
  // tests.
  g_RoomHostCallback = nullptr;
  ASSERT_EQ(HostTexts().size(), 1u);
  EXPECT_EQ(HostTexts()[0].first, WM_HOST_MESSAGE_TEXT);
  EXPECT_EQ(HostTexts()[0].second, u"您已经超过踢人的最大限制次数！");
  EXPECT_NE(View1().Find(u"您已经超过踢人的最大限制次数！</font>"), -1);
}

// Each successful 0x107 answer flips the stored visibility: the first takes it to 0 and the second
// back to 1.
TEST_F(RoomCommandsTest, TwoPresenceAnswersLeaveTheVisibilityAsItWas) {
  gep_msg_result ok;
  Answer(0x107, ok);
  EXPECT_EQ(own_.visible, 0);
  Answer(0x107, ok);
  EXPECT_EQ(own_.visible, 1);
}

// What a tracked menu offered: each command item's state, or absent.
struct MenuSeen {
  std::map<UINT, UINT> state;
  std::map<UINT, CString> text;
  bool Has(UINT id) const { return state.count(id) != 0; }
  // A missing item counts as not enabled, so a false result does not tell greyed from absent.
  // Checks that care about the difference use Has.
  bool Enabled(UINT id) const { return Has(id) && (state.at(id) & MF_GRAYED) == 0; }
};

// Copies the items out by value while the popup request is being handled, so the checks afterwards
// do not need the menu handle. Only the top level is read.
MenuSeen Capture(HMENU menu) {
  MenuSeen seen;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const UINT id = GetMenuItemID(menu, i);
    // GetMenuItemID gives 0 for a separator and -1 for an item that opens a submenu; neither is a
    // command.
    if (id == 0 || id == static_cast<UINT>(-1)) continue;
    seen.state[id] = GetMenuState(menu, id, MF_BYCOMMAND);
    // Room for 63 characters and the terminator; GetMenuStringW cuts a longer title to fit.
    WCHAR text[64] = {};
    GetMenuStringW(menu, id, text, 64, MF_BYCOMMAND);
    seen.text[id] = text;
  }
  return seen;
}

class RoomMenuTest : public RoomCommandsTest {
 protected:
  // The menu opens inside SendMessage, so the hook has filled the result by the time this returns.
  // Choosing 0 stands for closing the menu without a pick. The hook refers to locals of this call,
  // so a test that opens another menu later installs a new hook first.
  MenuSeen ShowUserMenu(int64_t id, UINT choose = 0) {
    MenuSeen seen;
    platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& r) {
      seen = Capture(r.menu);
      return choose;
    });
    room().SendMessage(WM_ROOM_USER_MENU, 0, static_cast<LPARAM>(id));
    return seen;
  }
};

TEST_F(RoomMenuTest, UserMenuItemsFollowTheRightsTable) {
  // Who may do what to whom: the item of each action is enabled exactly when the rights table
  // allows the actor's indexes over the target's.
  const std::pair<UINT, int> kItems[] = {{22866, RoomRights::kInvitePublicMike},
                                         {22867, RoomRights::kAppointManager},
                                         {22868, RoomRights::kAppointTempManager},
                                         {22886, RoomRights::kSeeIp},
                                         {22869, RoomRights::kKick},
                                         {22871, RoomRights::kHallKick},
                                         {22870, RoomRights::kBlackList},
                                         {22883, RoomRights::kMute}};
  for (int actor : {3, 17, 23}) {
    for (int target : {0, 3, 7, 13, 17}) {
      // Level and rank get the same number, and only own_ is changed for the actor, not the copy
      // in m_users[0].
      own_.level = own_.rank = actor;
      room().m_users[1].level = room().m_users[1].rank = target;
      room().m_users[1].adminRole = 0;
      const MenuSeen seen = ShowUserMenu(kOtherId);
      for (const auto& [item, action] : kItems) {
        // The expectation comes from the same rights table that the menu should consult. The test
        // therefore proves that each item is tied to the right action and to the right order of
        // actor and target, not that the table's entries are correct.
        const bool allowed = RoomRights::Check(action, actor, actor, target, target);
        EXPECT_EQ(seen.Enabled(item), allowed)
            << "actor " << actor << " target " << target << " item " << item;
      }
      // This item stays unavailable for all fifteen pairs of actor and target.
      EXPECT_FALSE(seen.Enabled(22877));
    }
  }
}

TEST_F(RoomMenuTest, StarRanksSeeNoAdministrationItems) {
  own_.level = own_.rank = 7;
  const MenuSeen seen = ShowUserMenu(kOtherId);
  // At level 7 these items must be left out of the menu altogether, which is stricter than greyed,
  // hence Has and not Enabled.
  for (UINT item : {22866u, 22867u, 22868u, 22886u, 22869u, 22871u, 22870u, 31794u})
    EXPECT_FALSE(seen.Has(item)) << item;
  EXPECT_TRUE(seen.Has(22872));
  EXPECT_TRUE(seen.Has(22883));
}

TEST_F(RoomMenuTest, MikeStatesAndMutesRetitleItems) {
  // The own user on a public mike gets "下麦" whatever the rights.
  own_.level = own_.rank = 3;
  // The mike state is set on the list entry, while the level above is set on own_.
  room().m_users[0].micState = 2;
  MenuSeen seen = ShowUserMenu(kOwnId);
  EXPECT_EQ(seen.text[22866], u"下麦");
  EXPECT_TRUE(seen.Enabled(22866));
  // A muted user: lifting the mute is governed by the un-mute right.
  own_.level = own_.rank = 17;
  room().m_users[1].flagBit = 1;
  room().m_users[1].micState = 6;
  seen = ShowUserMenu(kOtherId);
  EXPECT_EQ(seen.text[22883], u"取消房间禁言");
  // For a muted target the same item means lifting the mute, so its state follows kUnmute and not
  // kMute, here for 17 over 3.
  EXPECT_EQ(seen.Enabled(22883), RoomRights::Check(RoomRights::kUnmute, 17, 17, 3, 3));
  for (UINT item : {22877u, 22898u, 22881u}) EXPECT_FALSE(seen.Enabled(item)) << item;
  // With the acting-mike flag the private-mike items vanish from both menus.
  room().m_roomFlagActingMike = 1;
  // Back to off the mike, so the missing items below can only be due to the room flag and not to
  // mike state 6, which merely greyed them.
  room().m_users[1].micState = 0;
  seen = ShowUserMenu(kOtherId);
  for (UINT item : {22877u, 22898u, 22881u}) EXPECT_FALSE(seen.Has(item)) << item;
  EXPECT_TRUE(seen.Has(22919));
  MenuSeen mike;
  platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& r) {
    mike = Capture(r.menu);
    return 0u;
  });
  room().SendMessage(WM_ROOM_MIC_MENU, 0, 0);
  EXPECT_FALSE(mike.Has(22776));
  EXPECT_FALSE(mike.Has(22778));
  EXPECT_TRUE(mike.Has(22917));
}

// The item that matches the target's present mike role turns into its "cancel" form and stays
// enabled, while the other mike roles listed are greyed. In state 3, for example, 22898 is
// retitled and 22866 and 22881 are greyed. States 5 and 6 have no retitled item, which the table
// marks with 0.
TEST_F(RoomMenuTest, TargetMikeStatesGreyAndRetitleTheMikeItems) {
  own_.level = own_.rank = 23;
  struct Case {
    int mic_state;
    std::vector<UINT> greyed;
    UINT retitled;
    const char16_t* title;
  } cases[] = {
      {2, {22898, 22881, 22877}, 22866, u"取消主持人"},
      {3, {22866, 22881}, 22898, u"取消VIP私麦主持人"},
      {4, {22866, 22898}, 22881, u"取消确定私麦主持人"},
      {5, {22866, 22898, 22881, 22877}, 0, nullptr},
      {6, {22877, 22898, 22881}, 0, nullptr},
  };
  for (const Case& c : cases) {
    room().m_users[1].micState = c.mic_state;
    MenuSeen seen = ShowUserMenu(kOtherId);
    for (UINT item : c.greyed) EXPECT_FALSE(seen.Enabled(item)) << c.mic_state << " " << item;
    if (c.retitled != 0) {
      EXPECT_EQ(seen.text[c.retitled], c.title) << c.mic_state;
      EXPECT_TRUE(seen.Enabled(c.retitled)) << c.mic_state;  // a level-23 patrol may
    }
    EXPECT_FALSE(seen.Has(22919));  // no acting mike in this room
  }
}

TEST_F(RoomMenuTest, OwnerCommandsNeedAnOwnerOrAgent) {
  own_.level = own_.rank = room().m_users[0].level = room().m_users[0].rank = 3;
  room().SendMessage(WM_ROOM_OWNER_MENU, 0, 0);
  EXPECT_NE(View1().Find(u"室长功能只有室长或者代理可以操作"), -1);
  const int lines = room().ViewLineCount(1);
  // Sends the command without going through the menu, so its handler has to refuse by itself.
  room().SendMessage(WM_COMMAND, 22828, 0);
  EXPECT_EQ(room().ViewLineCount(1), lines + 1);
  EXPECT_FALSE(room().m_roomAdminDlg.IsWindowVisible());
  // Only the list entry is raised while own_ stays at 3, so the command must judge by the entry in
  // m_users.
  room().m_users[0].rank = 17;
  room().SendMessage(WM_COMMAND, 22828, 0);
  EXPECT_TRUE(room().m_roomAdminDlg.IsWindowVisible());
  EXPECT_EQ(room().ViewLineCount(1), lines + 1);
}

TEST_F(RoomMenuTest, LuckyPickerNeedsTheOwnCameraAndTogglesItsGroup) {
  // Sent before any popup hook is set: without the own camera running, the room answers with a
  // notice.
  room().SendMessage(WM_ROOM_SETTINGS_MENU, 0, 4);
  EXPECT_NE(View1().Find(u"此功能仅对上麦主持用户开放"), -1);
  room().m_ownCameraRunning = 1;
  // The member panel lists one star host, who is in group 2.
  RoomUser star = room().m_users[1];
  star.rank = 5;
  room().m_memberWnd.m_content.Reload({star});
  UINT choose = 22925;
  bool checked = false;
  platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& r) {
    // Rewritten each time the menu opens, so the value checked at the end comes from the second
    // opening, when the group was already active.
    checked = (GetMenuState(r.menu, 22925, MF_BYCOMMAND) & MF_CHECKED) != 0;
    return choose;
  });
  room().SendMessage(WM_ROOM_SETTINGS_MENU, 0, 4);
  EXPECT_EQ(room().m_checkWnd.Group(), 2);
  ASSERT_EQ(room().m_checkWnd.CandidateCount(), 1);
  EXPECT_EQ(room().m_checkWnd.Candidate(0).idText, room().m_users[1].idText);
  EXPECT_EQ(room().m_pickerOpen, 1);
  room().SendMessage(WM_ROOM_SETTINGS_MENU, 0, 4);  // the same group again closes it
  EXPECT_TRUE(checked);
  EXPECT_EQ(room().m_pickerOpen, 0);
  EXPECT_EQ(room().m_pickerGroup, -1);
}

TEST_F(RoomMenuTest, MenuItemsOpenTheirDialogs) {
  own_.userDataUrl = u"http://127.0.0.1:9/userinfo?id=";
  // Opens a menu by message, picks one item and expects it to have been offered exactly once. The
  // hook is removed at the end because it writes to the local counter.
  auto choose = [&](UINT item, UINT message, LPARAM lparam) {
    int offered = 0;
    room_test::ChooseInMenus(item, &offered);
    room().SendMessage(message, 0, lparam);
    f_.harness_.RunUntilIdle();
    platform::ctl::SetPopupMenuHook({});
    EXPECT_EQ(offered, 1) << item;
  };
  // The member menu's "用户信息".
  choose(22875, WM_ROOM_USER_MENU, static_cast<LPARAM>(kOtherId));
  EXPECT_TRUE(room().m_userInfoDlg.IsWindowVisible());
  // Hidden again so that the next visibility check can only be met by the chat line's link menu.
  room().m_userInfoDlg.ShowWindow(SW_HIDE);
  // A right click on a name in a chat line: the name link menu's "用户信息".
  int offered = 0;
  room_test::ChooseInMenus(22894, &offered);
  ASSERT_TRUE(room().PostMessage(WM_ROOM_BROADCAST_LINK, 0,
                                 NewHtmlMessageText(u"userid=2147483648&nick=other&level=3&")));
  f_.harness_.RunUntilIdle();
  platform::ctl::SetPopupMenuHook({});
  EXPECT_EQ(offered, 1);
  EXPECT_TRUE(room().m_userInfoDlg.IsWindowVisible());
  // "发送世界道具" with the catalogue's world props.
  ASSERT_EQ(room().m_toolWnd.LoadGiftXml(0), 1);
  // The dialog is given its props before the menu item opens it.
  room().m_wordBigGiftDlg.SetWorldProps(room().m_toolWnd.m_gifts);
  choose(22945, WM_ROOM_USER_MENU, static_cast<LPARAM>(kOtherId));
  EXPECT_TRUE(room().m_wordBigGiftDlg.IsWindowVisible());
  // The microphone menu's "高级设置": the media settings.
  choose(COptionWnd::kMediaDlgId, WM_ROOM_MIC_MENU, 0);
  ASSERT_TRUE(room().m_mediaDlg && room().m_mediaDlg->HasWindow());
  EXPECT_TRUE(room().m_mediaDlg->Window().IsWindowVisible());
}

TEST_F(RoomMenuTest, TheOpenPickerLosesAMemberWhoLeaves) {
  room().m_ownCameraRunning = 1;
  room().m_memberWnd.m_content.Reload({room().m_users.begin(), room().m_users.end()});
  platform::ctl::SetPopupMenuHook([](const platform::ctl::PopupRequest&) { return 22927u; });
  room().SendMessage(WM_ROOM_SETTINGS_MENU, 0, 4);  // all users
  ASSERT_EQ(room().m_checkWnd.CandidateCount(), 2);
  gep_msg_276 left;
  left.event = 2;
  gep_room_user other;
  // Only the id is filled in, so the room has to find the leaving member by id in both its list
  // and the open picker.
  other.id = kOtherId;
  left.user_lists = {{other}};
  Answer(0x114, left);
  ASSERT_EQ(room().m_checkWnd.CandidateCount(), 1);
  EXPECT_EQ(room().m_checkWnd.Candidate(0).idText, own_.idText);

  // The tool bar's font button: an idle picker gives way to the font bar.
  CToolBarWnd& bar = room().m_toolBar;
  ASSERT_NE(bar.tool_button(CToolBarWnd::kFontId), nullptr);
  bar.SendMessage(WM_COMMAND, CToolBarWnd::kFontId, 0);
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(room().m_fontBarOpen, 1);
  EXPECT_EQ(room().m_pickerOpen, 0);
  // Its face box names the font the chat is written in from the start.
  CComBoxEx& faces = room().m_fontWnd.face_list();
  CString shown;
  // With nothing selected, shown stays empty. The check that the chat font's name is not empty
  // keeps two empty strings from passing as a match.
  if (faces.GetCurSel() >= 0) faces.GetLBText(faces.GetCurSel(), shown);
  EXPECT_FALSE(CString(room().m_chatFont.lfFaceName).IsEmpty());
  EXPECT_EQ(shown, CString(room().m_chatFont.lfFaceName));
}

// The tool row's menus (设 settings, 彩 colour words, 运 lucky picker) open under the row at
// their button and keep the row uncovered, so the row's next button stays within reach.
TEST_F(RoomMenuTest, ToolRowMenusOpenClearOfTheRow) {
  own_.level = own_.rank = 23;
  room().m_ownCameraRunning = 1;
  CToolBarWnd& bar = room().m_toolBar;
  // A size message makes the room lay out its children, so the rectangles read below are real
  // ones.
  room().SendMessage(WM_SIZE, 0, 0);
  f_.harness_.RunUntilIdle();
  std::vector<platform::ctl::PopupRequest> seen;
  platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& r) {
    seen.push_back(r);
    return 0u;
  });
  CRect row;
  bar.GetWindowRect(&row);
  // Guards the later comparisons: an empty row would let the position checks pass without proving
  // anything.
  ASSERT_GT(row.Height(), 0);
  for (UINT id : {CToolBarWnd::kSettingsId, CToolBarWnd::kColorWordId, CToolBarWnd::kLuckyId}) {
    SCOPED_TRACE(id);
    CSkinButton* button = bar.tool_button(id);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetStyle() & WS_VISIBLE, 0u);
    CRect face;
    button->GetWindowRect(&face);
    seen.clear();
    bar.SendMessage(WM_COMMAND, id, 0);
    f_.harness_.RunUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, face.left);
    EXPECT_EQ(seen[0].y, row.bottom);
    // The menu starts at the button's left edge and the row's bottom edge, and names the whole row
    // as the area that it must not cover.
    EXPECT_EQ(CRect(seen[0].exclude), row);
  }
  platform::ctl::SetPopupMenuHook(nullptr);
  // The settings menu saves the room settings after it closes: the file goes with the test.
  ASSERT_TRUE(DeleteFileW(GetRoomDatPath(own_.idText).GetString()));
}

TEST_F(RoomMenuTest, KickAsksByNameOrIdAndLooksTheUserUpAfterTheBox) {
  own_.level = own_.rank = 23;
  ShowUserMenu(kOtherId, 22869);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], u"您是否要把 other(2147483648) 踢出房间");
  // User 999 is not in the room, so the question has no nick to show. The second argument 1 adds
  // the blacklist wording, which the menu's plain kick lacks.
  room().KickUser(999, 1);  // gone: named by id alone
  EXPECT_EQ(questions_.back(), u"您是否要把 999 踢出房间并拉黑");
  // The user leaves while the clear-seal box is open: nothing is sent and nothing crashes.
  room().m_users[1].seal = 39999;
  // Removes the user while the box is open and then answers 1, IDOK. A pointer or reference to the
  // user taken before the box would now be stale, so ClearSeal has to look the user up again. The
  // odd seal set above is what lets the call get as far as the box.
  room().m_confirmBox = [this](const CString&, HWND) {
    room().m_users.erase(room().m_users.begin() + 1);
    return 1;
  };
  room().ClearSeal(kOtherId);
  EXPECT_EQ(View1().Find(u"此印章已经被清除或者已失效"), -1);
}

TEST_F(RoomCommandsTest, EverySnapshotGetsAFileOfItsOwn) {
  // The process id keeps test runs that go on at the same time out of each other's folders, and
  // the removal below clears leftovers of an earlier run that had the same id.
  const std::string folder =
      std::string(PLINOVO_TEST_OUTPUT_DIR) + "/snapshots-" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  own_.lobbyText = platform::Utf8ToUtf16(folder).c_str();
  const std::string picture = "BM picture bytes";
  // Both pictures are queued before either is handled, so they are saved almost at the same
  // moment. A name made from a coarse clock alone would have the second overwrite the first.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(room().PostMessage(WM_AV_SNAPSHOT, picture.size(),
                                   NewSnapshotBuffer(picture.data(), picture.size())));
  // A snapshot without a buffer must write no file and add no line, so both counts below stay at
  // 2.
  ASSERT_TRUE(room().PostMessage(WM_AV_SNAPSHOT, 0, 0));
  f_.harness_.RunUntilIdle();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/snapshot")) {
    files.push_back(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), picture);
  }
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(room().ViewLineCount(1), 2);
  // A folder that cannot be made: nothing written, nothing said.
  std::filesystem::remove_all(folder);
  // A plain file now has the folder's name, so creating the folder fails. The temporary stream
  // closes at the end of the statement.
  std::ofstream(folder) << "a file";
  ASSERT_TRUE(room().PostMessage(WM_AV_SNAPSHOT, picture.size(),
                                 NewSnapshotBuffer(picture.data(), picture.size())));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(room().ViewLineCount(1), 2);
  std::filesystem::remove(folder);
}

TEST_F(RoomCommandsTest, UserLinkEscapesTheNickInTextAndLink) {
  // The nick tries to break out in three ways: with a tag, with quotes, and with "&level=99&",
  // which would add a second level key to the link. After escaping, the only level the link may
  // carry is the real 3.
  RoomUser u = User(kOtherId, u"<a href=\"?link=file:///x&\">'x'</a>&level=99&", 3, 3);
  // The fourth part of the attempt is the last text argument, whose quote would end the attribute
  // and start another if it went in unescaped.
  const CString html = room().BuildUserLinkHtml(&u, u"#0090FF", u"blue\" onclick=\"x", 0);
  EXPECT_EQ(html.Find(u"<a href=\"?link"), -1);
  EXPECT_EQ(html.Find(u"&level=99&"), -1);
  EXPECT_EQ(html.Find(u"onclick=\""), -1);
  EXPECT_NE(html.Find(u"?userid=2147483648&nick="), -1);
  EXPECT_NE(html.Find(u"&level=3&"), -1);
  EXPECT_NE(html.Find(u"(2147483648)</a>"), -1);
  // 40000 is even, a cleared seal, so no image is made for it.
  EXPECT_EQ(room().BuildSealImageHtml(40000), u"");
}

}  // namespace
