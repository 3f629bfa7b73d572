// Compressed media of the mike slots: VP8 round trips of the test cameras' picture (key frame,
// joining mid-stream, a lost frame, corrupt and truncated frames), Opus round trips at capture
// rates Opus does not run at, the wire's checks of compressed payloads, and the key-frame
// request travelling from a subscriber through the relay to the publisher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/media/codec_wire/codec_libraries.h"
#include "platform/media/codec_wire/relay_wire.h"
#include "platform/media/codec_wire/video_codec.h"
#include "platform/media/codec_wire/voice_codec.h"
#include "platform/media/kydec/kydec.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/media/v4l2_cameras.h"
#include "platform/media/v4l2_library.h"
#include "platform/wnd/test_harness.h"
#include "tests/media/media_test_window.h"
#include "tests/test_patience.h"
#include "tools/sitesim/media_relay.h"

namespace {

using media_codec::I420Picture;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class VideoCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    media_codec::VideoSettings s;
    s.width = kWidth;
    s.height = kHeight;
    s.frame_rate = 10;
    s.bit_rate = 256000;
    s.key_interval = 30;
    ASSERT_TRUE(encoder_.Open(s));
  }
  // The test camera's frame n as the encoder takes it.
  I420Picture Source(uint32_t n) {
    std::vector<uint8_t> yuy2;
    kyenc_test::MakeTestFrame(kWidth, kHeight, n, u"Test Camera", &yuy2);
    I420Picture picture;
    media_codec::Yuy2ToI420(yuy2.data(), kWidth, kHeight, &picture);
    return picture;
  }
  std::vector<uint8_t> Encode(uint32_t n, bool* key) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(encoder_.Encode(Source(n), &out, key));
    return out;
  }
  bool Decode(const std::vector<uint8_t>& frame, I420Picture* out) {
    return decoder_.Decode(frame.data(), frame.size(), 640, 480, out);
  }

  platform::wnd::Harness harness_;  // the test picture draws its text with the window layer
  media_codec::Vp8Encoder encoder_;
  media_codec::Vp8Decoder decoder_;
};

TEST_F(VideoCodec, AKeyFrameThenInterFramesDecodeCloseToTheSourceAndSmall) {
  bool key = false;
  I420Picture out;
  for (uint32_t n = 0; n < 12; ++n) {
    const auto frame = Encode(n, &key);
    EXPECT_EQ(key, n == 0) << "frame " << n;
    EXPECT_EQ(key, media_codec::IsVp8KeyFrame(frame.data(), frame.size()));
    ASSERT_TRUE(Decode(frame, &out)) << "frame " << n;
    ASSERT_EQ(out.width, kWidth);
    ASSERT_EQ(out.height, kHeight);
    EXPECT_GE(media_codec::LumaPsnr(Source(n), out), 30.0) << "frame " << n;
    if (n > 0) {
      EXPECT_LT(frame.size(), size_t(kWidth) * kHeight * 3 / 20) << "frame " << n;
    }
  }
}

TEST_F(VideoCodec, JoiningMidStreamWaitsForTheKeyFrameItAskedFor) {
  bool key = false;
  Encode(0, &key);
  Encode(1, &key);
  I420Picture out;
  EXPECT_FALSE(Decode(Encode(2, &key), &out)) << "an inter frame without its reference";
  encoder_.ForceKeyFrame();
  const auto frame = Encode(3, &key);
  EXPECT_TRUE(key);
  ASSERT_TRUE(Decode(frame, &out));
  EXPECT_TRUE(Decode(Encode(4, &key), &out));
  EXPECT_GE(media_codec::LumaPsnr(Source(4), out), 30.0);
}

