// The room's one memory budget: a burst of every kind of notice at once (members entering and
// leaving, the protocol's longest public lines and temporary bulletins, gift records), posted to a
// shown room as its connection posts them, grows the heap by less than the budget's bound at its
// highest; the member panel stays right for what it lists, its member count counts everyone, and
// the lines the own user typed or that are addressed to him are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "room/core/RoomMemoryBudget.h"
#include "room/members/MemberUpdate.h"
#include "tests/heap_in_use.h"
#include "tests/resident_memory.h"
#include "tests/room/RoomTestSupport.h"

namespace memory_budget_test {

constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
constexpr int64_t kSender = 7;
constexpr int64_t kReceiver = 8;
constexpr int64_t kFirstArrival = 1000000;
constexpr int64_t kFirstListed = 500000;
constexpr double kMiB = 1024.0 * 1024.0;

gep_msg_276 MemberNotice(uint32_t event, int64_t id) {
  gep_room_user user;
  user.id = id;
  user.nick = u"新人" + platform::Utf8ToUtf16(std::to_string(id));
  gep_msg_276 notice;
  notice.event = event;
  notice.user_lists = {{user}};
  return notice;
}

// The protocol's longest chat text: 4,096 characters with 40 faces, new words in each line.
std::u16string LongestText(int n) {
  std::string text = "L" + std::to_string(n) + " ";
  for (int i = 0; i < 40; ++i) text += "[/" + std::to_string(i % 9 + 1) + "]";
  while (text.size() < 4096) text += " w" + std::to_string(n * 7 + static_cast<int>(text.size()));
  text.resize(4096);
  return platform::Utf8ToUtf16(text);
}

gep_msg_272 Line(uint32_t kind, int64_t from, int64_t to, const std::u16string& text) {
  gep_msg_272 chat;
  chat.message.user_id = from;
  chat.message.target_id = to;
  chat.message.mode = kind;
  chat.message.srcnick = from == kOwnId ? u"me" : u"bot";
  chat.message.message = text;
  return chat;
}

gep_msg_274 Gift(uint32_t serial) {
  gep_msg_274 gift;
  gift.prop = {1700000000, kSender, kReceiver, 501, serial, 1,
               1,          1,       1,         1,   u"bot", std::u16string(2048, u'礼')};
  return gift;
}

// The short chat lines the room's chat queue released to their handler (the burst's longest
// lines left out), before the handler the room has for them.
std::vector<std::u16string>& Released() {
  static std::vector<std::u16string> released;
  return released;
}
RoomDispatchTable::Thunk& ChatHandler() {
  static RoomDispatchTable::Thunk handler = nullptr;
  return handler;
}
void RecordShortLine(CChatRoomWnd& room, const SessionMessageRecord& record) {
  if (const gep_msg_272* chat = record.Payload<gep_msg_272>();
      chat != nullptr && chat->message.message.size() < 100)
    Released().push_back(chat->message.message);
  ChatHandler()(room, record);
}

bool ViewHas(CChatRoomWnd& room, int view, const char16_t* text) {
  const auto* document = room.m_html[view].GetHtmlDocument();
  return document != nullptr && document->Source().Find(text) >= 0;
}

// In a room of 20,000 members: 100,000 members entering, 10,000 of the longest public lines,
// 10,000 of the longest temporary bulletins, 50,000 gift records with the longest greeting and
// 20,000 members leaving (half of them listed before, half who have just come), interleaved, a
// thousand a virtual millisecond. The heap's highest point stays within the budget's total of
// where it started (what holding costs beyond the bytes the room holds takes the rest of the
// 30 MB a process may grow by; a room that listed every arrival, at about 230 bytes each, would
// grow by more than the total with the 80,000 more members alone); the room lists no more
// members than its budget holds, counts all of them and says that its list leaves some out;
// neither the own user's line nor the whisper to him in the middle of it is dropped.
TEST(RoomMemoryBudgetTest, AMixedBurstOfEveryKindStaysWithinTheBudget) {
  room_test::RoomFixture f;
  f.GiveSession();
  f.host_.ShowWindow(SW_SHOW);
  f.room_->MoveWindow(0, 0, 1000, 700);
  f.harness_.RunUntilIdle();
  CChatRoomWnd& room = *f.room_;
  OwnUser own(room_test::ChatMember(kOwnId, u"me"));
  room.m_pOwnUser = &own;
  room.AddRoomUser(own);
  room.AddRoomUser(room_test::ChatMember(kSender, u"bot"));
  room.AddRoomUser(room_test::ChatMember(kReceiver, u"fan"));
  constexpr int kListed = 20000;
  for (int n = 0; n < kListed; ++n)
    room.AddRoomUser(room_test::ChatMember(kFirstListed + n, u"老成员"));
  {
    std::vector<RoomUser> users(room.m_users.begin(), room.m_users.end());
    room.m_memberWnd.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD,
                                 reinterpret_cast<LPARAM>(&users));
  }
  room.m_viewState.comeIn = 0;
  KyComSession* session = room.session();
  Released().clear();
  ChatHandler() = room.dispatch_table().Find(0x110);
  ASSERT_NE(ChatHandler(), nullptr);
  room.dispatch_table().Set(0x110, RecordShortLine);
  const auto post = [&](uint32_t type, const auto& payload) {
    SessionMessageRecord* record = NewSessionRecord(0, type, false, &payload, nullptr,
                                                    kycom_context_header(), session->generation());
    session->Post(record);  // a record past the connection's bound is refused and told
  };
  room_test::ShowWaitingLines(f.harness_, room);
  ASSERT_EQ(room.m_memberWnd.m_content.members.MemberCount(), 3 + kListed);

