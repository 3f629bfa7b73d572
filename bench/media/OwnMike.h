// The own mike of the media benchmarks, as a person on a mike has it: the room is asked to
// publish (as the site asks when the person takes a mike) with the site's formats, and starts
// its test camera (320 x 240, 10 frames/s, 256 kbit/s) and its microphone, fed a busy
// speech-like signal, through the test site's relay. Create on the UI thread after the room;
// destroy before it (the capture stops and the microphone's source is put back).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "bench/media/SlotRoom.h"
#include "platform/media/wave_in.h"
#include "room/media/AvMedia.h"

namespace bench {

class OwnMike {
 public:
  static constexpr uint32_t kStream = 900;
  static constexpr int kWidth = 320, kHeight = 240;
  static constexpr double kFramesPerSecond = 10;

  // `key` is the room's own key on the relay (SlotRoom's).
  OwnMike(sitesim::MediaRelay& relay, SlotRoom& room, const sitesim::MediaRelay::Key& key) {
    sitesim::MediaRelay::Key own_key{};
    for (size_t i = 0; i < own_key.size(); ++i) own_key[i] = static_cast<uint8_t>(i + 101);
    relay.SetPublisherKey(own_key, key, kStream);
    platform::media::SetWaveInSource(SpeechLike);
    CChatRoomWnd& wnd = room.wnd();
    gep_msg_270 upload;
    gep_relay_record publish = room.server();
    publish.guid.assign(own_key.begin(), own_key.end());
    upload.relays = {publish};
    upload.video_formats = {{kWidth, kHeight, 10, 256000, 30, 0}};
    upload.audio_formats = {{16000, 1, 16, 32000, 16, 0}};
    wnd.OnUploadRequest(upload, SessionMessageRecord{});
    video_ = AvMedia::StartLocalVideo(wnd.m_videoFormat, CString(u"Test Camera")) != 0;
    audio_ = AvMedia::StartLocalAudio(wnd.m_audioFormat, 0) != 0;
  }
  ~OwnMike() {
    AvMedia::StopCapture();
    platform::media::SetWaveInSource(nullptr);
  }
  OwnMike(const OwnMike&) = delete;
  OwnMike& operator=(const OwnMike&) = delete;

  bool video_started() const { return video_; }
  bool audio_started() const { return audio_; }

  // Voiced harmonics under a syllable envelope with a hiss: as hard to compress as speech.
  static void SpeechLike(const WAVEFORMATEX& format, char* data, DWORD size) {
    static uint64_t sample = 0;
    static uint32_t noise = 1;
    if (format.wBitsPerSample != 16) {
      std::memset(data, 128, size);
      return;
    }
    auto* out = reinterpret_cast<int16_t*>(data);
    const size_t frames = size / 2 / (format.nChannels > 0 ? format.nChannels : 1);
    for (size_t i = 0; i < frames; ++i, ++sample) {
      const double t = double(sample) / format.nSamplesPerSec;
      const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 4 * t);
      double v = 0;
      for (int h = 1; h <= 8; ++h) v += std::sin(2 * M_PI * (120 + 20 * std::sin(t)) * h * t) / h;
      noise = noise * 1664525u + 1013904223u;
      const auto s = int16_t(6000 * envelope * v + 800 * ((int32_t(noise) >> 16) / 32768.0));
      for (int c = 0; c < format.nChannels; ++c) out[i * format.nChannels + size_t(c)] = s;
    }
  }

 private:
  bool video_ = false, audio_ = false;
};

}  // namespace bench
