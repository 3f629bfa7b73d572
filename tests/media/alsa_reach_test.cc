// Whether ALSA has anywhere to send sound, and the sound output on a machine where it has not:
// without a sound server or card SDL is not let start ALSA (whose hot-plug thread keeps reading
// the ALSA configuration), and the sounds still play, to nowhere.
#include "platform/media/alsa_reach.h"

#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/media/machine_audio.h"
#include "platform/media/pulse_mixer.h"
#include "platform/media/sdl_audio.h"
#include "platform/media/sound_output.h"
#include "tests/platform/temp_dir.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

namespace {

using namespace platform::media;

void Touch(const std::string& path) { std::ofstream(path) << "\n"; }

TEST(AlsaReachTest, ACardsPcmNodeOrAnOwnConfigurationIsSomewhereToSendSound) {
  struct Case {
    const char* what;
    std::vector<const char*> device_nodes;
    bool own_config;
    bool config_path_chosen;
    bool reachable;
  };
  const Case cases[] = {
      {"nothing at all", {}, false, false, false},
      {"only the card's control and timer", {"controlC0", "timer", "seq"}, false, false, false},
      {"a playback device", {"controlC0", "pcmC0D0p"}, false, false, true},
      {"a capture-only card (a USB microphone)", {"controlC1", "pcmC1D0c"}, false, false, true},
      {"no card but a configuration of the user's own", {}, true, false, true},
      {"no card but ALSA_CONFIG_PATH", {}, false, true, true},
  };
  for (const Case& c : cases) {
    platform_test::TempDir dir;
    AlsaPlaces places;
    places.device_folder = dir.File("snd");
    if (!c.device_nodes.empty()) {
      std::filesystem::create_directory(places.device_folder);
      for (const char* node : c.device_nodes) Touch(places.device_folder + "/" + node);
    }
    places.own_configs = {dir.File("asound.conf"), dir.File(".asoundrc")};
    if (c.own_config) Touch(places.own_configs[1]);
    places.config_path_chosen = c.config_path_chosen;
    EXPECT_EQ(c.reachable, AlsaCanReachAnything(places)) << c.what;
  }
}

// A package's conf.d file counts only when it sends the default device somewhere; the plugin
// definitions most machines carry there (rate converters, "jack", "oss", a hook that loads the
// sound server's file only while the server runs) leave a machine without sound as it was.
TEST(AlsaReachTest, AConfDFileCountsOnlyWhenItSetsTheDefaultPcm) {
  const std::string plugin =
      "pcm.jack {\n\ttype jack\n\tplayback_ports { 0 system:playback_1 }\n"
      "\thint { show { @func refer name defaults.namehint.basic }\n"
      "\t\tdescription \"JACK\" }\n}\nctl.oss { type oss device /dev/mixer }\n";
  const std::string hook =
      "hook_func.pulse_load_if_running { lib \"libasound_module_conf_pulse.so\" }\n"
      "@hooks [ { func pulse_load_if_running files [ \"/usr/share/alsa/pulse-alsa.conf\" ] } ]\n";
  const std::string sets_default =
      "pcm.!default {\n    type pulse\n}\nctl.!default { type pulse }\n";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;  // name in conf.d, text
    bool reachable;
  };
  const Case cases[] = {
      {"no conf.d files", {}, false},
      {"only plugin definitions and a hook",
       {{"50-jack.conf", plugin}, {"99-pulse.conf", hook}},
       false},
      {"a package's default device",
       {{"50-jack.conf", plugin}, {"99-x-default.conf", sets_default}},
       true},
      {"the default without the override mark", {{"90-d.conf", "pcm.default { type plug }"}}, true},
      {"a quoted name", {{"90-d.conf", "pcm.\"!default\" { type pulse }"}}, true},
      {"a dotted assignment", {{"90-d.conf", "pcm.default.type pulse\n"}}, true},
      {"a defaults.pcm setting", {{"90-card.conf", "defaults.pcm.card 1\n"}}, true},
      {"a value that refers to the default card",
       {{"60-a52.conf",
         "pcm.a52 {\n  @args.CARD {\n    type integer\n    default {\n"
         "      @func refer\n      name defaults.pcm.card\n    }\n  }\n}\n"}},
       false},
      {"only in a comment",
       {{"90-d.conf", "# pcm.!default { type pulse }\npcm.x { type null }"}},
       false},
      {"a longer name", {{"90-d.conf", "pcm.defaults2 { type null }\nmypcm.default 1\n"}}, false},
      {"a name ALSA does not load", {{"99-x-default.conf.example", sets_default}}, false},
      {"a file too large to read", {{"90-big.conf", std::string(kAlsaConfLimit + 1, ' ')}}, true},
  };
  for (const Case& c : cases) {
    platform_test::TempDir dir;
    AlsaPlaces places;
    places.device_folder = dir.File("snd");
    const std::string conf_d = dir.File("conf.d");
    std::filesystem::create_directory(conf_d);
    places.conf_folders = {dir.File("missing.d"), conf_d};
    for (const auto& [name, text] : c.files) std::ofstream(conf_d + "/" + name) << text;
    EXPECT_EQ(c.reachable, AlsaCanReachAnything(places)) << c.what;
  }
  // Packages put their files in as links to their own copies, which ALSA follows.
  platform_test::TempDir dir;
  std::ofstream(dir.File("pulseaudio-default.conf")) << sets_default;
  std::filesystem::create_directory(dir.File("conf.d"));
  std::filesystem::create_symlink(dir.File("pulseaudio-default.conf"),
                                  dir.File("conf.d/99-pulseaudio-default.conf"));
  std::filesystem::create_symlink(dir.File("gone.conf"), dir.File("conf.d/98-gone.conf"));
  AlsaPlaces places;
  places.device_folder = dir.File("snd");
  places.conf_folders = {dir.File("conf.d")};
  EXPECT_TRUE(AlsaCanReachAnything(places)) << "a linked file";
}

