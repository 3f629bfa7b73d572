// The room's server messages under the virtual clock: only the current session's records act,
// public chat lines wait in the chat queue and are released at its own pace, everything else
// is handled at once, and every record is freed on every path (run under ASan).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/UserId.h"
#include "shell/ChatText.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using room_test::ChatLine;
using room_test::RoomFixture;

// What the test handlers saw, in order: the message type, and for chat lines their text.
std::vector<std::string>& Seen() {
  static std::vector<std::string> seen;
  return seen;
}

void RecordType(CChatRoomWnd&, const SessionMessageRecord& record) {
  Seen().push_back("0x" + [](uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return std::string(text);
  }(record.code));
}

void RecordChat(CChatRoomWnd& room, const SessionMessageRecord& record) {
  if (const gep_msg_272* chat = record.Payload<gep_msg_272>()) {
    Seen().push_back(platform::Utf16ToUtf8(chat->message.message));
    room.OnChatText(*chat);
  }
}

class RoomDispatchTest : public ::testing::Test {
 protected:
  RoomDispatchTest() {
    Seen().clear();
    f_.GiveSession();
    for (uint32_t type : {1u, 2u, 0x111u, 0x113u, 0x114u, 0x108u})
      f_.room_->dispatch_table().Set(type, RecordType);
    f_.room_->dispatch_table().Set(0x110, RecordChat);
  }
  void PostChat(uint32_t kind, const std::string& text) {
    ASSERT_TRUE(f_.Post(0x110, ChatLine(kind, platform::Utf8ToUtf16(text))));
  }

  RoomFixture f_;
};

TEST_F(RoomDispatchTest, ChatLinesWaitForTheirTicksOthersOvertake) {
  PostChat(0, "p1");
  PostChat(1, "p2");
  PostChat(2, "horn");
  PostChat(7, "shows nothing");
  PostChat(0, "p3");
  gep_msg_273 answer;
  ASSERT_TRUE(f_.Post(0x111, answer));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(Seen(), (std::vector<std::string>{"shows nothing", "0x111"}))
      << "a kind no view shows and the chat answer do not wait";
  EXPECT_TRUE(f_.room_->chat_timer_running());
  for (const char* line : {"p1", "p2", "horn", "p3"}) {
    f_.harness_.Advance(10);
    EXPECT_EQ(Seen().back(), line);
  }
  EXPECT_TRUE(f_.room_->chat_timer_running());
  f_.harness_.Advance(10);
  EXPECT_FALSE(f_.room_->chat_timer_running()) << "the tick that finds the queue empty stops it";
  EXPECT_EQ(Seen().size(), 6u);
}

// A UI thread that gets the CPU late answers the chat timer once for all the ticks it missed:
// that tick releases the missed ticks' lines as far as its time budget goes, and what the
// budget leaves stays due for the next tick.
TEST_F(RoomDispatchTest, ALateTickCatchesUpTheMissedTicksLinesWithinItsBudget) {
  for (int i = 0; i < 40; ++i) PostChat(0, "p" + std::to_string(i));
  f_.harness_.RunUntilIdle();
  f_.harness_.Advance(10);
  ASSERT_EQ(f_.room_->chat_queue().released(), 1u);

  f_.room_->set_chat_catch_up_budget(std::chrono::seconds(60));
  platform::VirtualClock::Advance(100);  // the thread was away for ten ticks
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(f_.room_->chat_queue().released(), 11u) << "one timer message, ten lines";
  EXPECT_EQ(Seen().back(), "p10");

  f_.room_->set_chat_catch_up_budget(std::chrono::microseconds(0));
  platform::VirtualClock::Advance(100);
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(f_.room_->chat_queue().released(), 12u) << "a spent budget stops after one line";
  f_.room_->set_chat_catch_up_budget(std::chrono::seconds(60));
  f_.harness_.Advance(10);
  EXPECT_EQ(f_.room_->chat_queue().released(), 22u) << "the rest of the debt and this tick's line";
  f_.harness_.Advance(10);
  EXPECT_EQ(f_.room_->chat_queue().released(), 23u) << "then one line a tick again";
  EXPECT_EQ(Seen().back(), "p22");
}

