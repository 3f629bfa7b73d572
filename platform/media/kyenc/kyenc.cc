/*
 * Captures camera pictures and microphone sound, gives each block to the program's callback, and
 * compresses and publishes it while a relay connection is up. The exported calls look an Encoder
 * up by its handle and start or stop its three independent parts: video, audio and transfer. Video
 * and transfer run on threads of their own, and sound arrives through the wave-in callback. Both
 * kinds of capture meet the transfer in Publish, which drops what it gets when no connection is
 * ready. Progress goes back to the program as posted window messages, which it passes to
 * kyenc_event on its UI thread.
 */
#include "platform/media/kyenc/kyenc.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/media/codec_wire/frame_paint.h"
#include "platform/media/codec_wire/library_books.h"
#include "platform/media/codec_wire/relay_wire.h"
#include "platform/media/codec_wire/video_codec.h"
#include "platform/media/codec_wire/voice_codec.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/media/kyenc/test_picture.h"
#include "platform/media/mixer_model.h"
#include "platform/media/v4l2_cameras.h"
#include "platform/media/video_devices.h"
#include "platform/media/wave_in.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/window.h"

namespace {

using media_relay::Header;
using media_relay::Kind;
using media_shared::BgrFrame;

// Device ids of the two kinds share one number space: id 1 is camera index 0, id 103 is microphone
// index 2. Id 0 stays free to end the list of kyenc_enum_device.
constexpr DWORD kFirstCamera = 1;
constexpr DWORD kFirstMicrophone = 101;
constexpr int kConnectTimeoutMs = 5000;
constexpr int kAudioBuffers = 3;

// The state of one handle. Settings are written while the thread that reads them is not running:
// each start call first stops its own part, and the stop joins the thread or closes the device.
// Only what changes during a run needs the mutex or an atomic. The threads hold plain pointers to
// this object, so all of them must have ended before it goes.
struct Encoder {
  KYENC_HANDLE handle = 0;
  std::mutex mutex;  // guards the fields marked (m)

  // Transfer. The socket is shared with the capture threads through `relay` (m).
  std::shared_ptr<media_relay::Socket> relay;
  // True from the moment the hello message is sent until the connection ends; `relay` alone does
  // not tell, as it is set before the connection is made.
  std::atomic<bool> relay_ready{false};
  std::thread transfer;
  std::atomic<bool> transfer_stop{false};
  std::string host;
  int port = 0;
  std::vector<uint8_t> key;
  std::atomic<uint64_t> frames_sent{0};
  std::atomic<uint64_t> audio_sent{0};
  std::atomic<uint64_t> video_bytes_sent{0};
  std::atomic<uint64_t> audio_bytes_sent{0};
  // Set by the relay's key-frame request (transfer thread) and by a new connection; taken by
  // the thread that encodes video.
  std::atomic<bool> key_wanted{true};

  // Video (set on the UI thread before the thread starts).
  bool video_running = false;
  KYENC_VIDEO_FORMAT video_format{};
  KYENC_VideoCallback video_callback = nullptr;
  HWND user_window = nullptr;
  HWND preview = nullptr;
  HWND video_notify = nullptr;
  UINT video_message = 0;
  std::unique_ptr<kyenc_internal::TestPicture> picture;  // a generated camera
  std::unique_ptr<platform::media::V4l2Stream> camera;   // a machine camera
  std::vector<uint8_t> captured;                         // the camera's frame at its own size
  std::thread video_thread;
  std::atomic<bool> video_stop{false};
  // Reset by kyenc_start_video and raised before each frame is made, so the first one is number 1.
  // It travels to the relay as the frame's sequence number.
  std::atomic<uint32_t> frame_number{0};
  std::shared_ptr<const BgrFrame> preview_frame;  // (m)
  // Set while a frame notification is posted and kyenc_event has not handled it yet, so that a
  // slow UI thread finds one message instead of one per frame.
  std::atomic<bool> preview_notice_pending{false};
  // The capture thread's (or, without one, the UI thread's) compression state.
  media_codec::Vp8Encoder video_encoder;
  // The encoder is opened by the first frame to be published; StopVideo clears this so that the
  // next capture opens it with its own format.
  bool video_encoder_open = false;
  media_codec::I420Picture i420;
  std::vector<uint8_t> compressed;

