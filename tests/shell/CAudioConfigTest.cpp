// CAudioConfig over the software mixer model: selectors with and without a multiplexer,
// volume maths against the control's bounds, missing lines and refused writes.
#include "shell/CAudioConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/media/mixer_model.h"
#include "shell/AudioDevices.h"

using namespace platform::media;

namespace {

// Builds simulated sound cards, opens CAudioConfig on them and checks what it reports and writes.
// Small builders assemble a card, the fixture installs it and opens side 1 (recording) and side 2
// (playback), and each fixture test then drives the shared config_ object. Writes are checked by
// reading back through CAudioConfig and, where the exact number matters, by RawValue, which opens
// the mixer separately so that an error in the percent conversion cannot cancel itself out. The
// last test covers the free device functions and needs no fixture.
MixerControlSpec Control(DWORD type, std::vector<LONG> values = {}, LONG min = 0, LONG max = 65535) {
  MixerControlSpec c;
  c.type = type;
  c.minimum = min;
  c.maximum = max;
  c.values = std::move(values);
  return c;
}

MixerLineSpec Line(DWORD type, const char16_t* name, std::vector<MixerControlSpec> controls) {
  return MixerLineSpec{type, name, true, std::move(controls)};
}

// A card whose recording destination has the given selector type (0: none) over microphone,
// line in and analog sources, and whose speakers carry 'speaker_volume' and a wave-out line.
AudioSystemSpec Card(DWORD selector, MixerControlSpec speaker_volume = Control(
                                         MIXERCONTROL_CONTROLTYPE_VOLUME, {0})) {
  AudioSystemSpec spec;
  spec.wave_in_names = {u"Test In"};
  spec.wave_out_names = {u"Test Out"};
  MixerDestinationSpec rec;
  rec.line = Line(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, u"Recording", {});
  // Three values give the selector one item for each of the three sources below, with item 1
  // chosen, which is why the tests first read GetMixLine() as 1. With selector 0 the destination
  // has no controls at all.
  if (selector != 0) rec.line.controls.push_back(Control(selector, {0, 1, 0}));
  rec.sources = {
      Line(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, u"Mic",
           {Control(MIXERCONTROL_CONTROLTYPE_VOLUME, {0}, 100, 1100),
            Control(MIXERCONTROL_CONTROLTYPE_ONOFF, {1}, 0, 1)}),
      Line(MIXERLINE_COMPONENTTYPE_SRC_LINE, u"Line", {Control(MIXERCONTROL_CONTROLTYPE_VOLUME)}),
      Line(MIXERLINE_COMPONENTTYPE_SRC_ANALOG, u"Analog", {Control(MIXERCONTROL_CONTROLTYPE_VOLUME)}),
  };
  MixerDestinationSpec play;
  play.line = Line(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, u"Speakers",
                   {speaker_volume, Control(MIXERCONTROL_CONTROLTYPE_MUTE, {0}, 0, 1)});
  play.sources = {Line(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, u"Wave",
                       {Control(MIXERCONTROL_CONTROLTYPE_VOLUME)})};
  spec.mixers = {{u"Rec Mixer", {rec}}, {u"Play Mixer", {play}}};
  // Wave-in device 0 belongs to mixer 0 and wave-out device 0 to mixer 1. The recording and
  // playback sides therefore open different mixers, and RawValue must be given the matching device
  // kind to find a line.
  spec.wave_in_mixer = {0};
  spec.wave_out_mixer = {1};
  return spec;
}

// The raw value of a control, read through a handle of our own.
LONG RawValue(DeviceKind by, DWORD component, DWORD control_type) {
  HMIXER mixer = nullptr;
  MixerLineInfo line;
  MixerControlInfo control;
  std::vector<LONG> values;
  EXPECT_TRUE(OpenMixer(by, 0, nullptr, &mixer));
  // The chain stops at the first failed lookup, so a control is never read with an id that was not
  // filled in. The result is kept in a variable so that the mixer is closed on failure too.
  bool ok = MixerGetLineByComponent(mixer, component, &line) &&
            MixerGetControlByType(mixer, line.line_id, control_type, &control) &&
            MixerGetValues(mixer, control.control_id, &values);
  CloseMixer(mixer);
  EXPECT_TRUE(ok);
  // The failure value lies outside the ranges used by these cards, so the caller's comparison
  // fails as well and cannot match by chance.
  return ok ? values.at(0) : -12345;
}

// GoogleTest builds a new fixture for each test, so config_ starts unopened and no selection or
// volume carries over between tests.
class AudioConfigTest : public ::testing::Test {
 protected:
  void Install(const AudioSystemSpec& spec) {
    InstallAudioSystem(spec);
    // A failed ASSERT here returns from Install alone; the calling test carries on and its own
    // expectations then run against a side that is not open.
    ASSERT_TRUE(config_.Open(1, 0));
    ASSERT_TRUE(config_.Open(2, 0));
  }
  void TearDown() override {
    // The mixers are closed while the system they were opened on is still installed; the reset
    // comes after.
    config_.Close();
    ResetAudioSystem();
  }
  CAudioConfig config_;
};

TEST_F(AudioConfigTest, MultiplexerAndMixerSelectorsBothWork) {
  for (DWORD selector : {MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLTYPE_MIXER}) {
    SCOPED_TRACE(selector);
    Install(Card(selector));
    EXPECT_EQ(3, config_.GetMixerLineNUM());
    EXPECT_EQ(1, config_.GetMixLine());
    EXPECT_TRUE(config_.SetMixLine(2));
    EXPECT_EQ(2, config_.GetMixLine());
    EXPECT_FALSE(config_.SetMixLine(3));
    EXPECT_FALSE(config_.SetMixLine(-1));
    WCHAR name[8];
    EXPECT_TRUE(config_.GetMixerLineName(0, name, 8));
    EXPECT_EQ(std::u16string(u"Mic"), name);
    EXPECT_FALSE(config_.GetMixerLineName(3, name, 8));
    EXPECT_TRUE(config_.HasMuxSource(1, 1));
    EXPECT_TRUE(config_.HasMuxSource(1, 3));
    // Source kinds count from 1: microphone 1, line in 2, analog 3, wave-out 4. The wave-out line
    // exists on this card, but on the playback side, so the recording selector does not offer it.
    EXPECT_FALSE(config_.HasMuxSource(1, 4));
    EXPECT_EQ(-1, config_.FindMuxSourceLine(1, 8));
  }
}

TEST_F(AudioConfigTest, WithoutSelectorTheSelectorOperationsFail) {
  Install(Card(0));
  EXPECT_EQ(-1, config_.GetMixerLineNUM());
  EXPECT_EQ(-1, config_.GetMixLine());
  EXPECT_FALSE(config_.SetMixLine(0));
  EXPECT_FALSE(config_.HasMuxSource(1, 1));
  // Failure reads as volume 0 here, not -1, so a caller cannot tell a missing selector from a
  // silent source by this value.
  EXPECT_EQ(0, config_.GetMuxSourceVolume(1, 1));
  EXPECT_FALSE(config_.SetMuxItemVolume(50, 0));
  // The source lines are still there for the caller to list instead.
  EXPECT_EQ(3, config_.GetSourceLineCount(1));
  EXPECT_EQ(3, config_.GetSourceLineType(1, 2));
}

TEST_F(AudioConfigTest, VolumeUsesTheControlsMinimum) {
  Install(Card(MIXERCONTROL_CONTROLTYPE_MUX));
  ASSERT_EQ(3, config_.GetMixerLineNUM());
  // Microphone volume runs from 100 to 1100.
  struct Case {
    int percent;
    LONG raw;
    // Raw is minimum + percent * (maximum - minimum) / 100, so 50 gives 100 + 50 * 1000 / 100 =
    // 600. Percentages outside 0 to 100 set the maximum, and that includes -1, which does not mean
    // silence.
    int read_back;
  } cases[] = {{0, 100, 0}, {50, 600, 50}, {100, 1100, 100}, {150, 1100, 100}, {-1, 1100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_TRUE(config_.SetMuxSourceVolume(1, c.percent, 1));
    EXPECT_EQ(c.raw, RawValue(DeviceKind::kWaveIn, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                              MIXERCONTROL_CONTROLTYPE_VOLUME));
    EXPECT_EQ(c.read_back, config_.GetMuxSourceVolume(1, 1));
    // The route through the selector and the direct route by line kind must reach the same
    // microphone control.
    EXPECT_EQ(c.read_back, config_.GetLineVolume(1, 1));
  }
  // The setter takes side, percent, kind, while the getter takes side, kind. Here 25 percent gives
  // 100 + 250 = 350.
  EXPECT_EQ(1, config_.SetLineVolume(1, 25, 1));
  EXPECT_EQ(350, RawValue(DeviceKind::kWaveIn, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                          MIXERCONTROL_CONTROLTYPE_VOLUME));
  // Item 2 of the selector is the analog line (0 to 65535).
  EXPECT_TRUE(config_.SetMuxItemVolume(100, 2));
  EXPECT_EQ(65535, RawValue(DeviceKind::kWaveIn, MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
                            MIXERCONTROL_CONTROLTYPE_VOLUME));
  EXPECT_FALSE(config_.SetMuxItemVolume(100, 3));
}

TEST_F(AudioConfigTest, SpeakerVolumeEndsAndOddBounds) {
  Install(Card(MIXERCONTROL_CONTROLTYPE_MUX));
  // Kind 0 means the destination line itself, here the speakers, not one of its sources.
  EXPECT_EQ(1, config_.SetLineVolume(2, 150, 0));
  EXPECT_EQ(100, config_.GetLineVolume(2, 0));
  EXPECT_EQ(1, config_.SetLineVolume(2, 0, 0));
  EXPECT_EQ(0, config_.GetLineVolume(2, 0));

  // Bounds that cannot be read: the range is taken as 0 to 65535.
  MixerControlSpec unreadable = Control(MIXERCONTROL_CONTROLTYPE_VOLUME, {0}, 0, 65535);
  unreadable.bounds_readable = false;
  config_.Close();
  Install(Card(MIXERCONTROL_CONTROLTYPE_MUX, unreadable));
  EXPECT_EQ(1, config_.SetLineVolume(2, 50, 0));
  EXPECT_EQ(32767, RawValue(DeviceKind::kWaveOut, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                            MIXERCONTROL_CONTROLTYPE_VOLUME));
  // Both conversions drop the fraction: 50 percent of 65535 is 32767.5, stored as 32767, and 32767
  // * 100 / 65535 is 49.99, read as 49. A round trip can thus lose one percent.
  EXPECT_EQ(49, config_.GetLineVolume(2, 0));

  // A control with a single value: no division by zero, writes its one value.
  config_.Close();
  Install(Card(MIXERCONTROL_CONTROLTYPE_MUX, Control(MIXERCONTROL_CONTROLTYPE_VOLUME, {7}, 7, 7)));
  EXPECT_EQ(1, config_.SetLineVolume(2, 60, 0));
  EXPECT_EQ(0, config_.GetLineVolume(2, 0));

  // A control that refuses writes.
  MixerControlSpec locked = Control(MIXERCONTROL_CONTROLTYPE_VOLUME, {0});
  locked.writable = false;
  config_.Close();
  Install(Card(MIXERCONTROL_CONTROLTYPE_MUX, locked));
  // The three results differ: 1 when the volume was written, 0 when the control exists but refuses
  // the write, and -1 when the line or its volume control is missing.
  EXPECT_EQ(0, config_.SetLineVolume(2, 60, 0));
}

TEST_F(AudioConfigTest, MissingLinesAndControls) {
  Install(Card(MIXERCONTROL_CONTROLTYPE_MUX));
  EXPECT_FALSE(config_.HasSourceLine(2, 1));  // no microphone on the playback side
  EXPECT_EQ(-1, config_.GetSourceLineId(2, 1));
  // A missing line counts as muted, so 1 does not prove that a mute control exists.
  EXPECT_EQ(1, config_.GetLineMute(2, 1));
  EXPECT_FALSE(config_.SetLineMute(2, 0, 1));
  EXPECT_EQ(-1, config_.SetLineVolume(2, 50, 1));
  EXPECT_EQ(0, config_.GetLineVolume(2, 1));
  EXPECT_EQ(-1, config_.SetLineVolume(1, 50, 0));  // recording destination has no volume
  EXPECT_EQ(-1, config_.SetLineVolume(1, 50, 12));  // kinds past the table find nothing
  // Another side finds nothing at all.
  EXPECT_EQ(-1, config_.GetSourceLineCount(3));
  EXPECT_FALSE(config_.HasSourceLine(0, 0));
  EXPECT_FALSE(config_.Open(3, 0));
  EXPECT_FALSE(config_.Open(1, 5));  // the old recording mixer is closed first
  // A failed Open leaves that side closed and does not fall back to the earlier mixer. Side 1 has
  // to be opened again before the microphone checks below.
  EXPECT_EQ(-1, config_.GetSourceLineCount(1));
  ASSERT_TRUE(config_.Open(1, 0));

  EXPECT_EQ(0, config_.GetLineMute(2, 0));
  EXPECT_TRUE(config_.SetLineMute(2, 1, 0));
  EXPECT_EQ(1, config_.GetLineMute(2, 0));

  // Starting from -1, a value no switch here holds, shows that GetMicBoost really fills the
  // argument. The 1 it returns is the initial state of the microphone's on/off control.
  int boost = -1;
  EXPECT_TRUE(config_.GetMicBoost(1, boost));
  EXPECT_EQ(1, boost);
  EXPECT_TRUE(config_.SetMicBoost(1, 0));
  EXPECT_TRUE(config_.GetMicBoost(1, boost));
  EXPECT_EQ(0, boost);
  EXPECT_FALSE(config_.GetMicBoost(2, boost));
}

TEST_F(AudioConfigTest, SourceLinesByIndex) {
  Install(Card(MIXERCONTROL_CONTROLTYPE_MUX));
  EXPECT_EQ(3, config_.GetSourceLineCount(1));
  EXPECT_EQ(1, config_.GetSourceLineCount(2));
  // The preset text shows that a failed call leaves the caller's buffer untouched.
  WCHAR name[16] = u"unchanged";
  EXPECT_FALSE(config_.GetSourceLineName(1, 3, name, 16));
  EXPECT_EQ(std::u16string(u"unchanged"), name);
  EXPECT_TRUE(config_.GetSourceLineName(1, 1, name, 16));
  EXPECT_EQ(std::u16string(u"Line"), name);
  // The size counts the terminator, so 4 leaves room for three characters of "Analog", and the cut
  // still counts as success.
  EXPECT_TRUE(config_.GetSourceLineName(1, 2, name, 4));  // cut to the buffer
  EXPECT_EQ(std::u16string(u"Ana"), name);
  EXPECT_EQ(1, config_.GetSourceLineType(1, 0));
  EXPECT_EQ(2, config_.GetSourceLineType(1, 1));
  // Indexes cover source lines alone: index 0 on the playback side is the wave-out line, not the
  // speakers.
  EXPECT_EQ(4, config_.GetSourceLineType(2, 0));
  EXPECT_EQ(-1, config_.GetSourceLineType(1, 3));
}

TEST_F(AudioConfigTest, CloseReportsThePlaybackMixer) {
  Install(Card(MIXERCONTROL_CONTROLTYPE_MUX));
  EXPECT_EQ(MMSYSERR_NOERROR, config_.Close());
  // Nothing is open any more, so a second Close reports an invalid handle and does no harm. The
  // first one closed both sides, as the two queries below confirm.
  EXPECT_EQ(MMSYSERR_INVALHANDLE, config_.Close());
  EXPECT_EQ(-1, config_.GetMixerLineNUM());
  EXPECT_EQ(-1, config_.GetSourceLineCount(2));
}

TEST(AudioDevicesTest, CountsNamesAndDefaultFormat) {
  InstallAudioSystem(Card(MIXERCONTROL_CONTROLTYPE_MUX));
  // Device kind 0 counts mixers, 1 wave inputs and 2 wave outputs; an unknown kind counts as 0
  // devices.
  EXPECT_EQ(2, GetAudioDeviceCount(0));
  EXPECT_EQ(1, GetAudioDeviceCount(1));
  EXPECT_EQ(1, GetAudioDeviceCount(2));
  EXPECT_EQ(0, GetAudioDeviceCount(3));
  WCHAR name[260] = u"x";
  EXPECT_TRUE(GetAudioDeviceName(1, 0, name, 260));
  EXPECT_EQ(std::u16string(u"Test In"), name);
  EXPECT_TRUE(GetAudioDeviceName(0, 1, name, 260));
  EXPECT_EQ(std::u16string(u"Play Mixer"), name);
  EXPECT_FALSE(GetAudioDeviceName(2, 1, name, 260));
  EXPECT_FALSE(GetAudioDeviceName(4, 0, name, 260));
  // This test has no fixture to clean up after it, and the default format is filled in without an
  // installed audio system.
  ResetAudioSystem();

  WAVEFORMATEX format;
  InitDefaultWaveFormat(&format);
  EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
  EXPECT_EQ(1, format.nChannels);
  EXPECT_EQ(11025u, DWORD{format.nSamplesPerSec});
  // The derived fields must agree with the others: block align is 1 channel * 16 bits / 8 = 2
  // bytes, and 11025 samples * 2 bytes = 22050 bytes per second.
  EXPECT_EQ(22050u, DWORD{format.nAvgBytesPerSec});
  EXPECT_EQ(2, format.nBlockAlign);
  EXPECT_EQ(16, format.wBitsPerSample);
}

}  // namespace
