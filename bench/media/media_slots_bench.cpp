// The mike slots at the room's real rates, as a person gets them: the test site's media relay
// sends scripted streams (160 x 120 pictures and 16 kHz voice, ten of each a second) to a room
// on loopback while the room's UI loop runs with its windows shown on a private Xvfb display
// (started here; headless, and said so, when none can start), and the room publishes its own
// test camera (320 x 240, 10 frames/s) and voice (16 kHz 16-bit mono, a busy speech-like
// signal) through the same relay. Two busy loops per core run beside it (processes started
// here, stopped at the end), so the figures hold on a loaded machine.
//
// Rounds of 1, 4 and 14 streaming slots, alternating within each round (n rounds, default 5),
// each measured for a few seconds after a warm-up. Per slot count, min / median / max over the
// rounds of:
//   - frames delivered per second / the nominal 10, the lowest slot of the run (goal >= 0.95):
//     the frames the relay had due within the run that the room decoded, those still on their
//     way at the run's end given half a second more (so a run's edge cuts no bunch of frames
//     in two), over the run's length;
//   - frames drawn / delivered, the lowest slot (goal >= 0.95): of those frames, the ones the
//     slot's window painted (a frame dropped while waiting for its turn on the screen is not);
//   - UI thread CPU time (its own thread clock) / wall time (goal <= 0.05 at 14 slots);
//   - the client's media threads' CPU time (scheduler ns of the receive, decode, capture, send
//     and wave-in threads) / wall time, and the relay's threads' beside them;
//   - received -> drawn latency p90 over every drawn frame / one frame interval (goal <= 1):
//     from the receive thread having the relay's message to the slot's paint having drawn it;
//   - bytes per second as they travel (each message's payload with the relay's 16-byte header)
//     / uncompressed: own voice and scripted voice / PCM (goal <= 0.1), own video / raw I420
//     (goal <= 0.05);
//   - the window thread's longest step, in its CPU time, over the warm-up, run and grace of
//     each round: a message with the look that took it, or the loop's idle work with the heap's
//     trim requests (goal <= 20 ms every round), and the trims' own CPU time and the thread that
//     did them;
//   - the 1-minute load average at the run's end.
// Then the test camera through the encoder and a decoder: compressed / raw I420 and PSNR.
// Every goal of the rounds is judged in every round (its worst round). Goals and exit status as
// bench/common/GoalReport.h gives them: no relay, no display, the own camera or microphone not
// started, a slot count with no frame drawn in a round, or a test camera that could not encode
// or decode is a figure not measured.
//
// Usage: media_slots_bench [rounds] [run_ms] [busy_loops_per_core]
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "bench/display/XvfbDisplay.h"
#include "bench/media/OwnMike.h"
#include "bench/media/SlotRoom.h"
#include "platform/base/heap_policy.h"
#include "platform/media/codec_wire/relay_wire.h"
#include "platform/media/codec_wire/video_codec.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/media/wave_in.h"
#include "room/media/AvMedia.h"

namespace {

constexpr int kSlots = bench::SlotRoom::kSlots;
constexpr uint32_t kFirstStream = bench::SlotRoom::kFirstStream;
constexpr int kWarmUpMs = 1500;
// After a run, the frames due in it that are still on their way get this long to arrive and be
// drawn before they are counted.
constexpr int kGraceMs = 500;
constexpr double kNominalRate = 10;
constexpr int kOwnWidth = bench::OwnMike::kWidth, kOwnHeight = bench::OwnMike::kHeight;
constexpr double kOwnPcm = 16000.0 * 2;  // bytes/s, 16 kHz 16-bit mono
constexpr double kScriptPcm = 16000.0 * 2;
constexpr double kScriptRawI420 = 160.0 * 120 * 3 / 2 * 10;  // bytes/s
constexpr double kOwnRawI420 = double(kOwnWidth) * kOwnHeight * 3 / 2 * 10;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Busy loops in child processes: each spins until killed. Started before any thread exists.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile uint64_t n = 0;
        for (;;) n = n + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  size_t size() const { return pids_.size(); }
  // Scheduler nanoseconds the loops have run, together.
  int64_t CpuNs() const {
    int64_t total = 0;
    for (pid_t pid : pids_) {
      std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
      int64_t ns = 0;
      if (sched >> ns) total += ns;
    }
    return total;
  }

