// A burst of notices on the virtual clock: 100,000 members entering (the site's arrival notice,
// 0x114 event 0) reach a shown room as its connection posts them, a thousand a virtual
// millisecond, and in the middle of it a probe message stands for the key a person types
// (subject); alternating with the same count of public chat lines from a member of the room
// through the same path (reference: what the chat queue's bounds already hold). n >= 5 rounds
// of each, a fresh room each. Prints min/median/max over the rounds with the load average:
//   - the probe's wait: the window thread's CPU from the probe's post to its handling (goal <=
//     1,000 ms every round: the room answers within a second whatever the burst);
//   - the window thread's longest message (CPU), no goal; its CPU per notice (microseconds);
//   - the virtual time from the last notice to a quiet room (no line waiting; goal <= 600 ms
//     every round: what waits goes within half a second, the drops then told);
//   - the resident set's growth at its highest during the burst and until quiet (goal <= 30 MB
//     every round), beside it what the room itself must hold for its new members: a record
//     each, and a key (with its empty item slot) in the member panel's list (no goal);
//   - lines written to the views, lines skipped and told, posts the window's queue refused;
//   - the rate achieved: notices posted per virtual second beside the nominal 1,000,000.
// The CPU figures are of this thread (the window thread: the harness runs the loop here).
// Goals and exit status as bench/common/GoalReport.h gives them.
//
//   room_notice_burst_bench [rounds, default 5] [--count N (default 100000)]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "bench/room/FloodKinds.h"
#include "client/UserId.h"
#include "room/members/CompareMembers.h"
#include "tests/room/RoomTestSupport.h"

