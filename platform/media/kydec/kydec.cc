#include "platform/media/kydec/kydec.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/thread_cpu_clock.h"
#include "platform/base/tick_clock.h"
#include "platform/media/codec_wire/frame_paint.h"
#include "platform/media/codec_wire/library_books.h"
#include "platform/media/codec_wire/relay_wire.h"
#include "platform/media/codec_wire/video_codec.h"
#include "platform/media/codec_wire/voice_codec.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kydec/playout_queue.h"
#include "platform/media/sound_output.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/timer.h"
#include "platform/wnd/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using media_relay::Header;
using media_relay::Kind;
using media_shared::BgrFrame;

constexpr int kChannels = 256;
constexpr int kConnectTimeoutMs = 5000;
// A frame event not followed by KYDEC_Display within this time is raised again (the post of
// the first may have been lost).
constexpr auto kEventRetry = std::chrono::milliseconds(500);
// Sound blocks kept alive while they play.
constexpr size_t kPlayingBlocks = 4;
// A channel waiting for a key frame asks again after this long (the first request or its
// answer may have been lost with the frames).
constexpr auto kKeyRequestRetry = std::chrono::milliseconds(300);
// Lost voice packets made up for, at most, before the stream simply goes on.
constexpr uint32_t kMaxConcealedPackets = 5;
// A playing channel whose stream has brought no picture for this long (on the program's tick
// clock) shows its no-video picture instead of the last frame, which would look live.
constexpr uint64_t kSilentStreamMs = 10000;
// Received-to-drawn times and sequence numbers kept per channel for the test control (the
// latest ones), once it has asked for them: kept always, fourteen channels' would fill to most
// of a megabyte in a few minutes that the program itself never reads.
constexpr size_t kKeptFigures = 4096;
// Pictures closer together than this are counted as bunched (for the test control).
constexpr auto kBunched = std::chrono::milliseconds(50);

// What a channel needs to decompress its stream. Made anew for each KYDEC_StartDecode2; used
// by the channel's decode thread only (the channel's pointer to it is guarded by
// Decoder::mutex).
struct ChannelCodec {
  media_codec::Vp8Decoder video;
  media_codec::I420Picture picture;
  bool awaiting_key = true;
  bool have_sequence = false;
  uint32_t next_sequence = 0;
  Clock::time_point last_key_request{};
  bool key_requested = false;
  // Set by the UI thread when the channel's video plays again after a pause.
  std::atomic<bool> restart{false};

  media_codec::VoiceDecoder voice;
  bool have_audio_sequence = false;
  uint32_t next_audio_sequence = 0;
  std::vector<int16_t> samples;
};

struct Channel {
  // Guarded by Decoder::mutex.
  bool active = false;
  uint32_t stream = 0;
  int mode = 0;
  // The picture on show, and when its message was received.
  std::shared_ptr<const BgrFrame> latest;
  Clock::time_point latest_arrived{};
  // Decoded pictures waiting for their turn on the screen.
  kydec_playout::PlayoutQueue playout;
  std::shared_ptr<const BgrFrame> newest;  // the latest decoded picture (up or waiting)
  Clock::time_point last_received{};       // of the latest decoded picture
  uint64_t bunched = 0;                    // pictures received soon after the one before
  std::deque<int64_t> latencies_ns;        // received -> drawn, of the pictures drawn lately
  // Sequence numbers of the pictures delivered and drawn lately (for the test control).
  std::deque<uint32_t> delivered_sequences, drawn_sequences;
  std::shared_ptr<ChannelCodec> codec;
  uint64_t delivered = 0;
  uint64_t drawn = 0;
  uint64_t refused = 0;  // frames that did not decode or could not be used
  uint64_t key_requests = 0;
  int64_t decode_cpu_ns = 0;
  uint32_t drawn_sequence = 0;
  bool drawn_any = false;
  // Tick of the latest picture (or of the start or resumption that waits for one), and whether
  // KYDEC_OnTimer found the stream silent since.
  uint64_t last_frame_tick = 0;
  bool silent = false;
  std::deque<std::shared_ptr<platform::media::SoundBuffer>> playing;
  // UI thread only.
  HWND window = nullptr;
  HBITMAP loading = nullptr;
  HBITMAP no_video = nullptr;
  std::unique_ptr<media_shared::ScaledFrame> view;  // the latest picture at the window's size
};

// A message the receive thread handed on to a decode thread.
struct DecodeJob {
  Kind kind = Kind::kVideo;
  int channel = 0;
  uint32_t stream = 0;
  std::vector<uint8_t> payload;
  Clock::time_point arrived;  // when the receive thread had it
  uint64_t arrived_tick = 0;  // the same on the program's tick clock
};

