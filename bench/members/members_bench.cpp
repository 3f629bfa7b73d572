// The member panel of a room with many members, measured side by side in one run on the room's
// real panel (the build's default site, its badge and head tables):
//   - filling the panel: the room's full member list handed over (MEMBER_OP_RELOAD) plus the
//     first paint of the shown page, T(5,000) / T(500) (goal <= 15);
//   - one enter or leave (MEMBER_OP_ADD or MEMBER_OP_REMOVE of one user) in a room of 5,000
//     members against a room of 500 (goal <= 2).
// Each figure is the median of several rounds. Run by hand on a Release build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "client/UserId.h"
#include "room/members/CMemberWnd.h"
#include "room/members/MemberUpdate.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A room of n users with a spread of levels, roles, mike states, heads and seals.
std::vector<RoomUser> MakeRoom(int n, int64_t firstId) {
  std::vector<RoomUser> users;
  users.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    RoomUser user;
    user.idText = FormatUserId(firstId + i);
    user.nick = u"member" + FormatUserId(i);
    user.level = i % 24;
    user.rank = i % 37 == 0 ? 15 : i % 24;
    user.adminRole = i % 37 == 0 ? 1 : 0;
    user.micState = i % 50 == 0 ? 6 : (i % 97 == 0 ? 2 : 0);
    user.headIndex = 1 + i % 8;
    user.kind = 1 + i % 2;
    users.push_back(user);
  }
  return users;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Reload plus the first paint of the members page.
double FillMs(CMemberWnd& panel, const std::vector<RoomUser>& users) {
  const auto start = Clock::now();
  panel.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD, reinterpret_cast<LPARAM>(&users));
  CMemberPage* page = panel.Page(3);
  page->Invalidate(FALSE);
  page->UpdateWindow();
  return Ms(Clock::now() - start);
}

// One user entering and leaving again, each its own update as the room sends them.
double EnterLeaveMs(CMemberWnd& panel, const RoomUser& guest) {
  const auto start = Clock::now();
  panel.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_ADD, NewMemberUpdateUser(guest));
  panel.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_REMOVE, NewMemberUpdateUser(guest));
  return Ms(Clock::now() - start) / 2;
}

}  // namespace

int main() {
  room_test::RoomFixture room;
  room.host_.ShowWindow(SW_SHOW);
  room.plugin_->MoveWindow(CRect(0, 0, 1000, 700), TRUE);
  room.harness_.RunUntilIdle();
  CMemberWnd& panel = room.room_->m_memberWnd;
  if (!panel.HasWindow()) {
    std::fprintf(stderr, "the room has no member panel\n");
    return 2;
  }
  const std::vector<RoomUser> small = MakeRoom(500, 100000);
  const std::vector<RoomUser> big = MakeRoom(5000, 100000);

  constexpr int kFillRounds = 9;
  std::vector<double> fillSmall, fillBig;
  for (int round = 0; round < kFillRounds; ++round) {
    fillSmall.push_back(FillMs(panel, small));
    fillBig.push_back(FillMs(panel, big));
  }

  constexpr int kRounds = 7, kChanges = 200;
  std::vector<double> changeSmall, changeBig;
  for (int round = 0; round < kRounds; ++round) {
    for (const std::vector<RoomUser>* users : {&small, &big}) {
      FillMs(panel, *users);
      std::vector<double> each;
      for (int i = 0; i < kChanges; ++i) {
        RoomUser guest = (*users)[static_cast<size_t>(i * 13) % users->size()];
        guest.idText = FormatUserId(900000 + i);
        each.push_back(EnterLeaveMs(panel, guest));
      }
      (users == &small ? changeSmall : changeBig).push_back(Median(each));
    }
  }

  const double fs = Median(fillSmall), fb = Median(fillBig);
  const double cs = Median(changeSmall), cb = Median(changeBig);
  std::printf("member panel, medians of %d and %d rounds\n", kFillRounds, kRounds);
  std::printf("  fill:          T(500) %.3f ms, T(5,000) %.3f ms, ratio %.2f (goal <= 15)\n", fs,
              fb, fb / fs);
  std::printf("  enter/leave:   T(500) %.4f ms, T(5,000) %.4f ms, ratio %.2f (goal <= 2)\n", cs, cb,
              cb / cs);
  return fb / fs <= 15 && cb / cs <= 2 ? 0 : 1;
}