  // Audio.
  bool audio_running = false;
  KYENC_AUDIO_FORMAT audio_format{};
  WAVEFORMATEX wave_format{};
  KYENC_AudioCallback audio_callback = nullptr;
  INT_PTR audio_user = 0;
  HWND audio_notify = nullptr;
  UINT audio_message = 0;
  HWAVEIN wave = nullptr;
  // The headers point into these buffers and the device holds the headers' addresses, so neither
  // vector may change size until the device is closed.
  std::vector<std::vector<char>> buffers;
  std::vector<WAVEHDR> headers;
  std::atomic<bool> audio_stopping{false};
  // The recording callback's compression state.
  media_codec::VoiceEncoder voice_encoder;
  bool voice_encoder_open = false;
  // Counts packets, not messages: a message of 5 packets moves it on by 5.
  uint32_t audio_sequence = 0;
  std::vector<int16_t> samples;
  std::vector<std::vector<uint8_t>> packets;
};

// The table is allocated on first use and not destroyed at program exit, so a late call or paint
// can still look up a handle.
media_shared::HandleTable<KYENC_HANDLE, Encoder>& Handles() {
  static auto* encoders = new media_shared::HandleTable<KYENC_HANDLE, Encoder>;
  return *encoders;
}

// The returned pointer keeps the Encoder alive for as long as the caller holds it, even if the
// handle is removed meanwhile. Callers must check it for null.
std::shared_ptr<Encoder> Find(KYENC_HANDLE handle) { return Handles().Find(handle); }

// One flag per fail point, set by kyenc_test::FailNext. The start calls test theirs after checking
// their arguments, so a call refused for a bad argument leaves the flag set.
std::atomic<bool> fail_new{false}, fail_prepare{false}, fail_transfer{false}, fail_video{false},
    fail_audio{false};
// While set, the start calls store their settings and succeed without a thread, a connection or a
// recording device; tests push the data instead. A machine camera is still opened.
std::atomic<bool> manual{false};
using media_shared::TakeFailure;

media_shared::CallRecord& Calls() {
  static auto* calls = new media_shared::CallRecord;
  return *calls;
}
void Record(const std::string& line) { Calls().Add(line); }

std::string Narrow(LPCWSTR text) {
  return text ? platform::Utf16ToUtf8(text) : std::string("(null)");
}

bool InRange(DWORD v, DWORD low, DWORD high) { return v >= low && v <= high; }

// The width must be even because YUY2 stores pixels in pairs. A frame rate of at least 1 also
// keeps the division in VideoLoop valid.
bool ValidVideoFormat(const KYENC_VIDEO_FORMAT& f) {
  return InRange(f.width, 16, 640) && f.width % 2 == 0 && InRange(f.height, 16, 480) &&
         InRange(f.frame_rate, 1, 30) && f.quality <= 100 && InRange(f.bit_rate, 8000, 4000000) &&
         InRange(f.key_interval, 1, 300);
}

// channels_bits holds the channel count in its low 16 bits and the sample size above them: 16-bit
// mono is 16 * 65536 + 1 = 1048577. bytes_per_sample is for one channel, so it is 2 for 16-bit
// stereo as well. A block_ms of 0 is accepted and becomes 100 in kyenc_start_audio.
bool ValidAudioFormat(const KYENC_AUDIO_FORMAT& f) {
  const DWORD channels = f.channels_bits & 0xFFFF;
  const DWORD bits = f.channels_bits >> 16;
  return InRange(f.sample_rate, 8000, 48000) && InRange(channels, 1, 2) &&
         (bits == 8 || bits == 16) && f.byte_rate <= 192000 && f.bytes_per_sample == bits / 8 &&
         (f.block_ms == 0 || InRange(f.block_ms, 20, 1000));
}

bool Publishing(const Encoder& e) { return e.relay_ready; }

// Sends one message, or drops it when there is no ready connection; nothing is queued for later.
// The lock covers only the copy of the pointer, so a slow send does not hold up painting or
// StopTransfer, and the copy keeps the socket alive if StopTransfer lets go of it during the send.
void Publish(Encoder& e, Kind kind, const std::vector<uint8_t>& payload) {
  std::shared_ptr<media_relay::Socket> relay;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    relay = e.relay;
  }
  if (!relay || !e.relay_ready) return;
  Header h;
  h.kind = kind;
  if (!relay->Send(h, payload.data(), payload.size())) return;
  // Only messages that were sent count, and the byte totals leave out the header.
  ++(kind == Kind::kVideo ? e.frames_sent : e.audio_sent);
  (kind == Kind::kVideo ? e.video_bytes_sent : e.audio_bytes_sent) += payload.size();
}

// Compresses the captured frame at the format's size and publishes it.
void PublishFrame(Encoder& e, const std::vector<uint8_t>& yuy2, uint32_t sequence) {
  const int width = static_cast<int>(e.video_format.width);
  const int height = static_cast<int>(e.video_format.height);
  // Opened here rather than at the start of the capture, so nothing is compressed before a
  // connection exists. After a refusal the flag stays false and the next frame tries again.
  if (!e.video_encoder_open) {
    media_codec::VideoSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frame_rate = static_cast<int>(e.video_format.frame_rate);
    settings.bit_rate = static_cast<int>(e.video_format.bit_rate);
    settings.key_interval = static_cast<int>(e.video_format.key_interval);
    settings.quality = static_cast<int>(e.video_format.quality);
    e.video_encoder_open = e.video_encoder.Open(settings);
    if (!e.video_encoder_open) {
      Record("video encoder refused the format");
      return;
    }
  }
  // The request is taken before the frame is encoded: several requests merge into one key frame,
  // and one that arrives during the encoding is kept for the next frame.
  if (e.key_wanted.exchange(false)) e.video_encoder.ForceKeyFrame();
  media_codec::Yuy2ToI420(yuy2.data(), width, height, &e.i420);
  bool key = false;
  if (!e.video_encoder.Encode(e.i420, &e.compressed, &key)) return;
  Publish(e, Kind::kVideo, media_relay::VideoPayload(width, height, sequence, key, e.compressed));
}

