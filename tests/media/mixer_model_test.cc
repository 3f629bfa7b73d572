// The mixer model: line and control addressing, selector values, bounds, change callbacks and
// handles that die with a newly installed system.
#include "platform/media/mixer_model.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::media;

// Drives the mixer functions through handles opened by device kind and index, walking from a
// handle to a line, from the line to a control and from there to its values. The audio system
// behind them is shared by the tests, so it is reset after each one; otherwise the system
// installed by one would be what the next one finds.
class MixerModelTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetAudioSystem(); }
};

TEST_F(MixerModelTest, DefaultSystemLinesAndSelector) {
  EXPECT_EQ(2, DeviceCount(DeviceKind::kMixer));
  HMIXER rec = nullptr;
  ASSERT_TRUE(OpenMixer(DeviceKind::kWaveIn, 0, nullptr, &rec));
  MixerLineInfo dest;
  ASSERT_TRUE(MixerGetLineByComponent(rec, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &dest));
  EXPECT_EQ(0u, dest.line_id);
  EXPECT_EQ(3u, dest.connections);
  MixerLineInfo mic;
  ASSERT_TRUE(MixerGetSource(rec, 0, 0, &mic));
  // A source's id has its index plus one in the high word and the destination in the low word:
  // source 0 of destination 0 is 0x10000. With three connections 0x30000 is the last, so 0x40000
  // finds nothing.
  EXPECT_EQ(0x10000u, mic.line_id);
  EXPECT_EQ(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, mic.component_type);
  MixerLineInfo again;
  ASSERT_TRUE(MixerGetLineById(rec, 0x30000u, &again));
  EXPECT_EQ(u"Stereo Mix", again.name);
  EXPECT_FALSE(MixerGetLineById(rec, 0x40000u, &again));

  MixerControlInfo mux;
  ASSERT_TRUE(MixerGetControlByType(rec, 0, MIXERCONTROL_CONTROLTYPE_MUX, &mux));
  EXPECT_EQ(3u, mux.items);
  std::vector<MixerListText> texts;
  ASSERT_TRUE(MixerGetListTexts(rec, mux.control_id, &texts));
  ASSERT_EQ(3u, texts.size());
  EXPECT_EQ(0x20000u, texts[1].line_id);
  EXPECT_FALSE(MixerSetValues(rec, mux.control_id, {1, 0}));  // wrong count
  // The selector stores whether an item is chosen, not the number given: 5 reads back as 1.
  ASSERT_TRUE(MixerSetValues(rec, mux.control_id, {0, 5, 0}));
  std::vector<LONG> values;
  ASSERT_TRUE(MixerGetValues(rec, mux.control_id, &values));
  EXPECT_EQ(std::vector<LONG>({0, 1, 0}), values);

  MixerControlInfo volume;
  ASSERT_TRUE(MixerGetControlByType(rec, mic.line_id, MIXERCONTROL_CONTROLTYPE_VOLUME, &volume));
  EXPECT_FALSE(MixerGetListTexts(rec, volume.control_id, &texts));
  ASSERT_TRUE(MixerSetValues(rec, volume.control_id, {70000}));  // kept within the bounds
  ASSERT_TRUE(MixerGetValues(rec, volume.control_id, &values));
  EXPECT_EQ(std::vector<LONG>({65535}), values);
  EXPECT_TRUE(CloseMixer(rec));
  EXPECT_FALSE(CloseMixer(rec));
}

TEST_F(MixerModelTest, ChangesReachEveryHandleOfTheMixerAndReinstallKillsHandles) {
  HMIXER a = nullptr, b = nullptr, other = nullptr;
  std::vector<std::pair<HMIXER, DWORD>> heard;
  auto listen = [&](HMIXER h, DWORD id) { heard.emplace_back(h, id); };
  ASSERT_TRUE(OpenMixer(DeviceKind::kWaveOut, 0, listen, &a));
  ASSERT_TRUE(OpenMixer(DeviceKind::kMixer, 1, listen, &b));  // the same mixer
  ASSERT_TRUE(OpenMixer(DeviceKind::kWaveIn, 0, listen, &other));
  MixerLineInfo speakers;
  MixerControlInfo mute;
  ASSERT_TRUE(MixerGetLineByComponent(a, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &speakers));
  ASSERT_TRUE(MixerGetControlByType(a, speakers.line_id, MIXERCONTROL_CONTROLTYPE_MUTE, &mute));
  ASSERT_TRUE(MixerSetValues(b, mute.control_id, {1}));
  // Checked with no wait, so the callbacks have run by the time the set returns. Both a and b hear
  // it, including the handle that made the change; the wave-in mixer's handle does not.
  ASSERT_EQ(2u, heard.size());
  EXPECT_EQ(mute.control_id, heard[0].second);

  AudioSystemSpec none;
  // A wave-in device with no mixer: its name can still be read, but opening a mixer through it
  // fails.
  none.wave_in_names = {u"No Mixer"};
  InstallAudioSystem(none);
  EXPECT_FALSE(MixerGetLineByComponent(a, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &speakers));
  EXPECT_FALSE(OpenMixer(DeviceKind::kWaveIn, 0, nullptr, &a));
  // The failed open must overwrite the old handle, which was not null until then.
  EXPECT_EQ(nullptr, a);
  EXPECT_FALSE(OpenMixer(DeviceKind::kWaveOut, 0, nullptr, &a));
  std::u16string name;
  EXPECT_TRUE(DeviceName(DeviceKind::kWaveIn, 0, &name));
  EXPECT_EQ(u"No Mixer", name);
  EXPECT_FALSE(DeviceName(DeviceKind::kWaveIn, 1, &name));
}

}  // namespace
