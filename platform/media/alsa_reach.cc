#include "platform/media/alsa_reach.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform::media {
namespace {

// More *.conf files than this in the conf.d folders are not read one by one: ALSA is let try.
constexpr int kMaxConfFiles = 256;

bool IsNamePart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

// The text without comments and quote marks, so that `pcm."!default"` reads as pcm.!default.
std::string WithoutCommentsAndQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        out += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else {
      out += c;
    }
  }
  return out;
}

// Whether `name` starts at `at` as a key: first on its line or after a brace or separator, so
// a value that only refers to a setting ("name defaults.pcm.card") does not count.
bool KeyAt(const std::string& text, size_t at, std::string_view name) {
  if (text.compare(at, name.size(), name) != 0) return false;
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  if (at == 0) return true;
  const char before = text[at - 1];
  return before == '\n' || before == '\r' || before == '{' || before == '}' || before == ';' ||
         before == ',';
}

// True when the conf.d file at `path` sets the default PCM or cannot be judged cheaply.
bool ConfFileSetsDefault(const std::filesystem::path& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return false;  // gone meanwhile, or unreadable: ALSA cannot load it either
  if (size > kAlsaConfLimit) return true;
  std::ifstream in(path, std::ios::binary);
  // One byte more than measured, to see a file that grew since.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > size) return true;  // grew since it was measured: not judged, so it counts
  return AlsaConfSetsDefaultPcm(text);
}

// ALSA loads the files of a conf.d folder whose names end in ".conf" (a name longer than that).
bool ConfFoldersSetDefault(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const std::string& folder : folders) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".conf") != 0) continue;
      std::error_code type_error;
      if (!fs::is_regular_file(it->path(), type_error)) continue;  // follows symlinks
      if (++files > kMaxConfFiles || ConfFileSetsDefault(it->path())) return true;
    }
  }
  return false;
}

}  // namespace

bool AlsaConfSetsDefaultPcm(std::string_view raw) {
  const std::string text = WithoutCommentsAndQuotes(raw);
  for (size_t at = text.find("pcm"); at != std::string::npos; at = text.find("pcm", at + 1)) {
    if (at >= 9 && KeyAt(text, at - 9, "defaults.pcm.")) return true;
    if (!KeyAt(text, at, "pcm.")) continue;
    size_t name = at + 4;
    if (name < text.size() && (text[name] == '!' || text[name] == '?' || text[name] == '+')) ++name;
    if (text.compare(name, 7, "default") != 0) continue;
    const size_t after = name + 7;
    if (after == text.size() || !IsNamePart(text[after])) return true;
  }
  return false;
}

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
  // The folders alsa.conf loads, in its order.
  places.conf_folders = {"/var/lib/alsa/conf.d", "/usr/etc/alsa/conf.d", "/etc/alsa/conf.d"};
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
  return ConfFoldersSetDefault(places.conf_folders);
}

bool SndioMayHaveAServer() {
  const char* device = std::getenv("AUDIODEVICE");
  if (device != nullptr && device[0] != 0) return true;
  std::error_code error;
  return std::filesystem::exists("/tmp/sndio", error) ||
         std::filesystem::exists("/tmp/sndio-" + std::to_string(geteuid()), error);
}

}  // namespace platform::media