// Describes the captured frame to the callback. YUY2 takes two bytes per pixel, so 320 x 240 gives
// a biSizeImage of 153600. biHeight is positive, which makes kyenc_color_convert write its rows
// bottom-up when given this header.
BITMAPINFOHEADER FrameHeader(const Encoder& e) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = static_cast<LONG>(e.video_format.width);
  h.biHeight = static_cast<LONG>(e.video_format.height);
  h.biPlanes = 1;
  h.biBitCount = 16;
  h.biCompression = KYENC_FOURCC_YUY2;
  h.biSizeImage = e.video_format.width * e.video_format.height * 2;
  return h;
}

// One captured frame: to the callback, to the preview, to the relay.
void DeliverFrame(Encoder& e, const std::vector<uint8_t>& yuy2) {
  const BITMAPINFOHEADER header = FrameHeader(e);
  // Runs on the capturing thread ahead of the preview and the relay, so a slow callback delays
  // both. It must not stop the video from there, because StopVideo joins that very thread.
  if (e.video_callback) e.video_callback(e.user_window, yuy2.data(), &header, 0);
  const int width = header.biWidth, height = header.biHeight;
  // Each frame gets a new picture instead of overwriting the last one, which PaintPreview may
  // still be drawing.
  auto frame = media_shared::NewBgrFrame(width, height, e.frame_number);
  kyenc_internal::Yuy2ToBgr(yuy2.data(), width, height, true, BgrFrame::Stride(width),
                            frame->rows.data());
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    e.preview_frame = frame;
  }
  // Posts only when the last notice has been handled. A failed post must clear the flag again, or
  // no later frame of this capture would be announced.
  if (e.video_notify && !e.preview_notice_pending.exchange(true))
    if (!PostMessageW(e.video_notify, e.video_message, 0, KYENC_NOTIFY_FRAME))
      e.preview_notice_pending = false;
  if (Publishing(e)) PublishFrame(e, yuy2, frame->sequence);
}

// A machine camera sets its own pace: each frame it gives is scaled to the format's size and
// delivered. One that goes away ends the capture with the device-lost notification.
void CameraLoop(Encoder* e) {
  const int width = static_cast<int>(e->video_format.width);
  const int height = static_cast<int>(e->video_format.height);
  std::vector<uint8_t> yuy2;
  while (!e->video_stop) {
    int w = 0, h = 0;
    bool gone = false;
    // A read without a frame is no error unless the camera is gone; going round again is what lets
    // the loop see video_stop.
    if (!e->camera->Read(&e->captured, &w, &h, 200, &gone)) {
      if (!gone) continue;
      Record("camera lost");
      // This thread cannot call StopVideo, which would join it. It only posts the loss and ends;
      // the capture still counts as running until kyenc_event handles the message on the UI thread
      // and cleans up.
      if (e->video_notify)
        PostMessageW(e->video_notify, e->video_message, 0, KYENC_NOTIFY_DEVICE_LOST);
      return;
    }
    ++e->frame_number;
    // A frame that already has the format's size is delivered as it is; the others go through the
    // scaling buffer, since the rest of the path relies on the format's size.
    if (w == width && h == height) {
      DeliverFrame(*e, e->captured);
    } else {
      platform::media::ScaleYuy2(e->captured, w, h, width, height, &yuy2);
      DeliverFrame(*e, yuy2);
    }
  }
}