// The names of this process's threads seen while it runs.
class ThreadNameWatch {
 public:
  ThreadNameWatch() : thread_([this] { Watch(); }) {}
  std::set<std::string> Stop() {
    stop_ = true;
    thread_.join();
    return seen_;
  }

 private:
  void Watch() {
    while (!stop_) {
      DIR* tasks = opendir("/proc/self/task");
      if (tasks == nullptr) return;
      while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) seen_.insert(name);
      }
      closedir(tasks);
    }
  }

  std::atomic<bool> stop_{false};
  std::set<std::string> seen_;  // the watching thread's until Stop
  std::thread thread_;
};

// Why this machine cannot stand for one without sound; empty when it can.
std::string MachineWithSound() {
  std::error_code error;
  if (!std::filesystem::is_empty("/dev/snd", error) && !error)
    return "this machine has a sound card";
  if (std::filesystem::exists("/etc/asound.conf"))
    return "this machine has an ALSA configuration of its own";
  return {};
}

// A machine without a sound server or ALSA configuration of the user's, as far as this process
// sees it.
struct WithoutSoundServer {
  platform_test::TempDir home;
  plinovo_test::ScopedEnv no_server{"PULSE_SERVER", "unix:/nonexistent/plinovo-alsa-reach-test"};
  plinovo_test::ScopedEnv no_choice{"SDL_AUDIODRIVER", nullptr};
  plinovo_test::ScopedEnv no_config_path{"ALSA_CONFIG_PATH", nullptr};
  plinovo_test::ScopedEnv bare_home{"HOME", home.path().c_str()};
  plinovo_test::ScopedEnv no_config_home{"XDG_CONFIG_HOME", nullptr};
};

TEST(AlsaReachTest, WithoutServerOrCardTheSoundsPlaySilentlyWithoutStartingAlsa) {
  if (const std::string why = MachineWithSound(); !why.empty()) GTEST_SKIP() << why;
  WithoutSoundServer machine;
  const auto patience = std::chrono::milliseconds(plinovo_test::PatientMs(20000));

  ThreadNameWatch watch;
  SoundOutput output;
  ASSERT_TRUE(output.Open());
  ASSERT_TRUE(SettleSdlAudio(patience));
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
  std::shared_ptr<SoundBuffer> sound = output.CreateBuffer(format, std::vector<uint8_t>(2205 * 2));
  ASSERT_NE(nullptr, sound);
  EXPECT_TRUE(sound->Play(false)) << "the silent output plays";
  const std::set<std::string> seen = watch.Stop();
  EXPECT_EQ(0u, seen.count("SDLHotplugALSA")) << "SDL started its ALSA driver";

  sound.reset();
  output.Close();
  EXPECT_TRUE(SettleSdlAudio(patience));
}

// The silent output shares nothing with what starts SDL's audio later: a device listing and a
// recording leave its sounds playing to their end, and its release leaves the recording
// recording.
TEST(AlsaReachTest, ASilentOutputAndLaterListingsAndRecordingsLeaveEachOtherAlone) {
  if (const std::string why = MachineWithSound(); !why.empty()) GTEST_SKIP() << why;
  WithoutSoundServer machine;
  const auto patience = std::chrono::milliseconds(plinovo_test::PatientMs(20000));
  SoundOutput output;
  ASSERT_TRUE(output.Open());
  ASSERT_TRUE(SettleSdlAudio(patience));
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
  const std::vector<uint8_t> tenth_second(1102 * 2);

  std::shared_ptr<SoundBuffer> sound = output.CreateBuffer(format, tenth_second);
  ASSERT_NE(nullptr, sound);
  ASSERT_TRUE(sound->Play(false));
  const AudioSystemSpec listed = MachineAudioSystem();
  EXPECT_TRUE(listed.wave_out_names.empty()) << "the machine has no output";
  EXPECT_TRUE(sound->WaitUntilEnded(patience)) << "the sound played to its end through the listing";

  uint32_t capture = 0;
  {
    // SDL's own silent driver stands in for a machine's microphone.
    plinovo_test::ScopedEnv silent_microphone("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(sound->Play(false));
    capture = OpenCaptureDevice(kSoundServerDevice, format);
    ASSERT_NE(0u, capture);
    EXPECT_TRUE(sound->WaitUntilEnded(patience))
        << "the sound played to its end through the recording's start";
  }

  sound.reset();
  output.Close();
  ASSERT_TRUE(SettleSdlAudio(patience));
  // Releasing the last user of SDL's audio would have closed every device, the recording's too.
  EXPECT_EQ(SDL_AUDIO_PLAYING, SDL_GetAudioDeviceStatus(capture))
      << "the recording goes on after the output's release";
  CloseCaptureDevice(capture);
}

}  // namespace
