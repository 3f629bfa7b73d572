// Encode and decode of a chat line (272) and of a room login answer (261) with 1,000 users,
// against a plain copy of the same bytes in the same run: the ratio to the copy is the figure.
// Prints figures only; nothing depends on them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kycom/msg/gep_body_codec.h"
#include "tests/kycom/test_records.h"

namespace {

using clock_type = std::chrono::steady_clock;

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

// Best nanoseconds per call of `f` over several timed batches (the least disturbed batch).
template <class F>
double NanosPerCall(F&& f, int calls) {
  double best = 1e300;
  for (int batch = 0; batch < 7; ++batch) {
    const auto start = clock_type::now();
    for (int i = 0; i < calls; ++i) f();
    const double ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    best = std::min(best, ns / calls);
  }
  return best;
}

volatile int32_t g_sink;

template <class R>
void Run(const char* label, const R& record, int calls) {
  const std::vector<uint8_t> wire = Wire(record);
  std::vector<uint8_t> out(wire.size());
  const double copy = NanosPerCall(
      [&] {
        std::memcpy(out.data(), wire.data(), wire.size());
        g_sink = out[out.size() / 2];
      },
      calls);
  const double encode = NanosPerCall(
      [&] {
        const int32_t size = gep_body_size(record);
        g_sink = gep_body_encode(size, out.data(), record);
      },
      calls);
  const double decode = NanosPerCall(
      [&] {
        R r;
        g_sink = gep_body_decode(static_cast<int32_t>(wire.size()), wire.data(), r);
      },
      calls);
  const double mb = static_cast<double>(wire.size()) / 1e6;
  std::printf("%-26s %7zu bytes | copy %9.0f ns | encode %9.0f ns %9.0f msg/s %7.1f MB/s "
              "ratio %6.1f | decode %9.0f ns %9.0f msg/s %7.1f MB/s ratio %6.1f\n",
              label, wire.size(), copy, encode, 1e9 / encode, mb / (encode * 1e-9),
              encode / copy, decode, 1e9 / decode, mb / (decode * 1e-9), decode / copy);
}

}  // namespace

int main() {
  Run("chat line (272)", Chat(), 20000);
  Run("room login (261), 1000 users", kycom_test::RoomLoginAnswer(1000), 100);
  std::printf("goal: decoding the 1,000-user room login within 5x the copy\n");
  return 0;
}
