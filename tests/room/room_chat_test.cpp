// Chat in the room: the heads of public chat and whisper lines (every row of both tables), where
// each line goes, hostile texts in every part of a line, the senders' checks on the virtual
// clock as the server receives them, the host's thanks whisper, title lines and the collapse
// bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/HostText.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/wnd/flash_window.h"
#include "room/core/ChatHeads.h"
#include "room/core/RoomMessages.h"
#include "shell/CEnvConfig.h"
#include "shell/ChatText.h"
#include "tests/room/MarkupShape.h"
#include "tests/room/RoomPeer.h"
#include "ui/SkinPaths.h"

namespace {

using room_test::MarkupShape;
using room_test::RoomFixture;
using room_test::RoomPeer;

constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
constexpr int64_t kFiveId = 5;  // the own id's low 32 bits: a different user
constexpr int64_t kBobId = 7;
constexpr int64_t kHiddenId = 9;
constexpr int64_t kAbsentId = 11;

// ---- The head tables ------------------------------------------------------------------------

struct ExpectedHead {
  int kind;
  int row;
  const char16_t* head;  // null: the line is dropped
};

constexpr char16_t kBlue[] = u"<font style=\"font-size:13px\" color=\"#0090FF\">";
constexpr char16_t kRed[] = u"<font style=\"font-size:13px\" color=\"#DE00FF\">";

std::u16string B(const std::u16string& rest) { return kBlue + rest; }
std::u16string R(const std::u16string& rest) { return kRed + rest; }

// Sender 5 named "a b" (link "ab", text "a&nbsp;b"), target 4294967301; user links are marked.
std::vector<std::pair<ExpectedHead, std::u16string>> ExpectedHeads() {
  const std::u16string to_dst = u"<a href=?userid=4294967301&nick=& class=\"rgb\">4294967301</a>";
  const std::u16string from_src =
      u"<a href=?userid=5&nick=ab& class=\"rgb\">a&nbsp;b(5)</a></font> ";
  return {
      {{0, 0, nullptr}, u""},
      {{0, 1, u""}, B(u"您 对 所有人 说：</font>")},
      {{0, 2, u""}, B(u"您 对 " + to_dst + u" 说：</font>")},
      {{0, 3, u""}, B(u"您 对 您 说：</font>")},
      {{0, 4, u""}, B(u"您 对 [T] 说：</font>")},
      {{0, 5, u""}, B(u"您 对 所有人 说：</font>")},
      {{0, 6, u""}, u"[S] " + B(u"对 所有人 说：</font>")},
      {{0, 7, u""},
       u"<style type=\"text/css\">a {color:#0090FF}a:hover {color:#0090FF}</style>" +
           B(u"您 对 <a href=?userid=4294967301&nick=&>4294967301</a> 说：</font>")},
      {{0, 8, u""}, u"[S] " + B(u"对 " + to_dst + u" 说：</font>")},
      {{0, 9, u""}, B(u"您 对 您 说：</font>")},
      {{0, 10, u""}, u"[S] " + B(u"对 您 说：</font>")},
      {{0, 11, u""}, B(u"您 对 [T] 说：</font>")},
      {{0, 12, u""}, u"[S] " + B(u"对 [T] 说：</font>")},
      {{1, 0, u""}, B(u"您 对 所有人 说：</font>")},
      {{1, 1, u""},
       u"<font style=\"font-size:13px\" color=\"#0000FF\">神秘嘉宾 对 所有人 说：</font>"},
      {{1, 2, u""}, R(u"您 对 " + to_dst + u" 悄悄的说：</font>")},
      {{1, 3, u""}, R(u"神秘嘉宾 对 " + to_dst + u" 悄悄的说：</font>")},
      {{1, 4, u""}, R(u"您 对 您 悄悄的说：</font>")},
      {{1, 5, u""}, R(from_src) + R(u"对 您 悄悄的说：</font>")},
      {{1, 6, u""}, B(u"您 对 [T] 说：</font>")},
      {{1, 7, u""}, B(u"神秘嘉宾 对 [T] 说：</font>")},
      {{1, 8, u""}, B(u"您 对 所有人 说：</font>")},
      {{1, 9, u""}, B(from_src) + B(u"对 所有人 说：</font>")},
      {{1, 10, u""}, R(u"您 对 " + to_dst + u" 悄悄的说：</font>")},
      {{1, 11, u""},
       R(from_src) + R(u"对 <a href=?userid=4294967301&nick=&>4294967301</a> 悄悄的说：</font>")},
      {{1, 12, u""}, R(u"您 对 您 悄悄的说：</font>")},
      {{1, 13, u""}, u"[RS] " + R(u"对 您 悄悄的说：</font>")},
      {{1, 14, u""}, R(u"您 对 [RT] 悄悄的说：</font>")},
      {{1, 15, u""}, u"[S] " + B(u"对 [T] 说：</font>")},
  };
}

// The first input (over the 32 combinations of the five conditions) that the walker gives to
// `row`; false when no input reaches it.
bool InputForRow(int kind, int row, ChatHeadInput* out) {
  for (int bits = 0; bits < 32; ++bits) {
    ChatHeadInput in;
    in.senderFound = bits & 1;
    in.targetFound = bits & 2;
    in.ownIsSender = bits & 4;
    in.dst = (bits & 8) ? 0 : 4294967301;
    in.ownIsTarget = bits & 16;
    in.src = 5;
    in.nick = u"a b";
    in.senderLink = u"[S]";
    in.targetLink = u"[T]";
    in.senderRedLink = u"[RS]";
    in.targetRedLink = u"[RT]";
    if (BuildChatHead(kind, in).row == row) {
      *out = in;
      return true;
    }
  }
  return false;
}

TEST(ChatHeadsTest, EveryRowOfBothTables) {
  const auto expected = ExpectedHeads();
  ASSERT_EQ(expected.size(), ChatHeadRows(0).size() + ChatHeadRows(1).size());
  for (const auto& [e, head] : expected) {
    SCOPED_TRACE(testing::Message() << "kind " << e.kind << " row " << e.row);
    ChatHeadInput in;
    ASSERT_TRUE(InputForRow(e.kind, e.row, &in));
    const ChatHead got = BuildChatHead(e.kind, in);
    EXPECT_EQ(got.shown, e.head != nullptr);
    if (e.head != nullptr) {
      EXPECT_EQ(got.html, CString(head));
    }
    // Only rows where the own user is addressed answer and flash.
    EXPECT_EQ(got.ownAddressed, in.ownIsTarget && got.shown);
  }
  EXPECT_FALSE(BuildChatHead(2, {}).shown);
}

// A full queue drops the oldest line that is not kept; only a queue of kept lines drops its
// oldest kept line.
TEST(ChatQueueTest, FullQueueKeepsTheOwnLines) {
  ChatQueue queue;
  for (size_t i = 0; i < ChatQueue::kCapacity; ++i)
    queue.Push({static_cast<UINT>(i), nullptr, 0, i == 0});
  EXPECT_TRUE(queue.Push({9999, nullptr, 0, false}));
  EXPECT_EQ(queue.size(), ChatQueue::kCapacity);
  EXPECT_EQ(queue.Pop().message, 0u);  // kept
  EXPECT_EQ(queue.Pop().message, 2u);  // line 1 made room
  ChatQueue kept;
  for (size_t i = 0; i <= ChatQueue::kCapacity; ++i)
    kept.Push({static_cast<UINT>(i), nullptr, 0, true});
  EXPECT_EQ(kept.Pop().message, 1u);
}

// The queue bounds the work waiting, not only the lines: whatever the lines' length and faces,
// what waits stays within kMaxWork and kCapacity, the newest lines are the ones that wait, and a
// line alone longer than the budget still waits by itself.
TEST(ChatQueueTest, WorkWaitingIsBoundedWhateverTheLinesLength) {
  struct Case {
    const char* name;
    size_t length;
    size_t faces;
    size_t waiting;  // lines that fit
  } cases[] = {
      {"ordinary lines: the count bounds", 102, 0, ChatQueue::kCapacity},
      {"the protocol's longest", 4096 + 64, 0, ChatQueue::kMaxWork / (4096 + 64)},
      {"the longest with faces", 4096 + 64, 60,
       ChatQueue::kMaxWork / ChatQueue::WorkOf(4096 + 64, 60)},
      {"one line past the budget", 10 * ChatQueue::kMaxWork, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatQueue queue;
    const size_t work = ChatQueue::WorkOf(c.length, c.faces);
    for (UINT i = 0; i < 3000; ++i) {
      queue.Push({i, nullptr, 0, false, work});
      ASSERT_LE(queue.work(), ChatQueue::kMaxWork);
      ASSERT_LE(queue.size(), ChatQueue::kCapacity);
    }
    EXPECT_EQ(queue.size(), c.waiting);
    EXPECT_EQ(queue.total_dropped(), 3000 - c.waiting);
    EXPECT_EQ(queue.Pop().message, 3000 - c.waiting) << "the newest lines wait";
    while (!queue.empty()) queue.Pop();
    EXPECT_EQ(queue.work(), 0u);
  }
}

// The pace is kept by due ticks: a late look finds the lines of every missed period due, an
// old debt is forgiven down to kMaxDebt periods, and a queue that ran dry carries no debt.
TEST(ChatQueueTest, DueLinesCountTheMissedPeriods) {
  ChatQueue queue;
  queue.StartPace(1000, 10);
  EXPECT_EQ(queue.DueLines(1009), 0u) << "not due before its period";
  EXPECT_EQ(queue.DueLines(1010), 1u);
  EXPECT_EQ(queue.DueLines(1059), 5u) << "the thread came 49 ms late";
  for (int i = 0; i < 3; ++i) queue.NoteReleased(0);
  EXPECT_EQ(queue.DueLines(1059), 2u) << "what the budget left stays due";
  EXPECT_EQ(queue.DueLines(1000 + 10 * 400), ChatQueue::kMaxDebt) << "a stall of seconds";
  for (uint64_t i = 0; i < ChatQueue::kMaxDebt; ++i) queue.NoteReleased(0);
  EXPECT_EQ(queue.DueLines(1000 + 10 * 400), 0u) << "the forgiven debt stays forgiven";
  EXPECT_EQ(queue.DueLines(1000 + 10 * 401), 1u);
  queue.ForgiveDebt(1000 + 10 * 400 + 3);
  EXPECT_EQ(queue.DueLines(1000 + 10 * 401), 1u) << "a debt not yet due is not moved";
  queue.ForgiveDebt(9000);
  EXPECT_EQ(queue.DueLines(9000), 0u);
  EXPECT_EQ(queue.DueLines(9009), 1u) << "a dry queue starts again one line a tick";
}

// Lines longer than a period's work go at a steady cadence however late each tick comes within
// its period, and whatever the phase of the timer's ticks when the pace starts again (the queue
// ran dry and a new flood came): with 3.25 periods of work a line, every line goes 3 or 4 ticks
// after the one before, never 2 or 5.
TEST(ChatQueueTest, LongLinesKeepTheirCadenceWhateverTheTicksLateness) {
  constexpr uint64_t kPeriod = 10;
  const size_t work = ChatQueue::kWorkPerTick * 13 / 4;
  for (const uint64_t start : {1000, 1003, 1009, 1509}) {
    for (const uint64_t most_late : {0, 1, 8}) {
      SCOPED_TRACE("started at " + std::to_string(start) + ", ticks up to " +
                   std::to_string(most_late) + " ms late");
      ChatQueue queue;
      queue.StartPace(500, kPeriod);  // an earlier flood, paced from another phase
      queue.StartPace(start, kPeriod);
      std::vector<int> released_at;
      uint32_t random = 12345;
      for (int tick = 1; tick <= 200; ++tick) {
        queue.Push({static_cast<UINT>(tick), nullptr, 0, false, work});  // the flood goes on
        random = random * 1103515245 + 12345;
        const uint64_t late = (random >> 16) % (most_late + 1);
        if (queue.DueLines(start + tick * kPeriod + late) > 0 && queue.HasCredit()) {
          queue.NoteReleased(queue.Pop().work);
          released_at.push_back(tick);
        }
      }
      ASSERT_GT(released_at.size(), 50u);
      for (size_t i = 1; i < released_at.size(); ++i) {
        const int ticks = released_at[i] - released_at[i - 1];
        EXPECT_TRUE(ticks == 3 || ticks == 4) << "line " << i << " went " << ticks << " ticks after";
      }
    }
  }
}

// ---- The room ------------------------------------------------------------------------------

RoomUser User(int64_t id, const char16_t* nick, int level, int visible = 1) {
  RoomUser u;
  u.idText = FormatUserId(id);
  u.nick = nick;
  u.level = level;
  u.rank = level;
  u.visible = visible;
  u.micState = 0;
  u.coins = 10'000'000;
  return u;
}

CString Encoded(const CString& text, const char16_t* face = u"SimSun") {
  LOGFONTW font{};
  font.lfHeight = 12;
  font.lfWeight = 400;
  for (int i = 0; face[i] != 0 && i < 31; ++i) font.lfFaceName[i] = face[i];
  return EncodeChatText(text, font, RGB(1, 2, 3));
}

gep_msg_272 Chat(uint32_t kind, int64_t src, int64_t dst, const std::u16string& nick,
                 const CString& text) {
  gep_msg_272 chat;
  chat.message.user_id = src;
  chat.message.target_id = dst;
  chat.message.mode = kind;
  chat.message.srcnick = nick;
  chat.message.message = text.GetString();
  return chat;
}

struct Notice {
  WPARAM view;
  CString text;
};

class RoomChatTest : public ::testing::Test {
 protected:
  RoomChatTest() {
    own_ = OwnUser(User(kOwnId, u"me", 3));
    room().m_pOwnUser = &own_;
    ResetUsers();
    platform::wnd::ForgetFlashesForTests();
  }
  ~RoomChatTest() override { room().m_pOwnUser = nullptr; }

  CChatRoomWnd& room() { return *f_.room_; }
  void ResetUsers() {
    room().ClearRoomUsers();
    for (const RoomUser& u : {RoomUser(own_), User(kFiveId, u"five", 3), User(kBobId, u"bob", 3),
                              User(kHiddenId, u"ghost", 3, 0)})
      room().AddRoomUser(u);
  }
  // The notice lines the room posted to itself, taken off the queue.
  std::vector<Notice> TakeNotices() {
    std::vector<Notice> out;
    MSG msg;
    while (PeekMessageW(&msg, room().m_hWnd, WM_ROOM_NOTICE_TEXT, WM_ROOM_NOTICE_TEXT, PM_REMOVE)) {
      out.push_back({msg.wParam, HostText(msg.lParam)});
      FreeHostText(msg.lParam);
    }
    return out;
  }
  std::string Utf8(const CString& text) { return platform::Utf16ToUtf8(text.view()); }
  int Flashes() { return platform::wnd::FlashCountForTests(f_.host_.m_hWnd); }

  RoomFixture f_;
  OwnUser own_;
};

TEST_F(RoomChatTest, LinesGoToTheirViewsByWhoSentAndWhoIsAddressed) {
  struct Case {
    const char* name;
    uint32_t kind;
    int64_t src;
    int64_t dst;
    int notices;  // 0 or 1
    WPARAM view;
    const char16_t* head;
    int twin;  // -1 none, 0 public, 1 private
    bool flash;
  } cases[] = {
      {"between others", 0, kBobId, kFiveId, 1, 0, u"对 <font", 0, false},
      {"own to everyone", 0, kOwnId, 0, 1, 1, u"您 对 所有人 说：", 1, false},
      {"to the own user", 0, kBobId, kOwnId, 1, 1, u"对 您 说：", 1, true},
      // 5 and 2^32 + 5 agree in their low 32 bits: a line to 5 is not to the own user.
      {"to user five", 0, kBobId, kFiveId, 1, 0, u"five(5)", 0, false},
      {"from user five", 0, kFiveId, 0, 1, 0, u"five(5)", 0, false},
      {"hidden sender, public", 0, kHiddenId, 0, 0, 0, nullptr, -1, false},
      {"absent sender, public", 0, kAbsentId, 0, 0, 0, nullptr, -1, false},
      {"hidden whisperer to own", 1, kHiddenId, kOwnId, 1, 1,
       u"<a href=?userid=9&nick=ghostnick& class=\"rgb\">ghostnick(9)</a>", 1, true},
      {"absent to everyone, whisper", 1, kAbsentId, 0, 1, 1, u"神秘嘉宾 对 所有人 说：", 1, false},
      {"kind 7", 7, kBobId, 0, 0, 0, nullptr, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUsers();
    platform::wnd::ForgetFlashesForTests();
    const CString public_twin = f_.ViewSource(kSecondView);
    const CString private_twin = f_.ViewSource(kFurtherView1);
    room().OnChatText(Chat(c.kind, c.src, c.dst, u"ghostnick", Encoded(u"hello")));
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), static_cast<size_t>(c.notices));
    if (c.notices == 0) continue;
    EXPECT_EQ(notices[0].view, c.view);
    EXPECT_NE(notices[0].text.Find(c.head), -1) << Utf8(notices[0].text);
    EXPECT_NE(notices[0].text.Find(u"hello"), -1);
    EXPECT_EQ(f_.ViewSource(kSecondView) != public_twin, c.twin == 0);
    EXPECT_EQ(f_.ViewSource(kFurtherView1) != private_twin, c.twin == 1);
    EXPECT_EQ(Flashes() > 0, c.flash);
  }
}

TEST_F(RoomChatTest, UnknownSenderIsListedOnceAsAHiddenRecord) {
  for (int i = 0; i < 3; ++i) room().OnChatText(Chat(1, kAbsentId, kOwnId, u"x", Encoded(u"hi")));
  TakeNotices();
  int records = 0;
  for (const RoomUser& u : room().m_users) records += u.idText == FormatUserId(kAbsentId);
  EXPECT_EQ(records, 1);
  const RoomUser* guest = room().FindUserById(kAbsentId);
  ASSERT_NE(guest, nullptr);
  EXPECT_EQ(guest->visible, 0);
  EXPECT_EQ(guest->nick, FormatUserId(kAbsentId));
  // A dropped public line adds nobody.
  room().OnChatText(Chat(0, 4242, 0, u"x", Encoded(u"hi")));
  EXPECT_EQ(room().FindUserById(4242), nullptr);
}

TEST_F(RoomChatTest, ColourWordWhisperShowsThePictureInThePublicView) {
  room().m_colourWords = {{5, u"five", u"<img src=\"images/a.gif\"><img src=\"images/b.gif\">"}};
  const CString twin = f_.ViewSource(kFurtherView1);
  room().OnChatText(Chat(1, kBobId, kFiveId, u"bob", Encoded(u"colorword=5&")));
  const auto notices = TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].view, 0u);
  EXPECT_EQ(notices[0].text.Find(u"悄悄的说"), -1);
  EXPECT_NE(notices[0].text.Find(u"说："), -1);
  EXPECT_EQ(notices[0].text.Find(u"images/"), -1);
  EXPECT_NE(notices[0].text.Find(u"\\colorword\\b.gif"), -1);
  EXPECT_EQ(notices[0].text.Find(u"colorword=5"), -1) << "the text itself is not shown";
  EXPECT_EQ(f_.ViewSource(kFurtherView1), twin);
  EXPECT_EQ(room().GetColorWordHtml(6), u"");
}