// Decompression runs on a few threads beside the receive thread, a channel always on the same
// one (its codec stays that thread's alone and its messages stay in order). One thread
// decompressing every slot's stream needs more of a CPU than a thread gets on a loaded machine:
// it falls behind and then hands the pictures over bunched, so that each replaces the one
// before it unseen.
struct DecodeThread {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<DecodeJob> jobs;  // guarded by mutex
  bool stop = false;           // guarded by mutex
  std::thread thread;
};
// Messages waiting for one decode thread, at most: past this it is hopelessly behind and the
// newest are dropped (a dropped picture leaves a gap that asks for a key frame).
constexpr size_t kMaxWaitingJobs = 64;

// One decoder. The receive and decode threads and the UI thread share the channels under
// `mutex`; the stream fields (socket, receiver, decoders, stop) change only on the UI thread
// while no receive thread
// runs.
struct Decoder {
  KYDEC_HANDLE handle = 0;
  std::mutex mutex;
  std::array<Channel, kChannels> channels;
  KYDEC_EventCallback event_callback = nullptr;
  void* event_user = nullptr;
  KYDEC_AudioPlayCallback audio_callback = nullptr;
  bool connected = false;  // guarded by mutex: subscriptions may be sent
  // Guarded by mutex: a frame event was raised and its KYDEC_Display has not come yet. One
  // event covers every channel (the display puts up whatever is due in any of them), so the
  // slots' frames of one span cost the UI thread one message.
  bool event_pending = false;
  Clock::time_point pending_since;
  bool keep_figures = false;  // guarded by mutex: the test control reads per-picture figures

  std::string host;
  int port = 0;
  std::vector<uint8_t> key;
  std::unique_ptr<media_relay::Socket> socket;
  std::thread receiver;
  std::vector<std::unique_ptr<DecodeThread>> decoders;
  std::atomic<bool> stop{false};
  // UI thread: the thread timer that puts waiting pictures up (0 while none waits).
  UINT_PTR playout_timer = 0;
  std::mutex output_mutex;  // the decode threads share the sound output
  platform::media::SoundOutput output;
};

media_shared::HandleTable<KYDEC_HANDLE, Decoder>& Handles() {
  static auto* decoders = new media_shared::HandleTable<KYDEC_HANDLE, Decoder>;
  return *decoders;
}

std::shared_ptr<Decoder> Find(KYDEC_HANDLE handle) { return Handles().Find(handle); }

std::atomic<bool> fail_new{false}, fail_stream{false}, fail_decode{false};
std::atomic<bool> offline{false};
std::atomic<bool> sound_output{true};

using media_shared::TakeFailure;

media_shared::CallRecord& Calls() {
  static auto* calls = new media_shared::CallRecord;
  return *calls;
}
void Record(const std::string& line) { Calls().Add(line); }

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannels; }

// Sends under the decoder's mutex so that subscriptions keep their order.
void SendSubscription(Decoder& d, bool subscribe, int channel, uint32_t stream) {
  if (!d.connected || !d.socket) return;
  Header h;
  h.kind = subscribe ? Kind::kSubscribe : Kind::kUnsubscribe;
  h.channel = static_cast<uint8_t>(channel);
  h.stream = stream;
  d.socket->Send(h, nullptr, 0);
}

void RaiseFrameEvent(Decoder& d, int channel, uint32_t sequence) {
  KYDEC_EventCallback callback;
  void* user;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    const auto now = Clock::now();
    if (d.event_pending && now - d.pending_since < kEventRetry) return;
    d.event_pending = true;
    d.pending_since = now;
    callback = d.event_callback;
    user = d.event_user;
  }
  if (callback) callback(KYDEC_EVENT_FRAME, channel, static_cast<intptr_t>(sequence), user);
}

// Figures kept for the test control: the latest kKeptFigures.
template <typename T>
void Keep(std::deque<T>& kept, T value) {
  kept.push_back(value);
  while (kept.size() > kKeptFigures) kept.pop_front();
}

// A checked frame for the channel: queued for its turn on the screen, then event 6.
void TakeFrame(Decoder& d, int channel, uint32_t stream, std::shared_ptr<const BgrFrame> frame,
               Clock::time_point arrived, uint64_t arrived_tick) {
  const uint32_t sequence = frame->sequence;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    Channel& c = d.channels[static_cast<size_t>(channel)];
    if (!c.active || (stream != 0 && c.stream != stream)) return;
    if (c.last_received != Clock::time_point{} && arrived - c.last_received < kBunched) ++c.bunched;
    c.last_received = arrived;
    const uint64_t tick = GetTickCount64();
    c.newest = frame;
    if (d.keep_figures) Keep(c.delivered_sequences, frame->sequence);
    c.playout.Push({std::move(frame), arrived, tick});
    ++c.delivered;
    // The silence counts from the message's arrival, not from its decompression, which falls
    // behind on a loaded machine: a stream that stopped still shows its no-video picture on
    // time, and a picture that was already stale when decoded does not bring it back.
    c.last_frame_tick = std::max(c.last_frame_tick, arrived_tick);
    if (tick < arrived_tick + kSilentStreamMs) c.silent = false;
  }
  RaiseFrameEvent(d, channel, sequence);
}