void VideoLoop(Encoder* e) {
  pthread_setname_np(pthread_self(), "kyenc-video");
  if (e->camera) return CameraLoop(e);
  // The time between frames in microseconds: 33333 at 30 frames per second, 1000000 at 1.
  const auto period = std::chrono::microseconds(1000000 / e->video_format.frame_rate);
  auto due = std::chrono::steady_clock::now();
  std::vector<uint8_t> yuy2;
  while (!e->video_stop) {
    e->picture->Make(++e->frame_number, &yuy2);
    DeliverFrame(*e, yuy2);
    // Counts on from the last due time, not from now, so the time spent making a frame and small
    // oversleeps do not add up.
    due += period;
    const auto now = std::chrono::steady_clock::now();
    if (due < now) due = now;  // fell behind: no burst to catch up
    // Sleeps in slices of at most 20 ms so that StopVideo does not have to wait out a whole
    // period, which is a full second at 1 frame per second.
    while (!e->video_stop && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
  }
}

// Compresses a recorded block (8-bit samples widened first) and publishes the whole packets.
void PublishAudio(Encoder& e, const uint8_t* pcm, size_t bytes) {
  const WAVEFORMATEX& w = e.wave_format;
  if (!e.voice_encoder_open) {
    // The format's byte-rate word is the capture's PCM rate; the voice goes out at a rate
    // chosen for speech from the capture's shape.
    const int rate = static_cast<int>(w.nSamplesPerSec);
    e.voice_encoder_open = e.voice_encoder.Open(
        rate, w.nChannels, media_codec::SpeechBitRate(rate, w.nChannels, w.wBitsPerSample));
    e.audio_sequence = 0;
    if (!e.voice_encoder_open) {
      Record("voice encoder refused the format");
      return;
    }
  }
  e.samples.clear();
  if (w.wBitsPerSample == 8) {
    // 8-bit PCM is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    for (size_t i = 0; i < bytes; ++i) e.samples.push_back(int16_t((int(pcm[i]) - 128) << 8));
  } else {
    e.samples.resize(bytes / 2);
    std::memcpy(e.samples.data(), pcm, e.samples.size() * 2);
  }
  e.packets.clear();
  // The encoder wants the count per channel: 1600 samples of stereo are passed as 800. A block
  // that yields no packet sends nothing and leaves the sequence number alone.
  if (!e.voice_encoder.Encode(e.samples.data(), e.samples.size() / w.nChannels, &e.packets) ||
      e.packets.empty())
    return;
  // A message carries at most kMaxAudioPackets; one packet more than that makes a second message.
  for (size_t at = 0; at < e.packets.size(); at += media_relay::kMaxAudioPackets) {
    const size_t end = std::min(e.packets.size(), at + media_relay::kMaxAudioPackets);
    const std::vector<std::vector<uint8_t>> part(e.packets.begin() + long(at),
                                                 e.packets.begin() + long(end));
    // The message carries the number of its first packet. The count moves on even when Publish
    // drops the message, so the numbering then shows a gap.
    Publish(e, Kind::kAudio,
            media_relay::AudioPayload(w.nSamplesPerSec, w.nChannels, e.audio_sequence, part));
    e.audio_sequence += static_cast<uint32_t>(part.size());
  }
}

void DeliverAudio(Encoder& e, const uint8_t* pcm, size_t bytes) {
  if (e.audio_callback)
    e.audio_callback(e.audio_user, pcm, static_cast<int>(bytes), &e.wave_format);
  if (Publishing(e)) PublishAudio(e, pcm, bytes);
}

// Called by the wave-in device for each filled buffer; `instance` is the Encoder given to
// waveInOpen. The buffer goes back to the device only after delivery, as the device may overwrite
// it from then on. audio_stopping is checked again there because a stop can begin during the
// delivery, and the buffers must then stay out of the queue.
void CALLBACK_WaveIn(HWAVEIN wave, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WIM_DATA) return;
  Encoder* e = reinterpret_cast<Encoder*>(instance);
  if (e->audio_stopping) return;
  WAVEHDR* header = reinterpret_cast<WAVEHDR*>(param1);
  DeliverAudio(*e, reinterpret_cast<const uint8_t*>(header->lpData), header->dwBytesRecorded);
  if (!e->audio_stopping) waveInAddBuffer(wave, header, sizeof *header);
}

// Connects, introduces itself with the key and then listens until the connection ends or
// StopTransfer shuts it down. It does not reconnect: after a loss the captures go on unpublished
// until the next kyenc_start_transfer.
void TransferLoop(Encoder* e, std::shared_ptr<media_relay::Socket> relay) {
  pthread_setname_np(pthread_self(), "kyenc-send");
  bool ok = relay->Connect(e->host, e->port, kConnectTimeoutMs, e->transfer_stop);
  if (ok) {
    Header hello;
    hello.kind = Kind::kPublisherHello;
    ok = relay->Send(hello, e->key.data(), e->key.size());
  }
  Record(ok ? "relay connected" : "relay connection failed");
  if (!ok) return;
  // Must come before relay_ready: the other way round, the capture thread could send a frame that
  // builds on earlier ones this connection never carried.
  e->key_wanted = true;
  e->relay_ready = true;
  // The relay asks a publisher for nothing but key frames (a subscriber joined or lost one).
  Header h;
  std::vector<uint8_t> payload;
  while (!e->transfer_stop && relay->Receive(&h, &payload)) {
    if (h.kind == Kind::kKeyRequest) e->key_wanted = true;
  }
  e->relay_ready = false;
  if (!e->transfer_stop) Record("relay connection lost");
}

// Taking the pointer out under the lock ends new sends. transfer_stop is set before the shutdown
// so that the thread does not record a lost connection, and the shutdown comes before the join
// because the thread may be waiting in Receive. The flag is cleared at the end for the next start;
// with no transfer running the call does no harm to later ones.
void StopTransfer(Encoder& e) {
  std::shared_ptr<media_relay::Socket> relay;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    relay = std::move(e.relay);
  }
  e.transfer_stop = true;
  e.relay_ready = false;
  if (relay) relay->Shutdown();
  if (e.transfer.joinable()) e.transfer.join();
  e.transfer_stop = false;
}

