// The member panel of a room with many members, measured side by side in one run on the room's
// real panel (the build's default site, its badge and head tables):
//   - filling the panel: the room's full member list handed over (MEMBER_OP_RELOAD) plus the
//     first paint of the shown page, T(5,000) / T(500) (goal <= 15 at the median);
//   - one enter or leave (MEMBER_OP_ADD or MEMBER_OP_REMOVE of one user) in a room of 5,000
//     members against a room of 500 (goal <= 2 at the median).
// Each figure is the UI thread's CPU time, the two sizes alternating round by round (which goes
// first alternating too); min/median/max of the rounds and the load average are printed. No
// rate is nominal here. `--busy` first starts two busy loops per core (processes of their own),
// so that the figures are those of a loaded machine. Run by hand on a Release build. Goals and
// exit status as bench/common/GoalReport.h gives them: a fill that left the panel without every
// member is a figure not measured.
//
//   members_bench [--busy]
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "client/UserId.h"
#include "room/members/CMemberWnd.h"
#include "room/members/MemberUpdate.h"
#include "tests/room/RoomTestSupport.h"

namespace {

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

double CpuMsSince(int64_t start) { return static_cast<double>(bench::ThreadCpuNs() - start) / 1e6; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Reload plus the first paint of the members page.
double FillMs(CMemberWnd& panel, const std::vector<RoomUser>& users) {
  const int64_t start = bench::ThreadCpuNs();
  panel.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD, reinterpret_cast<LPARAM>(&users));
  CMemberPage* page = panel.Page(3);
  page->Invalidate(FALSE);
  page->UpdateWindow();
  return CpuMsSince(start);
}

// One user entering and leaving again, each its own update as the room sends them.
double EnterLeaveMs(CMemberWnd& panel, const RoomUser& guest) {
  const int64_t start = bench::ThreadCpuNs();
  panel.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_ADD, NewMemberUpdateUser(guest));
  panel.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_REMOVE, NewMemberUpdateUser(guest));
  return CpuMsSince(start) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Forked before the room makes any thread.
  const std::unique_ptr<bench::BusyLoops> loops = bench::BusyLoopsIfAsked(argc, argv);
  room_test::RoomFixture room;
  room.host_.ShowWindow(SW_SHOW);
  room.plugin_->MoveWindow(CRect(0, 0, 1000, 700), TRUE);
  room.harness_.RunUntilIdle();
  CMemberWnd& panel = room.room_->m_memberWnd;
  bench::GoalReport report;
  using By = bench::GoalReport::By;
  if (!panel.HasWindow()) {
    report.CouldNotMeasure("the member panel (the room has none)");
    return report.Finish();
  }
  const std::vector<RoomUser> small = MakeRoom(500, 100000);
  const std::vector<RoomUser> big = MakeRoom(5000, 100000);

  // A fill that left the panel without every member measured something else.
  bool whole = true;
  auto fill = [&](const std::vector<RoomUser>& users) {
    const double ms = FillMs(panel, users);
    whole = whole && static_cast<size_t>(panel.m_content.members.MemberCount()) == users.size();
    return ms;
  };
  const std::string load_before = bench::LoadAverage();
  constexpr int kFillRounds = 9;
  std::vector<double> fillSmall, fillBig, fillRatios;
  for (int round = 0; round < kFillRounds; ++round) {
    if (round % 2 == 0) {
      fillSmall.push_back(fill(small));
      fillBig.push_back(fill(big));
    } else {
      fillBig.push_back(fill(big));
      fillSmall.push_back(fill(small));
    }
    fillRatios.push_back(fillBig.back() / fillSmall.back());
  }

  constexpr int kRounds = 7, kChanges = 200;
  std::vector<double> changeSmall, changeBig, changeRatios;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<RoomUser>* order[2] = {&small, &big};
    if (round % 2 == 1) std::swap(order[0], order[1]);
    for (const std::vector<RoomUser>* users : order) {
      fill(*users);
      std::vector<double> each;
      for (int i = 0; i < kChanges; ++i) {
        RoomUser guest = (*users)[static_cast<size_t>(i * 13) % users->size()];
        guest.idText = FormatUserId(900000 + i);
        each.push_back(EnterLeaveMs(panel, guest));
      }
      (users == &small ? changeSmall : changeBig).push_back(Median(each));
    }
    changeRatios.push_back(changeBig.back() / changeSmall.back());
  }

  const bench::Spread fill_ratio = bench::SpreadOf(fillRatios),
                      change = bench::SpreadOf(changeRatios);
  CRect shown;
  panel.GetClientRect(&shown);
  std::printf(
      "member panel (%d x %d), UI-thread CPU time, %d and %d rounds%s (%s before, %s "
      "after)\n",
      shown.Width(), shown.Height(), kFillRounds, kRounds, loops ? ", two busy loops per core" : "",
      load_before.c_str(), bench::LoadAverage().c_str());
  std::printf("  fill:        T(500) %s ms, T(5,000) %s ms\n",
              bench::Show(bench::SpreadOf(fillSmall), 3).c_str(),
              bench::Show(bench::SpreadOf(fillBig), 3).c_str());
  std::printf("               ratio per round %s  %s\n", bench::Show(fill_ratio).c_str(),
              report.AtMost(fill_ratio, 15, By::kMedian).c_str());
  std::printf("  enter/leave: T(500) %s ms, T(5,000) %s ms (each the median of %d changes)\n",
              bench::Show(bench::SpreadOf(changeSmall), 4).c_str(),
              bench::Show(bench::SpreadOf(changeBig), 4).c_str(), kChanges);
  std::printf("               ratio per round %s  %s\n", bench::Show(change).c_str(),
              report.AtMost(change, 2, By::kMedian).c_str());
  if (!whole) report.CouldNotMeasure("a fill left the panel without every member");
  return report.Finish();
}