// Played when the channel's audio plays: to the sound output and the played-audio callback,
// always as 16-bit PCM.
void TakeAudio(Decoder& d, int channel, uint32_t stream, uint32_t rate, int channels, int bits,
               const uint8_t* pcm, size_t bytes) {
  KYDEC_AudioPlayCallback callback;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    const Channel& c = d.channels[static_cast<size_t>(channel)];
    if (!c.active || (stream != 0 && c.stream != stream) || !(c.mode & KYDEC_PLAY_AUDIO)) return;
    callback = d.audio_callback;
  }
  std::vector<uint8_t> wide;
  if (bits == 8) {
    wide.resize(bytes * 2);
    for (size_t i = 0; i < bytes; ++i) {
      const int16_t s = static_cast<int16_t>((int(pcm[i]) - 128) << 8);
      std::memcpy(wide.data() + 2 * i, &s, 2);
    }
  } else {
    wide.assign(pcm, pcm + bytes);
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(2 * channels);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  std::shared_ptr<platform::media::SoundBuffer> block;
  if (sound_output) {
    std::lock_guard<std::mutex> lock(d.output_mutex);
    if (d.output.is_open() || d.output.Open()) {
      block = d.output.CreateBuffer(format, wide);
      if (block && !block->Play(false)) block.reset();
    }
  }
  if (block) {
    std::lock_guard<std::mutex> lock(d.mutex);
    auto& playing = d.channels[static_cast<size_t>(channel)].playing;
    playing.push_back(std::move(block));
    while (playing.size() > kPlayingBlocks) playing.pop_front();
  }
  if (callback) callback(channel, wide.data(), static_cast<int>(wide.size()), &format);
}

// The channel's codec when it decodes `stream` now; null otherwise.
std::shared_ptr<ChannelCodec> CodecFor(Decoder& d, int channel, uint32_t stream) {
  std::lock_guard<std::mutex> lock(d.mutex);
  const Channel& c = d.channels[static_cast<size_t>(channel)];
  if (!c.active || (stream != 0 && c.stream != stream)) return nullptr;
  return c.codec;
}

void Account(Decoder& d, int channel, const ChannelCodec& codec, bool refused, int64_t cpu_ns,
             bool key_request) {
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel& c = d.channels[static_cast<size_t>(channel)];
  if (c.codec.get() != &codec) return;
  if (refused) ++c.refused;
  c.decode_cpu_ns += cpu_ns;
  if (!key_request) return;
  ++c.key_requests;
  if (!d.connected || !d.socket) return;
  Header h;
  h.kind = Kind::kKeyRequest;
  h.channel = static_cast<uint8_t>(channel);
  h.stream = c.stream;
  d.socket->Send(h, nullptr, 0);
}

// A compressed frame of the channel's stream. A frame that follows a gap (the relay dropped
// one, the subscriber joined mid-stream) or does not decode leaves the last good picture in
// place and asks for a key frame; nothing is decoded until one comes.
void TakeVideo(Decoder& d, int channel, uint32_t stream, const media_relay::VideoFrame& v,
               Clock::time_point arrived, uint64_t arrived_tick) {
  std::shared_ptr<ChannelCodec> codec = CodecFor(d, channel, stream);
  if (!codec) return;
  ChannelCodec& k = *codec;
  {
    // While the channel's video is paused nothing is decoded: the window shows its no-video
    // picture. Playing again starts from a key frame, asked for by the first frame after. The
    // mark that play resumed is read with the mode, under the lock that sets both: a frame that
    // arrives as play resumes must not continue the stream from before the pause.
    std::lock_guard<std::mutex> lock(d.mutex);
    const bool paused = !(d.channels[static_cast<size_t>(channel)].mode & KYDEC_PLAY_VIDEO);
    if (k.restart.exchange(false) || paused) {
      k.have_sequence = false;
      k.awaiting_key = true;
      k.key_requested = false;
    }
    if (paused) return;
  }
  const bool gap = k.have_sequence && v.sequence != k.next_sequence;
  k.have_sequence = true;
  k.next_sequence = v.sequence + 1;
  if (gap || (k.awaiting_key && !v.key)) k.awaiting_key = true;
  const int64_t start = platform::ThreadCpuNs();
  bool ok = false;
  std::shared_ptr<BgrFrame> frame;
  if (v.key || !k.awaiting_key) {
    if (v.key) k.video.Reset();
    ok = k.video.Decode(v.data, v.bytes, media_relay::kMaxVideoWidth, media_relay::kMaxVideoHeight,
                        &k.picture) &&
         k.picture.width == v.width && k.picture.height == v.height;
    if (ok) {
      frame = media_shared::NewBgrFrame(v.width, v.height, v.sequence);
      media_codec::I420ToBgr(k.picture, BgrFrame::Stride(v.width), frame->rows.data());
    }
  }
  const int64_t cpu = platform::ThreadCpuNs() - start;
  bool ask = false;
  if (ok) {
    k.awaiting_key = false;
    k.key_requested = false;
  } else {
    k.awaiting_key = true;
    k.video.Reset();
    const auto now = Clock::now();
    if (!k.key_requested || now - k.last_key_request >= kKeyRequestRetry) {
      ask = true;
      k.key_requested = true;
      k.last_key_request = now;
    }
  }
  Account(d, channel, k, !ok, cpu, ask);
  if (frame) TakeFrame(d, channel, stream, std::move(frame), arrived, arrived_tick);
}