namespace {

constexpr int kPerMs = 1000;
constexpr UINT kProbe = WM_USER + 0x3F0;  // no window of the room handles it
constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
constexpr int64_t kSender = 7;

struct Round {
  double probe_ms = -1;  // window-thread CPU from the probe's post to its handling
  double longest_ms = 0;
  double cpu_per_notice_us = 0;
  double quiet_ms = -1;  // virtual
  double growth_mb = 0;
  double members_mb = 0;  // the room's records and panel keys of the new members, estimated
  double rate = 0;        // posted per virtual second
  size_t shown = 0, dropped = 0, refused = 0;
};

double ResidentMb() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

gep_msg_276 Arrival(int64_t id) {
  gep_room_user user;
  user.id = id;
  user.nick = u"新人" + platform::Utf8ToUtf16(std::to_string(id));
  gep_msg_276 notice;
  notice.user_lists = {{user}};
  return notice;
}

Round OneRound(bool arrivals, int count) {
  malloc_trim(0);
  Round r;
  room_test::RoomFixture room;
  room.GiveSession();
  room.host_.ShowWindow(SW_SHOW);
  room.room_->MoveWindow(0, 0, 1000, 700);
  room.harness_.RunUntilIdle();
  OwnUser own(room_test::ChatMember(kOwnId, u"me"));
  room.room_->m_pOwnUser = &own;
  room.room_->AddRoomUser(own);
  room.room_->AddRoomUser(room_test::ChatMember(kSender, u"bot"));
  room.room_->m_viewState.comeIn = 0;
  KyComSession* session = room.room_->session();
  const double resident_before = ResidentMb();
  double resident_peak = resident_before;
  int64_t probe_posted = -1;
  std::vector<int64_t> started;
  room.harness_.set_dispatch_watch([&](const MSG& msg, bool done) {
    if (!done) {
      started.push_back(bench::ThreadCpuNs());
      return;
    }
    if (msg.message == kProbe && probe_posted >= 0 && r.probe_ms < 0)
      r.probe_ms = static_cast<double>(bench::ThreadCpuNs() - probe_posted) / 1e6;
    if (started.empty()) return;
    r.longest_ms =
        std::max(r.longest_ms, static_cast<double>(bench::ThreadCpuNs() - started.back()) / 1e6);
    started.pop_back();
  });
  const int64_t cpu_start = bench::ThreadCpuNs();
  int posted = 0, ms = 0;
  for (; posted < count; ++ms) {
    for (int i = 0; i < kPerMs && posted < count; ++i, ++posted) {
      SessionMessageRecord* record = nullptr;
      if (arrivals) {
        const gep_msg_276 notice = Arrival(1000000 + posted);
        record = NewSessionRecord(0, 0x114, false, &notice, nullptr, kycom_context_header(),
                                  session->generation());
      } else {
        const gep_msg_272 line = bench::FloodLine(
            0, kSender, u"bot", kOwnId, u"line " + platform::Utf8ToUtf16(std::to_string(posted)));
        record = NewSessionRecord(0, 0x110, false, &line, nullptr, kycom_context_header(),
                                  session->generation());
      }
      // As the connection's thread posts it (a chat line past the posted bound is refused
      // there and counted as skipped; a post the window's queue refuses is lost).
      if (!session->Post(record)) ++r.refused;
      if (posted == count / 2) {
        probe_posted = bench::ThreadCpuNs();
        PostMessageW(room.room_->m_hWnd, kProbe, 0, 0);
      }
    }
    room.harness_.Advance(1);
    resident_peak = std::max(resident_peak, ResidentMb());
  }
  r.rate = static_cast<double>(posted) / (static_cast<double>(ms) / 1000.0);
  int quiet = 0;
  for (; quiet < 60000; quiet += 10) {
    if (room.room_->chat_queue().empty() && !room.room_->chat_timer_running()) break;
    room.harness_.Advance(10);
    resident_peak = std::max(resident_peak, ResidentMb());
  }
  room.harness_.RunUntilIdle();
  r.quiet_ms = quiet < 60000 ? quiet : -1;
  const int64_t cpu = bench::ThreadCpuNs() - cpu_start;
  r.cpu_per_notice_us = static_cast<double>(cpu) / 1e3 / count;
  r.growth_mb = resident_peak - resident_before;
  if (arrivals) {
    const size_t members = room.room_->m_users.size();
    // The panel's slot: the member's order key and the item pointer a list that reads records
    // leaves empty.
    r.members_mb = static_cast<double>(members) *
                   (sizeof(RoomUser) + sizeof(MemberOrderKey) + sizeof(void*)) / 1048576.0;
  }
  r.shown = room.room_->chat_queue().released();
  r.dropped = room.room_->chat_queue().total_dropped();
  room.harness_.set_dispatch_watch(nullptr);
  room.room_->m_pOwnUser = nullptr;
  return r;
}

std::vector<double> Each(const std::vector<Round>& rounds, double Round::*field) {
  std::vector<double> v;
  for (const Round& r : rounds) v.push_back(r.*field);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5, count = 100000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--count" && i + 1 < argc) {
      count = std::max(1000, std::atoi(argv[++i]));
    } else if (!arg.empty() && arg[0] != '-') {
      rounds = std::max(5, std::atoi(arg.c_str()));
    } else {
      std::fprintf(stderr, "usage: room_notice_burst_bench [rounds] [--count N]\n");
      return 2;
    }
  }
  std::printf(
      "room_notice_burst_bench: %d notices a round, %d a virtual ms (nominal %d a second), "
      "%d rounds of each, load %s\n",
      count, kPerMs, kPerMs * 1000, rounds, bench::LoadAverage().c_str());
  std::vector<Round> subject, reference;
  for (int i = 0; i < rounds; ++i) {
    subject.push_back(OneRound(true, count));
    reference.push_back(OneRound(false, count));
  }
  bench::GoalReport report;
  using By = bench::GoalReport::By;
  for (const bool arrivals : {true, false}) {
    const std::vector<Round>& rs = arrivals ? subject : reference;
    std::printf("%s:\n", arrivals ? "arrivals (subject)" : "public chat lines (reference)");
    bool probed = true, quiet = true;
    for (const Round& r : rs) {
      probed = probed && r.probe_ms >= 0;
      quiet = quiet && r.quiet_ms >= 0;
    }
    const bench::Spread probe = bench::SpreadOf(Each(rs, &Round::probe_ms));
    const bench::Spread quiet_ms = bench::SpreadOf(Each(rs, &Round::quiet_ms));
    const bench::Spread growth = bench::SpreadOf(Each(rs, &Round::growth_mb));
    if (arrivals && !probed) report.CouldNotMeasure("a round's probe was never handled");
    if (arrivals && !quiet) report.CouldNotMeasure("a round's room never went quiet");
    std::printf(
        "  probe's wait, window-thread CPU ms: %s%s\n", bench::Show(probe).c_str(),
        arrivals && probed ? (" " + report.AtMost(probe, 1000, By::kEveryRound)).c_str() : "");
    std::printf("  longest message, CPU ms: %s (no goal)\n",
                bench::Show(bench::SpreadOf(Each(rs, &Round::longest_ms))).c_str());
    std::printf("  window-thread CPU per notice, us: %s (no goal)\n",
                bench::Show(bench::SpreadOf(Each(rs, &Round::cpu_per_notice_us))).c_str());
    std::printf(
        "  last notice to a quiet room, virtual ms: %s%s\n", bench::Show(quiet_ms, 0).c_str(),
        arrivals && quiet ? (" " + report.AtMost(quiet_ms, 600, By::kEveryRound)).c_str() : "");
    std::printf("  resident growth at its highest, MB: %s%s\n", bench::Show(growth, 1).c_str(),
                arrivals ? (" " + report.AtMost(growth, 30, By::kEveryRound)).c_str() : "");
    if (arrivals)
      std::printf("  of which the new members' own records and panel keys, at least, MB: %s\n",
                  bench::Show(bench::SpreadOf(Each(rs, &Round::members_mb)), 1).c_str());
    std::printf("  rate achieved, notices a second: %s (nominal %d)\n",
                bench::Show(bench::SpreadOf(Each(rs, &Round::rate)), 0).c_str(), kPerMs * 1000);
    for (const Round& r : rs)
      std::printf("  round: %zu lines shown, %zu skipped and told, %zu posts refused\n", r.shown,
                  r.dropped, r.refused);
  }
  return report.Finish();
}