// Lines are released by their work, not one a tick whatever they cost: on every tick, a late
// one included, the lines released hold at most one tick's work credit and one line more, and
// over a span no more than the span's credit; a flood of the longest lines therefore leaves
// ticks without a line for the window thread's paints and input, and still drains.
TEST_F(RoomDispatchTest, WorkReleasedPerTickIsBoundedWhateverTheLinesLength) {
  struct Case {
    const char* name;
    size_t length;
    size_t faces;
  } cases[] = {
      {"short lines", 200, 0},
      {"a thousand characters", 1000, 0},
      {"the protocol's longest", 4096, 0},
      {"the longest with faces", 4096, 60},
  };
  constexpr uint64_t kTick = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f_.room_->set_chat_catch_up_budget(std::chrono::seconds(60));
    std::string text;
    for (size_t i = 0; i < c.faces; ++i) text += "[/" + std::to_string(i % 10) + "]";
    text.resize(c.length, 'x');
    // Each line costs at least its text's work (the sender's name adds to it).
    const size_t work = ChatQueue::WorkOf(c.length, c.faces);
    const size_t most_per_tick = 1 + ChatQueue::kWorkPerTick / work;
    for (int i = 0; i < 60; ++i) PostChat(0, text);
    f_.harness_.RunUntilIdle();
    size_t before = f_.room_->chat_queue().released();
    const size_t first = before;
    size_t idle_ticks = 0;
    for (int tick = 0; tick < 100; ++tick) {
      // Every tenth tick the thread comes 200 ms late: the debt of lines does not become a
      // burst of work.
      if (tick % 10 == 9) {
        platform::VirtualClock::Advance(20 * kTick);
        f_.harness_.RunUntilIdle();
      } else {
        f_.harness_.Advance(kTick);
      }
      const size_t now = f_.room_->chat_queue().released();
      ASSERT_LE(now - before, most_per_tick) << "tick " << tick;
      if (now == before) ++idle_ticks;
      before = now;
    }
    const size_t released = before - first;
    // 90 ticks and ten late ones of 20 periods: 290 periods of credit, and one before.
    EXPECT_LE(released * work, (290 + 1) * ChatQueue::kWorkPerTick + work);
    EXPECT_GT(released, 0u);
    if (work > ChatQueue::kWorkPerTick) {
      EXPECT_GT(idle_ticks, 0u) << "no tick left idle";
    }
    f_.harness_.Advance(60000);
    EXPECT_TRUE(f_.room_->chat_queue().empty()) << "the flood drains";
  }
}

TEST_F(RoomDispatchTest, AFloodDrainsAtItsPaceWithinTheCapAndReportsTheDropsOnce) {
  // 1,000 public lines a second for 10 s (one every millisecond), plus a chat answer and a
  // kick notice every second that must not wait.
  size_t max_queue = 0;
  int posted = 0;
  std::vector<size_t> shown_per_second;
  size_t shown_before = 0;
  for (int ms = 0; ms < 10000; ++ms) {
    PostChat(0, "line " + std::to_string(posted++));
    if (ms % 1000 == 500) {
      ASSERT_TRUE(f_.Post(0x111, gep_msg_273{}));
      ASSERT_TRUE(f_.Post(0x108, gep_msg_264{}));
    }
    f_.harness_.Advance(1);
    max_queue = std::max(max_queue, f_.room_->chat_queue().size());
    if (ms % 1000 == 999) {
      const size_t shown = f_.room_->chat_queue().released();
      shown_per_second.push_back(shown - shown_before);
      shown_before = shown;
      // Chat answers and kicks were handled as they came.
      EXPECT_EQ(std::count(Seen().begin(), Seen().end(), "0x111"), ms / 1000 + 1) << ms;
    }
  }
  EXPECT_LE(max_queue, ChatQueue::kCapacity);
  for (size_t s = 0; s < shown_per_second.size(); ++s)
    EXPECT_GE(shown_per_second[s], 95u) << "second " << s << " showed too few lines";
  EXPECT_EQ(std::count(Seen().begin(), Seen().end(), "0x108"), 10);

  // The backlog drains at the same pace, then the drop count shows once.
  f_.harness_.Advance(15000);
  EXPECT_TRUE(f_.room_->chat_queue().empty());
  EXPECT_FALSE(f_.room_->chat_timer_running());
  const size_t dropped = f_.room_->chat_queue().total_dropped();
  EXPECT_EQ(f_.room_->chat_queue().released() + dropped, 10000u);
  EXPECT_GT(dropped, 8000u);
  // The oldest lines went first: what was shown last is the newest line.
  EXPECT_EQ(Seen().back(), "line 9999");
  const CString view = f_.ViewSource(kChatView1);
  const int first = view.Find(u"已略过");
  ASSERT_GE(first, 0);
  EXPECT_EQ(view.Find(u"已略过", first + 1), -1) << "the count is shown once";
  const int number = view.Find(FormatUserId(static_cast<int64_t>(dropped)), first);
  EXPECT_GT(number, first);
  EXPECT_LT(number, first + 12) << "the line gives the number dropped";
  EXPECT_EQ(view.Find(u"(0x110)"), -1) << "a message code in a system line";
}

