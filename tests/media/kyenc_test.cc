// The capture library: format words, colour conversion, the test cameras' frames, microphone
// blocks from the wave-in source, device lists and stopping with no callback afterwards.
#include "platform/media/kyenc/kyenc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/media/mixer_model.h"
#include "platform/media/wave_in.h"
#include "platform/wnd/test_harness.h"
#include "tests/media/media_test_window.h"
#include "tests/test_patience.h"

namespace {

// A picture request inside all the limits. Each refusal case starts from a copy and changes one
// field, so a 0 can only come from that field. In order the values are width, height, frame rate,
// quality, bit rate and key interval, with one more word at the end.
KYENC_VIDEO_FORMAT GoodVideo() { return {320, 240, 10, 0, 256000, 30, 0}; }
// channels_bits packs two numbers: the channel count in the low 16 bits and the bits per sample in
// the high 16, here mono and 16 bits. The byte rate agrees with the rest: 16000 samples of 2 bytes
// make 32000. The block length is left at 0, which is accepted although 19 ms is not.
KYENC_AUDIO_FORMAT GoodAudio() { return {16000, 1 | (16u << 16), 32000, 2, 0, {0, 0, 0}}; }

class Kyenc : public ::testing::Test {
 protected:
  // In manual mode a test produces each camera frame itself with PushFrame. Tests that need the
  // real capture threads switch it off before they start a device.
  void SetUp() override { kyenc_test::SetManual(true); }
  void TearDown() override {
    // The encoder goes first, while the mode and the wave-in source it was started with are still
    // in place. Only then are these process-wide settings put back for the next test.
    if (encoder_) kyenc_delete(encoder_);
    kyenc_test::SetManual(false);
    platform::media::SetWaveInSource(nullptr);
  }
  // Created on first use, so a test can arrange a failure or clear the call log beforehand. A
  // failed kyenc_new gives 0, which is not taken for an encoder: the next call tries again.
  KYENC_HANDLE Encoder() {
    if (!encoder_) encoder_ = kyenc_new();
    return encoder_;
  }
  // Built with the fixture and destroyed after TearDown, so it outlives the encoder that TearDown
  // deletes.
  platform::wnd::Harness harness_;
  KYENC_HANDLE encoder_ = 0;
};

TEST_F(Kyenc, FormatWordsOutsideTheirRangesAreRefused) {
  struct VideoCase {
    const char* what;
    void (*change)(KYENC_VIDEO_FORMAT&);
    int expected;
  };
  const VideoCase video[] = {
      {"the room server's format", [](KYENC_VIDEO_FORMAT&) {}, 1},
      {"smallest", [](KYENC_VIDEO_FORMAT& f) { f = {16, 16, 1, 0, 8000, 1, 0xFF}; }, 1},
      {"largest", [](KYENC_VIDEO_FORMAT& f) { f = {640, 480, 30, 100, 4000000, 300, 0}; }, 1},
      {"odd width", [](KYENC_VIDEO_FORMAT& f) { f.width = 321; }, 0},
      {"width 0", [](KYENC_VIDEO_FORMAT& f) { f.width = 0; }, 0},
      {"width 642", [](KYENC_VIDEO_FORMAT& f) { f.width = 642; }, 0},
      {"height 481", [](KYENC_VIDEO_FORMAT& f) { f.height = 481; }, 0},
      {"frame rate 0", [](KYENC_VIDEO_FORMAT& f) { f.frame_rate = 0; }, 0},
      {"frame rate 31", [](KYENC_VIDEO_FORMAT& f) { f.frame_rate = 31; }, 0},
      {"quality 101", [](KYENC_VIDEO_FORMAT& f) { f.quality = 101; }, 0},
      {"bit rate 7999", [](KYENC_VIDEO_FORMAT& f) { f.bit_rate = 7999; }, 0},
      {"key interval 0", [](KYENC_VIDEO_FORMAT& f) { f.key_interval = 0; }, 0},
  };
  // The accepted formats are started one after another on the same encoder with no stop between
  // them, so a start must also succeed when video has already been started.
  for (const VideoCase& c : video) {
    KYENC_VIDEO_FORMAT f = GoodVideo();
    c.change(f);
    EXPECT_EQ(c.expected, kyenc_start_video(Encoder(), 1, f, nullptr, nullptr, nullptr, nullptr, 0))
        << c.what;
  }
  struct AudioCase {
    const char* what;
    void (*change)(KYENC_AUDIO_FORMAT&);
    int expected;
  };
  const AudioCase audio[] = {
      {"the room server's format", [](KYENC_AUDIO_FORMAT&) {}, 1},
      {"8-bit stereo, 20 ms blocks",
       [](KYENC_AUDIO_FORMAT& f) {
         // bytes_per_sample counts one channel: 8-bit stereo gives 1, although a sample of both
         // channels takes 2 bytes. A byte rate of 0 is accepted, and so are non-zero values in the
         // last three fields.
         f = {8000, 2 | (8u << 16), 0, 1, 20, {7, 7, 7}};
       },
       1},
      {"rate 7999", [](KYENC_AUDIO_FORMAT& f) { f.sample_rate = 7999; }, 0},
      {"rate 48001", [](KYENC_AUDIO_FORMAT& f) { f.sample_rate = 48001; }, 0},
      {"three channels", [](KYENC_AUDIO_FORMAT& f) { f.channels_bits = 3 | (16u << 16); }, 0},
      {"no channels", [](KYENC_AUDIO_FORMAT& f) { f.channels_bits = 16u << 16; }, 0},
      {"4 bits", [](KYENC_AUDIO_FORMAT& f) { f.channels_bits = 1 | (4u << 16); }, 0},
      {"bytes per sample disagree", [](KYENC_AUDIO_FORMAT& f) { f.bytes_per_sample = 1; }, 0},
      {"byte rate too high", [](KYENC_AUDIO_FORMAT& f) { f.byte_rate = 192001; }, 0},
      {"block 19 ms", [](KYENC_AUDIO_FORMAT& f) { f.block_ms = 19; }, 0},
      {"block 1001 ms", [](KYENC_AUDIO_FORMAT& f) { f.block_ms = 1001; }, 0},
  };
  for (const AudioCase& c : audio) {
    KYENC_AUDIO_FORMAT f = GoodAudio();
    c.change(f);
    EXPECT_EQ(c.expected, kyenc_start_audio(Encoder(), 101, f, nullptr, 0, nullptr, 0)) << c.what;
  }
  // Devices of the wrong kind or unknown ids.
  EXPECT_EQ(0,
            kyenc_start_video(Encoder(), 101, GoodVideo(), nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(0, kyenc_start_audio(Encoder(), 1, GoodAudio(), nullptr, 0, nullptr, 0));
  // 0 is what a failed kyenc_new returns, so a start with it has to be refused like any other bad
  // handle.
  EXPECT_EQ(0, kyenc_start_video(0, 1, GoodVideo(), nullptr, nullptr, nullptr, nullptr, 0));
}

TEST_F(Kyenc, DeviceListHasTheTestCamerasThenTheMicrophonesAndAnEnd) {
  KYENC_DEVICEINFO* list = kyenc_enum_device();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(std::u16string(list[0].name), u"Test Camera");
  EXPECT_EQ(list[0].kind, static_cast<DWORD>(KYENC_DEVICE_VIDEO));
  EXPECT_EQ(std::u16string(list[1].name), u"Test Camera 2");
  // Counting starts behind the two cameras. The first microphone, at index 2, has id 101, the next
  // 102. The list has no length: an entry with a null name ends it. Without microphones the loop
  // does not run and n - 2 is 0, as waveInGetNumDevs must then say.
  size_t n = 2;
  for (; list[n].name; ++n) {
    EXPECT_EQ(list[n].kind, static_cast<DWORD>(KYENC_DEVICE_AUDIO_IN));
    EXPECT_EQ(list[n].id, 101 + (n - 2));
  }
  EXPECT_EQ(n - 2, waveInGetNumDevs());
  EXPECT_EQ(list[n].id, 0u);
  kyenc_free_deviceinfo(list);
}

// Two pixel pairs per row, two rows: white|black over red|blue (studio-range YUY2).
TEST_F(Kyenc, ColorConvertGivesRowsInTheConvertedHeadersOrder) {
  // Four bytes hold two pixels as Y, U, Y, V, so a pair shares its colour and differs only in
  // brightness. White and black can share a pair because both have the neutral 128 for U and V;
  // red and blue need a pair each.
  const uint8_t yuy2[] = {
      235, 128, 16, 128, 235, 128, 16, 128,  // top row: white, black, white, black
      81,  90,  81, 240, 41,  240, 41, 110,  // bottom row: red, red, blue, blue
  };
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 4;
  h.biHeight = 2;
  h.biBitCount = 16;
  h.biCompression = KYENC_FOURCC_YUY2;
  // 4 pixels of 3 bytes make 12, already a multiple of 4, so these rows have no padding and the
  // second one starts at offset 12.
  ASSERT_EQ(KyencRgb24Bytes(h), 2u * 12u);
  std::vector<uint8_t> out(KyencRgb24Bytes(h));
  ASSERT_EQ(1, kyenc_color_convert(yuy2, out.data(), &h));
  // The bytes are in B, G, R order. Conversion does not land exactly on the pure colours: red from
  // Y 81 and V 240 is about 1.164 * 65 + 1.596 * 112 = 254, hence the margin of 3.
  auto near = [](const uint8_t* p, int b, int g, int r) {
    return std::abs(p[0] - b) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - r) <= 3;
  };
  // Bottom-up: the first row in the buffer is the picture's bottom row.
  EXPECT_TRUE(near(&out[0], 0, 0, 255)) << int(out[0]) << "," << int(out[1]) << "," << int(out[2]);
  EXPECT_TRUE(near(&out[12], 255, 255, 255));
  EXPECT_TRUE(near(&out[15], 0, 0, 0));
  h.biHeight = -2;  // top-down
  ASSERT_EQ(1, kyenc_color_convert(yuy2, out.data(), &h));
  EXPECT_TRUE(near(&out[0], 255, 255, 255));
  EXPECT_TRUE(near(&out[12], 0, 0, 255));

  struct Bad {
    const char* what;
    LONG width, height;
    DWORD compression;
  } bad[] = {{"odd width", 3, 2, KYENC_FOURCC_YUY2},
             {"zero height", 4, 0, KYENC_FOURCC_YUY2},
             {"huge width", 1 << 20, 2, KYENC_FOURCC_YUY2},
             {"huge negative height", 4, -(1 << 20), KYENC_FOURCC_YUY2},
             {"already RGB", 4, 2, BI_RGB}};
  for (const Bad& b : bad) {
    // out has room for 24 bytes and yuy2 for 16, so the huge sizes must be refused before any
    // pixel is read or written.
    BITMAPINFOHEADER x = h;
    x.biWidth = b.width;
    x.biHeight = b.height;
    x.biCompression = b.compression;
    EXPECT_EQ(0, kyenc_color_convert(yuy2, out.data(), &x)) << b.what;
  }
}

struct FrameLog {
  std::mutex mutex;
  int frames = 0;
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> first;
  HWND user = nullptr;
};
// The frame callback gets a window but no pointer to test data, so it finds its log here. While
// this is null it ignores frames.
FrameLog* g_frames = nullptr;

// Only the first frame is copied, with its header, so that the test can compare it after the
// callback has returned; later ones are just counted. Frames with a non-zero flag are left out.
int OnFrame(HWND user, const BYTE* frame, const BITMAPINFOHEADER* header, int flag) {
  if (!g_frames || flag != 0) return 0;
  std::lock_guard<std::mutex> lock(g_frames->mutex);
  if (g_frames->frames++ == 0) {
    g_frames->header = *header;
    g_frames->first.assign(frame, frame + header->biSizeImage);
    g_frames->user = user;
  }
  return 0;
}

TEST_F(Kyenc, CameraFramesReachTheCallbackAndThePreview) {
  FrameLog log;
  g_frames = &log;
  HWND preview = media_test::MakeWindow(80, 60);
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(1,
            kyenc_start_video(Encoder(), 1, GoodVideo(), OnFrame, preview, preview, preview, 1219));
  // In manual mode the callback has run by the time PushFrame returns, so the log can be checked
  // without waiting.
  ASSERT_TRUE(kyenc_test::PushFrame(Encoder()));
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.frames, 1);
    EXPECT_EQ(log.user, preview);
    EXPECT_EQ(log.header.biWidth, 320);
    EXPECT_EQ(log.header.biHeight, 240);
    EXPECT_EQ(log.header.biCompression, static_cast<DWORD>(KYENC_FOURCC_YUY2));
    EXPECT_EQ(log.first.size(), 320u * 240u * 2u);
  }
  std::vector<uint8_t> expected;
  // Frames are numbered from 1 after a start, and the picture depends on size, number and camera
  // name, so the same generator gives the exact bytes to expect.
  kyenc_test::MakeTestFrame(320, 240, 1, u"Test Camera", &expected);
  EXPECT_EQ(log.first, expected);
  std::vector<uint8_t> next;
  kyenc_test::MakeTestFrame(320, 240, 2, u"Test Camera", &next);
  EXPECT_NE(next, expected) << "the bars move from frame to frame";
  // The frame notice reaches the window, which hands it back; the preview then paints the
  // frame (the test window's class does nothing with 1219, so hand it back here).
  harness_.RunUntilIdle();
  EXPECT_EQ(1, kyenc_event(Encoder(), 0, KYENC_NOTIFY_FRAME));
  harness_.RunUntilIdle();
  // The colour has been through YUY2 and back, so yellow is accepted within 5 of 255, 255, 0.
  const COLORREF bar = media_test::PixelAt(preview, 5, 30);  // frame 1: the first bar is yellow
  EXPECT_GE(GetRValue(bar), 250);
  EXPECT_GE(GetGValue(bar), 250);
  EXPECT_LE(GetBValue(bar), 5);
  // Stopping comes before the log and the window go away, because until then the encoder may use
  // both.
  EXPECT_EQ(1, kyenc_stop_video(Encoder()));
  EXPECT_FALSE(kyenc_test::PushFrame(Encoder()));
  g_frames = nullptr;
  DestroyWindow(preview);
}

