// Entering a room and a burst of members entering it. Prints, as ratios measured in this run
// (each figure the best of a few runs, so that other work on the machine weighs less):
//   - UI-thread time from handing the room login answer to the room window to the end of its
//     handling (member panel included), T(5,000 members) / T(500) (goal <= 12: linear);
//   - a burst of 1,000 enter notices, T(in a 5,000-member room) / T(in a 500-member room)
//     (goal <= 1.5: no notice walks or copies the member list);
//   - for the 5,000-member login, its time / the time of its title lines written alone (the
//     room's own bookkeeping on top of the view work it cannot avoid).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/HostMessages.h"
#include "client/UserId.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int64_t kOwnId = 10001;
constexpr int kRuns = 3;

gep_room_user Member(int64_t id) {
  gep_room_user user;
  user.id = id;
  user.nick = u"成员" + std::u16string(platform::Utf8ToUtf16(std::to_string(id)));
  user.level_value = static_cast<uint32_t>(id % 7);
  return user;
}

gep_msg_261 LoginAnswer(int members) {
  gep_msg_261 answer;
  answer.ie_heart_time = {30};
  answer.user_lists.emplace_back();
  for (int i = 0; i < members - 1; ++i) answer.user_lists[0].push_back(Member(100000 + i));
  answer.user_lists[0].push_back(Member(kOwnId));
  answer.rooms.emplace_back();
  answer.rooms[0].room_id = 77;
  answer.rooms[0].text = u"大厅";
  return answer;
}

// Hands `payload` of `type` to the room as its session's handler would receive it; returns
// the UI-thread milliseconds of the handling.
template <typename Record>
double Dispatch(room_test::RoomFixture& room, uint32_t type, const Record& payload) {
  KyComSession* session = room.room_->session();
  SessionMessageRecord* record = NewSessionRecord(0, type, false, &payload, nullptr,
                                                  kycom_context_header(), session->generation());
  const auto start = clock_type::now();
  room.room_->DispatchSessionMessage(WM_SESSION_BASE + type, record,
                                     reinterpret_cast<LPARAM>(session));
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

struct Figures {
  double login_ms = 0;
  double burst_ms = 0;
  double lines_ms = 0;  // the login's title lines written alone
};

Figures Measure(int members) {
  room_test::RoomFixture room;
  RoomUser own;
  own.idText = FormatUserId(kOwnId);
  own.nick = u"自己";
  room.room_->SendMessage(WM_HOST_URL_TABLE, 0, reinterpret_cast<LPARAM>(&own));
  room.room_->m_memberWnd.CreateEx(0, nullptr, u"members", WS_CHILD, CRect(0, 0, 10, 10),
                                   room.room_, 0);
  room.GiveSession();
  Figures figures;
  const gep_msg_261 answer = LoginAnswer(members);
  figures.login_ms = Dispatch(room, 0x105, answer);
  room.harness_.RunUntilIdle();
  for (int i = 0; i < 1000; ++i) {
    gep_msg_276 notice;
    notice.event = 0;
    notice.user_lists = {{Member(900000 + i)}};
    figures.burst_ms += Dispatch(room, 0x114, notice);
  }
  room.harness_.RunUntilIdle();  // the member panel takes its copies
  // The view work a login cannot avoid: one title line per member into chat view 0.
  const auto start = clock_type::now();
  for (const gep_room_user& user : answer.user_lists[0]) {
    const CString nick(std::u16string_view(user.nick));
    room.room_->AppendHtml(
        room.room_->BuildUserTitleHtml(0, nick, FormatUserId(user.id), CString(), 0, 1), 0);
  }
  figures.lines_ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
  return figures;
}

Figures Best(int members) {
  Figures best{1e18, 1e18, 1e18};
  for (int run = 0; run < kRuns; ++run) {
    const Figures f = Measure(members);
    best.login_ms = std::min(best.login_ms, f.login_ms);
    best.burst_ms = std::min(best.burst_ms, f.burst_ms);
    best.lines_ms = std::min(best.lines_ms, f.lines_ms);
  }
  return best;
}

}  // namespace

int main() {
  const Figures small = Best(500);
  const Figures large = Best(5000);
  const double login_ratio = large.login_ms / small.login_ms;
  const double burst_ratio = large.burst_ms / small.burst_ms;
  std::printf("entering a room: T(5,000) / T(500) = %.2f ms / %.2f ms = %.2f (goal <= 12)\n",
              large.login_ms, small.login_ms, login_ratio);
  std::printf(
      "entering a room of 5,000: T(login) / T(its title lines alone) = %.2f ms / %.2f ms = "
      "%.2f (room bookkeeping on top of the view work)\n",
      large.login_ms, large.lines_ms, large.login_ms / large.lines_ms);
  std::printf(
      "1,000 enter notices: T(5,000-member room) / T(500) = %.2f ms / %.2f ms = %.2f (goal <= "
      "1.5)\n",
      large.burst_ms, small.burst_ms, burst_ratio);
  return login_ratio <= 12 && burst_ratio <= 1.5 ? 0 : 1;
}