 private:
  std::vector<pid_t> pids_;
};

constexpr char kUiThread[] = "(UI thread)";

// Scheduler nanoseconds of this process's threads, summed by thread name: on a CPU, or (with
// `waiting`) runnable but waiting for one.
std::map<std::string, int64_t> ThreadNs(bool waiting = false) {
  std::map<std::string, int64_t> out;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(base + "/comm"), sched(base + "/schedstat");
    std::string name;
    int64_t ns = 0, wait_ns = 0;
    if (!std::getline(comm, name) || !(sched >> ns >> wait_ns)) continue;
    if (gettid() == std::atoi(e->d_name)) name = kUiThread;
    out[name] += waiting ? wait_ns : ns;
  }
  closedir(dir);
  return out;
}

int64_t Sum(const std::map<std::string, int64_t>& a, const std::map<std::string, int64_t>& b,
            const std::vector<std::string>& names) {
  int64_t total = 0;
  for (const auto& n : names) {
    const auto x = a.find(n), y = b.find(n);
    total += (x != a.end() ? x->second : 0) - (y != b.end() ? y->second : 0);
  }
  return total;
}

struct CameraFigures {
  double video_ratio = 0;
  double lowest_psnr = 0;
  double mean_psnr = 0;
  double encode_ms_per_frame = 0;
  bool measured = false;  // every frame encoded and decoded
};

// 100 frames of the test camera at the own mike's usual format (320 x 240, 10 frames/s,
// 256 kbit/s, a key frame every 30 frames) through the encoder and a decoder.
// REQUIRES: UI thread (the test picture draws its text with the window layer).
CameraFigures MeasureTestCamera() {
  constexpr int kFrames = 100;
  media_codec::VideoSettings settings;
  settings.width = kOwnWidth;
  settings.height = kOwnHeight;
  settings.frame_rate = 10;
  settings.bit_rate = 256000;
  settings.key_interval = 30;
  media_codec::Vp8Encoder encoder;
  media_codec::Vp8Decoder decoder;
  CameraFigures f;
  if (!encoder.Open(settings)) return f;
  size_t bytes = 0;
  double sum = 0, lowest = 1e9, encode_ms = 0;
  std::vector<uint8_t> yuy2, frame;
  media_codec::I420Picture source, decoded;
  for (int n = 0; n < kFrames; ++n) {
    kyenc_test::MakeTestFrame(kOwnWidth, kOwnHeight, static_cast<uint32_t>(n), u"Test Camera",
                              &yuy2);
    media_codec::Yuy2ToI420(yuy2.data(), kOwnWidth, kOwnHeight, &source);
    const double t0 = ThreadCpuMs();
    bool key = false;
    if (!encoder.Encode(source, &frame, &key)) return f;
    encode_ms += ThreadCpuMs() - t0;
    // As it travels: with the payload prefix and the message header.
    bytes += frame.size() + media_relay::kVideoPrefixBytes + media_relay::kHeaderBytes;
    if (!decoder.Decode(frame.data(), frame.size(), 640, 480, &decoded)) return f;
    const double psnr = media_codec::LumaPsnr(source, decoded);
    sum += psnr;
    lowest = std::min(lowest, psnr);
  }
  f.video_ratio = double(bytes) / (double(kFrames) * kOwnWidth * kOwnHeight * 3 / 2);
  f.lowest_psnr = lowest;
  f.mean_psnr = sum / kFrames;
  f.encode_ms_per_frame = encode_ms / kFrames;
  f.measured = true;
  return f;
}