// A flood of the protocol's longest lines leaves at most half a second of the work credit
// waiting when it ends, so the window thread is done with it soon after the last line even when
// it gets only part of a processor; what waits is the flood's newest lines, and a line of the
// own user's that came in the middle of it is kept, never dropped for them.
TEST_F(RoomDispatchTest, AFloodOfTheLongestLinesLeavesAtMostHalfASecondOfWorkWaiting) {
  constexpr int64_t kOwnId = 4242;
  RoomUser me;
  me.idText = FormatUserId(kOwnId);
  me.nick = u"me";
  OwnUser own(me);
  f_.room_->m_pOwnUser = &own;
  auto longest = [](int n) {
    std::string text = "L" + std::to_string(n) + " ";
    for (int i = 0; i < 40; ++i) text += "[/" + std::to_string(i % 9 + 1) + "]";
    text.resize(4096, 'x');
    return text;
  };
  constexpr int kLines = 2000;  // a thousand a second for 2 s
  const std::string own_line = "mine, in the middle of the flood";
  for (int n = 0; n < kLines; ++n) {
    if (n == kLines / 2) {
      gep_msg_272 chat = ChatLine(0, platform::Utf8ToUtf16(own_line));
      chat.message.user_id = kOwnId;
      ASSERT_TRUE(f_.Post(0x110, chat));
    }
    PostChat(0, longest(n));
    f_.harness_.Advance(1);
    ASSERT_LE(f_.room_->chat_queue().work(), ChatQueue::kMaxWork);
  }
  // What waits when the flood ends: fifteen of the longest lines, fifty periods of credit (39
  // lines waited when the queue held 256K of work).
  EXPECT_LE(f_.room_->chat_queue().size(), 15u);
  EXPECT_LE(f_.room_->chat_queue().work(), 50 * ChatQueue::kWorkPerTick);
  for (int tick = 0; tick < 1000 && !f_.room_->chat_queue().empty(); ++tick)
    f_.harness_.Advance(10);
  EXPECT_TRUE(f_.room_->chat_queue().empty());
  ASSERT_FALSE(Seen().empty());
  EXPECT_EQ(Seen().back(), longest(kLines - 1)) << "the flood's last line is shown";
  EXPECT_NE(std::find(Seen().begin(), Seen().end(), own_line), Seen().end());
  EXPECT_GT(f_.room_->chat_queue().total_dropped(), 0u);
  f_.room_->m_pOwnUser = nullptr;
}

