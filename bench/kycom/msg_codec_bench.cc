// Encode and decode of a chat line (272) and of a room login answer (261) with 1,000 users,
// against a plain copy of the same bytes in the same run: the ratio to the copy is the figure.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kycom/msg/gep_body_codec.h"

namespace {

gep_msg_272 Chat() {
  gep_msg_272 r;
  r.message.user_id = 10001;
  r.message.srcnick = u"小王";
  r.message.message = u"┃400┃┃0┃┃0┃┃0┃┃12┃┃宋体┃┃大家好，今晚的歌真好听┃";
  return r;
}

gep_msg_261 Login() {
  gep_msg_261 r;
  r.ie_heart_time = {30};
  r.user_lists.resize(1);
  for (int i = 0; i < 1000; ++i) {
    gep_room_user u;
    u.id = 20000 + i;
    u.nick = u"听众" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    u.ipaddr = u"10.0.0.1";
    u.titles.resize(1);
    u.titles[0].title = u"守护";
    r.user_lists[0].push_back(u);
  }
  return r;
}

template <class R>
std::vector<uint8_t> Wire(const R& r) {
  std::vector<uint8_t> out(static_cast<size_t>(gep_body_size(r)));
  gep_body_encode(static_cast<int32_t>(out.size()), out.data(), r);
  return out;
}

template <class R>
void Encode(benchmark::State& state, R (*make)()) {
  const R r = make();
  std::vector<uint8_t> out(static_cast<size_t>(gep_body_size(r)));
  for (auto _ : state) {
    int32_t size = gep_body_size(r);
    benchmark::DoNotOptimize(gep_body_encode(size, out.data(), r));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

template <class R>
void Decode(benchmark::State& state, R (*make)()) {
  const std::vector<uint8_t> wire = Wire(make());
  for (auto _ : state) {
    R r;
    benchmark::DoNotOptimize(gep_body_decode(static_cast<int32_t>(wire.size()), wire.data(), r));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}

template <class R>
void Copy(benchmark::State& state, R (*make)()) {
  const std::vector<uint8_t> wire = Wire(make());
  std::vector<uint8_t> out(wire.size());
  for (auto _ : state) {
    std::memcpy(out.data(), wire.data(), wire.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}

BENCHMARK_CAPTURE(Copy, chat_272, Chat);
BENCHMARK_CAPTURE(Encode, chat_272, Chat);
BENCHMARK_CAPTURE(Decode, chat_272, Chat);
BENCHMARK_CAPTURE(Copy, room_login_261_1000_users, Login);
BENCHMARK_CAPTURE(Encode, room_login_261_1000_users, Login);
BENCHMARK_CAPTURE(Decode, room_login_261_1000_users, Login);

}  // namespace

BENCHMARK_MAIN();