void TakeAudio(Decoder& d, int channel, uint32_t stream, uint32_t rate, int channels, int bits,
               const uint8_t* pcm, size_t bytes);

// A block of voice packets: decoded while the channel's audio plays, a short gap made up for.
void TakeVoice(Decoder& d, int channel, uint32_t stream, const media_relay::AudioBlock& a) {
  std::shared_ptr<ChannelCodec> codec = CodecFor(d, channel, stream);
  if (!codec) return;
  ChannelCodec& k = *codec;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!(d.channels[static_cast<size_t>(channel)].mode & KYDEC_PLAY_AUDIO)) {
      k.have_audio_sequence = false;
      return;
    }
  }
  const int64_t start = platform::ThreadCpuNs();
  if (k.voice.rate() != int(a.rate) || k.voice.channels() != a.channels) {
    k.have_audio_sequence = false;
    if (!k.voice.Open(static_cast<int>(a.rate), a.channels)) return;
  }
  k.samples.clear();
  if (k.have_audio_sequence && a.sequence != k.next_audio_sequence) {
    const uint32_t lost = a.sequence - k.next_audio_sequence;
    for (uint32_t i = 0; i < lost && i < kMaxConcealedPackets; ++i) k.voice.Conceal(&k.samples);
  }
  bool refused = false;
  for (const media_relay::AudioPacket& p : a.packets)
    if (!k.voice.Decode(p.data, p.bytes, &k.samples)) {
      refused = true;
      k.voice.Conceal(&k.samples);
    }
  k.have_audio_sequence = true;
  k.next_audio_sequence = a.sequence + static_cast<uint32_t>(a.packets.size());
  Account(d, channel, k, refused, platform::ThreadCpuNs() - start, false);
  if (!k.samples.empty())
    TakeAudio(d, channel, stream, a.rate, a.channels, 16,
              reinterpret_cast<const uint8_t*>(k.samples.data()), k.samples.size() * 2);
}

void ReceiveLoop(Decoder* d) {
  pthread_setname_np(pthread_self(), "kydec-receive");
  media_relay::Socket& socket = *d->socket;
  bool ok = socket.Connect(d->host, d->port, kConnectTimeoutMs, d->stop);
  if (ok) {
    Header hello;
    hello.kind = Kind::kSubscriberHello;
    ok = socket.Send(hello, d->key.data(), d->key.size());
  }
  if (ok) {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->connected = true;
    for (int ch = 0; ch < kChannels; ++ch) {
      const Channel& c = d->channels[static_cast<size_t>(ch)];
      if (c.active) SendSubscription(*d, true, ch, c.stream);
    }
  }
  Record(ok ? "relay connected" : "relay connection failed");
  Header h;
  std::vector<uint8_t> payload;
  while (ok && !d->stop && socket.Receive(&h, &payload)) {
    if (!ValidChannel(h.channel) || (h.kind != Kind::kVideo && h.kind != Kind::kAudio)) continue;
    DecodeThread& t = *d->decoders[static_cast<size_t>(h.channel) % d->decoders.size()];
    {
      std::lock_guard<std::mutex> lock(t.mutex);
      if (t.jobs.size() >= kMaxWaitingJobs) continue;
      t.jobs.push_back(
          {h.kind, h.channel, h.stream, std::move(payload), Clock::now(), GetTickCount64()});
    }
    t.wake.notify_one();
    payload = {};
  }
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->connected = false;
  }
  if (d->stop) return;
  Record("relay connection lost");
  KYDEC_EventCallback callback;
  void* user;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    callback = d->event_callback;
    user = d->event_user;
  }
  if (callback) callback(KYDEC_EVENT_STREAM_LOST, 0, 0, user);
}