// Which line a full queue gives up: another's line before a kept one; a line to the own user
// only for another such line, and then counted apart.
TEST(ChatQueuePolicy, KeptLinesGiveWayOnlyToKeptLines) {
  struct Case {
    const char* name;
    bool waiting_kept;  // what fills the queue
    bool arriving_kept;
    size_t kept_left;  // kept lines waiting after the arrival
    size_t dropped_to_own, dropped_others;
  } cases[] = {
      {"another's line at a queue of others' lines", false, false, 0, 0, 1},
      {"a line to the own user at a queue of others' lines", false, true, 1, 0, 1},
      {"another's line at a queue of kept lines", true, false, ChatQueue::kCapacity, 0, 1},
      {"a line to the own user at a queue of kept lines", true, true, ChatQueue::kCapacity, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatQueue queue;
    auto line = [](bool kept) {
      ChatQueue::Entry entry;
      entry.keep = entry.toOwnUser = kept;
      entry.lane = kept ? ChatLane::kWhisper : ChatLane::kSmallHorn;
      entry.work = 1;
      return entry;
    };
    for (size_t i = 0; i < ChatQueue::kCapacity; ++i) queue.Push(line(c.waiting_kept));
    EXPECT_TRUE(queue.Push(line(c.arriving_kept)));
    EXPECT_EQ(queue.size(), ChatQueue::kCapacity);
    size_t kept = 0;
    while (!queue.empty()) kept += queue.Pop().keep;
    EXPECT_EQ(kept, c.kept_left);
    const ChatQueue::Dropped dropped = queue.TakeDropped();
    const size_t whisper = static_cast<size_t>(ChatLane::kWhisper);
    const size_t horn = static_cast<size_t>(ChatLane::kSmallHorn);
    EXPECT_EQ(dropped.toOwnUser[whisper], c.dropped_to_own);
    EXPECT_EQ(dropped.others[horn], c.dropped_others);
    EXPECT_EQ(dropped.total(), 1u);
  }
}

// The protocol's longest chat text: 4,096 characters with 40 faces.
std::u16string LongestText(int n) {
  std::string text = "L" + std::to_string(n) + " ";
  for (int i = 0; i < 40; ++i) text += "[/" + std::to_string(i % 9 + 1) + "]";
  text.resize(4096, 'x');
  return platform::Utf8ToUtf16(text);
}

// How often `text` occurs in `source`.
int Occurrences(const CString& source, const std::u16string& text) {
  int n = 0;
  for (int at = source.Find(text.c_str()); at >= 0; at = source.Find(text.c_str(), at + 1)) ++n;
  return n;
}

constexpr int64_t kFloodOwnId = 4242;

// A room with its own user and the chat views' real handlers, placed as the program shows it.
struct FloodRoom {
  FloodRoom() {
    me.idText = FormatUserId(kFloodOwnId);
    me.nick = u"me";
    f.room_->m_pOwnUser = &me;
    f.GiveSession();
  }
  ~FloodRoom() { f.room_->m_pOwnUser = nullptr; }
  // Steps the virtual clock a tick at a time until the chat queue is empty; the virtual
  // milliseconds it took.
  uint64_t Drain() {
    uint64_t ms = 0;
    for (int tick = 0; tick < 6000 && !f.room_->chat_queue().empty(); ++tick, ms += 10)
      f.harness_.Advance(10);
    f.harness_.Advance(10);  // the tick that finds the queue empty shows the drop notices
    return ms;
  }
  // The bytes of HTML the room's views hold in their lines, all views together.
  size_t ViewBytes() {
    size_t bytes = 0;
    for (CHtmlCtrl& view : f.room_->m_html) bytes += view.LinesBytes(0);
    return bytes;
  }
  RoomFixture f;
  OwnUser me;
};

// A flood of any kind of chat line a view shows, a thousand lines a second, short or the
// longest, waits in the chat queue under the one bound of lines and work: what waits when it
// ends is at most half a second of the release pace, shown by then, and the drop notice names
// the kind it dropped; lines addressed to the own user are told apart in a notice of their own.
// The views the flood fills hold no more than the one bound of HTML bytes all of them share.
TEST(RoomChatFloodTest, EveryKindWaitsUnderTheOneBoundAndItsDropsAreNamed) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool to_own;
    std::u16string notice;
  } cases[] = {
      {"public line", 0, false, u"公聊消息过多，已略过"},
      {"whisper between others", 1, false, u"私聊消息过多，已略过"},
      {"whisper to the own user", 1, true, u"发给您的私聊消息过多，已略过"},
      {"small horn", 2, false, u"小喇叭消息过多，已略过"},
      {"temporary bulletin", 3, false, u"临时公告消息过多，已略过"},
      {"small horn of kind 4", 4, false, u"小喇叭消息过多，已略过"},
      // A horn's target is a level, which may equal the own user's id by chance.
      {"small horn to the level of the own id", 2, true, u"小喇叭消息过多，已略过"},
      {"world horn", 5, false, u"世界喇叭消息过多，已略过"},
      {"short message to the own user", 6, true, u"发给您的短信消息过多，已略过"},
  };
  constexpr int kLines = 1000;
  for (const Case& c : cases)
    for (const bool longest : {false, true}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(longest ? "the longest lines" : "short lines");
      FloodRoom room;
      RoomFixture& f = room.f;
      for (int n = 0; n < kLines; ++n) {
        gep_msg_272 chat = ChatLine(
            c.kind, longest ? LongestText(n) : u"line " + platform::Utf8ToUtf16(std::to_string(n)));
        chat.message.target_id = c.to_own ? kFloodOwnId : 9;
        ASSERT_TRUE(f.Post(0x110, chat));
        if (n == 0) {
          f.harness_.RunUntilIdle();
          ASSERT_EQ(f.room_->chat_queue().size(), 1u) << "the line waits for its tick";
        }
        f.harness_.Advance(1);
        ASSERT_LE(f.room_->chat_queue().work(), ChatQueue::kMaxWork);
        ASSERT_LE(f.room_->chat_queue().size(), ChatQueue::kCapacity);
        ASSERT_LE(room.ViewBytes(), CChatRoomWnd::kChatHtmlBytes) << n;
      }
      EXPECT_LE(room.Drain(), 500u) << "virtual ms from the last line to an empty queue";
      const size_t dropped = f.room_->chat_queue().total_dropped();
      EXPECT_GT(dropped, 0u);
      EXPECT_EQ(f.room_->chat_queue().released() + dropped, static_cast<size_t>(kLines));
      const CString view = f.ViewSource(kChatView1);
      EXPECT_EQ(Occurrences(view, u"消息过多"), 1) << "one notice, of this kind only";
      // The system line escapes its spaces.
      const std::u16string expected =
          c.notice + u"&nbsp;" + platform::Utf8ToUtf16(std::to_string(dropped)) + u"&nbsp;条";
      EXPECT_NE(view.Find(expected.c_str()), -1) << platform::Utf16ToUtf8(expected);
      EXPECT_EQ(view.Find(u"发给您的") >= 0, c.notice.starts_with(u"发给您的"))
          << "told as addressed to the own user or not";
    }
}

