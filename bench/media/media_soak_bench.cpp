// A busy room left running: fourteen mike slots of scripted streams at 10 frames/s from the
// test site's media relay, the own camera and microphone published through it as a person on a
// mike does (bench::OwnMike), a public chat line every 0.25 s and a fixed population of members,
// the room shown on a private Xvfb display (headless, and said so, when none can start), on the
// real clock. Samples the process's resident set and the allocator's figures every few seconds
// and prints:
//   - RSS growth after the warm-up, judged two ways: the highest sample above the first after
//     the warm-up (goal <= 1 MB), and the rise of a straight line fitted through the samples
//     after the warm-up over their span (goal <= 1 MB; also in KB a second), so that neither
//     one high sample nor a slow creep with a low last sample passes;
//   - the own frames published a second beside the nominal 10, and the voice blocks a second
//     beside the nominal 10 (100 ms blocks), over the whole run and for the lowest whole minute:
//     the camera and the microphone must keep publishing, not only start (goal >= 0.9 of the
//     nominal rate in every whole minute, warm-up included);
//   - the allocator's bytes in use and the bytes it holds from the system over the same span:
//     growth in use is memory kept (a leak, or a cache without a bound); growth held with flat
//     use is fragmentation.
// Goals and exit status as bench/common/GoalReport.h gives them: no relay, no display, the own
// camera or microphone not started, or fewer than two samples after the warm-up is a figure not
// measured.
//
// Usage: media_soak_bench [minutes, default 30] [warm-up minutes, default 5] [glibc]
// ("glibc": without the program's heap policy, the allocator's defaults, for comparison)
// With MEDIA_SOAK_MALLOC_INFO=<prefix> set, the allocator's own report (malloc_info, per arena
// and size class) is written to <prefix>.warm.xml at the end of the warm-up and to
// <prefix>.end.xml at the end, to see where held memory grew.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/GoalReport.h"
#include "bench/display/XvfbDisplay.h"
#include "bench/media/OwnMike.h"
#include "bench/media/SlotRoom.h"
#include "platform/base/heap_policy.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "room/media/AvMedia.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kMembers = 300;
constexpr auto kChatEvery = std::chrono::milliseconds(250);
constexpr auto kSampleEvery = std::chrono::seconds(5);

double RssKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024;
}

constexpr double kNominalPerSecond = 10;  // own frames, and own voice blocks of 100 ms
constexpr double kLowestShareOfNominal = 0.9;

struct Sample {
  double at_s = 0;
  double rss_kb = 0;
  double in_use_kb = 0;      // the allocator's bytes handed out
  double held_kb = 0;        // the allocator's bytes from the system (heap and mapped chunks)
  uint64_t frames_sent = 0;  // own camera frames and voice blocks sent to the relay so far
  uint64_t blocks_sent = 0;
};

Sample Take(double at_s) {
  const struct mallinfo2 m = mallinfo2();
  const kyenc_test::Sent sent = kyenc_test::SentCounts(AvMedia::encoder());
  return {at_s,
          RssKb(),
          double(m.uordblks + m.hblkhd) / 1024,
          double(m.arena + m.hblkhd) / 1024,
          sent.frames,
          sent.audio_blocks};
}

// The lowest rate a second of `count` over the whole minutes of `samples` from the first
// sample that counted any (what came before is the start, judged apart), each minute
// from the first sample at or after its start to the first at or after its end; over the whole
// span when it held no whole minute.
double LowestMinuteRate(const std::vector<Sample>& samples, uint64_t Sample::*count) {
  size_t from = 0;
  while (from + 1 < samples.size() && samples[from].*count == 0) ++from;
  const size_t first = from;
  double lowest = -1;
  for (size_t i = from + 1; i < samples.size(); ++i) {
    const double span = samples[i].at_s - samples[from].at_s;
    if (span < 60) continue;
    const double rate = double(samples[i].*count - samples[from].*count) / span;
    lowest = lowest < 0 ? rate : std::min(lowest, rate);
    from = i;
  }
  if (lowest >= 0) return lowest;
  const double span = samples.back().at_s - samples[first].at_s;
  return span > 0 ? double(samples.back().*count - samples[first].*count) / span : 0;
}

void WriteMallocInfo(const char* prefix, const char* when) {
  if (prefix == nullptr || *prefix == 0) return;
  const std::string path = std::string(prefix) + "." + when + ".xml";
  if (FILE* out = std::fopen(path.c_str(), "w")) {
    malloc_info(0, out);
    std::fclose(out);
  }
}

