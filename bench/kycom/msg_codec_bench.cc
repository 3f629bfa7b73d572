// Encode and decode of a chat line (272) and of a room login answer (261) with 1,000 users,
// against a plain copy of the same bytes in the same run: the ratio to the copy is the figure.
// Beside them, the floor under any decode into these records: copying an already decoded
// record (its strings and lists allocated and filled, nothing read from the wire), printed as
// its own ratio to the copy, so a goal the floor already exceeds says so.
// Each is timed in this thread's CPU time over batches in which copy, encode, decode and the
// floor take turns (the first of a batch rotating); min/median/max of the batches and the load
// average are printed, with the rate achieved (the calls run back to back: no rate is nominal).
// Goal: decoding the room login within 5 times the copy at the median. Goals and exit status as
// bench/common/GoalReport.h gives them: a record that does not decode whole is not measured.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "kycom/msg/gep_body_codec.h"
#include "tests/kycom/test_records.h"

namespace {

constexpr int kBatches = 9;

gep_msg_272 Chat() {
  gep_msg_272 r;
  r.message.user_id = 10001;
  r.message.srcnick = u"小王";
  r.message.message = u"┃400┃┃0┃┃0┃┃0┃┃12┃┃宋体┃┃大家好，今晚的歌真好听┃";
  return r;
}

template <class R>
std::vector<uint8_t> Wire(const R& r) {
  std::vector<uint8_t> out(static_cast<size_t>(gep_body_size(r)));
  gep_body_encode(static_cast<int32_t>(out.size()), out.data(), r);
  return out;
}

// This thread's CPU nanoseconds per call of `f` over one batch of `calls`.
template <class F>
double CpuNanosPerCall(F&& f, int calls) {
  const int64_t start = bench::ThreadCpuNs();
  for (int i = 0; i < calls; ++i) f();
  return static_cast<double>(bench::ThreadCpuNs() - start) / calls;
}

volatile int32_t g_sink;

struct Ratios {
  bench::Spread decode, floor;  // to the copy
  bool decoded = false;         // the record decoded whole
};

template <class R>
Ratios Run(const char* label, const R& record, int calls) {
  const std::vector<uint8_t> wire = Wire(record);
  std::vector<uint8_t> out(wire.size());
  auto copy = [&] {
    std::memcpy(out.data(), wire.data(), wire.size());
    g_sink = out[out.size() / 2];
  };
  auto encode = [&] {
    const int32_t size = gep_body_size(record);
    g_sink = gep_body_encode(size, out.data(), record);
  };
  auto decode = [&] {
    R r;
    g_sink = gep_body_decode(static_cast<int32_t>(wire.size()), wire.data(), r);
  };
  R decoded;
  const bool whole = gep_body_decode(static_cast<int32_t>(wire.size()), wire.data(), decoded) ==
                     static_cast<int32_t>(wire.size());
  auto rebuild = [&] {
    R r = decoded;
    asm volatile("" : : "g"(&r) : "memory");  // the copy is kept
  };
  std::vector<double> copies, encodes, decodes, floors, encode_ratios, decode_ratios,
      floor_ratios;
  for (int batch = 0; batch < kBatches; ++batch) {
    double c = 0, e = 0, d = 0, f = 0;
    for (int turn = 0; turn < 4; ++turn) {
      switch ((batch + turn) % 4) {
        case 0: c = CpuNanosPerCall(copy, calls); break;
        case 1: e = CpuNanosPerCall(encode, calls); break;
        case 2: d = CpuNanosPerCall(decode, calls); break;
        default: f = CpuNanosPerCall(rebuild, calls); break;
      }
    }
    copies.push_back(c);
    encodes.push_back(e);
    decodes.push_back(d);
    floors.push_back(f);
    encode_ratios.push_back(e / c);
    decode_ratios.push_back(d / c);
    floor_ratios.push_back(f / c);
  }
  const bench::Spread c = bench::SpreadOf(copies), e = bench::SpreadOf(encodes),
                      d = bench::SpreadOf(decodes);
  const double mb = static_cast<double>(wire.size()) / 1e6;
  std::printf("%s, %zu bytes, thread CPU ns per call (%s):\n", label, wire.size(),
              bench::LoadAverage().c_str());
  std::printf("  copy    %s ns\n", bench::Show(c, 0).c_str());
  std::printf("  encode  %s ns  %.0f msg/s %.1f MB/s achieved; / copy %s\n",
              bench::Show(e, 0).c_str(), 1e9 / e.median, mb / (e.median * 1e-9),
              bench::Show(bench::SpreadOf(encode_ratios), 1).c_str());
  std::printf("  decode  %s ns  %.0f msg/s %.1f MB/s achieved; / copy %s\n",
              bench::Show(d, 0).c_str(), 1e9 / d.median, mb / (d.median * 1e-9),
              bench::Show(bench::SpreadOf(decode_ratios), 1).c_str());
  std::printf("  floor   %s ns  (a decoded record copied: what any decode into it allocates and "
              "fills); / copy %s\n",
              bench::Show(bench::SpreadOf(floors), 0).c_str(),
              bench::Show(bench::SpreadOf(floor_ratios), 1).c_str());
  return {bench::SpreadOf(decode_ratios), bench::SpreadOf(floor_ratios), whole};
}

}  // namespace

int main() {
  bench::GoalReport report;
  if (!Run("chat line (272)", Chat(), 20000).decoded)
    report.CouldNotMeasure("the chat line (it does not decode whole)");
  const Ratios login =
      Run("room login (261), 1000 users", kycom_test::RoomLoginAnswer(1000), 100);
  if (!login.decoded) report.CouldNotMeasure("the room login (it does not decode whole)");
  std::printf(
      "decoding the 1,000-user room login / the copy: %s (the floor, a decoded record "
      "copied, is %.1fx the copy%s)  %s\n",
      bench::Show(login.decode, 1).c_str(), login.floor.median,
      login.floor.median > 5 ? ": the goal is below it" : "",
      report.AtMost(login.decode, 5, bench::GoalReport::By::kMedian, "batches").c_str());
  return report.Finish();
}