// Two members flood at once, one with public lines and one with horns, while another whispers
// to the own user now and then: the one bound holds for both floods, every whisper to the own
// user is shown, and each flood's notice names its own kind.
TEST(RoomChatFloodTest, TwoMembersFloodingAtOnceKeepTheBoundAndTheWhispersToTheOwnUser) {
  FloodRoom room;
  RoomFixture& f = room.f;
  constexpr int kLines = 1000;
  int whispers = 0;
  for (int n = 0; n < kLines; ++n) {
    gep_msg_272 chat = ChatLine(n % 2 == 0 ? 0 : 2, LongestText(n));
    chat.message.user_id = n % 2 == 0 ? 7 : 8;
    ASSERT_TRUE(f.Post(0x110, chat));
    if (n % 100 == 50) {
      const CString text(platform::Utf8ToUtf16("to-me-" + std::to_string(whispers++)));
      gep_msg_272 whisper = ChatLine(1, EncodeChatText(text, LOGFONTW{}, 0).GetString());
      whisper.message.target_id = kFloodOwnId;
      ASSERT_TRUE(f.Post(0x110, whisper));
    }
    f.harness_.Advance(1);
    ASSERT_LE(f.room_->chat_queue().work(), ChatQueue::kMaxWork);
    ASSERT_LE(room.ViewBytes(), CChatRoomWnd::kChatHtmlBytes) << n;
  }
  EXPECT_LE(room.Drain(), 500u);
  const CString view = f.ViewSource(kChatView1);
  for (int w = 0; w < whispers; ++w)
    EXPECT_NE(view.Find(platform::Utf8ToUtf16("to-me-" + std::to_string(w) + "<").c_str()), -1)
        << w;
  EXPECT_NE(view.Find(u"公聊消息过多，已略过"), -1);
  EXPECT_NE(view.Find(u"小喇叭消息过多，已略过"), -1);
  EXPECT_EQ(view.Find(u"发给您的"), -1) << "no line to the own user was dropped";
}

// The room's answers to what the user does are never pushed out by a flood, not even of lines
// addressed to him: each refusal made while whispers to him pour in is shown, as are the drops.
TEST(RoomChatFloodTest, AnswersToTheUserDuringAFloodToHimAreShown) {
  FloodRoom room;
  RoomFixture& f = room.f;
  constexpr int kLines = 400;
  const std::u16string too_long(CChatRoomWnd::kChatTextLimit + 1, u'a');
  int refusals = 0;
  for (int n = 0; n < kLines; ++n) {
    gep_msg_272 whisper = ChatLine(1, u"w" + platform::Utf8ToUtf16(std::to_string(n)));
    whisper.message.target_id = kFloodOwnId;
    ASSERT_TRUE(f.Post(0x110, whisper));
    f.harness_.Advance(1);
    // He presses Return on a line too long now and then, while the queue is full.
    if (n >= 100 && n < 300 && n % 20 == 7) {
      ASSERT_EQ(f.room_->SendChatText(too_long.c_str(), nullptr), 0);
      ++refusals;
    }
  }
  room.Drain();
  const CString view = f.ViewSource(kChatView1);
  EXPECT_NE(view.Find(u"发给您的私聊消息过多，已略过"), -1) << "the flood did drop lines";
  EXPECT_EQ(Occurrences(view, u"您输入文字太长"), refusals) << "every refusal is shown";
}