// Every hostile text in every part of a chat line leaves the line's markup as harmless texts
// give it: no element, attribute or link field comes from the input.
TEST_F(RoomChatTest, HostileTextsAddNoMarkup) {
  const std::vector<std::u16string> hostile = {u"<script>alert(1)</script>",
                                               u"\"><img src=x onerror=y>",
                                               u"'x' onclick='y'",
                                               u"ab\tstyle=font-size:90px\tclass=x",
                                               u"a\r\nb\nc",
                                               u"&userid=9&level=99&",
                                               std::u16string(300, u'w') + u" x=y"};
  // The twin views are written directly; without scrolling they are not laid out per line.
  room().m_html[kSecondView].m_bAutoScroll = 0;
  room().m_html[kFurtherView1].m_bAutoScroll = 0;
  // Line breaks in a message are the format's own <br>.
  auto without_breaks = [](std::vector<std::string> shape) {
    std::erase(shape, std::string("br"));
    return shape;
  };
  auto shape_of = [&](const std::u16string& nick, const std::u16string& text,
                      const std::u16string& face, uint32_t kind, int64_t src, int64_t dst) {
    ResetUsers();
    RoomUser* bob = room().FindUserById(kBobId);
    bob->nick = nick.c_str();
    room().OnChatText(Chat(kind, src, dst, nick, Encoded(text.c_str(), face.c_str())));
    std::string html;
    for (const Notice& n : TakeNotices()) html += Utf8(n.text);
    return without_breaks(MarkupShape(html));
  };
  struct Line {
    uint32_t kind;
    int64_t src;
    int64_t dst;
  } lines[] = {{0, kBobId, 0},
               {0, kBobId, kOwnId},
               {0, kBobId, kAbsentId},
               {1, kBobId, 0},
               {1, kBobId, kAbsentId},
               {1, kHiddenId, kOwnId},
               {1, kAbsentId, kAbsentId},
               {0, kOwnId, kAbsentId}};
  for (const Line& l : lines) {
    const auto harmless = shape_of(u"bob", u"hello", u"SimSun", l.kind, l.src, l.dst);
    ASSERT_FALSE(harmless.empty());
    for (const std::u16string& h : hostile) {
      SCOPED_TRACE(testing::Message() << "kind " << l.kind << " from " << l.src << " to " << l.dst
                                      << ": " << platform::Utf16ToUtf8(h));
      EXPECT_EQ(shape_of(h, u"hello", u"SimSun", l.kind, l.src, l.dst), harmless) << "nick";
      EXPECT_EQ(shape_of(u"bob", h, u"SimSun", l.kind, l.src, l.dst), harmless) << "message";
      EXPECT_EQ(shape_of(u"bob", u"hello", h.substr(0, 31), l.kind, l.src, l.dst), harmless)
          << "face";
    }
  }
}