struct AudioLog {
  std::mutex mutex;
  int blocks = 0;
  int peak = 0;
  INT_PTR user = 0;
  WAVEFORMATEX format{};
};
AudioLog* g_audio = nullptr;

int OnAudio(INT_PTR user, const BYTE* pcm, int bytes, const WAVEFORMATEX* format) {
  if (!g_audio) return 0;
  std::lock_guard<std::mutex> lock(g_audio->mutex);
  ++g_audio->blocks;
  g_audio->user = user;
  g_audio->format = *format;
  // Reads the block as 16-bit samples, leaving out an odd last byte. memcpy avoids relying on the
  // alignment of pcm, and widening to int first lets -32768 count as 32768.
  for (int i = 0; i + 1 < bytes; i += 2) {
    int16_t s;
    std::memcpy(&s, pcm + i, 2);
    g_audio->peak = std::max(g_audio->peak, std::abs(int(s)));
  }
  return 0;
}

TEST_F(Kyenc, MicrophoneBlocksCarryTheWaveInSourcesSine) {
  kyenc_test::SetManual(false);  // the real wave-in driver thread
  platform::media::SetWaveInSource([](const WAVEFORMATEX& format, char* data, DWORD size) {
    for (DWORD i = 0; i + 1 < size; i += 2) {
      // At 16000 Hz a 500 Hz wave takes 32 samples and reaches 12000 at the eighth. A 20 ms block
      // of 320 samples holds ten whole waves, so the phase can restart at 0 in each block without
      // a jump.
      const auto s = static_cast<int16_t>(
          12000 * std::sin(2 * M_PI * 500.0 * (i / 2) / format.nSamplesPerSec));
      std::memcpy(data + i, &s, 2);
    }
  });
  AudioLog log;
  g_audio = &log;
  KYENC_AUDIO_FORMAT f = GoodAudio();
  f.block_ms = 20;
  ASSERT_EQ(1, kyenc_start_audio(Encoder(), 101, f, OnAudio, 5, nullptr, 0));
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(5000));
  // Ends at two blocks or at the time limit; the check on log.blocks further down tells which. The
  // lock is dropped before each sleep so that the callback can get in.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      if (log.blocks >= 2 || std::chrono::steady_clock::now() > limit) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(1, kyenc_stop_audio(Encoder()));
  // Counted once the stop has returned, then again after three block lengths. The lock is released
  // in between: held through the sleep, it would block a late callback and hide it.
  const int blocks_at_stop = [&] {
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.blocks;
  }();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_GE(log.blocks, 2);
  EXPECT_EQ(log.blocks, blocks_at_stop) << "no callback after the stop returned";
  EXPECT_EQ(log.user, 5);
  EXPECT_EQ(log.format.nSamplesPerSec, 16000u);
  EXPECT_EQ(log.format.wBitsPerSample, 16);
  // The software mixer's recording level applies to what the microphone gives.
  EXPECT_NEAR(log.peak, 12000 * platform::media::RecordingGain(0), 200);
  g_audio = nullptr;
}