// The longest lines of every kind, from one member or two at once, reach the room faster than
// its thread takes them (a thread that gets the processor late finds a quarter of a second of
// lines posted at a time): wherever they are, posted by the connection and not yet taken,
// waiting in the chat queue, in the chat views or as their pictures, the room holds no more
// bytes of them than the one bound gives each place, and it tells what it dropped. A short
// line may carry far more than its text: its extensions count too, where a thread that keeps
// up (a line a millisecond) leaves them to wait in the chat queue.
TEST(RoomChatFloodTest, AFloodHoldsNoMoreBytesThanTheOneBound) {
  struct Case {
    const char* name;
    uint32_t kind;
    int members;
    bool to_own;
    std::u16string notice;
    bool short_with_extensions = false;
    int burst = 250;  // a member's lines posted at a time, then as many virtual milliseconds
  } cases[] = {
      {"public lines", 0, 1, false, u"公聊消息过多，已略过"},
      {"whispers to the own user", 1, 1, true, u"发给您的私聊消息过多，已略过"},
      {"small horns", 2, 1, false, u"小喇叭消息过多，已略过"},
      {"temporary bulletins", 3, 1, false, u"临时公告消息过多，已略过"},
      {"small horns of kind 4", 4, 1, false, u"小喇叭消息过多，已略过"},
      {"world horns", 5, 1, false, u"世界喇叭消息过多，已略过"},
      {"short messages to the own user", 6, 1, true, u"发给您的短信消息过多，已略过"},
      {"public lines from two members at once", 0, 2, false, u"公聊消息过多，已略过"},
      {"whispers from two members at once", 1, 2, true, u"发给您的私聊消息过多，已略过"},
      {"short public lines with the largest extensions", 0, 1, false, u"公聊消息过多，已略过", true,
       1},
  };
  std::vector<gep_name_value> extensions(4);
  for (gep_name_value& pair : extensions) {
    pair.name = u"x";
    pair.value.assign(8192, u'e');
  }
  constexpr int kLines = 1000;  // a member's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloodRoom room;
    RoomFixture& f = room.f;
    KyComSession* session = f.room_->session();
    ChatFloodBytes most;
    const auto note = [&] {
      const ChatFloodBytes held = f.room_->HeldChatBytes();
      most.posted = std::max(most.posted, held.posted);
      most.queued = std::max(most.queued, held.queued);
      most.views = std::max(most.views, held.views);
      most.pictures = std::max(most.pictures, held.pictures);
      ASSERT_LE(held.total(), ChatFloodBound::kTotal);
    };
    int line = 0;
    for (int burst = 0; burst < kLines / c.burst; ++burst) {
      for (int n = 0; n < c.burst; ++n)
        for (int m = 0; m < c.members; ++m) {
          gep_msg_272 chat =
              ChatLine(c.kind, c.short_with_extensions ? u"hi" : LongestText(line), u"bot");
          ++line;
          if (c.short_with_extensions) chat.extensions = extensions;
          chat.message.user_id = 7 + m;
          chat.message.target_id = c.to_own ? kFloodOwnId : 9;
          session->Post(NewSessionRecord(0, 0x110, false, &chat, nullptr, kycom_context_header(),
                                         session->generation()));
          ASSERT_NO_FATAL_FAILURE(note());
        }
      for (int ms = 0; ms < c.burst; ++ms) {
        f.harness_.Advance(1);
        ASSERT_NO_FATAL_FAILURE(note());
      }
    }
    room.Drain();
    EXPECT_LE(most.posted, ChatFloodBound::kPosted);
    EXPECT_LE(most.queued, ChatFloodBound::kQueued);
    EXPECT_LE(most.views, ChatFloodBound::kViews);
    EXPECT_LE(most.pictures, ChatFloodBound::kPictures);
    EXPECT_EQ(f.room_->HeldChatBytes().posted, 0u) << "every posted line was taken";
    // Every line is shown or told as dropped, whichever place dropped it.
    EXPECT_EQ(f.room_->chat_queue().released() + f.room_->chat_queue().total_dropped(),
              static_cast<size_t>(line));
    const CString view = f.ViewSource(kChatView1);
    EXPECT_NE(view.Find(c.notice.c_str()), -1) << platform::Utf16ToUtf8(c.notice);
  }
}

