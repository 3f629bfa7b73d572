// The machine's mixer through a real sound server: a private pulseaudio daemon with a null sink
// and two null sources. Volumes, mutes, boost and the recording source set through the mixer
// model are what the server has (and the other way round), they survive the program and the
// server restarting, the chosen source is what is recorded, and without a server the software
// mixer is back.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/media/machine_audio.h"
#include "platform/media/mixer_model.h"
#include "platform/media/pulse_client.h"
#include "platform/media/pulse_mixer.h"
#include "platform/media/sdl_audio.h"
#include "platform/media/sound_output.h"
#include "platform/media/wave_in.h"
#include "tests/media/private_sound_server.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL2's sound-server thread leaves a device query of libpulse unanswered when audio shuts
// down (this binary has no window layer, whose list says the same).
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
#endif

namespace {

using namespace platform::media;

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server_.Start());
    ASSERT_EQ(InstallMachineAudioSystem(), 2);
    ASSERT_TRUE(MachineMixer());
  }
  void TearDown() override {
    for (HMIXER m : open_) CloseMixer(m);
    ResetAudioSystem();
  }

  HMIXER Open(DeviceKind by) {
    HMIXER m = nullptr;
    EXPECT_TRUE(OpenMixer(by, 0, nullptr, &m));
    open_.push_back(m);
    return m;
  }
  // The control of `type` on the line of `component` in mixer m.
  DWORD Control(HMIXER m, DWORD component, DWORD type, const char16_t* name = nullptr) {
    MixerLineInfo line;
    if (name) {
      MixerLineInfo dest;
      EXPECT_TRUE(MixerGetDestination(m, 0, &dest));
      for (DWORD s = 0; s < dest.connections; ++s) {
        EXPECT_TRUE(MixerGetSource(m, 0, s, &line));
        if (line.name == name) break;
      }
      EXPECT_EQ(line.name, name);
    } else {
      EXPECT_TRUE(MixerGetLineByComponent(m, component, &line));
    }
    MixerControlInfo control;
    EXPECT_TRUE(MixerGetControlByType(m, line.line_id, type, &control)) << int(type);
    return control.control_id;
  }
  // The mixer asks the server on a worker and waits for it only a frame: a busy machine may
  // need longer, so a test lets the asked calls finish before it looks.
  LONG Value(HMIXER m, DWORD control) {
    std::vector<LONG> v;
    EXPECT_TRUE(MixerGetValues(m, control, &v));
    EXPECT_TRUE(SettleMachineMixer(std::chrono::seconds(10)));
    EXPECT_TRUE(MixerGetValues(m, control, &v));
    return v.empty() ? -1 : v[0];
  }
  bool Set(HMIXER m, DWORD control, const std::vector<LONG>& values) {
    return MixerSetValues(m, control, values) && SettleMachineMixer(std::chrono::seconds(10));
  }
  // Has the recording take what the speakers play.
  bool RecordTheSpeakers() {
    const HMIXER recording = Open(DeviceKind::kWaveIn);
    const DWORD selector =
        Control(recording, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX);
    return Set(recording, selector, {1, 0, 0});
  }
  std::vector<LONG> Selection(HMIXER m) {
    std::vector<LONG> v;
    const DWORD mux = Control(m, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX);
    EXPECT_TRUE(MixerGetValues(m, mux, &v));
    EXPECT_TRUE(SettleMachineMixer(std::chrono::seconds(10)));
    EXPECT_TRUE(MixerGetValues(m, mux, &v));
    return v;
  }

  media_test::PrivateSoundServer server_;
  PulseClient pulse_;
  std::vector<HMIXER> open_;
};

TEST_F(SoundServer, MasterVolumeAndMuteAreTheDefaultSinksBothWays) {
  const HMIXER playback = Open(DeviceKind::kWaveOut);
  const DWORD volume =
      Control(playback, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME);
  const DWORD mute =
      Control(playback, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE);
  const uint32_t norm = PulseClient::NormalVolume();

  ASSERT_TRUE(Set(playback, volume, {32768}));
  PulseDevice sink;
  ASSERT_TRUE(pulse_.Sink("test_speakers", &sink));
  EXPECT_NEAR(double(sink.volume), norm / 2.0, norm * 0.01);
  ASSERT_TRUE(Set(playback, mute, {1}));
  ASSERT_TRUE(pulse_.Sink("test_speakers", &sink));
  EXPECT_TRUE(sink.muted);

  // Another program (a desktop's volume applet) changes the server: the mixer reads it.
  ASSERT_TRUE(pulse_.SetSinkVolume("test_speakers", norm / 4));
  ASSERT_TRUE(pulse_.SetSinkMute("test_speakers", false));
  EXPECT_NEAR(Value(playback, volume), 65535 / 4, 300);
  EXPECT_EQ(Value(playback, mute), 0);
  // The server applies the master; only the wave line (a software line) scales our samples.
  EXPECT_NEAR(PlaybackGain(0), 49152.0 / 65535, 1e-3);
}