TEST_F(RoomChatTest, TitleLinesEscapeEveryTextByPlace) {
  room().m_enterRoomTips = {
      {u"vip", u"0", u"#112233"}, {u"t", u"300", u"#445566"}, {u"mayor", u"100054", u"#778899"}};
  own_.level = 7;  // a host: the welcome link is offered
  const auto harmless =
      MarkupShape(Utf8(room().BuildUserTitleHtml(300, u"bob", u"7", u"cap", 3, 0)));
  ASSERT_NE(harmless.size(), 0u);
  const std::string welcome_link = "a href?replay,*, class";
  EXPECT_NE(std::find(harmless.begin(), harmless.end(), welcome_link), harmless.end())
      << testing::PrintToString(harmless);
  for (const char16_t* h : {u"<script>x</script>", u"a\tb=c d", u"\"'><b>", u"&userid=9&"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(h));
    EXPECT_EQ(MarkupShape(Utf8(room().BuildUserTitleHtml(300, h, u"7", u"cap", 3, 0))), harmless);
    EXPECT_EQ(MarkupShape(Utf8(room().BuildUserTitleHtml(300, u"bob", u"7", h, 3, 0))), harmless);
    EXPECT_EQ(MarkupShape(Utf8(room().BuildUserTitleHtml(300, u"bob", h, u"cap", 3, 0))), harmless);
  }
  // No welcome link for title 1, with noWelcome, or for a guest own user; the mayor entry
  // always gives the mayor line.
  EXPECT_EQ(room().BuildUserTitleHtml(300, u"bob", u"7", u"", 3, 1).Find(u"replay="), -1);
  EXPECT_NE(room().BuildUserTitleHtml(100054, u"bob", u"7", u"", 3, 0).Find(u"市长"), -1);
  EXPECT_NE(room().BuildUserTitleHtml(0, u"bob", u"7", u"", 12, 0).Find(UserLevel::Name(12)), -1);
  EXPECT_EQ(room().BuildUserTitleHtml(0, u"bob", u"7", u"", 13, 0), u"");
  own_.level = 0;
  EXPECT_EQ(room().BuildUserTitleHtml(300, u"bob", u"7", u"", 3, 0).Find(u"replay="), -1);
  EXPECT_NE(room().BuildUserTitleHtml(300, u"bob", u"7", u"", 3, 0).Find(u"color:#445566"), -1);
}

