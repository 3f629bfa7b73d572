// The machine's audio devices as the audio system's wave devices: whatever SDL2 reports here
// (often nothing on a build machine), the lists are the machine's, each device attached to the
// software mixer, and opening a device that does not exist fails instead of recording silence.
// A machine without a sound server or devices (made so here, whatever this machine has) gets
// empty wave lists, keeps the software mixer, and a recording fails with "no driver".
#include "platform/media/machine_audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/media/wave_in.h"
#include "tests/test_patience.h"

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

  // A machine list whose microphone cannot be opened: the open fails (busy or gone), once the
  // open is given time to answer (however loaded the machine is).
  SetCaptureAnswerWait(std::chrono::milliseconds(plinovo_test::PatientMs(20000)));
  AudioSystemSpec gone = spec;
  gone.wave_in_names = {u"No Such Microphone 7f3a"};
  gone.wave_in_mixer = {0};
  InstallAudioSystem(gone);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
  HWAVEIN wave = nullptr;
  EXPECT_EQ(MMSYSERR_ALLOCATED, waveInOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(nullptr, wave);
  SetCaptureAnswerWait(kCaptureAnswerWait);
  ResetAudioSystem();
}

// Sets environment variables for its lifetime and puts back what was there.
class ScopedEnvironment {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(MachineAudioTest, WithoutSoundServerOrDevicesTheSoftwareMixerStaysAndNothingRecords) {
  ScopedEnvironment env;
  // No sound server answers at that address, and SDL2 has no audio driver of that name.
  env.Set("PULSE_SERVER", "unix:/nonexistent/plinovo-machine-audio-test");
  env.Set("SDL_AUDIODRIVER", "plinovo-no-such-driver");
  const AudioSystemSpec spec = MachineAudioSystem();
  EXPECT_TRUE(spec.machine_devices);
  EXPECT_TRUE(spec.wave_in_names.empty());
  EXPECT_TRUE(spec.wave_out_names.empty());
  EXPECT_EQ(nullptr, spec.backend) << "the software mixer, not a sound server's";
  const AudioSystemSpec software = DefaultAudioSystem();
  ASSERT_EQ(software.mixers.size(), spec.mixers.size());

  EXPECT_EQ(0, InstallMachineAudioSystem()) << "no device found";
  EXPECT_EQ(0u, waveInGetNumDevs());
  EXPECT_EQ(0, DeviceCount(DeviceKind::kWaveOut));
  ASSERT_EQ(static_cast<int>(software.mixers.size()), DeviceCount(DeviceKind::kMixer));
  for (int i = 0; i < DeviceCount(DeviceKind::kMixer); ++i) {
    std::u16string name;
    EXPECT_TRUE(DeviceName(DeviceKind::kMixer, i, &name));
    EXPECT_EQ(software.mixers[static_cast<size_t>(i)].name, name);
  }
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
  HWAVEIN wave = nullptr;
  EXPECT_EQ(MMSYSERR_NODRIVER, waveInOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(nullptr, wave);
  ResetAudioSystem();
}

TEST(MachineAudioTest, TheListingTimeSystemStandsInUntilTheListingStartedLaterEnds) {
  ScopedEnvironment env;
  env.Set("PULSE_SERVER", "unix:/nonexistent/plinovo-machine-audio-test");
  env.Set("SDL_AUDIODRIVER", "plinovo-no-such-driver");
  InstallListingAudioSystem();
  EXPECT_EQ(0u, waveInGetNumDevs());
  EXPECT_EQ(0, DeviceCount(DeviceKind::kWaveOut));
  EXPECT_EQ(static_cast<int>(DefaultAudioSystem().mixers.size()), DeviceCount(DeviceKind::kMixer));
  // Nothing is being listed yet, so an ending program does not wait for a listing.
  EXPECT_FALSE(WaitForMachineAudioSystem(std::chrono::hours(1)));

  StartMachineAudioSystem();
  EXPECT_TRUE(WaitForMachineAudioSystem(std::chrono::milliseconds(plinovo_test::PatientMs(20000))));
  EXPECT_EQ(0u, waveInGetNumDevs());
  ResetAudioSystem();
}

}  // namespace
