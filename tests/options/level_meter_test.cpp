// The microphone level meter: the measurement, the bar, and a known tone through the whole
// chain (test source -> wave-in -> software mixer gain -> meter), where the mixer's volume,
// mute and boost change the level as computed.
#include <cstring>

#include "options/CWaveform.h"
#include "platform/media/mixer_model.h"
#include "platform/media/wave_in.h"
#include "shell/AudioDevices.h"
#include "shell/CAudioConfig.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/dialog_fixture.h"
#include "tests/test_patience.h"
#include "ui/SkinPaths.h"

namespace {

using platform::media::SetWaveInSource;

WAVEFORMATEX Format() {
  WAVEFORMATEX format;
  InitDefaultWaveFormat(&format);
  return format;
}

std::vector<char> Samples(std::initializer_list<int> values, size_t repeat) {
  std::vector<char> data;
  for (size_t r = 0; r < repeat; ++r)
    for (int v : values) {
      const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
      data.push_back(static_cast<char>(u & 0xFF));
      data.push_back(static_cast<char>(u >> 8));
    }
  return data;
}

// The level a full block of constant samples 'v' measures: 459 samples × v × 24 / 11025.
int LevelOf(int v) {
  const int64_t level = int64_t{459} * v * 24 / 11025;
  return level < 500 ? 0 : static_cast<int>(level);
}

TEST(LevelMeasure, Table) {
  const WAVEFORMATEX format = Format();
  ASSERT_EQ(918u, CWaveform::BufferLength(format));
  struct Case {
    const char* what;
    std::vector<char> data;
    int level;
  } cases[] = {
      {"silence", Samples({0}, 459), 0},
      {"steady 4000", Samples({4004}, 459), 4000},
      {"negative samples do not count", Samples({4004, -4004}, 230), 230 * 4004 * 24 / 11025},
      {"32767 does not count", Samples({32767}, 459), 0},
      {"just below the threshold", Samples({500}, 459), 0},
      {"501", Samples({502}, 459), 501},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.level,
              CWaveform::MeasureLevel(c.data.data(), static_cast<DWORD>(c.data.size()), format))
        << c.what;
  // An odd byte count: the incomplete last sample is never read (a poisoned byte after it
  // would add 0xFF.. if it were).
  std::vector<char> odd = Samples({20000}, 2);
  odd.push_back(static_cast<char>(0x10));
  const int two = CWaveform::MeasureLevel(odd.data(), 4, format);
  EXPECT_EQ(two, CWaveform::MeasureLevel(odd.data(), 5, format));
}

TEST(LevelMeasure, BarWidth) {
  EXPECT_EQ(0, CWaveform::BarWidth(200, 500));
  EXPECT_EQ(100, CWaveform::BarWidth(200, 4000));  // half
  EXPECT_EQ(12, CWaveform::BarWidth(200, 501));    // 6 per cent
  EXPECT_EQ(200, CWaveform::BarWidth(200, 8000));
}

// A constant test tone of 'value' on every sample.
void ConstantTone(int value) {
  SetWaveInSource([value](const WAVEFORMATEX&, char* data, DWORD size) {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(value));
    for (DWORD i = 0; i + 1 < size; i += 2) {
      data[i] = static_cast<char>(u & 0xFF);
      data[i + 1] = static_cast<char>(u >> 8);
    }
  });
}

class LevelMeterTest : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    ASSERT_TRUE(parent_.Make());
    parent_.MoveWindow(0, 0, 200, 40);
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(meter_.Create(u"", CRect(0, 0, 200, 19), &parent_));
    ASSERT_TRUE(config_.Open(1, 0));
    ASSERT_EQ(3, config_.GetMixerLineNUM());  // the selector operations need it first
    config_.SetLineVolume(1, 100, 0);         // recording destination
    config_.SetMuxSourceVolume(1, 100, 1);
    config_.SetLineMute(1, 0, 1);
    config_.SetMicBoost(1, 0);
  }
  void TearDown() override {
    meter_.Stop();
    SetWaveInSource({});
    config_.Close();
    platform::media::ResetAudioSystem();
    DialogTest::TearDown();
  }
  // Waits (real time: the driver records in real time) until the meter measures 'level'.
  bool Measures(int level) {
    return harness_.RunUntil([&] { return meter_.current_level() == level; },
                             plinovo_test::PatientMs(3000));
  }

  dialog_test::RecordingWindow parent_;
  CWaveform meter_;
  CAudioConfig config_;
};

