// A keep-alive answer counting 2,000 zones applied to a 2,000-zone list, against decoding the
// same answer's body in the same run: the ratio to the decode is the figure (at most 1.0 keeps
// the update cheaper than reading the answer). Both are timed in this thread's CPU time, in
// batches that alternate between the two; min/median/max of the batches and the load average
// are printed. No rate is nominal here: the calls run back to back and their achieved rate is
// printed. `--busy` first starts two busy loops per core (processes of their own), so that the
// figures are those of a loaded machine. Goals and exit status as bench/common/GoalReport.h
// gives them: an answer that does not decode, or counts that change no zone, is not measured.
//
//   lobby_zone_update_bench [--busy]
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "kycom/msg/gep_body_codec.h"
#include "lobby/LobbyZones.h"

namespace {

constexpr int kZones = 2000;
constexpr int kBatches = 7;

std::u16string Text(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// This thread's CPU nanoseconds per call of `f` over one batch of `calls`.
template <class F>
double CpuNanosPerCall(F&& f, int calls) {
  const int64_t start = bench::ThreadCpuNs();
  for (int i = 0; i < calls; ++i) f();
  return static_cast<double>(bench::ThreadCpuNs() - start) / calls;
}

volatile int64_t g_sink;

}  // namespace

int main(int argc, char** argv) {
  const std::unique_ptr<bench::BusyLoops> loops = bench::BusyLoopsIfAsked(argc, argv);
  gep_msg_39 list;
  list.directories.resize(1);
  gep_msg_29 alive;
  alive.groups.resize(1);
  for (int i = 0; i < kZones; ++i) {
    // Ids out of order, so the lookup cannot ride on the list's order.
    const uint32_t id = static_cast<uint32_t>((i * 7919) % 100003 + 1);
    gep_dir_branch branch;
    branch.entry.id = id;
    branch.entry.name = Text("zone " + std::to_string(id));
    branch.entry.desc = Text("description");
    branch.entry.value4 = 1;
    list.directories[0].branches.push_back(branch);
    alive.groups[0].nodes.push_back({id, Text("zone " + std::to_string(id)), u"", u"", 5, 0, {}});
  }
  std::reverse(alive.groups[0].nodes.begin(), alive.groups[0].nodes.end());
  LobbyZones zones;
  zones.SetZones(list);

  std::vector<uint8_t> wire(static_cast<size_t>(gep_body_size(alive)));
  gep_body_encode(static_cast<int32_t>(wire.size()), wire.data(), alive);
  auto decode = [&] {
    gep_msg_29 decoded;
    g_sink = gep_body_decode(static_cast<int32_t>(wire.size()), wire.data(), decoded);
  };
  auto update = [&] { g_sink = zones.ApplyCounts(alive); };
  bench::GoalReport report;
  {
    gep_msg_29 decoded;
    if (gep_body_decode(static_cast<int32_t>(wire.size()), wire.data(), decoded) <= 0 ||
        decoded.groups.empty() || decoded.groups[0].nodes.size() != static_cast<size_t>(kZones))
      report.CouldNotMeasure("the keep-alive answer's decode (it does not decode whole)");
    if (zones.ApplyCounts(alive) != kZones)
      report.CouldNotMeasure("the update (the counts did not change every zone)");
  }
  CpuNanosPerCall(decode, 10);  // warm-up
  CpuNanosPerCall(update, 10);
  const std::string load_before = bench::LoadAverage();
  std::vector<double> decodes, updates, ratios;
  for (int batch = 0; batch < kBatches; ++batch) {
    // Alternating which goes first, so a change of clock frequency or load hits both alike.
    double d = 0, u = 0;
    if (batch % 2 == 0) {
      d = CpuNanosPerCall(decode, 50);
      u = CpuNanosPerCall(update, 50);
    } else {
      u = CpuNanosPerCall(update, 50);
      d = CpuNanosPerCall(decode, 50);
    }
    decodes.push_back(d / 1000);
    updates.push_back(u / 1000);
    ratios.push_back(u / d);
  }
  const bench::Spread d = bench::SpreadOf(decodes), u = bench::SpreadOf(updates);
  std::printf(
      "zone update, %d zones, thread CPU time per call, %d batches%s (%s before, %s "
      "after):\n",
      kZones, kBatches, loops ? ", two busy loops per core" : "", load_before.c_str(),
      bench::LoadAverage().c_str());
  std::printf("  decode the answer  %s us  (%.0f calls/s achieved)\n", bench::Show(d, 1).c_str(),
              1e6 / d.median);
  std::printf("  apply the counts   %s us  (%.0f calls/s achieved)\n", bench::Show(u, 1).c_str(),
              1e6 / u.median);
  const bench::Spread ratio = bench::SpreadOf(ratios);
  std::printf("  update / decode    %s  %s\n", bench::Show(ratio).c_str(),
              report.AtMost(ratio, 1.0, bench::GoalReport::By::kMedian, "batches").c_str());
  return report.Finish();
}