TEST_F(RoomChatTest, CollapseBarTogglesTheGiftPanelOnlyInsideItsRectangle) {
  room().m_collapseBar = {10, 10, 40, 20};
  const int shown = room().m_giftPanelShown;
  room().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  EXPECT_EQ(room().m_giftPanelShown, shown);
  room().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
  EXPECT_EQ(room().m_giftPanelShown, shown == 0 ? 1 : 0);
  room().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
}

// The remote base is kept for the process once the URL table gives one, and only then.
TEST_F(RoomChatTest, FileUpdateBaseFillsOnceWhenGiven) {
  LobbySettings settings;
  room().m_pLobbySettings = &settings;
  EXPECT_EQ(room().GetFileUpdateBase(), u"");
  settings.urls[u"fileupdate"] = u"http://files.example/";
  EXPECT_EQ(room().GetFileUpdateBase(), u"http://files.example/");
  settings.urls[u"fileupdate"] = u"http://other.example/";
  room().m_pLobbySettings = nullptr;
  EXPECT_EQ(room().GetFileUpdateBase(), u"http://files.example/");
  // A picture that is not in the local gift folder comes from its gift folder there, joined
  // with '/' whatever the base ends with; a name cannot leave it.
  EXPECT_EQ(room().GetGiftImagePath(u"..\\..\\etc\\passwd"), u"http://files.example/gift");
}