TEST_F(SoundServer, RecordingSourcesAreTheServersAndTheChoiceIsItsDefaultSource) {
  const HMIXER recording = Open(DeviceKind::kWaveIn);
  const DWORD selector =
      Control(recording, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX);
  std::vector<MixerListText> texts;
  ASSERT_TRUE(MixerGetListTexts(recording, selector, &texts));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].name, u"Monitor of Test_Speakers");
  EXPECT_EQ(texts[0].component_type, DWORD(MIXERLINE_COMPONENTTYPE_SRC_ANALOG));
  EXPECT_EQ(texts[1].name, u"Test_Microphone");
  EXPECT_EQ(texts[1].component_type, DWORD(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE));
  EXPECT_EQ(texts[2].name, u"Test_Line_In");
  EXPECT_EQ(Selection(recording), (std::vector<LONG>{0, 1, 0}));

  ASSERT_TRUE(Set(recording, selector, {0, 0, 1}));
  std::string chosen;
  ASSERT_TRUE(pulse_.DefaultSourceName(&chosen));
  EXPECT_EQ(chosen, "test_line_in");
  EXPECT_FALSE(MixerSetValues(recording, selector, {0, 0, 0})) << "nothing chosen is refused";
  ASSERT_TRUE(pulse_.SetDefaultSource("test_speakers.monitor"));
  EXPECT_EQ(Selection(recording), (std::vector<LONG>{1, 0, 0}));

  // The recording destination's volume is the chosen source's.
  const DWORD record_volume =
      Control(recording, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_VOLUME);
  ASSERT_TRUE(Set(recording, record_volume, {65535 / 2}));
  PulseDevice monitor;
  ASSERT_TRUE(pulse_.Source("test_speakers.monitor", &monitor));
  EXPECT_NEAR(double(monitor.volume), PulseClient::NormalVolume() / 2.0, 700);
}

TEST_F(SoundServer, MicrophoneVolumeMuteAndBoostAreTheSourcesOwn) {
  const HMIXER recording = Open(DeviceKind::kWaveIn);
  const DWORD volume = Control(recording, 0, MIXERCONTROL_CONTROLTYPE_VOLUME, u"Test_Microphone");
  const DWORD mute = Control(recording, 0, MIXERCONTROL_CONTROLTYPE_MUTE, u"Test_Microphone");
  const DWORD boost = Control(recording, 0, MIXERCONTROL_CONTROLTYPE_ONOFF, u"Test_Microphone");
  const double norm = PulseClient::NormalVolume();

  ASSERT_TRUE(Set(recording, volume, {65535}));
  ASSERT_TRUE(Set(recording, mute, {1}));
  ASSERT_TRUE(Set(recording, boost, {1}));
  PulseDevice mic;
  ASSERT_TRUE(pulse_.Source("test_microphone", &mic));
  EXPECT_TRUE(mic.muted);
  EXPECT_NEAR(double(mic.volume), norm * kServerBoost, norm * 0.01) << "boosted above 100%";
  EXPECT_EQ(Value(recording, volume), 65535) << "the slider stays where it was";
  EXPECT_EQ(Value(recording, boost), 1);
  ASSERT_TRUE(Set(recording, boost, {0}));
  ASSERT_TRUE(pulse_.Source("test_microphone", &mic));
  EXPECT_NEAR(double(mic.volume), norm, norm * 0.01);
  EXPECT_EQ(RecordingGain(0), 1.0) << "the server applies it, not our samples";

  // The voice page's microphone slider (the playback side's microphone line) is the chosen
  // source's too: the server plays no microphone back, so the slider changes what is recorded.
  const HMIXER playback = Open(DeviceKind::kWaveOut);
  ASSERT_TRUE(Set(
      playback,
      Control(playback, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERCONTROL_CONTROLTYPE_VOLUME),
      {65535 / 4}));
  ASSERT_TRUE(
      Set(playback,
          Control(playback, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERCONTROL_CONTROLTYPE_MUTE),
          {0}));
  ASSERT_TRUE(pulse_.Source("test_microphone", &mic));
  EXPECT_NEAR(double(mic.volume), norm / 4, norm * 0.01);
  EXPECT_FALSE(mic.muted);
}