  plinovo_test::ResetPeakResident();
  const long resident_before = plinovo_test::ResidentKb();
  const size_t heap_before = plinovo_test::HeapInUseBytes();
  size_t heap_peak = heap_before;
  size_t messages = 0;
  f.harness_.set_dispatch_watch([&](const MSG&, bool done) {
    if (done && ++messages % 32 == 0)
      heap_peak = std::max(heap_peak, plinovo_test::HeapInUseBytes());
  });
  // Cycles of 10 arrivals, a public line, a bulletin, 5 gifts and 2 departures: a member listed
  // before, and the one who came last.
  constexpr int kCycles = 10000, kPerCycle = 19, kPerMs = 1000;
  int arrived = 0, left = 0, posted = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (int i = 0; i < 10; ++i) post(0x114, MemberNotice(0, kFirstArrival + arrived++));
    post(0x110, Line(0, kSender, 0, LongestText(cycle)));
    post(0x110, Line(3, kSender, 0, LongestText(cycle + kCycles)));
    for (int i = 0; i < 5; ++i) post(0x112, Gift(static_cast<uint32_t>(cycle * 5 + i)));
    post(0x114, MemberNotice(2, kFirstListed + cycle));
    post(0x114, MemberNotice(2, kFirstArrival + arrived - 1));
    left += 2;
    if (cycle == kCycles / 2) {
      post(0x110, Line(0, kOwnId, 0, u"我在这里"));  // the site's echo of what he typed
      post(0x110, Line(1, kSender, kOwnId, u"悄悄话给你"));
    }
    posted += kPerCycle;
    if (posted % kPerMs < kPerCycle) {
      f.harness_.Advance(1);
      heap_peak = std::max(heap_peak, plinovo_test::HeapInUseBytes());
    }
  }
  for (int ms = 0; ms < 5000 && (!room.chat_queue().empty() || room.chat_timer_running());
       ms += kChatQueueTickMs) {
    f.harness_.Advance(kChatQueueTickMs);
    heap_peak = std::max(heap_peak, plinovo_test::HeapInUseBytes());
  }
  f.harness_.RunUntilIdle();
  f.harness_.set_dispatch_watch(nullptr);
  const double heap_growth = static_cast<double>(heap_peak - heap_before) / kMiB;
  std::printf(
      "mixed burst: heap +%.1f MB at its highest (budget charged %.1f MB), resident +%.1f MB at "
      "its highest; %zu members listed, %zu counted\n",
      heap_growth, static_cast<double>(room.memory_budget().charged()) / kMiB,
      static_cast<double>(plinovo_test::PeakResidentKb() - resident_before) / 1024.0,
      room.m_users.size(), room.MemberTotal());
  EXPECT_LT(heap_growth, static_cast<double>(RoomMemoryBudget::kTotal) / kMiB);

  // Everyone is counted; the panel lists the room's records, and its tab counts everyone.
  const size_t members = 3 + static_cast<size_t>(kListed + arrived - left);
  EXPECT_EQ(room.MemberTotal(), members);
  EXPECT_LT(room.m_users.size(), members) << "the budget lists fewer members than came";
  const MemberList& panel = room.m_memberWnd.m_content.members;
  EXPECT_EQ(static_cast<size_t>(panel.MemberCount()), room.m_users.size());
  EXPECT_LE(room.memory_budget().members(), RoomMemoryBudget::kMembersAndHeld);
  EXPECT_LE(room.memory_budget().charged(), RoomMemoryBudget::kTotal);
  for (int at = 0; at < panel.MemberCount(); at += 997) {
    const RoomUser* shown = panel.RecordAt(at);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(room.FindUserByIdText(shown->idText), nullptr) << "a listed member";
  }
  CString tab;
  room.m_memberWnd.TabButton(3).GetWindowText(tab);
  EXPECT_EQ(tab, CString(u"成员/") + CString(std::to_string(members).c_str()));
  for (int64_t id : {kOwnId, kSender, kReceiver}) EXPECT_NE(room.FindUserById(id), nullptr);
  const int64_t counted_only = kFirstArrival + arrived - 2;  // came late, still here
  EXPECT_EQ(room.FindUserById(counted_only), nullptr);
  EXPECT_EQ(panel.Record(counted_only), nullptr) << "no row for a member without a record";

  // What the person typed and what was whispered to him were shown; the rest was told.
  for (const char16_t* line : {u"我在这里", u"悄悄话给你"})
    EXPECT_NE(std::find(Released().begin(), Released().end(), line), Released().end());
  EXPECT_TRUE(ViewHas(room, kChatView1, u"成员列表"))
      << "the room tells that its list leaves members out";
  room.m_pOwnUser = nullptr;
}