TEST_F(VideoCodec, CorruptAndTruncatedFramesAreRefusedAndTheNextKeyFrameRecovers) {
  bool key = false;
  const auto first = Encode(0, &key);
  I420Picture out;
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> spoil;
  };
  const Case cases[] = {
      {"cut to 3 bytes",
       [](std::vector<uint8_t> f) {
         f.resize(3);
         return f;
       }},
      {"cut to a quarter",
       [](std::vector<uint8_t> f) {
         f.resize(f.size() / 4);
         return f;
       }},
      {"start code overwritten",
       [](std::vector<uint8_t> f) {
         f[3] = f[4] = f[5] = 0xFF;
         return f;
       }},
      {"size words of 16383 x 16383",
       [](std::vector<uint8_t> f) {
         f[6] = f[8] = 0xFF;
         f[7] = f[9] = 0x3F;
         return f;
       }},
      {"all ones",
       [](std::vector<uint8_t> f) {
         std::fill(f.begin(), f.end(), 0xFF);
         return f;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Decode(c.spoil(first), &out)) << c.what;
    EXPECT_TRUE(Decode(first, &out)) << c.what << ": the good key frame still decodes";
  }
  EXPECT_FALSE(decoder_.Decode(nullptr, 0, 640, 480, &out));
  EXPECT_FALSE(decoder_.Decode(first.data(), first.size(), 160, 120, &out)) << "too large";
}

TEST(VoiceCodec, RatesOpusDoesNotRunAtComeBackAtTheirOwnRate) {
  for (const int rate : {8000, 11025, 16000, 22050, 44100}) {
    media_codec::VoiceEncoder encoder;
    media_codec::VoiceDecoder decoder;
    ASSERT_TRUE(encoder.Open(rate, 1, 0)) << rate;
    ASSERT_TRUE(decoder.Open(rate, 1)) << rate;
    // One second of a 440 Hz tone in 100 ms blocks.
    std::vector<int16_t> decoded;
    size_t packet_bytes = 0;
    for (int block = 0; block < 10; ++block) {
      std::vector<int16_t> pcm(size_t(rate) / 10);
      for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(block * pcm.size() + i) / rate));
      std::vector<std::vector<uint8_t>> packets;
      ASSERT_TRUE(encoder.Encode(pcm.data(), pcm.size(), &packets));
      for (const auto& p : packets) {
        packet_bytes += p.size();
        ASSERT_TRUE(decoder.Decode(p.data(), p.size(), &decoded));
      }
    }
    // Up to one packet stays in the encoder for the next block.
    EXPECT_NEAR(double(decoded.size()), double(rate), rate * 0.03) << rate;
    EXPECT_LT(packet_bytes, size_t(rate) * 2 / 10) << rate << ": under a tenth of the PCM";
    // The tone's loudness survives (the first 100 ms is the codec settling).
    double energy = 0;
    const size_t from = decoded.size() / 5;
    for (size_t i = from; i < decoded.size(); ++i) energy += double(decoded[i]) * decoded[i];
    const double rms = std::sqrt(energy / double(decoded.size() - from));
    EXPECT_NEAR(rms, 8000 / std::sqrt(2.0), 1500) << rate;
  }
}

// Speech at the rate chosen for it stays under a tenth of the capture's PCM for every capture
// shape the capture library takes, with a signal as busy as speech (voiced harmonics under a
// syllable envelope, with a hiss): no format's byte-rate word can push the voice up to PCM.
TEST(VoiceCodec, SpeechGoesOutUnderATenthOfThePcmForEveryCaptureShape) {
  struct Shape {
    int rate, channels, bits;
  };
  for (const Shape shape :
       {Shape{8000, 1, 8}, Shape{8000, 1, 16}, Shape{11025, 1, 16}, Shape{16000, 1, 16},
        Shape{22050, 2, 16}, Shape{44100, 2, 16}, Shape{48000, 1, 16}}) {
    const int bit_rate = media_codec::SpeechBitRate(shape.rate, shape.channels, shape.bits);
    const double pcm_bytes_per_s = double(shape.rate) * shape.channels * shape.bits / 8;
    EXPECT_GE(bit_rate, 6000);
    media_codec::VoiceEncoder encoder;
    ASSERT_TRUE(encoder.Open(shape.rate, shape.channels, bit_rate)) << shape.rate;
    uint32_t noise = 12345;
    size_t packet_bytes = 0, packets_out = 0;
    const size_t block = size_t(shape.rate) / 10;
    for (int b = 0; b < 30; ++b) {  // three seconds
      std::vector<int16_t> pcm(block * size_t(shape.channels));
      for (size_t i = 0; i < block; ++i) {
        const double t = double(size_t(b) * block + i) / shape.rate;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 4 * t);  // syllables
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += std::sin(2 * M_PI * 140 * h * t) / h;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (int32_t(noise) >> 16) / 32768.0;
        const auto sample = int16_t(6000 * envelope * v + 800 * hiss);
        for (int c = 0; c < shape.channels; ++c)
          pcm[i * size_t(shape.channels) + size_t(c)] = sample;
      }
      std::vector<std::vector<uint8_t>> packets;
      ASSERT_TRUE(encoder.Encode(pcm.data(), block, &packets));
      for (const auto& p : packets) packet_bytes += p.size() + 2;  // with the wire's length word
      packets_out += packets.size();
    }
    const double seconds = double(packets_out) * media_codec::kVoicePacketMs / 1000;
    ASSERT_GT(seconds, 2.5);
    EXPECT_LT(packet_bytes / seconds / pcm_bytes_per_s, 0.1)
        << shape.rate << " Hz, " << shape.channels << " ch, " << shape.bits << " bits at "
        << bit_rate << " bit/s";
  }
  // A format that says 32,000 bytes a second of 16 kHz 16-bit mono gets speech's rate, not
  // 256 kbit/s.
  EXPECT_EQ(media_codec::SpeechBitRate(16000, 1, 16), 20000);
}