void DecodeLoop(Decoder* d, DecodeThread* t) {
  pthread_setname_np(pthread_self(), "kydec-decode");
  std::unique_lock<std::mutex> lock(t->mutex);
  for (;;) {
    t->wake.wait(lock, [t] { return t->stop || !t->jobs.empty(); });
    if (t->stop) return;
    const DecodeJob job = std::move(t->jobs.front());
    t->jobs.pop_front();
    lock.unlock();
    if (job.kind == Kind::kVideo)
      TakeVideo(*d, job.channel, job.stream,
                media_relay::ReadVideo(job.payload.data(), job.payload.size()), job.arrived,
                job.arrived_tick);
    else
      TakeVoice(*d, job.channel, job.stream,
                media_relay::ReadAudio(job.payload.data(), job.payload.size()));
    lock.lock();
  }
}

// The receive thread and its decode threads.
void StartReceiver(Decoder& d) {
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4);
  for (size_t i = 0; i < threads; ++i) {
    d.decoders.push_back(std::make_unique<DecodeThread>());
    d.decoders.back()->thread = std::thread(DecodeLoop, &d, d.decoders.back().get());
  }
  d.receiver = std::thread(ReceiveLoop, &d);
}

void StopReceiver(Decoder& d) {
  d.stop = true;
  if (d.socket) d.socket->Shutdown();
  if (d.receiver.joinable()) d.receiver.join();
  for (auto& t : d.decoders) {
    {
      std::lock_guard<std::mutex> lock(t->mutex);
      t->stop = true;
    }
    t->wake.notify_all();
    if (t->thread.joinable()) t->thread.join();
  }
  d.decoders.clear();
  d.socket.reset();
  d.stop = false;
}

std::map<UINT_PTR, KYDEC_HANDLE>& PlayoutTimers() {
  static auto* timers = new std::map<UINT_PTR, KYDEC_HANDLE>;
  return *timers;
}

void PlayoutTimerProc(HWND, UINT, UINT_PTR id, DWORD);

// UI thread: the decoder's playout timer set to fire at tick `due` (UINT64_MAX: killed).
void ArmPlayoutTimer(Decoder& d, uint64_t due, uint64_t now) {
  if (due == UINT64_MAX) {
    if (d.playout_timer != 0) {
      KillTimer(nullptr, d.playout_timer);
      PlayoutTimers().erase(d.playout_timer);
      d.playout_timer = 0;
    }
    return;
  }
  const auto elapse =
      static_cast<UINT>(std::min<uint64_t>(due > now ? due - now : 0, USER_TIMER_MAXIMUM));
  const UINT_PTR id = SetTimer(nullptr, d.playout_timer, elapse, &PlayoutTimerProc);
  if (id == d.playout_timer) return;
  if (d.playout_timer != 0) PlayoutTimers().erase(d.playout_timer);
  d.playout_timer = id;
  if (id != 0) PlayoutTimers()[id] = d.handle;
}

// UI thread: every channel's waiting picture that is due goes up (its window painted now, not
// when the queue next runs dry, so that it is seen before the next one), and the timer is set
// for the next one due.
void ShowDuePictures(Decoder& d) {
  const uint64_t now = GetTickCount64();
  std::vector<HWND> windows;
  uint64_t next = UINT64_MAX;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    for (Channel& c : d.channels) {
      if (!c.active || c.playout.waiting() == 0) continue;
      if (auto picture = c.playout.TakeDue(now)) {
        c.latest = std::move(picture->frame);
        c.latest_arrived = picture->received;
        if (c.window) windows.push_back(c.window);
      }
      next = std::min(next, c.playout.Due(now));
    }
  }
  for (HWND window : windows) {
    if (!IsWindow(window)) continue;
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
  }
  ArmPlayoutTimer(d, next, now);
}

void PlayoutTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  const auto it = PlayoutTimers().find(id);
  const auto d = it == PlayoutTimers().end() ? nullptr : Find(it->second);
  if (!d) {
    KillTimer(nullptr, id);
    if (it != PlayoutTimers().end()) PlayoutTimers().erase(it);
    return;
  }
  ShowDuePictures(*d);
}

