// Fourteen mike slots at ten frames a second: the test site's media relay sends fourteen
// scripted streams (3 public, 10 private, 1 acting) to a room on loopback for a few seconds of
// real time while the room's UI loop runs with its windows shown on a private Xvfb display
// (started here; headless, and said so, when none can start). Prints, as ratios measured in
// this run:
//   - frames drawn / frames delivered, the lowest over the slots (goal >= 0.9): the decoder keeps
//     only the latest frame, so a frame counts as lost when a newer one arrives before the
//     window painted it;
//   - UI-thread CPU time / wall time (goal <= 0.1): everything the UI thread did in the run,
//     painting and putting the pictures on the display included;
//   - the receive thread's decompression time per slot, as a share of one core;
//   - bytes per second of one slot as it travels compressed / the same pictures and voice
//     uncompressed (goals <= 0.05 for video, <= 0.1 for voice), for the relay's scripted slots
//     and for the test camera at 320 x 240 as the own mike sends it;
//   - the test camera's decoded frames against its source frames, PSNR of the luma (goal >= 30).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/display/ShownRoom.h"
#include "bench/display/XvfbDisplay.h"
#include "client/UserId.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/media/standin_common/video_codec.h"
#include "room/media/AvMedia.h"
#include "tests/room/RoomTestSupport.h"
#include "tools/sitesim/media_relay.h"

namespace {

constexpr int kSlots = 14;
constexpr uint32_t kFirstStream = 500;
constexpr int kRunMs = 5000;
constexpr int kWarmUpMs = 1000;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct CameraFigures {
  double video_ratio = 0;
  double lowest_psnr = 0;
  double mean_psnr = 0;
  double encode_ms_per_frame = 0;
};

// 100 frames of the test camera at the own mike's usual format (320 x 240, 10 frames/s,
// 256 kbit/s, a key frame every 30 frames) through the encoder and a decoder.
// REQUIRES: UI thread (the test picture draws its text with the window layer).
CameraFigures MeasureTestCamera() {
  constexpr int kWidth = 320, kHeight = 240, kFrames = 100;
  media_codec::VideoSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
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
    kyenc_test::MakeTestFrame(kWidth, kHeight, static_cast<uint32_t>(n), u"Test Camera", &yuy2);
    media_codec::Yuy2ToI420(yuy2.data(), kWidth, kHeight, &source);
    const double t0 = ThreadCpuMs();
    bool key = false;
    if (!encoder.Encode(source, &frame, &key)) return f;
    encode_ms += ThreadCpuMs() - t0;
    bytes += frame.size() + 12 + 16;  // with the payload prefix and the message header
    if (!decoder.Decode(frame.data(), frame.size(), 640, 480, &decoded)) return f;
    const double psnr = media_codec::LumaPsnr(source, decoded);
    sum += psnr;
    lowest = std::min(lowest, psnr);
  }
  f.video_ratio = double(bytes) / (double(kFrames) * kWidth * kHeight * 3);
  f.lowest_psnr = lowest;
  f.mean_psnr = sum / kFrames;
  f.encode_ms_per_frame = encode_ms / kFrames;
  return f;
}

}  // namespace