// With the budget full of listed members: a manager entering is listed all the same; a guest is
// counted without a record, counted once when he enters again, and his leaving takes him off
// the count.
TEST(RoomMemoryBudgetTest, AFullBudgetListsManagersAndCountsEachGuestOnce) {
  room_test::RoomFixture f;
  f.GiveSession();
  CChatRoomWnd& room = *f.room_;
  for (int64_t id = 1; room.memory_budget().MemberFits(RoomMemoryBudget::kListedMemberBytes); ++id)
    room.AddRoomUser(room_test::ChatMember(kFirstListed + id, u"老成员"));
  const size_t listed = room.m_users.size();
  constexpr uint32_t kManagerRole = 900;  // 临管
  struct Step {
    const char* what;
    uint32_t event;
    int64_t id;
    uint32_t role;
    size_t listed, counted;
  } steps[] = {
      {"a manager enters", 0, 900001, kManagerRole, listed + 1, listed + 1},
      {"a guest enters", 0, 900002, 0, listed + 1, listed + 2},
      {"the guest enters again", 0, 900002, 0, listed + 1, listed + 2},
      {"the guest leaves", 2, 900002, 0, listed + 1, listed + 1},
      {"the manager leaves", 2, 900001, kManagerRole, listed, listed},
  };
  for (const Step& step : steps) {
    gep_msg_276 notice = MemberNotice(step.event, step.id);
    notice.user_lists[0][0].role_value = step.role;
    room.OnUserEnterLeave(notice, SessionMessageRecord{});
    f.harness_.RunUntilIdle();
    EXPECT_EQ(room.m_users.size(), step.listed) << step.what;
    EXPECT_EQ(room.MemberTotal(), step.counted) << step.what;
  }
}

}  // namespace memory_budget_test