// The thread is joined before anything it uses is released, the camera above all. A thread that
// ended by itself after losing its camera still has to be joined here. Not to be called on the
// capture thread.
void StopVideo(Encoder& e) {
  if (!e.video_running) return;
  e.video_stop = true;
  if (e.video_thread.joinable()) e.video_thread.join();
  e.video_stop = false;
  e.video_running = false;
  e.video_encoder_open = false;
  e.camera.reset();
  if (e.preview) media_shared::RemovePaintHook(e.preview);
  std::lock_guard<std::mutex> lock(e.mutex);
  e.preview_frame.reset();
}

// audio_stopping goes first so that the buffers which waveInReset hands back are not queued again.
// A header can be unprepared only once the device has returned it, and the memory is freed only
// after the device is closed.
void StopAudio(Encoder& e) {
  if (!e.audio_running) return;
  e.audio_stopping = true;
  if (e.wave) {
    waveInReset(e.wave);
    for (WAVEHDR& h : e.headers) waveInUnprepareHeader(e.wave, &h, sizeof h);
    waveInClose(e.wave);
    e.wave = nullptr;
  }
  e.headers.clear();
  e.buffers.clear();
  e.voice_encoder_open = false;
  e.audio_running = false;
  e.audio_stopping = false;
}

// Runs in the preview window's painting. It finds the encoder by handle, so a deleted one simply
// paints the empty picture, as does one without a frame yet. The lock is released before drawing
// so that painting does not hold up the capture thread.
void PaintPreview(KYENC_HANDLE handle, HDC hdc, const RECT& client) {
  auto e = Find(handle);
  std::shared_ptr<const BgrFrame> frame;
  if (e) {
    std::lock_guard<std::mutex> lock(e->mutex);
    frame = e->preview_frame;
  }
  if (frame)
    media_shared::DrawFrame(hdc, client, *frame);
  else
    media_shared::DrawPicture(hdc, client, nullptr);
}

}  // namespace