int main() {
  using clock_type = std::chrono::steady_clock;
  sitesim::MediaRelay relay;
  if (relay.Start() != 0) {
    std::fprintf(stderr, "media relay did not start\n");
    return 2;
  }
  sitesim::MediaRelay::Key key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
  relay.AllowSubscriberKey(key);
  for (int i = 0; i < kSlots; ++i) relay.StartScriptedStream(key, kFirstStream + i);

  kydec_test::SetSoundOutput(false);
  bench::XvfbDisplay display;
  bench::ShownRoom room;
  CChatRoomWnd& wnd = *room.room_;
  RoomUser own;
  own.idText = u"1";
  own.nick = u"bench";
  own.level = 12;
  own.rank = 17;  // sees every private mike
  wnd.m_pOwnUser = &own;
  gep_msg_287 answer;
  gep_relay_record server;
  server.relay.status = 1;
  server.relay.port = relay.port();
  server.relay.addr = u"127.0.0.1";
  server.guid.assign(key.begin(), key.end());
  answer.relays = {server};
  for (int i = 0; i < kSlots; ++i) {
    RoomUser user;
    user.idText = FormatUserId(100 + i);
    user.nick = u"slot";
    wnd.AddRoomUser(user);
    gep_slot_record slot;
    slot.user_id = 100 + i;
    slot.value1 = kFirstStream + i;
    slot.mic_type = i < 3 ? 0 : (i < 13 ? 2 : 3);
    answer.slots.push_back(slot);
  }
  wnd.OnMediaServerAnswer(answer, SessionMessageRecord{});

  // Let every subscription start, then count from here.
  bench::RunShownLoop(std::chrono::milliseconds(kWarmUpMs));
  const KYDEC_HANDLE decoder = AvMedia::decoder();
  kydec_test::ChannelCounters start[kSlots];
  for (int i = 0; i < kSlots; ++i) start[i] = kydec_test::Counters(decoder, i);
  const sitesim::MediaRelay::Counts relay_start = relay.counts();
  const double cpu_start = ThreadCpuMs();
  const auto wall_start = clock_type::now();
  bench::RunShownLoop(std::chrono::milliseconds(kRunMs));
  const sitesim::MediaRelay::Counts relay_end = relay.counts();
  const double wall_ms =
      std::chrono::duration<double, std::milli>(clock_type::now() - wall_start).count();
  const double cpu_ms = ThreadCpuMs() - cpu_start;

  double lowest = 1e9;
  uint64_t delivered_all = 0, drawn_all = 0;
  int64_t decode_ns_all = 0;
  int playing = 0;
  std::printf("14 mike slots, scripted streams at 10 frames/s, %d ms, %s\n", kRunMs,
              room.shown() ? ("shown on Xvfb " + display.name()).c_str()
                           : "headless (no display could start)");
  for (int i = 0; i < kSlots; ++i) {
    const kydec_test::ChannelCounters now = kydec_test::Counters(decoder, i);
    const uint64_t delivered = now.delivered - start[i].delivered;
    const uint64_t drawn = now.drawn - start[i].drawn;
    const int64_t decode_ns = now.decode_cpu_ns - start[i].decode_cpu_ns;
    delivered_all += delivered;
    drawn_all += drawn;
    decode_ns_all += decode_ns;
    if (delivered == 0) {
      // The room keeps this mike's video paused (its no-video picture): nothing to draw.
      std::printf("  slot %2d: video paused by the room, nothing decoded\n", i);
      continue;
    }
    ++playing;
    const double ratio = static_cast<double>(drawn) / delivered;
    lowest = std::min(lowest, ratio);
    std::printf(
        "  slot %2d: %3llu delivered, %3llu drawn, drawn / delivered %.3f, "
        "decoding %.4f of a core, %llu refused\n",
        i, static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(drawn),
        ratio, decode_ns / 1e6 / wall_ms,
        static_cast<unsigned long long>(now.refused - start[i].refused));
  }
  if (playing == 0) lowest = 0;
  std::printf(
      "  frames drawn / delivered, lowest of the %d slots showing video: %.3f (goal >= 0.9; "
      "%llu / %llu in all)\n",
      playing, lowest, static_cast<unsigned long long>(drawn_all),
      static_cast<unsigned long long>(delivered_all));
  std::printf("  UI-thread time / wall time: %.1f / %.1f ms = %.3f (goal <= 0.1)\n", cpu_ms,
              wall_ms, cpu_ms / wall_ms);
  std::printf(
      "  decoding (receive thread) per slot showing video: %.2f ms a second = %.4f of a "
      "core\n",
      decode_ns_all / 1e6 / std::max(1, playing) / (wall_ms / 1000),
      decode_ns_all / 1e6 / std::max(1, playing) / wall_ms);

  // One scripted slot: 160 x 120 pictures and 16 kHz 16-bit mono voice, ten of each a second.
  const double seconds = wall_ms / 1000;
  const double video_per_slot =
      (relay_end.video_bytes - relay_start.video_bytes) / seconds / kSlots;
  const double voice_per_slot =
      (relay_end.audio_bytes - relay_start.audio_bytes) / seconds / kSlots;
  const double raw_video = 160.0 * 120 * 3 * 10, raw_voice = 16000.0 * 2;
  const double video_ratio = video_per_slot / raw_video, voice_ratio = voice_per_slot / raw_voice;
  std::printf("one scripted slot at 10 frames/s:\n");
  std::printf("  video bytes/s compressed / raw (160 x 120): %.0f / %.0f = %.4f (goal <= 0.05)\n",
              video_per_slot, raw_video, video_ratio);
  std::printf("  voice bytes/s compressed / PCM (16 kHz mono): %.0f / %.0f = %.4f (goal <= 0.1)\n",
              voice_per_slot, raw_voice, voice_ratio);
  std::printf("  key frames asked for in the run: %llu\n",
              static_cast<unsigned long long>(relay_end.key_requests - relay_start.key_requests));

  const CameraFigures camera = MeasureTestCamera();
  std::printf("test camera, 320 x 240 at 10 frames/s and 256 kbit/s, 100 frames:\n");
  std::printf("  video bytes compressed / raw: %.4f (goal <= 0.05)\n", camera.video_ratio);
  std::printf("  PSNR decoded / source: lowest %.1f dB, mean %.1f dB (goal >= 30)\n",
              camera.lowest_psnr, camera.mean_psnr);
  std::printf("  encoding: %.2f ms a frame\n", camera.encode_ms_per_frame);
  const bool codec_ok = video_ratio <= 0.05 && voice_ratio <= 0.1 && camera.video_ratio <= 0.05 &&
                        camera.lowest_psnr >= 30;
  wnd.m_pOwnUser = nullptr;
  // The room goes first (its destructor), then the display, then the relay.
  return lowest >= 0.9 && cpu_ms / wall_ms <= 0.1 && codec_ok ? 0 : 1;
}