// Set only after kyenc_delete has returned, so a callback that begins later is counted. Both
// variables are atomic because the callback runs on the capture thread.
std::atomic<bool> g_deleted{false};
std::atomic<int> g_after_delete{0};
int CountAfterDelete(HWND, const BYTE*, const BITMAPINFOHEADER*, int) {
  if (g_deleted) ++g_after_delete;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));  // widen the window for a race
  return 0;
}

TEST_F(Kyenc, DeleteWhileCapturingReturnsWithNoLaterCallback) {
  kyenc_test::SetManual(false);
  KYENC_VIDEO_FORMAT f = GoodVideo();
  f.frame_rate = 30;
  // A handle of its own rather than Encoder(): this test deletes it, and TearDown would otherwise
  // delete the same one again.
  const KYENC_HANDLE e = kyenc_new();
  ASSERT_EQ(1, kyenc_start_video(e, 2, f, CountAfterDelete, nullptr, nullptr, nullptr, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(1, kyenc_delete(e));
  g_deleted = true;
  // About three frame intervals at 30 frames a second, time enough for a capture that was still
  // running to call back.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(g_after_delete, 0);
  EXPECT_EQ(0, kyenc_stop_video(e)) << "the handle is gone";
  g_deleted = false;
}

TEST_F(Kyenc, FailNextFailsOnceAndTheCallLogRecordsTheCalls) {
  kyenc_test::ClearCallLog();
  kyenc_test::FailNext(kyenc_test::FailPoint::kNew);
  EXPECT_EQ(kyenc_new(), 0);
  const KYENC_HANDLE e = Encoder();
  EXPECT_NE(e, 0);
  kyenc_test::FailNext(kyenc_test::FailPoint::kPrepareTransfer);
  // Starts at a value other than 0, so the 0 checked below must have been written by the call.
  DWORD out = 7;
  EXPECT_EQ(0, kyenc_prepare_transfer(e, "!", &out));
  EXPECT_EQ(1, kyenc_prepare_transfer(e, nullptr, &out));
  EXPECT_EQ(out, 0u);
  // Entry 1 belongs to the kyenc_new inside Encoder(). Entry 2 is the call that was made to fail:
  // its arguments are logged all the same.
  const std::vector<std::string> log = kyenc_test::CallLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "kyenc_new failed");
  EXPECT_EQ(log[2], "kyenc_prepare_transfer option=!");
  EXPECT_EQ(log[3], "kyenc_prepare_transfer option=(null)");
}

}  // namespace