TEST_F(SoundServer, SettingsSurviveTheProgramAndTheServerRestarting) {
  {
    const HMIXER playback = Open(DeviceKind::kWaveOut);
    const HMIXER recording = Open(DeviceKind::kWaveIn);
    ASSERT_TRUE(Set(
        playback,
        Control(playback, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME),
        {13107}));
    ASSERT_TRUE(
        Set(recording,
            Control(recording, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX),
            {0, 0, 1}));
    ASSERT_TRUE(Set(recording,
                    Control(recording, 0, MIXERCONTROL_CONTROLTYPE_VOLUME, u"Test_Line_In"),
                    {39321}));
  }
  for (const char* restart : {"the program", "the server"}) {
    for (HMIXER m : open_) CloseMixer(m);
    open_.clear();
    if (std::string(restart) == "the server") {
      server_.Stop();
      ASSERT_TRUE(server_.Start());
    }
    ASSERT_EQ(InstallMachineAudioSystem(), 2) << restart;
    const HMIXER playback = Open(DeviceKind::kWaveOut);
    const HMIXER recording = Open(DeviceKind::kWaveIn);
    EXPECT_NEAR(Value(playback, Control(playback, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                                        MIXERCONTROL_CONTROLTYPE_VOLUME)),
                13107, 300)
        << restart;
    EXPECT_NEAR(
        Value(recording, Control(recording, 0, MIXERCONTROL_CONTROLTYPE_VOLUME, u"Test_Line_In")),
        39321, 300)
        << restart;
    if (std::string(restart) == "the program") {
      EXPECT_EQ(Selection(recording), (std::vector<LONG>{0, 0, 1})) << restart;
    }
  }
}