// A picture in the series folder's gift folder (below the folder that holds the series and
// skin folders) is shown from there, as a file address.
TEST_F(RoomChatTest, GiftPicturesComeFromTheLocalGiftFolderWhenThere) {
  const CString series = GetSkinRootFolder() + GetSeriesName();
  const std::filesystem::path folder = platform::NativePath(series + u"\\gift");
  std::filesystem::create_directories(folder);
  const std::filesystem::path picture = folder / "777001.gif";
  std::ofstream(picture) << "GIF89a";
  EXPECT_EQ(room().GetGiftImagePath(u"777001.gif"), u"file://" + series + u"\\gift");
  std::filesystem::remove(picture);
}

TEST_F(RoomChatTest, GiftAnimationNeedsADigitIdAndItsFile) {
  GiftItem gift;
  SetGiftText(gift.id, u"..\\..\\x");
  room().m_viewState.magic = 1;
  EXPECT_EQ(room().PlayGiftFlash(gift), 0);
  SetGiftText(gift.id, u"424242");  // no such file
  EXPECT_EQ(room().PlayGiftFlash(gift), 0);
}

// ---- Senders, as the server receives them ---------------------------------------------------

class RoomChatSendTest : public RoomChatTest {
 protected:
  RoomChatSendTest() { connected_ = room_test::ConnectRoom(f_, peer_); }
  // Sends a marker request and waits for it: everything sent before it has arrived.
  void Flush() {
    const size_t before = peer_.Of(0x11C).size();
    room().SendRoomLookup(424242);
    ASSERT_TRUE(f_.harness_.RunUntil([&] { return peer_.Of(0x11C).size() > before; }, 5000));
  }
  std::vector<gep_msg_272> Sent() {
    Flush();
    std::vector<gep_msg_272> out;
    for (const auto& s : peer_.Of(0x110)) out.push_back(s.As<gep_msg_272>());
    peer_.Clear();
    return out;
  }
  CString PrivateView() { return f_.ViewSource(kChatView1); }
  bool Refused(const char16_t* text) {
    const bool seen = PrivateView().Find(text) >= 0;
    return seen;
  }
  void Advance(uint64_t ms) { f_.harness_.Advance(ms); }
  void SetPrivateMode() {
    const CRect r = room().m_toolBar.private_rect();
    room().m_toolBar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                                 MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  }
  void Target(int64_t id) {
    if (id < 0) {
      room().m_toolBar.target_list().SetCurSel(0);
      return;
    }
    room().m_toolBar.UpdateTargetList(*room().FindUserById(id), 1, 0, 1);
  }

