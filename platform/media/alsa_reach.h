// Whether ALSA has anywhere to send sound on this machine.
//
// ALSA plays to the machine's sound cards (their PCM device nodes, /dev/snd/pcmC*) or wherever
// an ALSA configuration of the machine's or the user's own sends it (a Bluetooth headset, a
// network sink). A package may also send ALSA's default device elsewhere with a file of its own
// in one of the conf.d folders ALSA's main configuration loads ("99-...-default.conf" with
// "pcm.!default"). Most files there only add plugins that nothing uses unless asked for by
// name (rate converters, "jack", "oss"): those do not count, or every machine without sound
// would read the whole configuration after all. Only the *.conf files are read, as ALSA does,
// each at most kAlsaConfLimit bytes. With neither, SDL's ALSA driver finds nothing, yet trying it
// is not free: it reads the whole ALSA configuration, fails to open "default", and until SDL's
// audio stops it keeps a hot-plug thread that reads the configuration again, all of it a storm of
// small allocations on the heap's shared lock. So SDL is not let try ALSA then (sdl_audio.h).
//
// Reads only the file system; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::media {

struct AlsaPlaces {
  std::string device_folder;              // where the sound cards' device nodes are
  std::vector<std::string> own_configs;   // configurations of the machine's or the user's own
  bool config_path_chosen = false;        // ALSA_CONFIG_PATH names the configuration to read
  std::vector<std::string> conf_folders;  // folders of *.conf files ALSA loads besides
};

// A conf.d file larger than this is not read; it counts as sending the default device
// somewhere (a wrong "somewhere" costs only ALSA's slow start, a wrong "nowhere" the sound).
constexpr size_t kAlsaConfLimit = 64 * 1024;

// This machine's: /dev/snd, /etc/asound.conf, ~/.asoundrc, ~/.config/alsa/asoundrc and the
// conf.d folders (/var/lib/alsa/conf.d, /usr/etc/alsa/conf.d, /etc/alsa/conf.d).
AlsaPlaces MachineAlsaPlaces();

// True when `places` has a PCM device node (playback or capture), an own configuration, or a
// conf.d file that sets the default PCM.
bool AlsaCanReachAnything(const AlsaPlaces& places);

// True when the configuration text sets ALSA's default PCM: a key "pcm.!default",
// "pcm.default" or one of the "defaults.pcm." settings, outside comments (a value that refers
// to such a setting does not count).
bool AlsaConfSetsDefaultPcm(std::string_view text);

// sndio plays to its server (sndiod, whose sockets are under /tmp/sndio or /tmp/sndio-<uid>, or
// the one AUDIODEVICE names) or else through ALSA's "default": without a server it is ALSA again.
bool SndioMayHaveAServer();

}  // namespace platform::media