// Average absolute sample of what the server's wave-in device records in about half a second.
double RecordedLevel() {
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  const uint32_t device = OpenCaptureDevice(kSoundServerDevice, format);
  if (device == 0) return -1;
  std::vector<int16_t> samples;
  std::vector<char> buffer(3200);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (samples.size() < 8000 && std::chrono::steady_clock::now() < limit) {
    const uint32_t got = ReadCapture(device, buffer.data(), uint32_t(buffer.size()));
    for (uint32_t i = 0; i + 1 < got; i += 2)
      samples.push_back(int16_t(uint8_t(buffer[i]) | (uint8_t(buffer[i + 1]) << 8)));
    if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  CloseCaptureDevice(device);
  if (samples.size() < 8000) return -1;
  double sum = 0;
  for (size_t i = 4000; i < samples.size(); ++i) sum += std::abs(samples[i]);  // past start-up
  return sum / double(samples.size() - 4000);
}

TEST_F(SoundServer, TheChosenSourceIsWhatIsRecorded) {
  ASSERT_TRUE(server_.PlayNoise());
  const HMIXER recording = Open(DeviceKind::kWaveIn);
  const DWORD selector =
      Control(recording, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX);
  ASSERT_TRUE(Set(recording, selector, {1, 0, 0}));
  EXPECT_GT(RecordedLevel(), 1000) << "the speakers' monitor carries the noise";
  ASSERT_TRUE(Set(recording, selector, {0, 1, 0}));
  const double microphone = RecordedLevel();
  EXPECT_GE(microphone, 0);
  EXPECT_LT(microphone, 10) << "the null microphone is silent";
}

// The server freezes while the mixer is in use (it takes connections and answers nothing): one
// call waits a frame for it in vain and none waits again, the mixer says it does not answer and
// keeps the last values; when the server comes back, so does the answer.
TEST_F(SoundServer, AServerThatStopsAnsweringNeverHoldsTheCaller) {
  const HMIXER playback = Open(DeviceKind::kWaveOut);
  const DWORD volume =
      Control(playback, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME);
  ASSERT_TRUE(Set(playback, volume, {20000}));
  std::mutex mutex;
  std::condition_variable turned;
  int turns = 0;
  const int watch = WatchMachineMixer([&] {
    std::lock_guard<std::mutex> lock(mutex);
    ++turns;
    turned.notify_all();
  });
  ASSERT_NE(watch, 0);
  auto wait_for_turns = [&](int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return turned.wait_for(lock, std::chrono::seconds(20), [&] { return turns >= n; });
  };

  server_.Pause();
  const uint64_t waits_before = platform::media::ServerMixerWaitsForTests();
  double longest_ms = 0;
  std::vector<LONG> values;
  for (LONG v : {30000, 40000, 50000}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(MixerSetValues(playback, volume, {v}));
    EXPECT_TRUE(MixerGetValues(playback, volume, &values));
    longest_ms =
        std::max(longest_ms,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    EXPECT_EQ(values, std::vector<LONG>{v}) << "what was just set";
  }
  // One frame waited for in vain, then no call waits for the server again.
  EXPECT_LE(platform::media::ServerMixerWaitsForTests() - waits_before, 1u);
  ASSERT_TRUE(wait_for_turns(1)) << "the mixer never noticed";
  EXPECT_FALSE(MachineMixerAnswering());
  const uint64_t waits_noticed = platform::media::ServerMixerWaitsForTests();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(MixerGetValues(playback, volume, &values));
  const double twenty_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(platform::media::ServerMixerWaitsForTests(), waits_noticed);
  std::printf(
      "hung server: longest call %.1f ms before the mixer noticed, 20 reads %.1f ms "
      "after\n",
      longest_ms, twenty_ms);

  server_.Resume();
  EXPECT_TRUE(MixerGetValues(playback, volume, &values));
  ASSERT_TRUE(wait_for_turns(2)) << "the mixer never saw the server again";
  EXPECT_TRUE(MachineMixerAnswering());
  UnwatchMachineMixer(watch);
}

double Ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::chrono::nanoseconds ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// `ms` of loud noise, 16-bit mono at 16000 Hz.
std::vector<uint8_t> Noise(int ms) {
  std::vector<uint8_t> data(static_cast<size_t>(ms) * 32);
  uint32_t state = 12345;
  for (uint8_t& byte : data) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return data;
}

// Sounds and a recording start and stop while the server hangs: each returns while the device
// is still opening (the open waited for the server on the caller's thread), a short sound asked
// for then is dropped as too late, and the looping one plays once the server answers.
TEST_F(SoundServer, SoundsStartedWhileTheServerHangsNeverHoldTheCaller) {
  ASSERT_TRUE(SettleSdlAudio(std::chrono::milliseconds(plinovo_test::PatientMs(20000))));
  ASSERT_TRUE(RecordTheSpeakers());

  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  SoundOutput output;
  // What a process does once, whatever the server: start the audio worker and make the rate
  // converter's tables. The device opened here closes before the server hangs.
  ASSERT_TRUE(output.Open());
  ASSERT_NE(nullptr, output.CreateBuffer(format, Noise(100)));
  output.Close();
  ASSERT_TRUE(SettleSdlAudio(std::chrono::milliseconds(plinovo_test::PatientMs(20000))));
  std::shared_ptr<SoundBuffer> loop, chime;
  HWAVEIN wave = nullptr;
  auto held = [](const char* what, const std::function<void()>& start) {
    const auto wall = std::chrono::steady_clock::now();
    const auto cpu = ThreadCpu();
    start();
    const double cpu_ms = Ms(ThreadCpu() - cpu);
    const double wall_ms = Ms(std::chrono::steady_clock::now() - wall);
    std::printf("hung server: %s held its thread %.2f ms (%.2f ms of CPU)\n", what, wall_ms,
                cpu_ms);
  };
  server_.Pause();
  held("a looping sound's start", [&] {
    EXPECT_TRUE(output.Open());
    loop = output.CreateBuffer(format, Noise(200));
    ASSERT_NE(nullptr, loop);
    EXPECT_TRUE(loop->Play(true));
  });
  held("a short sound's start", [&] {
    chime = output.CreateBuffer(format, Noise(100));
    ASSERT_NE(nullptr, chime);
    EXPECT_TRUE(chime->Play(false));
  });
  held("a recording's start", [&] {
    EXPECT_EQ(MMSYSERR_NOERROR, waveInOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
  });
  held("a recording's stop", [&] { EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(wave)); });
  EXPECT_TRUE(loop->IsPlaying()) << "it waits for the device";
  EXPECT_FALSE(SettleSdlAudio(std::chrono::milliseconds(300))) << "the device is still opening";

  server_.Resume();
  ASSERT_TRUE(SettleSdlAudio(std::chrono::milliseconds(plinovo_test::PatientMs(60000))));
  EXPECT_TRUE(loop->IsPlaying());
  EXPECT_FALSE(chime->IsPlaying()) << "asked for longer ago than it lasts: dropped";
  EXPECT_GT(RecordedLevel(), 1000) << "the looping sound reaches the speakers";

  server_.Pause();
  held("the output's release", [&] {
    loop.reset();
    chime.reset();
    output.Close();
  });
  server_.Resume();
  EXPECT_TRUE(SettleSdlAudio(std::chrono::milliseconds(plinovo_test::PatientMs(60000))));
}

// A user who chose no SDL driver, with a sound server: SDL tries its drivers in its own order
// (card or no card, only ALSA is left out when it has nowhere to send sound), and the sounds and
// recordings go through the server.
TEST_F(SoundServer, WithNoDriverChosenSoundsAndRecordingsGoThroughTheServer) {
  plinovo_test::ScopedEnv no_choice("SDL_AUDIODRIVER", nullptr);
  ASSERT_TRUE(RecordTheSpeakers());
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  SoundOutput output;
  ASSERT_TRUE(output.Open());
  std::shared_ptr<SoundBuffer> loop = output.CreateBuffer(format, Noise(200));
  ASSERT_NE(nullptr, loop);
  ASSERT_TRUE(loop->Play(true));
  ASSERT_TRUE(SettleSdlAudio(std::chrono::milliseconds(plinovo_test::PatientMs(20000))));
  EXPECT_GT(RecordedLevel(), 1000) << "the looping sound reaches the server's speakers";
  loop.reset();
  output.Close();
  EXPECT_TRUE(SettleSdlAudio(std::chrono::milliseconds(plinovo_test::PatientMs(20000))));
}

// The program's start asks for the devices and goes on: against a server that takes
// connections and never answers it returns within a frame (the listing held it a second and
// more), with no devices yet and the software mixer; once the server answers the devices come.
TEST(SoundServerAtStart, AHungServerDoesNotHoldTheStart) {
  if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
  media_test::PrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  server.Pause();
  const auto wall = std::chrono::steady_clock::now();
  const auto cpu = ThreadCpu();
  StartMachineAudioSystem();
  const double cpu_ms = Ms(ThreadCpu() - cpu);
  const double wall_ms = Ms(std::chrono::steady_clock::now() - wall);
  std::printf("hung server: the start held its thread %.2f ms (%.2f ms of CPU)\n", wall_ms, cpu_ms);
  EXPECT_EQ(0, DeviceCount(DeviceKind::kWaveIn));
  EXPECT_EQ(0, DeviceCount(DeviceKind::kWaveOut));
  EXPECT_FALSE(MachineMixer());
  EXPECT_TRUE(MachineMixerAnswering()) << "the software mixer has nobody to wait for";
  EXPECT_FALSE(WaitForMachineAudioSystem(std::chrono::milliseconds(300)))
      << "the listing is still waiting for the server";

  server.Resume();
  ASSERT_TRUE(WaitForMachineAudioSystem(std::chrono::milliseconds(plinovo_test::PatientMs(60000))));
  // Whether the mixer's second ran out first or not, the server's devices are listed now.
  EXPECT_GT(DeviceCount(DeviceKind::kWaveIn), 0);
  EXPECT_GT(DeviceCount(DeviceKind::kWaveOut), 0);
  ResetAudioSystem();
}

TEST(SoundServerAtStart, TheDevicesComeWhenTheServerAnswers) {
  if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
  media_test::PrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  StartMachineAudioSystem();
  ASSERT_TRUE(WaitForMachineAudioSystem(std::chrono::milliseconds(plinovo_test::PatientMs(20000))));
  EXPECT_TRUE(MachineMixer());
  std::u16string name;
  ASSERT_TRUE(DeviceName(DeviceKind::kWaveIn, 0, &name));
  EXPECT_EQ(name, kSoundServerDevice);
  ASSERT_TRUE(DeviceName(DeviceKind::kWaveOut, 0, &name));
  EXPECT_EQ(name, kSoundServerDevice);
  ResetAudioSystem();
}

TEST(SoundServerMissing, TheSoftwareMixerStaysAndSaysSo) {
  setenv("PULSE_SERVER", "unix:/nonexistent/plinovo-no-server", 1);
  InstallMachineAudioSystem();
  EXPECT_FALSE(MachineMixer());
  EXPECT_FALSE(SoundServerSilent()) << "there is no server to be silent";
  std::u16string name;
  if (DeviceName(DeviceKind::kMixer, 0, &name)) {
    EXPECT_NE(name, u"Sound Server Recording");
  }
  unsetenv("PULSE_SERVER");
  ResetAudioSystem();
  EXPECT_FALSE(MachineMixer());
}

// A server that takes the connection and never answers, from the start: the software mixer
// stands in, and the system says the server was found silent rather than missing.
TEST(SoundServerSilentFromTheStart, TheSoftwareMixerStandsInForAServerFoundSilent) {
  media_test::SilentSoundServer server;
  ASSERT_TRUE(server.Start());
  InstallMachineAudioSystem();
  EXPECT_FALSE(MachineMixer());
  EXPECT_TRUE(SoundServerSilent());
  EXPECT_TRUE(MachineMixerAnswering()) << "the software mixer has nobody to wait for";
  server.Stop();
  ResetAudioSystem();
  EXPECT_FALSE(SoundServerSilent());
}

// At start the listing finds the server silent within its second; SDL2 then waits half a minute
// more for the same server, and meanwhile the system already says the server does not answer.
TEST(SoundServerSilentFromTheStart, TheListingSaysSoWhileSdlStillWaits) {
  media_test::SilentSoundServer server;
  ASSERT_TRUE(server.Start());
  {
    plinovo_test::ScopedEnv sdl_waits_too("SDL_AUDIODRIVER", nullptr);
    // Every install is a moment to look again.
    std::mutex mutex;
    std::condition_variable installed;
    const int watch = WatchAudioSystem([&] {
      std::lock_guard<std::mutex> lock(mutex);
      installed.notify_all();
    });
    StartMachineAudioSystem();
    {
      std::unique_lock<std::mutex> lock(mutex);
      installed.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(20000)),
                         [] { return SoundServerSilent(); });
    }
    UnwatchAudioSystem(watch);
    EXPECT_TRUE(SoundServerSilent());
    EXPECT_FALSE(WaitForMachineAudioSystem(std::chrono::milliseconds(0)))
        << "the listing was over before the system said anything";
    server.Stop();  // the waiting connections are refused: SDL2 gives up
    ASSERT_TRUE(
        WaitForMachineAudioSystem(std::chrono::milliseconds(plinovo_test::PatientMs(60000))));
  }
  EXPECT_TRUE(SoundServerSilent());
  ResetAudioSystem();
}