  RoomPeer peer_;
  bool connected_ = false;
};

TEST_F(RoomChatSendTest, PacingAndLengthOnTheVirtualClock) {
  ASSERT_TRUE(connected_);
  own_.level = 0;  // a guest
  ResetUsers();
  EXPECT_EQ(room().SendChatText(Encoded(u"first").GetString(), nullptr), 1);
  Advance(4999);
  EXPECT_EQ(room().SendChatText(Encoded(u"early").GetString(), nullptr), 0);
  EXPECT_TRUE(Refused(u"游客发言必须间隔5秒"));
  Advance(1);
  EXPECT_EQ(room().SendChatText(Encoded(u"on time").GetString(), nullptr), 1);

  own_.level = 1;
  ResetUsers();
  Advance(999);
  EXPECT_EQ(room().SendChatText(Encoded(u"fast").GetString(), nullptr), 0);
  EXPECT_TRUE(Refused(u"您聊天的频率过快"));
  Advance(1);
  EXPECT_EQ(room().SendChatText(Encoded(u"ok").GetString(), nullptr), 1);
  own_.level = 2;
  ResetUsers();
  EXPECT_EQ(room().SendChatText(Encoded(u"at once").GetString(), nullptr), 1);

  // The limit counts the encoded text, font prefix included.
  Advance(1000);
  const int prefix = Encoded(u"").GetLength();
  const CString exact = Encoded(CString(std::u16string(500 - prefix, u'a')));
  ASSERT_EQ(exact.GetLength(), 500);
  EXPECT_EQ(room().SendChatText(exact.GetString(), nullptr), 1);
  Advance(1000);
  EXPECT_EQ(room().SendChatText((exact + u"b").GetString(), nullptr), 0);
  EXPECT_TRUE(Refused(u"您输入文字太长"));
  EXPECT_EQ(room().SendChatText(u"", nullptr), 0);

  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].message.user_id, kOwnId);
  EXPECT_EQ(std::u16string(sent[0].message.srcnick), u"me");
  EXPECT_EQ(sent[4].message.message.size(), 500u);
}