// One run's figures.
struct Run {
  double delivered_ratio = 0;  // lowest slot: delivered per second / nominal
  double drawn_ratio = 0;      // lowest slot: drawn / delivered
  double ui_share = 0;         // UI thread CPU / wall
  double ui_ms_per_s = 0;
  double ui_wakes_per_s = 0;  // the UI thread's wake-ups a second
  double waker_share = 0;     // the window layer's post waker thread CPU / wall
  double media_share = 0;     // client media threads CPU / wall
  double relay_share = 0;
  double receive_share = 0;  // the receive and decode threads alone
  double busy_share = 0;     // one busy loop's CPU / wall: what a thread that never sleeps gets
  // Milliseconds a second the threads spent runnable but waiting for a CPU.
  std::map<std::string, double> wait_ms_per_s;
  double latency_p90_ms = 0;
  double latency_max_ms = 0;
  size_t drawn_frames = 0;  // frames with a received-to-drawn latency
  double own_voice_ratio = 0;
  double own_video_ratio = 0;
  double script_voice_ratio = 0;
  double script_video_ratio = 0;
  double load = 0;
  uint64_t own_frames = 0;
  double own_blocks = 0;       // the own microphone's blocks sent in the round
  double script_messages = 0;  // the scripted slots' messages the relay carried, each kind
  double refused = 0;          // compressed frames the decoder could not use (after a gap)
  double relay_dropped = 0;    // messages the relay dropped for a full subscriber queue
  double relay_sent = 0;       // scripted frames the relay made per second per slot
  double frames_due = 0;       // scripted frames due in the run and sent, per second per slot
  double ticks_missed = 0;     // scripted ticks the relay never made (its thread came too late)
  double playout_dropped = 0;  // decoded frames dropped waiting for their turn on the screen
  // Shares of the video frames that came less than half a frame interval after the one before:
  // as the relay made them, as its writer sent them, as the receive thread had them.
  double bunched_made = 0, bunched_sent = 0, bunched_received = 0;
  std::vector<double> slot_delivered, slot_drawn;
  bench::LongestStep longest;  // the window thread's, warm-up to grace
  double longest_step_ms = 0;
};

using Stat = bench::Spread;
Stat Of(std::vector<double> v) { return bench::SpreadOf(std::move(v)); }

const std::vector<std::string> kMediaThreads = {"kydec-receive", "kydec-decode", "kyenc-video",
                                                "kyenc-send", "wave-in"};
const std::vector<std::string> kWaitShown = {kUiThread, "kydec-receive", "kydec-decode",
                                             "relay-write", "relay-script"};