// The channel window's painting (UI thread).
void PaintChannel(KYDEC_HANDLE handle, int channel, HDC hdc, const RECT& client) {
  auto d = Find(handle);
  if (!d) return;
  std::shared_ptr<const BgrFrame> frame;
  int mode;
  bool silent;
  HBITMAP loading, no_video;
  Channel& c = d->channels[static_cast<size_t>(channel)];
  bool keep_latency = false;
  Clock::time_point arrived{};
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    frame = c.latest;
    mode = c.mode;
    silent = c.silent;
    loading = c.loading;
    no_video = c.no_video;
    if (frame && (mode & KYDEC_PLAY_VIDEO) && !silent &&
        (!c.drawn_any || c.drawn_sequence != frame->sequence)) {
      ++c.drawn;
      c.drawn_any = true;
      c.drawn_sequence = frame->sequence;
      if (d->keep_figures) Keep(c.drawn_sequences, frame->sequence);
      keep_latency = d->keep_figures;
      arrived = c.latest_arrived;
    }
  }
  if (!(mode & KYDEC_PLAY_VIDEO) || silent)
    media_shared::DrawPicture(hdc, client, no_video);
  else if (frame && c.view)
    c.view->Draw(hdc, client, frame);
  else
    media_shared::DrawPicture(hdc, client, loading);
  if (keep_latency) {
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - arrived).count();
    std::lock_guard<std::mutex> lock(d->mutex);
    Keep(c.latencies_ns, ns);
  }
}

HBITMAP LoadPicture(LPCWSTR path) {
  if (!path || !*path) return nullptr;
  return static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

// UI thread: ends a channel's decoding, its window painting its own again.
void EndChannel(Decoder& d, int channel) {
  Channel& c = d.channels[static_cast<size_t>(channel)];
  HWND window;
  HBITMAP loading, no_video;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (c.active) SendSubscription(d, false, channel, c.stream);
    c.active = false;
    c.stream = 0;
    c.codec.reset();
    c.latest.reset();
    c.newest.reset();
    c.playout.Clear();
    c.last_received = {};
    c.playing.clear();
    window = c.window;
    loading = c.loading;
    no_video = c.no_video;
    c.window = nullptr;
    c.loading = c.no_video = nullptr;
  }
  if (window) media_shared::RemovePaintHook(window);
  c.view.reset();
  if (loading) DeleteObject(loading);
  if (no_video) DeleteObject(no_video);
}

std::string Narrow(LPCWSTR text) {
  return text ? platform::Utf16ToUtf8(text) : std::string("(null)");
}

}  // namespace

extern "C" {

int KYDEC_Init(void) {
  Record("KYDEC_Init");
  return 1;
}

int KYDEC_Uninit(void) {
  Record("KYDEC_Uninit");
  return 1;
}

KYDEC_HANDLE KYDEC_New(void) {
  if (TakeFailure(fail_new)) {
    Record("KYDEC_New failed");
    return 0;
  }
  auto d = std::make_shared<Decoder>();
  Handles().Add(d);
  Record("KYDEC_New " + std::to_string(d->handle));
  return d->handle;
}

int KYDEC_Delete(KYDEC_HANDLE decoder) {
  Record("KYDEC_Delete " + std::to_string(decoder));
  auto d = Find(decoder);
  if (!d) return 0;
  StopReceiver(*d);
  for (int ch = 0; ch < kChannels; ++ch) EndChannel(*d, ch);
  ArmPlayoutTimer(*d, UINT64_MAX, 0);
  Handles().Remove(decoder);
  return 1;
}

int KYDEC_StartStream(KYDEC_HANDLE decoder, LPCWSTR host, int port, DWORD local_ip, int reserved,
                      DWORD k0, DWORD k1, DWORD k2, DWORD k3, int mode, const char* bind_address) {
  std::ostringstream line;
  line << "KYDEC_StartStream host=" << Narrow(host) << " port=" << port << " ip=" << local_ip
       << " mode=" << mode << " bind=" << (bind_address ? bind_address : "(null)");
  Record(line.str());
  auto d = Find(decoder);
  if (!d || !host || port <= 0 || port > 65535 || reserved != 0) return 0;
  if (TakeFailure(fail_stream)) return 0;
  StopReceiver(*d);
  const DWORD words[4] = {k0, k1, k2, k3};
  d->key.assign(reinterpret_cast<const uint8_t*>(words),
                reinterpret_cast<const uint8_t*>(words) + sizeof words);
  d->host = platform::Utf16ToUtf8(host);
  d->port = port;
  if (offline) return 1;
  d->socket = std::make_unique<media_relay::Socket>();
  StartReceiver(*d);
  return 1;
}

int KYDEC_StopStream(KYDEC_HANDLE decoder) {
  Record("KYDEC_StopStream " + std::to_string(decoder));
  auto d = Find(decoder);
  if (!d) return 0;
  StopReceiver(*d);
  return 1;
}

int KYDEC_SetAudioPlayCallback(KYDEC_HANDLE decoder, KYDEC_AudioPlayCallback callback,
                               void* reserved) {
  Record(std::string("KYDEC_SetAudioPlayCallback") + (callback ? "" : " none"));
  (void)reserved;
  auto d = Find(decoder);
  if (!d) return 0;
  std::lock_guard<std::mutex> lock(d->mutex);
  d->audio_callback = callback;
  return 1;
}

int KYDEC_SetEventCallback(KYDEC_HANDLE decoder, KYDEC_EventCallback callback, void* user) {
  Record(std::string("KYDEC_SetEventCallback") + (callback ? "" : " none"));
  auto d = Find(decoder);
  if (!d) return 0;
  std::lock_guard<std::mutex> lock(d->mutex);
  d->event_callback = callback;
  d->event_user = user;
  return 1;
}

int KYDEC_StartDecode2(KYDEC_HANDLE decoder, int channel, DWORD stream_id, HWND window,
                       int play_audio, LPCWSTR loading_image, LPCWSTR no_video_image) {
  std::ostringstream line;
  line << "KYDEC_StartDecode2 channel=" << channel << " stream=" << stream_id
       << " audio=" << play_audio << " loading=" << Narrow(loading_image)
       << " novideo=" << Narrow(no_video_image);
  Record(line.str());
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel) || !IsWindow(window)) return 0;
  if (TakeFailure(fail_decode)) return 0;
  EndChannel(*d, channel);
  Channel& c = d->channels[static_cast<size_t>(channel)];
  c.window = window;
  c.loading = LoadPicture(loading_image);
  c.no_video = LoadPicture(no_video_image);
  c.view = std::make_unique<media_shared::ScaledFrame>();
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    c.active = true;
    c.stream = stream_id;
    c.codec = std::make_shared<ChannelCodec>();
    c.mode = KYDEC_PLAY_VIDEO | (play_audio ? KYDEC_PLAY_AUDIO : 0);
    c.drawn_any = false;
    c.last_frame_tick = GetTickCount64();
    c.silent = false;
    SendSubscription(*d, true, channel, stream_id);
  }
  const KYDEC_HANDLE handle = d->handle;
  media_shared::InstallPaintHook(window, [handle, channel](HDC hdc, const RECT& client) {
    PaintChannel(handle, channel, hdc, client);
  });
  return 1;
}