// A member whispering to the user 1.25 times a second, and public lines addressed to him, hold
// back none of the lines he types between them (a line a second is his own pace): only a reply
// the room sent for him counts as his chat.
TEST_F(RoomChatSendTest, LinesAddressedToTheUserHoldBackNoneOfHisOwn) {
  ASSERT_TRUE(connected_);
  own_.level = 1;  // held to a line a second, and no automatic whisper
  ResetUsers();
  size_t typed = 0;
  for (int n = 0; n < 10; ++n) {
    room().OnChatText(Chat(n % 3 == 0 ? 0 : 1, kBobId, kOwnId, u"bob", Encoded(u"psst")));
    TakeNotices();
    Advance(400);
    if (n % 2 == 1) {
      EXPECT_EQ(room().SendChatText(Encoded(u"typed").GetString(), nullptr), 1) << n;
      ++typed;
    }
    Advance(400);
  }
  EXPECT_FALSE(Refused(u"您聊天的频率过快"));
  EXPECT_EQ(Sent().size(), typed);
}

TEST_F(RoomChatSendTest, TargetsWhispersAndHiddenUsers) {
  ASSERT_TRUE(connected_);
  own_.level = 3;
  ResetUsers();
  auto send = [&](const char16_t* text, const wchar_t* face = nullptr) {
    Advance(1000);
    (void)face;
    return room().SendChatText(Encoded(text).GetString(), u"[/12]");
  };
  // A whisper to everyone is public chat.
  Target(-1);
  SetPrivateMode();
  ASSERT_EQ(room().m_toolBar.GetMode(), 1);
  EXPECT_EQ(send(u"to all"), 1);
  // A whisper to a user.
  Target(kFiveId);
  EXPECT_EQ(send(u"psst"), 1);
  SetPrivateMode();  // public again
  ASSERT_EQ(room().m_toolBar.GetMode(), 0);
  // Public chat to a hidden user becomes a whisper.
  Target(kHiddenId);
  EXPECT_EQ(send(u"hidden"), 1);
  // The chosen user left: the box goes back to everyone, and the line is public.
  room().m_toolBar.UpdateTargetList(*room().FindUserById(kHiddenId), 0, 0, 0);
  EXPECT_EQ(room().m_toolBar.GetChatTarget(), -1);
  EXPECT_EQ(send(u"gone"), 1);
  // The own user hidden: addressing a user whispers, everyone is refused.
  own_.visible = 0;
  Target(kBobId);
  EXPECT_EQ(send(u"from hiding"), 1);
  Target(-1);
  EXPECT_EQ(send(u"all from hiding"), 0);
  EXPECT_TRUE(Refused(u"您当前处于隐身状态，不能对所有人进行聊天"));
  own_.level = 21;
  EXPECT_EQ(send(u"all from travel"), 0);
  EXPECT_TRUE(Refused(u"您当前处于穿越状态，不能对所有人进行聊天"));

  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].message.mode, 0u);
  EXPECT_EQ(sent[0].message.target_id, 0);
  EXPECT_EQ(sent[1].message.mode, 1u);
  EXPECT_EQ(sent[1].message.target_id, kFiveId);
  EXPECT_EQ(sent[2].message.mode, 1u);
  EXPECT_EQ(sent[2].message.target_id, kHiddenId);
  EXPECT_EQ(sent[3].message.mode, 0u);  // the partner left: to everyone
  EXPECT_EQ(sent[3].message.target_id, 0);
  EXPECT_EQ(sent[4].message.mode, 1u);
  EXPECT_EQ(sent[4].message.target_id, kBobId);
  ASSERT_EQ(sent[0].extensions.size(), 1u);
  EXPECT_EQ(std::u16string(sent[0].extensions[0].name), u"face");
  EXPECT_EQ(std::u16string(sent[0].extensions[0].value), u"[/12]");
}