extern "C" {

int kyenc_init(void) {
  Record("kyenc_init");
  return 1;
}

KYENC_HANDLE kyenc_new(void) {
  if (TakeFailure(fail_new)) {
    Record("kyenc_new failed");
    return 0;
  }
  auto e = std::make_shared<Encoder>();
  // The handle is 0 until the encoder is added to the table, so it may be read only after this.
  Handles().Add(e);
  Record("kyenc_new " + std::to_string(e->handle));
  return e->handle;
}

// The captures stop before the transfer that they feed, and the handle is removed last, when no
// thread holds a plain pointer to the encoder any more. An unknown or already deleted handle
// returns 0.
int kyenc_delete(KYENC_HANDLE encoder) {
  Record("kyenc_delete " + std::to_string(encoder));
  auto e = Find(encoder);
  if (!e) return 0;
  StopAudio(*e);
  StopVideo(*e);
  StopTransfer(*e);
  Handles().Remove(encoder);
  return 1;
}

// `option` is only recorded; `out` is set to 0 whether or not the call succeeds.
int kyenc_prepare_transfer(KYENC_HANDLE encoder, const char* option, DWORD* out) {
  Record(std::string("kyenc_prepare_transfer option=") + (option ? option : "(null)"));
  if (out) *out = 0;
  if (!Find(encoder) || TakeFailure(fail_prepare)) return 0;
  return 1;
}

// A result of 1 means that the attempt has begun; a connection that fails later shows only in the
// call record. local_ip is recorded and not used. A null key is accepted when key_bytes is 0.
int kyenc_start_transfer(KYENC_HANDLE encoder, LPCWSTR host, int port, DWORD local_ip,
                         const BYTE* key, int key_bytes) {
  std::ostringstream line;
  line << "kyenc_start_transfer host=" << Narrow(host) << " port=" << port << " ip=" << local_ip
       << " key_bytes=" << key_bytes;
  Record(line.str());
  auto e = Find(encoder);
  if (!e || !host || port <= 0 || port > 65535 || key_bytes < 0 || (!key && key_bytes > 0))
    return 0;
  if (TakeFailure(fail_transfer)) return 0;
  // A refused call above leaves the running connection alone. From here on the old one has ended,
  // which must come first because its thread reads the host, port and key replaced below.
  StopTransfer(*e);
  e->host = platform::Utf16ToUtf8(host);
  e->port = port;
  e->key = media_relay::NormalizeKey(key, static_cast<size_t>(key_bytes));
  if (manual) return 1;
  auto relay = std::make_shared<media_relay::Socket>();
  {
    // Stored before the thread starts, so StopTransfer can shut the socket down even while it is
    // still connecting.
    std::lock_guard<std::mutex> lock(e->mutex);
    e->relay = relay;
  }
  e->transfer = std::thread(TransferLoop, e.get(), relay);
  return 1;
}

// Lists the cameras first and then the microphones, with ids that the start calls turn back into
// indexes. The caller gives the list back to kyenc_free_deviceinfo.
KYENC_DEVICEINFO* kyenc_enum_device(void) {
  Record("kyenc_enum_device");
  const int microphones = static_cast<int>(waveInGetNumDevs());
  std::vector<std::u16string> names;
  const int cameras = platform::media::VideoDeviceCount();
  for (int i = 0; i < cameras; ++i) {
    std::u16string name;
    platform::media::VideoDeviceName(i, &name);
    names.push_back(name);
  }
  for (int i = 0; i < microphones; ++i) {
    std::u16string name;
    platform::media::DeviceName(platform::media::DeviceKind::kWaveIn, i, &name);
    names.push_back(name);
  }
  // One block: the entries, then the names they point to.
  size_t text = 0;
  // Each name needs room for its terminating zero: names of 4 and 6 characters take 12, and the
  // two devices take 3 entries with the end mark.
  for (const auto& n : names) text += n.size() + 1;
  const size_t entries = names.size() + 1;
  auto* list = static_cast<KYENC_DEVICEINFO*>(
      ::operator new(entries * sizeof(KYENC_DEVICEINFO) + text * sizeof(WCHAR)));
  WCHAR* names_at = reinterpret_cast<WCHAR*>(list + entries);
  for (size_t i = 0; i < names.size(); ++i) {
    const bool camera = i < size_t(cameras);
    list[i].id = camera ? kFirstCamera + DWORD(i) : kFirstMicrophone + DWORD(i - size_t(cameras));
    list[i].kind = camera ? KYENC_DEVICE_VIDEO : KYENC_DEVICE_AUDIO_IN;
    std::memcpy(names_at, names[i].c_str(), (names[i].size() + 1) * sizeof(WCHAR));
    list[i].name = names_at;
    names_at += names[i].size() + 1;
  }
  // The end mark; with no devices it is the whole list.
  list[names.size()] = KYENC_DEVICEINFO{0, nullptr, 0};
  return list;
}

// The names lie in the same block as the entries, so they become invalid with it. A null list is
// accepted.
void kyenc_free_deviceinfo(KYENC_DEVICEINFO* list) {
  Record("kyenc_free_deviceinfo");
  ::operator delete(list);
}

int kyenc_start_audio(KYENC_HANDLE encoder, int device, KYENC_AUDIO_FORMAT format,
                      KYENC_AudioCallback callback, INT_PTR user, HWND notify_window,
                      UINT notify_message) {
  std::ostringstream line;
  line << "kyenc_start_audio device=" << device << " rate=" << format.sample_rate
       << " channels_bits=" << format.channels_bits << " user=" << user;
  Record(line.str());
  auto e = Find(encoder);
  const int index = device - static_cast<int>(kFirstMicrophone);
  if (!e || index < 0 || index >= static_cast<int>(waveInGetNumDevs())) return 0;
  if (!ValidAudioFormat(format)) {
    Record("kyenc_start_audio refused format");
    return 0;
  }
  if (TakeFailure(fail_audio)) return 0;
  // Calls refused above leave a running capture as it was; if the device fails to open below, the
  // old capture is already gone.
  StopAudio(*e);
  WAVEFORMATEX& w = e->wave_format;
  w = WAVEFORMATEX{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = static_cast<WORD>(format.channels_bits & 0xFFFF);
  w.wBitsPerSample = static_cast<WORD>(format.channels_bits >> 16);
  w.nSamplesPerSec = format.sample_rate;
  w.nBlockAlign = static_cast<WORD>(w.nChannels * w.wBitsPerSample / 8);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  e->audio_format = format;
  e->audio_callback = callback;
  e->audio_user = user;
  e->audio_notify = notify_window;
  e->audio_message = notify_message;
  if (!manual) {
    const DWORD block_ms = format.block_ms ? format.block_ms : 100;
    // Rounded down to whole sample frames: 11025 Hz, 16-bit mono and 30 ms give 661 bytes, cut to
    // 660. At 8000 Hz and 100 ms it is exactly 1600.
    const size_t block =
        size_t(w.nAvgBytesPerSec) * block_ms / 1000 / w.nBlockAlign * w.nBlockAlign;
    if (waveInOpen(&e->wave, static_cast<UINT>(index), &w,
                   reinterpret_cast<DWORD_PTR>(&CALLBACK_WaveIn),
                   reinterpret_cast<DWORD_PTR>(e.get()), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      e->wave = nullptr;
      Record("kyenc_start_audio device does not open");
      return 0;
    }
    // Both vectors get their full size before the first address goes to the device. With several
    // buffers queued, recording goes on while the callback works on one.
    e->buffers.assign(kAudioBuffers, std::vector<char>(block));
    e->headers.assign(kAudioBuffers, WAVEHDR{});
    for (int i = 0; i < kAudioBuffers; ++i) {
      WAVEHDR& h = e->headers[static_cast<size_t>(i)];
      h.lpData = e->buffers[static_cast<size_t>(i)].data();
      h.dwBufferLength = static_cast<DWORD>(block);
      waveInPrepareHeader(e->wave, &h, sizeof h);
      waveInAddBuffer(e->wave, &h, sizeof h);
    }
    waveInStart(e->wave);
  }
  e->audio_running = true;
  if (notify_window) PostMessageW(notify_window, notify_message, 0, KYENC_NOTIFY_AUDIO_STARTED);
  return 1;
}

int kyenc_start_video(KYENC_HANDLE encoder, int device, KYENC_VIDEO_FORMAT format,
                      KYENC_VideoCallback callback, HWND user_window, HWND preview_window,
                      HWND notify_window, UINT notify_message) {
  std::ostringstream line;
  line << "kyenc_start_video device=" << device << " size=" << format.width << "x" << format.height
       << " rate=" << format.frame_rate;
  Record(line.str());
  auto e = Find(encoder);
  const int index = device - static_cast<int>(kFirstCamera);
  std::u16string camera_name;
  if (!e || index < 0 || !platform::media::VideoDeviceName(index, &camera_name)) return 0;
  if (!ValidVideoFormat(format)) {
    Record("kyenc_start_video refused format");
    return 0;
  }
  if (TakeFailure(fail_video)) return 0;
  // The running capture is ended before the device is opened, so restarting on the same camera
  // does not compete with itself. If the opening fails, video stays stopped.
  StopVideo(*e);
  std::string path;
  // A device with a path is a machine camera and is opened here, so that the caller learns of a
  // failure at once. One without a path is a generated camera and is only probed.
  if (platform::media::VideoDevicePath(index, &path)) {
    platform::media::VideoOpenResult why = platform::media::VideoOpenResult::kFails;
    e->camera = platform::media::CurrentV4l2()->Open(path, static_cast<int>(format.width),
                                                     static_cast<int>(format.height), &why);
    if (!e->camera) {
      Record("kyenc_start_video camera does not open");
      return 0;
    }
  } else if (platform::media::ProbeVideoDevice(index) != platform::media::VideoOpenResult::kOk) {
    Record("kyenc_start_video camera does not open");
    return 0;
  }
  e->video_format = format;
  e->video_callback = callback;
  e->user_window = user_window;
  e->preview = IsWindow(preview_window) ? preview_window : nullptr;
  e->video_notify = notify_window;
  e->video_message = notify_message;
  e->frame_number = 0;
  // A notice from an earlier capture that never reached kyenc_event would otherwise keep the new
  // one's frames from being announced.
  e->preview_notice_pending = false;
  e->picture = std::make_unique<kyenc_internal::TestPicture>(
      static_cast<int>(format.width), static_cast<int>(format.height), camera_name);
  if (e->preview) {
    // The hook keeps the handle, not the encoder, so it neither prolongs the encoder's life nor
    // holds a pointer that can go stale.
    const KYENC_HANDLE handle = e->handle;
    media_shared::InstallPaintHook(
        e->preview, [handle](HDC hdc, const RECT& client) { PaintPreview(handle, hdc, client); });
  }
  e->video_running = true;
  // Started last, because the thread reads the fields above without a lock.
  if (!manual) e->video_thread = std::thread(VideoLoop, e.get());
  if (notify_window) PostMessageW(notify_window, notify_message, 0, KYENC_NOTIFY_VIDEO_STARTED);
  return 1;
}

int kyenc_stop_audio(KYENC_HANDLE encoder) {
  Record("kyenc_stop_audio");
  auto e = Find(encoder);
  if (!e) return 0;
  StopAudio(*e);
  return 1;
}

int kyenc_stop_video(KYENC_HANDLE encoder) {
  Record("kyenc_stop_video");
  auto e = Find(encoder);
  if (!e) return 0;
  StopVideo(*e);
  return 1;
}

// Converts one YUY2 frame to 24-bit rows in the order the header asks for: a negative biHeight
// means top-down. rgb24 must have room for all rows with their padding.
int kyenc_color_convert(const BYTE* frame, BYTE* rgb24, const BITMAPINFOHEADER* header) {
  if (!frame || !rgb24 || !header || header->biCompression != KYENC_FOURCC_YUY2 ||
      header->biBitCount != 16 || header->biWidth % 2 != 0 || KyencRgb24Bytes(*header) == 0)
    return 0;
  const int width = header->biWidth;
  const bool top_down = header->biHeight < 0;
  const int height = top_down ? -header->biHeight : header->biHeight;
  // Rows of 24-bit pixels are padded to a multiple of 4 bytes: a width of 322 has 966 bytes of
  // pixels and a stride of 968.
  kyenc_internal::Yuy2ToBgr(frame, width, height, top_down, (size_t(width) * 24 + 31) / 32 * 4,
                            rgb24);
  return 1;
}

// Takes the wparam and lparam of a notification message; the notices are posted with wparam 0, and
// anything else returns 0.
int kyenc_event(KYENC_HANDLE encoder, WPARAM wparam, LPARAM lparam) {
  auto e = Find(encoder);
  if (!e || wparam != 0) return 0;
  switch (lparam) {
    case KYENC_NOTIFY_FRAME:
      // Cleared before the window is invalidated, so a frame that arrives from now on posts a
      // notice of its own.
      e->preview_notice_pending = false;
      if (e->preview && IsWindow(e->preview)) InvalidateRect(e->preview, nullptr, FALSE);
      return 1;
    case KYENC_NOTIFY_VIDEO_STARTED:
      Record("kyenc_event video started");
      return 1;
    case KYENC_NOTIFY_AUDIO_STARTED:
      Record("kyenc_event audio started");
      return 1;
    case KYENC_NOTIFY_DEVICE_LOST:
      Record("kyenc_event device lost");
      // Losing the device ends both captures, while the relay connection stays up.
      StopAudio(*e);
      StopVideo(*e);
      return 1;
  }
  return 0;
}

// Only repaints the preview at its new size; the captured and published size stays that of the
// format.
int kyenc_resize_video(KYENC_HANDLE encoder) {
  Record("kyenc_resize_video");
  auto e = Find(encoder);
  if (!e) return 0;
  if (e->preview && IsWindow(e->preview)) InvalidateRect(e->preview, nullptr, FALSE);
  return 1;
}

// The path is only recorded; the object is created from its class id alone.
HRESULT KyCreateInstanceW(LPCWSTR library_path, REFCLSID clsid, IUnknown* outer, DWORD context,
                          REFIID iid, void** out) {
  Record("KyCreateInstanceW " + Narrow(library_path));
  return CoCreateInstance(clsid, outer, context, iid, out);
}

}  // extern "C"

namespace kyenc_test {

void FailNext(FailPoint point) {
  switch (point) {
    case FailPoint::kNew:
      fail_new = true;
      break;
    case FailPoint::kPrepareTransfer:
      fail_prepare = true;
      break;
    case FailPoint::kStartTransfer:
      fail_transfer = true;
      break;
    case FailPoint::kStartVideo:
      fail_video = true;
      break;
    case FailPoint::kStartAudio:
      fail_audio = true;
      break;
  }
}

// Read when a part is started, so captures and connections that already run are not affected.
void SetManual(bool value) { manual = value; }

// Does one round of VideoLoop on the calling thread, callback and publishing included. With a
// machine camera it returns false, as those frames come from the device.
bool PushFrame(KYENC_HANDLE encoder) {
  auto e = Find(encoder);
  if (!e || !e->video_running || !e->picture || e->camera) return false;
  std::vector<uint8_t> yuy2;
  e->picture->Make(++e->frame_number, &yuy2);
  DeliverFrame(*e, yuy2);
  return true;
}

// Reaches the callback only, with any header and flag; the preview and the relay do not see it.
bool PushRawFrame(KYENC_HANDLE encoder, const uint8_t* frame, const BITMAPINFOHEADER& header,
                  int flag) {
  auto e = Find(encoder);
  if (!e || !e->video_running || !e->video_callback) return false;
  e->video_callback(e->user_window, frame, &header, flag);
  return true;
}

// The bytes must be in the format given to kyenc_start_audio, as nothing here converts or checks
// them.
bool PushAudio(KYENC_HANDLE encoder, const uint8_t* pcm, size_t bytes) {
  auto e = Find(encoder);
  if (!e || !e->audio_running || !pcm || bytes == 0) return false;
  DeliverAudio(*e, pcm, bytes);
  return true;
}

// Posts to the video's notification window and falls back to the audio's only when there is none.
bool Notify(KYENC_HANDLE encoder, int code) {
  auto e = Find(encoder);
  if (!e) return false;
  HWND window = e->video_notify ? e->video_notify : e->audio_notify;
  const UINT message = e->video_notify ? e->video_message : e->audio_message;
  return window && PostMessageW(window, message, 0, code);
}

// Totals since kyenc_new: a new connection or capture does not reset them. An unknown handle gives
// zeros.
Sent SentCounts(KYENC_HANDLE encoder) {
  auto e = Find(encoder);
  if (!e) return {};
  return {e->frames_sent, e->audio_sent, e->video_bytes_sent, e->audio_bytes_sent};
}

void MakeTestFrame(int width, int height, uint32_t frame_number, const std::u16string& name,
                   std::vector<uint8_t>* out) {
  kyenc_internal::TestPicture(width, height, name).Make(frame_number, out);
}

std::vector<std::string> CallLog() { return Calls().Lines(); }

void ClearCallLog() { Calls().Clear(); }

}  // namespace kyenc_test