const std::vector<std::string> kRelayThreads = {"relay-script", "relay-read", "relay-write",
                                                "relay-accept"};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int run_ms = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 4000;
  const int busy_per_core = argc > 3 ? std::max(0, std::atoi(argv[3])) : 2;
  // The program's own heap policy (app main sets it the same way), its idle trims included.
  platform::ApplyHeapPolicy();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  BusyLoops busy(static_cast<int>(cores) * busy_per_core);
  bench::GoalReport report;
  using By = bench::GoalReport::By;

  sitesim::MediaRelay relay;
  if (relay.Start() != 0) {
    report.CouldNotMeasure("the slots (the media relay did not start)");
    return report.Finish();
  }
  sitesim::MediaRelay::Key key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);

  kydec_test::SetSoundOutput(false);
  bench::XvfbDisplay display;
  bench::SlotRoom room(relay, key);
  bench::RunShownLoop(std::chrono::milliseconds(500));

  // The room publishes its own camera and microphone, as a person on a mike does.
  auto own_mike = std::make_unique<bench::OwnMike>(relay, room, key);
  const bool video_started = own_mike->video_started();
  const bool audio_started = own_mike->audio_started();

  const KYDEC_HANDLE decoder = AvMedia::decoder();
  const int configs[] = {1, 4, 14};
  std::map<int, std::vector<Run>> runs;
  for (int round = 0; round < rounds; ++round) {
    for (const int streaming : configs) {
      for (int i = 0; i < kSlots; ++i) {
        if (i < streaming)
          relay.StartScriptedStream(key, kFirstStream + i);
        else
          relay.StopScriptedStream(key, kFirstStream + i);
      }
      bench::LongestStep longest;
      bench::RunShownLoop(std::chrono::milliseconds(kWarmUpMs), {}, {}, &longest);
      kydec_test::ChannelCounters start[kSlots];
      for (int i = 0; i < kSlots; ++i) {
        start[i] = kydec_test::Counters(decoder, i);
        kydec_test::TakeDrawLatencies(decoder, i);
        kydec_test::TakeFrameSequences(decoder, i);
      }
      const kyenc_test::Sent sent_start = kyenc_test::SentCounts(AvMedia::encoder());
      const sitesim::MediaRelay::Counts relay_start = relay.counts();
      const auto threads_start = ThreadNs();
      const auto waits_start = ThreadNs(true);
      const int64_t busy_start = busy.CpuNs();
      const double cpu_start = ThreadCpuMs();
      const int64_t wakes_start = bench::ThreadWakeUps();
      const auto wall_start = std::chrono::steady_clock::now();
      bench::RunShownLoop(std::chrono::milliseconds(run_ms), {}, {}, &longest);
      const auto wall_end = std::chrono::steady_clock::now();
      const double wall_ms =
          std::chrono::duration<double, std::milli>(wall_end - wall_start).count();
      const double cpu_ms = ThreadCpuMs() - cpu_start;
      const int64_t wakes = bench::ThreadWakeUps() - wakes_start;
      const auto threads_end = ThreadNs();
      const auto waits_end = ThreadNs(true);
      const int64_t busy_end = busy.CpuNs();
      const sitesim::MediaRelay::Counts relay_end = relay.counts();
      const kyenc_test::Sent sent_end = kyenc_test::SentCounts(AvMedia::encoder());
      const double seconds = wall_ms / 1000;
      kydec_test::ChannelCounters end[kSlots];
      std::vector<int64_t> latencies;
      for (int i = 0; i < streaming; ++i) {
        end[i] = kydec_test::Counters(decoder, i);
        const auto l = kydec_test::TakeDrawLatencies(decoder, i);
        latencies.insert(latencies.end(), l.begin(), l.end());
      }
      // A slot's frames are those the relay had due within the run, wherever the run's edges
      // fell among their travels: a frame due just before the end and still on its way then
      // counts when it comes within the grace, and one due before the start does not count.
      bench::RunShownLoop(std::chrono::milliseconds(kGraceMs), {}, {}, &longest);

      Run r;
      r.longest = longest;
      r.longest_step_ms = longest.cpu_ms;
      r.delivered_ratio = r.drawn_ratio = 1e9;
      double total_delivered = 0;
      for (int i = 0; i < streaming; ++i) {
        const std::vector<uint32_t> due =
            relay.ScriptedFramesDue(key, kFirstStream + i, wall_start, wall_end);
        const kydec_test::FrameSequences got = kydec_test::TakeFrameSequences(decoder, i);
        const auto among_due = [&](const std::vector<uint32_t>& sequences) {
          return double(std::count_if(sequences.begin(), sequences.end(), [&](uint32_t s) {
            return std::find(due.begin(), due.end(), s) != due.end();
          }));
        };
        const double delivered = among_due(got.delivered);
        const double drawn = among_due(got.drawn);
        r.frames_due += double(due.size());
        r.refused += double(end[i].refused - start[i].refused);
        r.bunched_received += double(end[i].bunched - start[i].bunched);
        r.playout_dropped += double(end[i].playout_dropped - start[i].playout_dropped);
        total_delivered += double(end[i].delivered - start[i].delivered);
        r.slot_delivered.push_back(delivered / seconds / kNominalRate);
        r.slot_drawn.push_back(delivered > 0 ? drawn / delivered : 0);
        r.delivered_ratio = std::min(r.delivered_ratio, r.slot_delivered.back());
        r.drawn_ratio = std::min(r.drawn_ratio, r.slot_drawn.back());
      }
      r.frames_due /= seconds * streaming * kNominalRate;
      std::sort(latencies.begin(), latencies.end());
      r.drawn_frames = latencies.size();
      if (!latencies.empty()) {
        r.latency_p90_ms = latencies[latencies.size() * 9 / 10] / 1e6;
        r.latency_max_ms = latencies.back() / 1e6;
      }
      r.ui_share = cpu_ms / wall_ms;
      r.ui_ms_per_s = cpu_ms / seconds;
      r.ui_wakes_per_s = double(wakes) / seconds;
      r.waker_share = Sum(threads_end, threads_start, {"wnd-post-waker"}) / 1e6 / wall_ms;
      r.media_share = Sum(threads_end, threads_start, kMediaThreads) / 1e6 / wall_ms;
      r.relay_share = Sum(threads_end, threads_start, kRelayThreads) / 1e6 / wall_ms;
      if (busy.size())
        r.busy_share = double(busy_end - busy_start) / 1e6 / wall_ms / double(busy.size());
      r.receive_share =
          Sum(threads_end, threads_start, {"kydec-receive", "kydec-decode"}) / 1e6 / wall_ms;
      for (const std::string& name : kWaitShown)
        r.wait_ms_per_s[name] = Sum(waits_end, waits_start, {name}) / 1e6 / seconds;
      // Every figure counts bytes as they travel: each message's payload and its header.
      constexpr double kHeader = media_relay::kHeaderBytes;
      const double own_audio_messages = double(sent_end.audio_blocks - sent_start.audio_blocks);
      const double own_video_messages = double(sent_end.frames - sent_start.frames);
      const double own_audio =
          double(sent_end.audio_bytes - sent_start.audio_bytes) + kHeader * own_audio_messages;
      const double own_video =
          double(sent_end.video_bytes - sent_start.video_bytes) + kHeader * own_video_messages;
      // Each scripted tick is one video and one audio message.
      const double script_messages_each = (double(relay_end.received - relay_start.received) -
                                           own_audio_messages - own_video_messages) /
                                          2;
      r.own_frames = sent_end.frames - sent_start.frames;
      r.own_blocks = own_audio_messages;
      r.script_messages = script_messages_each;
      r.own_voice_ratio = own_audio / seconds / kOwnPcm;
      r.own_video_ratio = own_video / seconds / kOwnRawI420;
      // The relay counts every publisher: the own stream is taken out of the scripted ones.
      r.script_voice_ratio = (double(relay_end.audio_bytes - relay_start.audio_bytes) +
                              kHeader * script_messages_each - own_audio) /
                             seconds / streaming / kScriptPcm;
      r.script_video_ratio = (double(relay_end.video_bytes - relay_start.video_bytes) +
                              kHeader * script_messages_each - own_video) /
                             seconds / streaming / kScriptRawI420;
      r.relay_dropped = double(relay_end.dropped - relay_start.dropped);
      r.ticks_missed = double(relay_end.ticks_missed - relay_start.ticks_missed);
      {
        const double frames = std::max(1.0, total_delivered);
        r.bunched_received /= frames;
        r.bunched_made = double(relay_end.bunched_made - relay_start.bunched_made) / frames;
        r.bunched_sent = double(relay_end.bunched_sent - relay_start.bunched_sent) / frames;
      }
      // Each scripted tick is one video and one audio message; the own stream's are counted
      // by the encoder.
      r.relay_sent = script_messages_each / seconds / streaming / kNominalRate;
      double load[1] = {0};
      if (getloadavg(load, 1) == 1) r.load = load[0];
      runs[streaming].push_back(r);
    }
  }

  std::printf(
      "mike slots at 10 frames/s, %d rounds of %d ms per slot count (1, 4, 14 alternating), "
      "%s, %zu busy loops beside (%d per core, %u cores)\n",
      rounds, run_ms,
      room.shown() ? ("shown on Xvfb " + display.name()).c_str()
                   : "headless (no display could start)",
      busy.size(), busy_per_core, cores);
  std::printf("own camera %s, own microphone %s; min / median / max over the rounds\n",
              video_started ? "publishing" : "DID NOT START",
              audio_started ? "publishing" : "DID NOT START");
  if (!room.shown()) report.CouldNotMeasure("the slots on a display (no display could start)");
  if (!video_started) report.CouldNotMeasure("the own video (the own camera did not start)");
  if (!audio_started) report.CouldNotMeasure("the own voice (the own microphone did not start)");
  for (const int streaming : configs) {
    const auto& rs = runs[streaming];
    auto stat = [&](double Run::*field) {
      std::vector<double> v;
      for (const Run& r : rs) v.push_back(r.*field);
      return Of(v);
    };
    const Stat delivered = stat(&Run::delivered_ratio), drawn = stat(&Run::drawn_ratio),
               ui = stat(&Run::ui_share), ui_ms = stat(&Run::ui_ms_per_s),
               media = stat(&Run::media_share), relay_cpu = stat(&Run::relay_share),
               p90 = stat(&Run::latency_p90_ms), lmax = stat(&Run::latency_max_ms),
               own_voice = stat(&Run::own_voice_ratio), own_video = stat(&Run::own_video_ratio),
               script_voice = stat(&Run::script_voice_ratio),
               script_video = stat(&Run::script_video_ratio), load = stat(&Run::load);
    std::printf("%d slot%s streaming:\n", streaming, streaming == 1 ? "" : "s");
    for (const Run& r : rs) {
      if (r.drawn_frames == 0)
        report.CouldNotMeasure(std::to_string(streaming) + " slots: a round drew no frame");
      // Nothing sent is no share of bytes: the byte goals would read it as met.
      if (r.own_frames == 0 || r.own_blocks <= 0)
        report.CouldNotMeasure(std::to_string(streaming) +
                               " slots: the own camera or microphone sent nothing in a round");
      if (r.script_messages <= 0)
        report.CouldNotMeasure(std::to_string(streaming) +
                               " slots: the relay carried no scripted message in a round");
    }
    std::printf(
        "  delivered frames/s / 10, lowest slot: %.3f / %.3f / %.3f (%.2f frames/s at the "
        "median)  %s\n",
        delivered.min, delivered.median, delivered.max, delivered.median * kNominalRate,
        report.AtLeast(delivered, 0.95, By::kEveryRound).c_str());
    const Stat made = stat(&Run::relay_sent), refused = stat(&Run::refused),
               dropped = stat(&Run::relay_dropped), due = stat(&Run::frames_due),
               missed = stat(&Run::ticks_missed), playout = stat(&Run::playout_dropped);
    std::printf(
        "  the relay's scripted frames/s / 10 per slot: made in the run %.3f / %.3f / %.3f, due "
        "in it %.3f / %.3f / %.3f; ticks it missed %.0f / %.0f / %.0f\n",
        made.min, made.median, made.max, due.min, due.median, due.max, missed.min, missed.median,
        missed.max);
    std::printf(
        "  frames refused after a gap %.0f / %.0f / %.0f; messages the relay dropped "
        "%.0f / %.0f / %.0f; frames dropped waiting to be shown %.0f / %.0f / %.0f\n",
        refused.min, refused.median, refused.max, dropped.min, dropped.median, dropped.max,
        playout.min, playout.median, playout.max);
    const Stat b_made = stat(&Run::bunched_made), b_sent = stat(&Run::bunched_sent),
               b_received = stat(&Run::bunched_received);
    std::printf(
        "  frames bunched (< 50 ms after the one before), median / max: made %.3f / %.3f, "
        "sent %.3f / %.3f, received %.3f / %.3f\n",
        b_made.median, b_made.max, b_sent.median, b_sent.max, b_received.median, b_received.max);
    std::printf("  drawn / delivered, lowest slot:      %.3f / %.3f / %.3f  %s\n", drawn.min,
                drawn.median, drawn.max, report.AtLeast(drawn, 0.95, By::kEveryRound).c_str());
    std::printf(
        "  UI thread CPU / wall:                %.4f / %.4f / %.4f (%.1f ms a second at the "
        "median)  %s\n",
        ui.min, ui.median, ui.max, ui_ms.median,
        streaming == kSlots ? report.AtMost(ui, 0.05, By::kEveryRound).c_str() : "(no goal)");
    const Stat wakes = stat(&Run::ui_wakes_per_s);
    const Stat waker = stat(&Run::waker_share);
    std::printf(
        "  UI thread wake-ups a second:         %.0f / %.0f / %.0f (the thread that wakes it "
        "for posts that may wait: CPU / wall %.4f / %.4f / %.4f)\n",
        wakes.min, wakes.median, wakes.max, waker.min, waker.median, waker.max);
    std::printf(
        "  media threads CPU / wall:            %.4f / %.4f / %.4f (receive, decode, "
        "capture, send, wave-in)\n",
        media.min, media.median, media.max);
    std::printf("  relay threads CPU / wall (the site): %.4f / %.4f / %.4f\n", relay_cpu.min,
                relay_cpu.median, relay_cpu.max);
    const Stat receive = stat(&Run::receive_share);
    std::printf("  receive and decode threads CPU / wall: %.4f / %.4f / %.4f\n", receive.min,
                receive.median, receive.max);
    const Stat busy_cpu = stat(&Run::busy_share);
    std::printf("  one busy loop's CPU / wall:          %.4f / %.4f / %.4f\n", busy_cpu.min,
                busy_cpu.median, busy_cpu.max);
    std::printf("  waiting for a CPU, ms a second (min / median / max):");
    for (const std::string& name : kWaitShown) {
      std::vector<double> v;
      for (const Run& r : rs) v.push_back(r.wait_ms_per_s.at(name));
      const Stat w = Of(v);
      std::printf("\n    %-14s %.1f / %.1f / %.1f", name.c_str(), w.min, w.median, w.max);
    }
    std::printf("\n");
    std::printf(
        "  received -> drawn p90 / 100 ms:      %.3f / %.3f / %.3f (%.1f ms at the median, %.1f "
        "at the highest, worst frame %.1f ms)  %s\n",
        p90.min / 100, p90.median / 100, p90.max / 100, p90.median, p90.max, lmax.max,
        report.AtMost(p90, 100, By::kEveryRound, "rounds", " ms").c_str());
    const struct {
      const char* name;
      const Stat& share;
      double most;
    } sent_shares[] = {
        {"own voice bytes/s / PCM (headers in):", own_voice, 0.1},
        {"scripted voice bytes/s / PCM:", script_voice, 0.1},
        {"own video bytes/s / raw I420:", own_video, 0.05},
        {"scripted video bytes/s / raw I420:", script_video, 0.05},
    };
    for (const auto& row : sent_shares)
      std::printf("  %-36s %.4f / %.4f / %.4f  %s\n", row.name, row.share.min, row.share.median,
                  row.share.max, report.AtMost(row.share, row.most, By::kEveryRound).c_str());
    const Stat step = stat(&Run::longest_step_ms);
    const Run& worst = *std::max_element(rs.begin(), rs.end(), [](const Run& a, const Run& b) {
      return a.longest_step_ms < b.longest_step_ms;
    });
    std::printf(
        "  window thread's longest step, CPU:   %.1f / %.1f / %.1f ms (the longest: %s)  %s\n",
        step.min, step.median, step.max, worst.longest.Show().c_str(),
        report.AtMost(step, 20, By::kEveryRound, "rounds", " ms").c_str());
    std::printf("  load average (1 min) at the runs' ends: %.2f / %.2f / %.2f\n", load.min,
                load.median, load.max);
  }
  std::printf(
      "14-slot rounds (delivered lowest slot, drawn / delivered lowest slot, UI CPU / wall, "
      "UI wake-ups/s, p90 ms, window thread's longest step in CPU ms, load):\n");
  for (const Run& r : runs[kSlots])
    std::printf("  %.3f  %.3f  %.4f  %.0f  %.1f  %.1f  %.2f\n", r.delivered_ratio, r.drawn_ratio,
                r.ui_share, r.ui_wakes_per_s, r.latency_p90_ms, r.longest_step_ms, r.load);
  std::printf("window thread's longest step per round, in the order the rounds ran:\n");
  for (int round = 0; round < rounds; ++round)
    for (const int streaming : configs)
      std::printf("  round %d, %2d slot%s: %s\n", round + 1, streaming, streaming == 1 ? " " : "s",
                  runs[streaming][round].longest.Detail().c_str());
  const Run& last = runs[kSlots].back();
  std::printf("last 14-slot run, per slot (delivered/s / 10, drawn / delivered):");
  for (size_t i = 0; i < last.slot_delivered.size(); ++i)
    std::printf("%s %.2f %.2f", i % 7 == 0 ? "\n   " : "  |", last.slot_delivered[i],
                last.slot_drawn[i]);
  std::printf("\n");

  const CameraFigures camera = MeasureTestCamera();
  std::printf("test camera, 320 x 240 at 10 frames/s and 256 kbit/s, 100 frames:\n");
  if (!camera.measured)
    report.CouldNotMeasure("the test camera (its frames did not encode or decode)");
  std::printf("  video bytes compressed / raw I420: %.4f  %s\n", camera.video_ratio,
              report
                  .Judge("<= 0.05", "the 100 frames together",
                         camera.measured && camera.video_ratio <= 0.05)
                  .c_str());
  std::printf("  PSNR decoded / source: lowest %.1f dB, mean %.1f dB  %s\n", camera.lowest_psnr,
              camera.mean_psnr,
              report
                  .Judge(">= 35 dB", "the lowest of the 100 frames",
                         camera.measured && camera.lowest_psnr >= 35)
                  .c_str());
  std::printf("  encoding: %.2f ms a frame\n", camera.encode_ms_per_frame);
  const platform::HeapTrimFigures trims = platform::HeapTrims();
  std::printf(
      "heap trims the window thread asked for when idle: %llu, %.2f ms CPU in all, %.2f ms the "
      "longest, on %s\n",
      static_cast<unsigned long long>(trims.trims), double(trims.cpu_ns) / 1e6,
      double(trims.longest_ns) / 1e6,
      trims.trims == 0                ? "no thread"
      : trims.last_thread == gettid() ? "THE WINDOW THREAD"
                                      : "a thread of their own");
  const int status = report.Finish();

  own_mike.reset();
  // The room goes first (its destructor), then the display, then the relay.
  return status;
}