int KYDEC_PlayPause(KYDEC_HANDLE decoder, int channel, int mode) {
  Record("KYDEC_PlayPause channel=" + std::to_string(channel) + " mode=" + std::to_string(mode));
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel)) return 0;
  Channel& c = d->channels[static_cast<size_t>(channel)];
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!(c.mode & KYDEC_PLAY_VIDEO) && (mode & KYDEC_PLAY_VIDEO)) {
      if (c.codec) c.codec->restart = true;
      // Nothing came while paused: the silence is counted from now.
      c.last_frame_tick = GetTickCount64();
      c.silent = false;
    }
    c.mode = mode & (KYDEC_PLAY_VIDEO | KYDEC_PLAY_AUDIO);
    if (!(c.mode & KYDEC_PLAY_AUDIO)) c.playing.clear();
    if (!(c.mode & KYDEC_PLAY_VIDEO)) c.playout.Clear();
  }
  if (c.window && IsWindow(c.window)) InvalidateRect(c.window, nullptr, FALSE);
  return 1;
}

int KYDEC_StopDecode(KYDEC_HANDLE decoder, int channel) {
  Record("KYDEC_StopDecode channel=" + std::to_string(channel));
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel)) return 0;
  EndChannel(*d, channel);
  return 1;
}

int KYDEC_Display(KYDEC_HANDLE decoder, intptr_t channel) {
  auto d = Find(decoder);
  if (!d || channel < 0 || channel >= kChannels) return 0;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->event_pending = false;
  }
  // Every channel's due pictures go up, whichever channel the event named.
  ShowDuePictures(*d);
  const HWND window = d->channels[static_cast<size_t>(channel)].window;
  return window && IsWindow(window) ? 1 : 0;
}

int KYDEC_SnapShot(KYDEC_HANDLE decoder, int channel, BYTE* buffer, int size) {
  Record("KYDEC_SnapShot channel=" + std::to_string(channel) + " size=" + std::to_string(size));
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel) || !buffer || size <= 0) return 0;
  std::shared_ptr<const BgrFrame> frame;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    frame = d->channels[static_cast<size_t>(channel)].newest;
  }
  if (!frame) return 0;
  const std::vector<uint8_t> file = media_shared::BmpFileBytes(*frame);
  if (file.size() > static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, file.data(), file.size());
  return static_cast<int>(file.size());
}

