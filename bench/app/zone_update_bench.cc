// A keep-alive answer counting 2,000 zones applied to a 2,000-zone list, against decoding the
// same answer's body in the same run: the ratio to the decode is the figure (at most 1.0 keeps
// the update cheaper than reading the answer). Prints figures only; nothing depends on them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lobby/LobbyZones.h"
#include "kycom/msg/gep_body_codec.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kZones = 2000;

std::u16string Text(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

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

volatile int64_t g_sink;

}  // namespace

int main() {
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
  const double decode = NanosPerCall(
      [&] {
        gep_msg_29 decoded;
        g_sink = gep_body_decode(static_cast<int32_t>(wire.size()), wire.data(), decoded);
      },
      50);
  const double update = NanosPerCall([&] { g_sink = zones.ApplyCounts(alive); }, 50);
  std::printf("zone update: %d zones, decode %.0f us, update %.0f us, ratio %.2f\n", kZones,
              decode / 1000, update / 1000, update / decode);
  return 0;
}