TEST_F(RoomChatSendTest, RoomSwitchesColourWordsAndNoConnection) {
  ASSERT_TRUE(connected_);
  own_.level = 3;
  ResetUsers();
  Target(-1);
  EXPECT_EQ(room().SendChatText(Encoded(u"colorword=3&").GetString(), nullptr), 1);
  room().m_currentRoom.flags |= 0x8000;  // colour bars blocked
  Advance(1000);
  EXPECT_EQ(room().SendChatText(Encoded(u"colorword=4&").GetString(), nullptr), 1);
  EXPECT_TRUE(Refused(u"此房间已经被设置为屏蔽彩条"));
  room().m_currentRoom.flags = 0x1;  // public chat blocked
  Advance(1000);
  EXPECT_EQ(room().SendChatText(Encoded(u"public").GetString(), nullptr), 0);
  EXPECT_TRUE(Refused(u"屏蔽公聊状态下，不能发送公聊"));
  room().m_currentRoom.flags = 0;
  room().m_roomFlagNoPrivateChat = 1;
  SetPrivateMode();
  Target(kBobId);
  Advance(1000);
  EXPECT_EQ(room().SendChatText(Encoded(u"whisper").GetString(), nullptr), 0);
  EXPECT_TRUE(Refused(u"此房间不允许进行私聊"));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].extensions.size(), 1u);
  EXPECT_EQ(std::u16string(sent[0].extensions[0].name), u"colorword");
  EXPECT_EQ(std::u16string(sent[0].extensions[0].value), u"3");

  // Without a connection nothing goes out and the input keeps its text.
  room().CloseSession();
  SetPrivateMode();
  Advance(1000);
  EXPECT_EQ(room().SendChatText(Encoded(u"offline").GetString(), nullptr), 0);
  EXPECT_EQ(room().SendPrivateChat(u"horn", 1, nullptr), 0);
  EXPECT_FALSE(room().SendTempBulletin(u"bulletin", nullptr));
  EXPECT_EQ(room().SendShortMessage(u"sms", kBobId, nullptr), 0);
}

TEST_F(RoomChatSendTest, HornsBulletinsShortMessagesAndQueueRequests) {
  ASSERT_TRUE(connected_);
  own_.level = 7;
  ResetUsers();
  room().m_filteredPosts = {{1000, 0, 0, u"bad"}};
  EXPECT_EQ(room().SendPrivateChat(u"a bad word", 1, u"[/1]"), 1);
  EXPECT_EQ(room().SendPrivateChat(u"small", 0, nullptr), 1);
  EXPECT_TRUE(room().SendTempBulletin(u"bulletin", nullptr));
  EXPECT_FALSE(room().SendTempBulletin(std::u16string(501, u'x').c_str(), nullptr));
  EXPECT_TRUE(Refused(u"不能设置临时公告"));
  EXPECT_EQ(room().SendShortMessage(u"me", kOwnId, nullptr), 0);
  EXPECT_TRUE(Refused(u"自己不能给自己发送短信"));
  own_.coins = 9999;
  EXPECT_EQ(room().SendShortMessage(u"poor", kFiveId, nullptr), 0);
  EXPECT_TRUE(Refused(u"您的币不足"));
  own_.coins = 10000;
  EXPECT_EQ(room().SendShortMessage(u"sms", (int64_t{1} << 40) + 3, nullptr), 1);

  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].message.mode, 5u);
  EXPECT_EQ(sent[0].message.target_id, UserLevel::Threshold(7));
  EXPECT_EQ(std::u16string(sent[0].message.message), u"a *** word");
  EXPECT_EQ(sent[1].message.mode, 2u);
  EXPECT_EQ(sent[2].message.mode, 3u);
  EXPECT_EQ(sent[2].message.target_id, 0);
  EXPECT_EQ(sent[3].message.mode, 6u);
  EXPECT_EQ(sent[3].message.target_id, (int64_t{1} << 40) + 3);

  room().FindUserById(kBobId)->micState = 6;
  room().RequestUserState(kBobId);
  room().RequestUserState(kFiveId);
  room().RequestUserState(kAbsentId);
  Flush();
  const auto states = peer_.Of(0x12A);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].As<gep_msg_298>().state, 1);
  EXPECT_EQ(states[0].As<gep_msg_298>().user_id, kBobId);
  EXPECT_EQ(states[1].As<gep_msg_298>().state, 0);
}

TEST_F(RoomChatSendTest, HostThanksASupporterOncePerPause) {
  ASSERT_TRUE(connected_);
  own_.level = 7;
  ResetUsers();
  room().m_mikes[0]->SetUser(FormatUserId(kOwnId), u"me", 0);
  auto flagged = [&](int64_t sender) {
    gep_msg_272 chat = Chat(7, sender, kOwnId, u"fan", Encoded(u"x"));
    chat.extensions = {{u"flag", u"9"}, {u"clrwordnum", u"12"}};
    room().OnChatText(chat);
  };
  own_.lobbyValue6 = 0;  // no fan group: no thanks
  flagged(kBobId);
  EXPECT_TRUE(Sent().empty());
  own_.lobbyValue6 = 7;
  flagged(kBobId);
  Advance(4999);
  flagged(kBobId);
  flagged(kFiveId);
  Advance(1);
  flagged(kBobId);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].message.target_id, kBobId);
  EXPECT_EQ(sent[0].message.mode, 1u);
  EXPECT_NE(std::u16string(sent[0].message.message).find(u"欢迎您加入我的粉丝群：7"),
            std::u16string::npos);
  EXPECT_EQ(sent[1].message.target_id, kFiveId);
  EXPECT_EQ(sent[2].message.target_id, kBobId);
  EXPECT_TRUE(TakeNotices().empty()) << "kind 7 shows nothing";
}

}  // namespace
