// The machine's audio devices as the audio system's wave devices: whatever SDL2 reports here
// (often nothing on a build machine), the lists are the machine's, each device attached to the
// software mixer, and opening a device that does not exist fails instead of recording silence.
#include "platform/media/machine_audio.h"

#include <gtest/gtest.h>

#include "platform/media/wave_in.h"

namespace {

using namespace platform::media;

TEST(MachineAudioTest, ListsOnlyTheMachinesDevicesWithTheSoftwareMixer) {
  const AudioSystemSpec spec = MachineAudioSystem();
  EXPECT_TRUE(spec.machine_devices);
  for (const std::u16string& name : spec.wave_in_names) {
    EXPECT_FALSE(name.empty());
    EXPECT_NE(u"Software Mixer Input", name);  // never an invented device
  }
  EXPECT_EQ(spec.wave_in_names.size(), spec.wave_in_mixer.size());
  EXPECT_EQ(spec.wave_out_names.size(), spec.wave_out_mixer.size());

  // A machine list whose microphone cannot be opened: the open fails (busy or gone).
  AudioSystemSpec gone = spec;
  gone.wave_in_names = {u"No Such Microphone 7f3a"};
  gone.wave_in_mixer = {0};
  InstallAudioSystem(gone);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
  HWAVEIN wave = nullptr;
  EXPECT_EQ(MMSYSERR_ALLOCATED, waveInOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(nullptr, wave);
  ResetAudioSystem();
}

}  // namespace