// The program ends while the audio worker waits for a hung server to open its devices: it ends
// cleanly. The ending program is this test program itself, running only the disabled test
// below, so that the end is a real process's end (static objects destroyed, threads cut off).
TEST(SoundServerAtExit, TheProgramEndsCleanlyWhileADeviceWaitsForAHungServer) {
  if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
  media_test::PrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  server.Pause();
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  ASSERT_GT(length, 0);
  self.resize(static_cast<size_t>(length));
  std::vector<std::string> args = {self, "--gtest_also_run_disabled_tests",
                                   "--gtest_filter=SoundServerAtExit.DISABLED_StartsSoundsAndEnds"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  ASSERT_EQ(0, posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ));
  // Woken by the child's end itself (its pidfd turns readable), at most the patience's minute.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(pidfd, 0) << "pidfd_open";
  pollfd end{pidfd, POLLIN, 0};
  const int ready = poll(&end, 1, static_cast<int>(plinovo_test::PatientMs(60000)));
  close(pidfd);
  int status = 0;
  if (ready <= 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the program did not end while the server hung";
  }
  waitpid(child, &status, 0);
  server.Resume();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
}

// Run only by the test above, against its frozen server.
TEST(SoundServerAtExit, DISABLED_StartsSoundsAndEnds) {
  AudioSystemSpec spec = DefaultAudioSystem();
  spec.machine_devices = true;
  spec.wave_in_names = {kSoundServerDevice};
  spec.wave_out_names = {kSoundServerDevice};
  InstallAudioSystem(spec);
  SoundOutput output;
  ASSERT_TRUE(output.Open());
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  const std::shared_ptr<SoundBuffer> sound = output.CreateBuffer(format, Noise(200));
  ASSERT_NE(nullptr, sound);
  EXPECT_TRUE(sound->Play(true));
  HWAVEIN wave = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(wave));
  // A second output opened and released behind the first, still waiting, one.
  SoundOutput other;
  EXPECT_TRUE(other.Open());
  other.Close();
}

}  // namespace