int KYDEC_OnTimer(KYDEC_HANDLE decoder) {
  auto d = Find(decoder);
  if (!d) return 0;
  std::vector<HWND> fell_silent;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    // A frame event whose display never came (a lost post) must not hold the channel back.
    const auto now = Clock::now();
    if (d->event_pending && now - d->pending_since >= kEventRetry) d->event_pending = false;
    // A stream that stopped (the relay went away, the publisher vanished) leaves no frozen
    // picture behind; the next frame brings the video back.
    const uint64_t tick = GetTickCount64();
    for (Channel& c : d->channels)
      if (c.active && c.latest && (c.mode & KYDEC_PLAY_VIDEO) && !c.silent &&
          tick >= c.last_frame_tick + kSilentStreamMs) {
        c.silent = true;
        if (c.window) fell_silent.push_back(c.window);
      }
  }
  for (HWND window : fell_silent)
    if (IsWindow(window)) InvalidateRect(window, nullptr, FALSE);
  return 1;
}

}  // extern "C"

namespace kydec_test {

void FailNext(FailPoint point) {
  switch (point) {
    case FailPoint::kNew:
      fail_new = true;
      break;
    case FailPoint::kStartStream:
      fail_stream = true;
      break;
    case FailPoint::kStartDecode:
      fail_decode = true;
      break;
  }
}

void SetOffline(bool value) { offline = value; }
void SetSoundOutput(bool play) { sound_output = play; }

bool PushFrame(KYDEC_HANDLE decoder, int channel, int width, int height, const uint8_t* bgr,
               size_t bytes, uint64_t arrived_tick) {
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel) || !bgr || width < 1 || height < 1 ||
      width > media_relay::kMaxVideoWidth || height > media_relay::kMaxVideoHeight ||
      bytes != size_t(width) * size_t(height) * 3)
    return false;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->channels[static_cast<size_t>(channel)].active) return false;
  }
  static std::atomic<uint32_t> sequence{1};
  TakeFrame(*d, channel, 0, media_shared::MakeBgrFrame(width, height, sequence++, bgr),
            Clock::now(), arrived_tick != 0 ? arrived_tick : GetTickCount64());
  return true;
}

bool PushAudio(KYDEC_HANDLE decoder, int channel, const WAVEFORMATEX& format, const uint8_t* pcm,
               size_t bytes) {
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel) || !pcm) return false;
  const size_t frame = size_t(format.nChannels) * (format.wBitsPerSample / 8);
  if (format.nSamplesPerSec < 8000 || format.nSamplesPerSec > 48000 || format.nChannels < 1 ||
      format.nChannels > 2 || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) ||
      bytes == 0 || bytes % frame != 0 || bytes > format.nSamplesPerSec * frame)
    return false;
  TakeAudio(*d, channel, 0, format.nSamplesPerSec, format.nChannels, format.wBitsPerSample, pcm,
            bytes);
  return true;
}

bool RaiseEvent(KYDEC_HANDLE decoder, int code, intptr_t a, intptr_t b) {
  auto d = Find(decoder);
  if (!d) return false;
  KYDEC_EventCallback callback;
  void* user;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    callback = d->event_callback;
    user = d->event_user;
  }
  if (callback) callback(code, a, b, user);
  return true;
}

ChannelCounters Counters(KYDEC_HANDLE decoder, int channel) {
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel)) return {};
  std::lock_guard<std::mutex> lock(d->mutex);
  const Channel& c = d->channels[static_cast<size_t>(channel)];
  return {c.delivered,     c.drawn,   c.refused,          c.key_requests,
          c.decode_cpu_ns, c.bunched, c.playout.dropped()};
}

std::vector<int64_t> TakeDrawLatencies(KYDEC_HANDLE decoder, int channel) {
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel)) return {};
  std::lock_guard<std::mutex> lock(d->mutex);
  d->keep_figures = true;
  auto& kept = d->channels[static_cast<size_t>(channel)].latencies_ns;
  std::vector<int64_t> out(kept.begin(), kept.end());
  kept.clear();
  return out;
}

FrameSequences TakeFrameSequences(KYDEC_HANDLE decoder, int channel) {
  auto d = Find(decoder);
  if (!d || !ValidChannel(channel)) return {};
  std::lock_guard<std::mutex> lock(d->mutex);
  d->keep_figures = true;
  Channel& c = d->channels[static_cast<size_t>(channel)];
  FrameSequences out;
  out.delivered.assign(c.delivered_sequences.begin(), c.delivered_sequences.end());
  out.drawn.assign(c.drawn_sequences.begin(), c.drawn_sequences.end());
  c.delivered_sequences.clear();
  c.drawn_sequences.clear();
  return out;
}

std::vector<std::string> CallLog() { return Calls().Lines(); }

void ClearCallLog() { Calls().Clear(); }

}  // namespace kydec_test
