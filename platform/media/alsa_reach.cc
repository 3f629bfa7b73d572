#include "platform/media/alsa_reach.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace platform::media {

AlsaPlaces MachineAlsaPlaces() {
  AlsaPlaces places;
  places.device_folder = "/dev/snd";
  places.own_configs.push_back("/etc/asound.conf");
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != 0) {
    places.own_configs.push_back(std::string(home) + "/.asoundrc");
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    places.own_configs.push_back(config_home != nullptr && config_home[0] != 0
                                     ? std::string(config_home) + "/alsa/asoundrc"
                                     : std::string(home) + "/.config/alsa/asoundrc");
  }
  const char* config_path = std::getenv("ALSA_CONFIG_PATH");
  places.config_path_chosen = config_path != nullptr && config_path[0] != 0;
  return places;
}

bool AlsaCanReachAnything(const AlsaPlaces& places) {
  namespace fs = std::filesystem;
  if (places.config_path_chosen) return true;
  std::error_code error;
  for (const std::string& config : places.own_configs)
    if (fs::exists(config, error)) return true;
  for (fs::directory_iterator it(places.device_folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().rfind("pcmC", 0) == 0) return true;
  }
  return false;
}

bool SndioMayHaveAServer() {
  const char* device = std::getenv("AUDIODEVICE");
  if (device != nullptr && device[0] != 0) return true;
  std::error_code error;
  return std::filesystem::exists("/tmp/sndio", error) ||
         std::filesystem::exists("/tmp/sndio-" + std::to_string(geteuid()), error);
}

}  // namespace platform::media
