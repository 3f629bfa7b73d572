// Entering a room and a burst of members entering it. Prints, as ratios measured in this run:
//   - first entry: UI-thread time from handing the room login answer to the room window until
//     the loop is idle again (member panel included), each in a fresh process, the median of
//     several processes per size, taken alternately:
//       T(5,000 members) / T(500)     (goal <= 12: linear),
//       T(60,000 members) / T(6,000)  (goal <= 12: linear; T(60,000) itself a few frames);
//   - 1,000 enter notices in a 5,000-member room, handled as one burst / the same notices each
//     handled alone with the loop run dry after it, the median of the rounds' ratios, the rounds
//     alternating which goes first (goal <= 1.5: a burst costs per notice what single entries
//     cost).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/HostMessages.h"
#include "client/UserId.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int64_t kOwnId = 10001;
constexpr int kProcesses = 5;
constexpr int kBurst = 1000;
constexpr int kRounds = 5;

double Since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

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

// Hands `payload` of `type` to the room as its session's handler would receive it.
template <typename Record>
void Dispatch(room_test::RoomFixture& room, uint32_t type, const Record& payload) {
  KyComSession* session = room.room_->session();
  SessionMessageRecord* record = NewSessionRecord(0, type, false, &payload, nullptr,
                                                  kycom_context_header(), session->generation());
  room.room_->DispatchSessionMessage(WM_SESSION_BASE + type, record,
                                     reinterpret_cast<LPARAM>(session));
}

// A room window with its member panel and a session, before its login answer.
struct Room {
  room_test::RoomFixture fixture;
  RoomUser own;
  Room() {
    own.idText = FormatUserId(kOwnId);
    own.nick = u"自己";
    fixture.room_->SendMessage(WM_HOST_URL_TABLE, 0, reinterpret_cast<LPARAM>(&own));
    fixture.room_->m_memberWnd.CreateEx(0, nullptr, u"members", WS_CHILD, CRect(0, 0, 10, 10),
                                        fixture.room_, 0);
    fixture.GiveSession();
  }
};

// The first entry of this process: the UI time of a login answer of `members`.
double FirstEntry(int members) {
  const gep_msg_261 answer = LoginAnswer(members);
  Room room;
  const auto start = clock_type::now();
  Dispatch(room.fixture, 0x105, answer);
  room.fixture.harness_.RunUntilIdle();
  return Since(start);
}

struct BurstRound {
  double burst_ms = 0;
  double singles_ms = 0;
};

// 1,000 enter notices into a room of `members`, as one burst and each alone, in kRounds rounds
// that alternate which of the two goes first (the members leave again after each).
std::vector<BurstRound> BurstAndSingles(int members) {
  Room room;
  Dispatch(room.fixture, 0x105, LoginAnswer(members));
  room.fixture.harness_.RunUntilIdle();
  auto notice = [](int64_t id, uint32_t event) {
    gep_msg_276 n;
    n.event = event;
    n.user_lists = {{Member(id)}};
    return n;
  };
  auto leave_all = [&] {
    for (int i = 0; i < kBurst; ++i) Dispatch(room.fixture, 0x114, notice(900000 + i, 2));
    room.fixture.harness_.RunUntilIdle();
  };
  auto burst = [&] {
    const auto start = clock_type::now();
    for (int i = 0; i < kBurst; ++i) Dispatch(room.fixture, 0x114, notice(900000 + i, 0));
    room.fixture.harness_.RunUntilIdle();
    return Since(start);
  };
  auto singles = [&] {
    double total = 0;
    for (int i = 0; i < kBurst; ++i) {
      const auto one = clock_type::now();
      Dispatch(room.fixture, 0x114, notice(900000 + i, 0));
      room.fixture.harness_.RunUntilIdle();
      total += Since(one);
    }
    return total;
  };
  // A first round warms both paths up and is not counted.
  burst();
  leave_all();
  singles();
  leave_all();
  std::vector<BurstRound> rounds;
  for (int round = 0; round < kRounds; ++round) {
    BurstRound r;
    if (round % 2 == 0) {
      r.burst_ms = burst();
      leave_all();
      r.singles_ms = singles();
    } else {
      r.singles_ms = singles();
      leave_all();
      r.burst_ms = burst();
    }
    leave_all();
    rounds.push_back(r);
  }
  return rounds;
}

// Runs this program as a fresh process for one first entry; its milliseconds.
double FreshProcess(const std::string& self, int members) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string count = std::to_string(members);
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--first-entry"),
                  const_cast<char*>(count.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  double ms = -1;
  if (spawned == 0) {
    FILE* child = fdopen(out[0], "r");
    if (child != nullptr) {
      if (std::fscanf(child, "%lf", &ms) != 1) ms = -1;
      std::fclose(child);
    } else {
      close(out[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  } else {
    close(out[0]);
  }
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--first-entry") == 0) {
    std::printf("%.3f\n", FirstEntry(std::atoi(argv[2])));
    return 0;
  }
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  const int sizes[] = {500, 5000, 6000, 60000};
  std::vector<double> times[4];
  for (int run = 0; run < kProcesses; ++run)
    for (int s = 0; s < 4; ++s) times[s].push_back(FreshProcess(self, sizes[s]));
  double median[4];
  for (int s = 0; s < 4; ++s) {
    if (std::any_of(times[s].begin(), times[s].end(), [](double t) { return t < 0; })) return 2;
    median[s] = Median(times[s]);
  }
  const double entry_ratio = median[1] / median[0];
  const double large_ratio = median[3] / median[2];
  std::printf(
      "first entry (fresh processes, median of %d): T(5,000) / T(500) = %.2f ms / %.2f ms = %.2f "
      "(goal <= 12)\n",
      kProcesses, median[1], median[0], entry_ratio);
  std::printf(
      "first entry (fresh processes, median of %d): T(60,000) / T(6,000) = %.2f ms / %.2f ms = "
      "%.2f (goal <= 12)\n",
      kProcesses, median[3], median[2], large_ratio);
  const std::vector<BurstRound> rounds = BurstAndSingles(5000);
  std::vector<double> ratios;
  for (const BurstRound& r : rounds) ratios.push_back(r.burst_ms / r.singles_ms);
  const double burst_ratio = Median(ratios);
  std::printf(
      "1,000 enter notices in a 5,000-member room, T(one burst) / T(each alone), median of %d "
      "rounds: %.2f (goal <= 1.5); rounds:",
      kRounds, burst_ratio);
  for (const BurstRound& r : rounds) std::printf(" %.1f/%.1f ms", r.burst_ms, r.singles_ms);
  std::printf("\n");
  return entry_ratio <= 12 && large_ratio <= 12 && burst_ratio <= 1.5 ? 0 : 1;
}