// Least-squares slope of y over x.
double Slope(const std::vector<Sample>& s, double Sample::*y) {
  if (s.size() < 2) return 0;
  double mx = 0, my = 0;
  for (const Sample& p : s) {
    mx += p.at_s;
    my += p.*y;
  }
  mx /= double(s.size());
  my /= double(s.size());
  double num = 0, den = 0;
  for (const Sample& p : s) {
    num += (p.at_s - mx) * (p.*y - my);
    den += (p.at_s - mx) * (p.at_s - mx);
  }
  return den > 0 ? num / den : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 30;
  const double warm_up_minutes = argc > 2 ? std::max(0.0, std::atof(argv[2])) : 5;
  const bool glibc_defaults = argc > 3 && std::string(argv[3]) == "glibc";
  // The program's own heap policy (app main sets it the same way).
  if (!glibc_defaults) platform::ApplyHeapPolicy();

  bench::GoalReport report;
  sitesim::MediaRelay relay;
  if (relay.Start() != 0) {
    report.CouldNotMeasure("the busy room (the media relay did not start)");
    return report.Finish();
  }
  sitesim::MediaRelay::Key key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
  for (int i = 0; i < bench::SlotRoom::kSlots; ++i)
    relay.StartScriptedStream(key, bench::SlotRoom::kFirstStream + i);

  kydec_test::SetSoundOutput(false);
  bench::XvfbDisplay display;
  bench::SlotRoom room(relay, key);
  CChatRoomWnd& wnd = room.wnd();
  for (int i = 0; i < kMembers; ++i) {
    RoomUser user;
    user.idText = FormatUserId(10000 + i);
    user.nick = u"member " + std::u16string(1, u'A' + i % 26);
    user.level = i % 20;
    wnd.AddRoomUser(user);
  }
  bench::OwnMike own_mike(relay, room, key);
  const kyenc_test::Sent sent_start = kyenc_test::SentCounts(AvMedia::encoder());

  const HWND room_wnd = wnd.m_hWnd;
  const KyComSession* session = wnd.session();
  const uint64_t generation = session->generation();
  const auto start = clock_type::now();
  const auto end = start + std::chrono::duration_cast<clock_type::duration>(
                               std::chrono::duration<double>(minutes * 60));
  const double warm_up_s = std::min(warm_up_minutes, minutes / 2) * 60;
  auto next_chat = start, next_sample = start;
  int line = 0, refused = 0;
  std::vector<Sample> samples;
  const char* malloc_info_prefix = std::getenv("MEDIA_SOAK_MALLOC_INFO");
  bool warm_info_written = false;
  bench::RunShownLoop(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - start) + std::chrono::seconds(1),
      [&] {
        const auto now = clock_type::now();
        while (now >= next_chat) {
          const std::u16string text = u"line " + std::u16string(1, u'0' + line % 10) +
                                      u" of the soak, with some words to wrap in the chat view";
          if (!room_test::PostRecord(room_wnd, session, generation, 0x110,
                                     room_test::ChatLine(0, text)))
            ++refused;
          ++line;
          next_chat += kChatEvery;
        }
        if (now >= next_sample) {
          samples.push_back(Take(std::chrono::duration<double>(now - start).count()));
          next_sample += kSampleEvery;
          if (!warm_info_written && samples.back().at_s >= warm_up_s) {
            WriteMallocInfo(malloc_info_prefix, "warm");
            warm_info_written = true;
          }
        }
        return now >= end;
      });
  samples.push_back(Take(std::chrono::duration<double>(clock_type::now() - start).count()));
  WriteMallocInfo(malloc_info_prefix, "end");
  const kyenc_test::Sent sent_end = kyenc_test::SentCounts(AvMedia::encoder());
  const double run_s = samples.back().at_s > 0 ? samples.back().at_s : 1;

  std::vector<Sample> after;
  for (const Sample& s : samples)
    if (s.at_s >= warm_up_s) after.push_back(s);
  std::printf(
      "busy room soak: %.1f min (warm-up %.1f min), %d mike slots at 10 frames/s, a chat line "
      "every %lld ms (%d posted, %d refused), %d members, %s, %s\n",
      minutes, warm_up_s / 60, bench::SlotRoom::kSlots, static_cast<long long>(kChatEvery.count()),
      line, refused, kMembers,
      room.shown() ? ("shown on Xvfb " + display.name()).c_str()
                   : "headless (no display could start)",
      glibc_defaults ? "glibc's default heap" : "the program's heap policy");
  const double lowest_frames = LowestMinuteRate(samples, &Sample::frames_sent);
  const double lowest_blocks = LowestMinuteRate(samples, &Sample::blocks_sent);
  if (!room.shown()) report.CouldNotMeasure("the busy room on a display (no display could start)");
  if (!own_mike.video_started()) report.CouldNotMeasure("the own camera (it did not start)");
  if (!own_mike.audio_started()) report.CouldNotMeasure("the own microphone (it did not start)");
  char kept_goal[64];
  std::snprintf(kept_goal, sizeof kept_goal, ">= %.1f of the nominal rate", kLowestShareOfNominal);
  std::printf(
      "  own camera %s, %.2f frames/s published (nominal %.0f), lowest whole minute %.2f  %s\n",
      own_mike.video_started() ? "started" : "DID NOT START",
      double(sent_end.frames - sent_start.frames) / run_s, kNominalPerSecond, lowest_frames,
      report
          .Judge(kept_goal, "the lowest whole minute (every one)",
                 lowest_frames >= kLowestShareOfNominal * kNominalPerSecond)
          .c_str());
  std::printf(
      "  own microphone %s, %.2f blocks/s published (nominal %.0f), lowest whole minute "
      "%.2f  %s\n",
      own_mike.audio_started() ? "started" : "DID NOT START",
      double(sent_end.audio_blocks - sent_start.audio_blocks) / run_s, kNominalPerSecond,
      lowest_blocks,
      report
          .Judge(kept_goal, "the lowest whole minute (every one)",
                 lowest_blocks >= kLowestShareOfNominal * kNominalPerSecond)
          .c_str());
  std::printf("  minute  RSS MB  in use MB  held MB\n");
  double next_row = 0;
  for (const Sample& s : samples)
    if (s.at_s >= next_row) {
      std::printf("  %6.1f  %6.1f  %9.1f  %7.1f\n", s.at_s / 60, s.rss_kb / 1024,
                  s.in_use_kb / 1024, s.held_kb / 1024);
      next_row += 60;
    }
  if (after.size() < 2) {
    report.CouldNotMeasure("the memory after the warm-up (fewer than two samples)");
    return report.Finish();
  }
  // The samples are taken on the window thread: a span it spent away from its loop has none,
  // and what the memory did then is not measured (the highest sample would judge without it).
  const double sample_every_s = std::chrono::duration<double>(kSampleEvery).count();
  for (size_t i = 1; i < after.size(); ++i)
    if (after[i].at_s - after[i - 1].at_s > 3 * sample_every_s) {
      char what[160];
      std::snprintf(what, sizeof what,
                    "the memory from minute %.1f to %.1f (no sample: the window thread was held)",
                    after[i - 1].at_s / 60, after[i].at_s / 60);
      report.CouldNotMeasure(what);
    }
  const Sample& first = after.front();
  const Sample& last = after.back();
  double peak = 0;
  for (const Sample& s : after) peak = std::max(peak, s.rss_kb - first.rss_kb);
  const double growth_mb = (last.rss_kb - first.rss_kb) / 1024;
  const double slope_kb_s = Slope(after, &Sample::rss_kb);
  const double fitted_rise_mb = slope_kb_s * (last.at_s - first.at_s) / 1024;
  std::printf("  after the warm-up (%.1f min, %zu samples): RSS %+.2f MB at the end\n",
              (last.at_s - first.at_s) / 60, after.size(), growth_mb);
  std::printf("    %+.2f MB at the highest sample  %s\n", peak / 1024,
              report
                  .Judge("<= 1 MB", "the highest of " + std::to_string(after.size()) + " samples",
                         peak / 1024 <= 1.0)
                  .c_str());
  std::printf("    slope %+.3f KB/s = %+.2f MB over the span  %s\n", slope_kb_s, fitted_rise_mb,
              report
                  .Judge("<= 1 MB",
                         "a line fitted through " + std::to_string(after.size()) +
                             " samples, its rise over their span",
                         fitted_rise_mb <= 1.0)
                  .c_str());
  std::printf(
      "  allocator in use %+.2f MB (slope %+.3f KB/s), held from the system %+.2f MB (slope "
      "%+.3f KB/s)\n",
      (last.in_use_kb - first.in_use_kb) / 1024, Slope(after, &Sample::in_use_kb),
      (last.held_kb - first.held_kb) / 1024, Slope(after, &Sample::held_kb));
  const platform::HeapTrimFigures trims = platform::HeapTrims();
  std::printf(
      "  heap trims the window thread asked for when idle: %llu, %.2f ms CPU in all (%.4f ms a "
      "second), %.2f ms the longest\n",
      static_cast<unsigned long long>(trims.trims), double(trims.cpu_ns) / 1e6,
      double(trims.cpu_ns) / 1e6 / (samples.back().at_s > 0 ? samples.back().at_s : 1),
      double(trims.longest_ns) / 1e6);
  const auto counters = kydec_test::Counters(AvMedia::decoder(), 0);
  std::printf("  slot 0: %llu frames delivered, %llu drawn\n",
              static_cast<unsigned long long>(counters.delivered),
              static_cast<unsigned long long>(counters.drawn));
  return report.Finish();
}
