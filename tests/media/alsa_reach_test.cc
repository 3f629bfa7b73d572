// Whether ALSA has anywhere to send sound, and the sound output on a machine where it has not:
// without a sound server or card SDL is not let start ALSA (whose hot-plug thread keeps reading
// the ALSA configuration), and the sounds still play, to the silent driver.
#include "platform/media/alsa_reach.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

TEST(AlsaReachTest, WithoutServerOrCardTheSoundsGoToTheSilentDriverWithoutStartingAlsa) {
  std::error_code error;
  if (!std::filesystem::is_empty("/dev/snd", error) && !error)
    GTEST_SKIP() << "this machine has a sound card";
  if (std::filesystem::exists("/etc/asound.conf"))
    GTEST_SKIP() << "this machine has an ALSA configuration of its own";
  platform_test::TempDir home;
  plinovo_test::ScopedEnv no_server("PULSE_SERVER", "unix:/nonexistent/plinovo-alsa-reach-test");
  plinovo_test::ScopedEnv no_choice("SDL_AUDIODRIVER", nullptr);
  plinovo_test::ScopedEnv no_config_path("ALSA_CONFIG_PATH", nullptr);
  plinovo_test::ScopedEnv bare_home("HOME", home.path().c_str());
  plinovo_test::ScopedEnv no_config_home("XDG_CONFIG_HOME", nullptr);
  const auto patience = std::chrono::milliseconds(plinovo_test::PatientMs(20000));

  ThreadNameWatch watch;
  SoundOutput output;
  ASSERT_TRUE(output.Open());
  ASSERT_TRUE(SettleSdlAudio(patience));
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
  std::shared_ptr<SoundBuffer> sound = output.CreateBuffer(format, std::vector<uint8_t>(2205 * 2));
  ASSERT_NE(nullptr, sound);
  EXPECT_TRUE(sound->Play(false)) << "the silent driver plays";
  const std::set<std::string> seen = watch.Stop();
  EXPECT_EQ(0u, seen.count("SDLHotplugALSA")) << "SDL started its ALSA driver";

  sound.reset();
  output.Close();
  EXPECT_TRUE(SettleSdlAudio(patience));
}

}  // namespace