TEST(VoiceCodec, BadPacketsAreRefusedAndALostPacketIsMadeUp) {
  media_codec::VoiceDecoder decoder;
  ASSERT_TRUE(decoder.Open(16000, 1));
  std::vector<int16_t> out;
  const std::vector<uint8_t> too_long(1276, 1);
  EXPECT_FALSE(decoder.Decode(too_long.data(), too_long.size(), &out));
  EXPECT_FALSE(decoder.Decode(nullptr, 0, &out));
  EXPECT_TRUE(out.empty());
  decoder.Conceal(&out);
  EXPECT_EQ(out.size(), 320u) << "20 ms at 16 kHz";
  media_codec::VoiceDecoder unopened;
  EXPECT_FALSE(unopened.Decode(too_long.data(), 10, &out));
  EXPECT_FALSE(unopened.Open(7999, 1));
  EXPECT_FALSE(unopened.Open(16000, 3));
}

// The codec and camera libraries are loaded when first used; without one, what needs it
// refuses to open (and says why once) instead of the program failing to start.
TEST_F(VideoCodec, WithoutTheirLibrariesCodecsAndCamerasRefuseToOpen) {
  bool key = false;
  const std::vector<uint8_t> key_frame = Encode(0, &key);
  ASSERT_TRUE(key);
  media_codec::VideoSettings s;
  s.width = kWidth;
  s.height = kHeight;
  const char* missing = "libplinovo-no-such-library.so.0";
  struct Case {
    const char* what;
    const char* library;
    void (*reload)(const char*);
    std::string (*error)();
    std::function<bool()> opens;
  } cases[] = {
      {"video", "libvpx.so.7", media_codec::ReloadVpxForTests, media_codec::VpxLoadError,
       [&] {
         media_codec::Vp8Encoder encoder;
         media_codec::Vp8Decoder decoder;
         I420Picture picture;
         const bool decodes =
             decoder.Decode(key_frame.data(), key_frame.size(), 640, 480, &picture);
         EXPECT_EQ(encoder.Open(s), decodes);
         return decodes;
       }},
      {"voice", "libopus.so.0", media_codec::ReloadOpusForTests, media_codec::OpusLoadError,
       [] {
         media_codec::VoiceEncoder encoder;
         media_codec::VoiceDecoder decoder;
         const bool decodes = decoder.Open(16000, 1);
         EXPECT_EQ(encoder.Open(16000, 1, 0), decodes);
         return decodes;
       }},
      {"camera", "libv4l2.so.0", platform::media::ReloadV4l2ForTests,
       platform::media::V4l2LoadError,
       [] {
         // /dev/null is no camera, so it is refused either way; without the library it is
         // not even opened.
         platform::media::VideoOpenResult why = platform::media::VideoOpenResult::kOk;
         EXPECT_EQ(platform::media::MachineV4l2()->Open("/dev/null", 320, 240, &why), nullptr);
         EXPECT_EQ(why, platform::media::VideoOpenResult::kFails);
         return platform::media::V4l2() != nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.reload(missing);
    EXPECT_FALSE(c.opens());
    EXPECT_NE(c.error().find(std::string("cannot load ") + "the "), std::string::npos);
    EXPECT_NE(c.error().find(missing), std::string::npos) << c.error();
    c.reload(c.library);
    EXPECT_TRUE(c.opens());
    EXPECT_EQ(c.error(), "");
  }
}

TEST(RelayWire, CompressedPayloadsAreCheckedBeforeUse) {
  using media_relay::Header;
  using media_relay::Kind;
  const std::vector<uint8_t> vp8(100, 7);
  const std::vector<std::vector<uint8_t>> packets = {{1, 2, 3}, {4, 5}};
  const auto video = media_relay::VideoPayload(160, 120, 9, true, vp8);
  const auto audio = media_relay::AudioPayload(22050, 1, 40, packets);
  struct Case {
    const char* what;
    Kind kind;
    std::vector<uint8_t> payload;
    bool accepted;
  };
  auto changed = [](std::vector<uint8_t> p, size_t at, uint8_t value) {
    p[at] = value;
    return p;
  };
  std::vector<uint8_t> cut = audio;
  cut.pop_back();
  std::vector<uint8_t> longer = audio;
  longer.push_back(0);
  const Case cases[] = {
      {"video", Kind::kVideo, video, true},
      {"video without a frame", Kind::kVideo,
       std::vector<uint8_t>(video.begin(), video.begin() + 12), false},
      {"video flags 2", Kind::kVideo, changed(video, 8, 2), false},
      {"video width 0", Kind::kVideo, changed(changed(video, 0, 0), 1, 0), false},
      {"video height 481", Kind::kVideo, changed(changed(video, 2, 0xE1), 3, 1), false},
      {"audio", Kind::kAudio, audio, true},
      {"audio cut", Kind::kAudio, cut, false},
      {"audio with a byte after the packets", Kind::kAudio, longer, false},
      {"audio packet count 0", Kind::kAudio, changed(audio, 6, 0), false},
      {"audio packet count 3", Kind::kAudio, changed(audio, 6, 3), false},
      {"audio packet length 0", Kind::kAudio, changed(audio, 12, 0), false},
      {"audio 3 channels", Kind::kAudio, changed(audio, 4, 3), false},
      {"key request", Kind::kKeyRequest, {}, true},
      {"key request with bytes", Kind::kKeyRequest, {1}, false},
  };
  for (const Case& c : cases) {
    Header h;
    h.kind = c.kind;
    h.length = static_cast<uint32_t>(c.payload.size());
    EXPECT_EQ(media_relay::CheckPayload(h, c.payload.data(), c.payload.size()), c.accepted)
        << c.what;
  }
  const media_relay::VideoFrame v = media_relay::ReadVideo(video.data(), video.size());
  EXPECT_TRUE(v.key);
  EXPECT_EQ(v.sequence, 9u);
  EXPECT_EQ(v.bytes, vp8.size());
  const media_relay::AudioBlock a = media_relay::ReadAudio(audio.data(), audio.size());
  ASSERT_EQ(a.packets.size(), 2u);
  EXPECT_EQ(a.sequence, 40u);
  EXPECT_EQ(a.packets[1].bytes, 2u);
  EXPECT_EQ(a.packets[1].data[0], 4);
}

// Polls `done` until it holds, at most `ms` stretched by the machine's load.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A publisher of our own on the relay: frames go out as we choose, and the key-frame requests
// the relay passes on are read back.
TEST_F(VideoCodec, ALostFrameMakesTheSubscriberAskThePublisherForAKeyFrame) {
  constexpr sitesim::MediaRelay::Key kRoom = {1, 2,  3,  4,  5,  6,  7,  8,
                                              9, 10, 11, 12, 13, 14, 15, 16};
  constexpr sitesim::MediaRelay::Key kPublisher = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  kydec_test::SetSoundOutput(false);
  sitesim::MediaRelay relay;
  ASSERT_EQ(relay.Start(), 0);
  relay.AllowSubscriberKey(kRoom);
  relay.SetPublisherKey(kPublisher, kRoom, 7);

  std::atomic<bool> stop{false};
  media_relay::Socket publisher;
  ASSERT_TRUE(publisher.Connect("127.0.0.1", relay.port(), 2000, stop));
  media_relay::Header h;
  h.kind = media_relay::Kind::kPublisherHello;
  ASSERT_TRUE(publisher.Send(h, kPublisher.data(), kPublisher.size()));
  std::atomic<int> key_requests{0};
  std::thread reader([&] {
    media_relay::Header in;
    std::vector<uint8_t> payload;
    while (publisher.Receive(&in, &payload))
      if (in.kind == media_relay::Kind::kKeyRequest && in.stream == 7) ++key_requests;
  });
  ASSERT_TRUE(WaitFor([&] { return relay.counts().publishers == 1; }, 5000));

  HWND window = media_test::MakeWindow(80, 60);
  const KYDEC_HANDLE d = KYDEC_New();
  DWORD words[4];
  std::memcpy(words, kRoom.data(), 16);
  ASSERT_EQ(1, KYDEC_StartStream(d, u"127.0.0.1", relay.port(), 0, 0, words[0], words[1], words[2],
                                 words[3], 1, nullptr));
  ASSERT_EQ(1, KYDEC_StartDecode2(d, 3, 7, window, 0, nullptr, nullptr));
  ASSERT_TRUE(WaitFor([&] { return key_requests.load() >= 1; }, 5000))
      << "subscribing asks the publisher for a key frame";

  // A frame that must depend on the one before (`inter`) is encoded again until it is an inter
  // frame: the encoder may make a key frame of its own accord (its real-time mode adapts to how
  // long encoding takes).
  auto send = [&](uint32_t n, bool inter = false) {
    bool key = false;
    auto frame = Encode(n, &key);
    for (int attempt = 0; inter && key && attempt < 8; ++attempt) frame = Encode(n, &key);
    ASSERT_FALSE(inter && key) << "frame " << n << " stays a key frame";
    h.kind = media_relay::Kind::kVideo;
    const auto payload = media_relay::VideoPayload(kWidth, kHeight, n, key, frame);
    ASSERT_TRUE(publisher.Send(h, payload.data(), payload.size()));
  };
  send(0);
  send(1);
  ASSERT_TRUE(WaitFor([&] { return kydec_test::Counters(d, 3).delivered == 2; }, 5000));
  const int before = key_requests.load();
  bool skipped_key = false;
  Encode(2, &skipped_key);  // frame 2 never reaches the relay
  send(3, true);
  ASSERT_TRUE(WaitFor([&] { return key_requests.load() > before; }, 5000));
  EXPECT_EQ(kydec_test::Counters(d, 3).delivered, 2u) << "frame 3 needs frame 2";
  EXPECT_GE(kydec_test::Counters(d, 3).refused, 1u);
  encoder_.ForceKeyFrame();
  send(4);
  EXPECT_TRUE(WaitFor([&] { return kydec_test::Counters(d, 3).delivered == 3; }, 5000));

  // Paused video decodes nothing; playing again starts from a key frame it asks for.
  ASSERT_EQ(1, KYDEC_PlayPause(d, 3, 0));
  const kydec_test::ChannelCounters paused = kydec_test::Counters(d, 3);
  send(5, true);
  send(6, true);
  const int asked = key_requests.load();
  ASSERT_EQ(1, KYDEC_PlayPause(d, 3, KYDEC_PLAY_VIDEO));
  send(7, true);
  ASSERT_TRUE(WaitFor([&] { return key_requests.load() > asked; }, 5000));
  EXPECT_EQ(kydec_test::Counters(d, 3).delivered, paused.delivered) << "no key frame yet";
  encoder_.ForceKeyFrame();
  send(8);
  EXPECT_TRUE(WaitFor([&] { return kydec_test::Counters(d, 3).delivered == 4; }, 5000));

  // Garbage in a well-formed message: refused, nothing drawn, no crash, a key frame asked for.
  h.kind = media_relay::Kind::kVideo;
  const uint64_t refused = kydec_test::Counters(d, 3).refused;
  const auto junk =
      media_relay::VideoPayload(kWidth, kHeight, 9, true, std::vector<uint8_t>(900, 0x9d));
  ASSERT_TRUE(publisher.Send(h, junk.data(), junk.size()));
  EXPECT_TRUE(WaitFor([&] { return kydec_test::Counters(d, 3).refused > refused; }, 5000));
  EXPECT_EQ(kydec_test::Counters(d, 3).delivered, 4u);

  KYDEC_Delete(d);
  publisher.Shutdown();
  reader.join();
  relay.Stop();
  kydec_test::SetSoundOutput(true);
}

}  // namespace