// Gift and luck records posted faster than the room takes them, each as large as the protocol
// lets it be, share the chat lines' bound on what the connection posts: the posted bytes never
// pass it, every record of the own user (a gift he gave or was given, his luck) reaches the room,
// and the others' that were dropped are told by their kind.
TEST(RoomChatFloodTest, ABurstOfLargeGiftOrLuckRecordsKeepsThePostedBound) {
  constexpr int kRecords = 1000, kBurst = 250;
  const auto own_at = [](int n) { return n % 50 == 0; };
  struct Case {
    const char* name;
    SessionMessageRecord* (*record)(int n, bool own, uint64_t generation);
    size_t (*bytes)(const SessionMessageRecord& record);
    size_t (*own_taken)(RoomFixture& f, int records);
    const char16_t* told;
  } cases[] = {
      {"gifts",
       [](int n, bool own, uint64_t generation) {
         gep_msg_274 gift;
         gift.prop.user_id = 7;
         gift.prop.target_id = own ? kFloodOwnId : 9;
         gift.prop.prop_id = 501;
         gift.prop.serial = static_cast<uint32_t>(n + 1);
         gift.prop.count = 1;
         gift.prop.send_nick.assign(64, u'n');
         gift.prop.message.assign(2048, u'g');
         return NewSessionRecord(0, 0x112, false, &gift, nullptr, kycom_context_header(),
                                 generation);
       },
       [](const SessionMessageRecord& record) { return GiftRecordBytes(record); },
       [](RoomFixture& f, int records) {
         size_t taken = 0;
         for (int n = 0; n < records; n += 50)
           taken += f.room_->m_recentSerials.count(static_cast<uint32_t>(n + 1));
         return taken;
       },
       u"礼物消息过多，已略过&nbsp;"},
      {"luck",
       [](int, bool own, uint64_t generation) {
         gep_msg_296 luck;
         luck.key = u"luck";
         luck.value = u"propid=101;uid=" +
                      platform::Utf8ToUtf16(std::to_string(own ? kFloodOwnId : 9)) +
                      u";rate=2;coin=1;propname=" + std::u16string(1000, u'运') + u";";
         return NewSessionRecord(0, 0x128, false, &luck, nullptr, kycom_context_header(),
                                 generation);
       },
       [](const SessionMessageRecord& record) { return KeyedRecordBytes(record); },
       [](RoomFixture& f, int) { return f.room_->m_luckWnd.entry_count(); },
       u"幸运消息过多，已略过&nbsp;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloodRoom room;
    RoomFixture& f = room.f;
    ASSERT_EQ(f.room_->m_toolWnd.LoadGiftXml(0), 1);  // the luck lines name a gift of it
    // The luck strip the own user's luck goes to.
    if (!f.room_->m_luckWnd.HasWindow()) f.room_->m_luckWnd.Create(f.room_);
    KyComSession* session = f.room_->session();
    size_t most = 0, one = 0;
    for (int n = 0; n < kRecords; ++n) {
      SessionMessageRecord* record = c.record(n, own_at(n), session->generation());
      one = std::max(one, c.bytes(*record));
      session->Post(record);
      most = std::max(most, session->posted_bytes());
      if (n % kBurst != kBurst - 1) continue;
      for (int ms = 0; ms < kBurst; ++ms) {
        f.harness_.Advance(1);
        most = std::max(most, session->posted_bytes());
      }
    }
    room.Drain();
    // The own user's records are never dropped: a burst's (one in fifty) may wait beyond it.
    EXPECT_LE(most, ChatFloodBound::kPosted + kBurst / 50 * one);
    EXPECT_GT(most, ChatFloodBound::kPosted / 2) << "the burst filled the bound";
    EXPECT_EQ(session->posted_bytes(), 0u) << "every posted record was taken";
    EXPECT_EQ(c.own_taken(f, kRecords), static_cast<size_t>(kRecords / 50));
    const size_t dropped = f.room_->chat_queue().total_dropped();
    EXPECT_GT(dropped, 0u);
    if (std::string(c.name) == "gifts") {
      EXPECT_EQ(f.room_->m_recentSerials.size() + dropped, static_cast<size_t>(kRecords))
          << "every gift taken or told as dropped";
    }
    // Told once each burst has passed: the notices add up to the drops.
    const std::u16string notice = c.told;
    const std::u16string view(f.ViewSource(kChatView1).GetString());
    size_t told = 0;
    for (size_t at = view.find(notice); at != view.npos; at = view.find(notice, at + 1))
      told += std::stoul(platform::Utf16ToUtf8(view.substr(at + notice.size(), 8)));
    EXPECT_EQ(told, dropped);
  }
}

TEST_F(RoomDispatchTest, RecordsOfAReplacedSessionAreDropped) {
  const KyComSession* first = f_.room_->session();
  const uint64_t first_generation = first->generation();
  ASSERT_TRUE(f_.Post(0x114, gep_msg_276{}));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(Seen(), (std::vector<std::string>{"0x114"}));

  // The room enters again: a new session (which may even live where the old one did).
  f_.GiveSession();
  const KyComSession* second = f_.room_->session();
  const uint64_t second_generation = second->generation();
  Seen().clear();
  ASSERT_TRUE(room_test::PostRecord(f_.room_->m_hWnd, first, first_generation, 2, gep_msg_empty{}));
  ASSERT_TRUE(
      room_test::PostRecord(f_.room_->m_hWnd, second, first_generation, 2, gep_msg_empty{}));
  ASSERT_TRUE(room_test::PostRecord(f_.room_->m_hWnd, second, 0, 0x114, gep_msg_276{}));
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(Seen().empty()) << "a late closed event of the old connection never acts";
  ASSERT_TRUE(f_.Post(2, gep_msg_empty{}));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(Seen(), (std::vector<std::string>{"0x2"}));

  // Without a session nothing acts.
  f_.room_->CloseSession();
  ASSERT_TRUE(
      room_test::PostRecord(f_.room_->m_hWnd, second, second_generation, 0x114, gep_msg_276{}));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(Seen().size(), 1u);
}

TEST_F(RoomDispatchTest, UnhandledTypesAndEventsAreFreedWithoutEffect) {
  const size_t lines = f_.room_->ViewLineCount(1);
  ASSERT_TRUE(f_.Post(0x115, gep_msg_empty{}));
  gep_msg_273 gift_answer;
  gift_answer.result = -1;
  ASSERT_TRUE(f_.Post(0x113, gift_answer, reinterpret_cast<void*>(2)));
  // An event carries the reporting connection object, which the room must never free.
  static int not_owned = 0;
  SessionMessageRecord* event =
      NewSessionRecord(0, KYCOM_EVENT_CLOSED, true, &not_owned, nullptr, kycom_context_header(),
                       f_.room_->session()->generation());
  ASSERT_TRUE(PostMessageW(f_.room_->m_hWnd, WM_SESSION_CLOSED, reinterpret_cast<WPARAM>(event),
                           reinterpret_cast<LPARAM>(f_.room_->session())));
  // A chat line without a record at all.
  ASSERT_TRUE(PostMessageW(f_.room_->m_hWnd, WM_SESSION_CHAT, 0,
                           reinterpret_cast<LPARAM>(f_.room_->session())));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(Seen(), (std::vector<std::string>{"0x113", "0x2"}));
  EXPECT_EQ(f_.room_->ViewLineCount(1), lines);
}

TEST_F(RoomDispatchTest, AThrowingHandlerStillFreesItsRecord) {
  f_.room_->dispatch_table().Set(
      0x114, [](CChatRoomWnd&, const SessionMessageRecord&) { throw std::bad_alloc(); });
  ASSERT_TRUE(f_.Post(0x114, gep_msg_276{}));
  f_.harness_.RunUntilIdle();
  ASSERT_TRUE(f_.Post(0x114, gep_msg_276{}));
  f_.harness_.RunUntilIdle();
}

// Each view holds at most its limit of lines: past it the oldest lines go and the latest stay,
// never an emptied view. System lines are escaped and show no message code.
TEST_F(RoomDispatchTest, FullChatViewsDropTheirOldestLinesAndSystemLinesAreEscaped) {
  const room_test::AsReleased released(*f_.room_);
  constexpr int kViews[4] = {kChatView0, kChatView1, kView2, kView3};
  auto line = [](int n) {
    return CString(u"<dt>line ") + CString(std::to_string(n).c_str()) + u"#</dt>";
  };
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE("view " + std::to_string(index));
    const int limit = CChatRoomWnd::kViewLineLimits[index];
    const int written = 3 * limit + 7;
    for (int i = 1; i <= written; ++i) {
      f_.room_->AppendHtml(line(i), index, CChatRoomWnd::LineKind::kOwnUser);
      const int held = f_.room_->ViewLineCount(index);
      ASSERT_LE(held, limit) << "after line " << i;
      ASSERT_GE(held, std::min(i, limit - limit / 4)) << "the view emptied at line " << i;
    }
    const CString view = f_.ViewSource(kViews[index]);
    const int held = f_.room_->ViewLineCount(index);
    // The latest `held` lines, in order, and none older.
    int at = -1;
    for (int n = written - held + 1; n <= written; ++n) {
      const int found = view.Find(line(n).GetString());
      ASSERT_GT(found, at) << "line " << n << " is missing or out of order";
      at = found;
    }
    EXPECT_EQ(view.Find(line(written - held).GetString()), -1) << "an old line stayed";
  }
  const int lines = f_.room_->ViewLineCount(1);
  f_.room_->AppendHtml(u"", 1, CChatRoomWnd::LineKind::kOwnUser);
  f_.room_->AppendHtml(u"<dt>ignored</dt>", 4, CChatRoomWnd::LineKind::kOwnUser);
  EXPECT_EQ(f_.room_->ViewLineCount(1), lines);

  f_.room_->ShowSystemLine(u"<a href=?link=file:///etc&>x</a>", 0x111,
                           CChatRoomWnd::LineKind::kOwnUser);
  f_.room_->ShowSystemLine(CString(), 0x111, CChatRoomWnd::LineKind::kOwnUser);
  f_.room_->ShowSystemLine(static_cast<const WCHAR*>(nullptr), 0x111,
                           CChatRoomWnd::LineKind::kOwnUser);
  EXPECT_EQ(f_.room_->ViewLineCount(1), lines + 1);
  const CString view = f_.ViewSource(kChatView1);
  EXPECT_GE(view.Find(u"【系统消息】: &lt;a"), 0) << platform::Utf16ToUtf8(view.GetString());
  EXPECT_GE(view.Find(u"&gt;x&lt;/a&gt;</font></dt>"), 0) << "a message code in a system line";
  EXPECT_EQ(view.Find(u"(0x111)"), -1);
  EXPECT_EQ(view.Find(u"<a href=?link"), -1);
}

}  // namespace