// The level a tone of 'value' measures after the mixer's recording gain, which must be
// 'fraction' (within the rounding of percent to control range).
int Expected(int value, double fraction) {
  const double gain = platform::media::RecordingGain(0);
  EXPECT_NEAR(fraction, gain, 0.001);
  return LevelOf(static_cast<int>(value * gain));
}

TEST_F(LevelMeterTest, MixerVolumeMuteAndBoostChangeTheLevelAsComputed) {
  ConstantTone(4004);
  ASSERT_EQ(1, meter_.Start());
  EXPECT_TRUE(Measures(Expected(4004, 1.0))) << meter_.current_level();
  config_.SetMuxSourceVolume(1, 50, 1);  // microphone at half
  EXPECT_TRUE(Measures(Expected(4004, 0.5))) << meter_.current_level();
  config_.SetMicBoost(1, 1);  // boost doubles it again
  EXPECT_TRUE(Measures(Expected(4004, 0.5 * platform::media::kMicBoostGain)))
      << meter_.current_level();
  config_.SetLineVolume(1, 25, 0);  // the recording destination scales too
  EXPECT_TRUE(Measures(Expected(4004, 0.25))) << meter_.current_level();
  config_.SetLineMute(1, 1, 1);
  EXPECT_TRUE(Measures(0)) << meter_.current_level();
  // Stopping and starting again measures the new recording.
  EXPECT_TRUE(meter_.Stop());
  EXPECT_FALSE(meter_.is_open());
  config_.SetLineMute(1, 0, 1);
  ASSERT_EQ(1, meter_.Start());
  EXPECT_TRUE(Measures(Expected(4004, 0.25))) << meter_.current_level();
  EXPECT_GT(meter_.current_level(), 0);
}

TEST_F(LevelMeterTest, DisplayFollowsOnlyChangesAboveTheStep) {
  ConstantTone(1001);
  ASSERT_EQ(1, meter_.Start());
  ASSERT_TRUE(Measures(1000));
  harness_.Advance(50);
  EXPECT_EQ(1000, meter_.displayed_level());  // taken over after silence
  ConstantTone(1402);
  ASSERT_TRUE(Measures(1400));
  harness_.Advance(50);
  EXPECT_EQ(1000, meter_.displayed_level());  // 400 is too small a change
  ConstantTone(1503);
  ASSERT_TRUE(Measures(1501));
  harness_.Advance(50);
  EXPECT_EQ(1501, meter_.displayed_level());
  meter_.Stop();
  EXPECT_EQ(0, meter_.displayed_level());
}

TEST_F(LevelMeterTest, NoDeviceLeavesTheMeterStopped) {
  platform::media::AudioSystemSpec none;
  platform::media::InstallAudioSystem(none);
  EXPECT_EQ(0, meter_.Start());
  EXPECT_FALSE(meter_.is_open());
  EXPECT_FALSE(meter_.Stop());
}

// A driver that gives back empty blocks must not kill the meter: the block goes back and
// later blocks are measured.
TEST_F(LevelMeterTest, EmptyBlocksAreQueuedAgain) {
  std::atomic<int> calls{0};
  SetWaveInSource([&calls](const WAVEFORMATEX&, char* data, DWORD size) {
    if (++calls <= 2) return;  // silence first
    for (DWORD i = 0; i + 1 < size; i += 2) {
      data[i] = static_cast<char>(0xA4);  // 4004 = 0x0FA4
      data[i + 1] = 0x0F;
    }
  });
  ASSERT_EQ(1, meter_.Start());
  EXPECT_TRUE(Measures(LevelOf(4004)));
}

TEST_F(LevelMeterTest, PictureShowsHalfABarAtLevel4000) {
  CWaveform meter;
  const CString strip = GetSkinImagePath(GetSkinRootFolder(), u"testGress.bmp");
  ASSERT_TRUE(meter.Create(strip, CRect(0, 19, 200, 38), &parent_));
  ConstantTone(4004);
  ASSERT_EQ(1, meter.Start());
  ASSERT_TRUE(harness_.RunUntil([&] { return meter.current_level() == 4000; },
                                plinovo_test::PatientMs(3000)));
  harness_.Advance(50);
  EXPECT_EQ(4000, meter.displayed_level());
  meter.Invalidate();  // taking the level over after silence does not repaint by itself
  harness_.RunUntilIdle();
  dialog_test::SavedPicture picture(harness_, parent_.m_hWnd, "level_meter_4000");
  ASSERT_TRUE(picture.ok());
  // Bar colour on the left half, the empty scale on the right half.
  EXPECT_NE(picture.Pixel(50, 28), picture.Pixel(150, 28));
  EXPECT_EQ(picture.Pixel(120, 28), picture.Pixel(150, 28));
  meter.Stop();
}

}  // namespace
