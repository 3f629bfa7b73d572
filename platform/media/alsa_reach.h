// Whether ALSA has anywhere to send sound on this machine.
//
// ALSA plays to the machine's sound cards (their PCM device nodes, /dev/snd/pcmC*) or wherever
// an ALSA configuration of the machine's or the user's own sends it (a Bluetooth headset, a
// network sink). With neither, SDL's ALSA driver finds nothing, yet trying it is not free: it
// reads the whole ALSA configuration, fails to open "default", and until SDL's audio stops it
// keeps a hot-plug thread that reads the configuration again, all of it a storm of small
// allocations on the heap's shared lock. So SDL is not let try ALSA then (sdl_audio.h).
//
// Reads only the file system; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace platform::media {

struct AlsaPlaces {
  std::string device_folder;             // where the sound cards' device nodes are
  std::vector<std::string> own_configs;  // configurations of the machine's or the user's own
  bool config_path_chosen = false;       // ALSA_CONFIG_PATH names the configuration to read
};

// This machine's: /dev/snd, /etc/asound.conf, ~/.asoundrc and ~/.config/alsa/asoundrc.
AlsaPlaces MachineAlsaPlaces();

// True when `places` has a PCM device node (playback or capture) or an own configuration.
bool AlsaCanReachAnything(const AlsaPlaces& places);

// sndio plays to its server (sndiod, whose sockets are under /tmp/sndio or /tmp/sndio-<uid>, or
// the one AUDIODEVICE names) or else through ALSA's "default": without a server it is ALSA again.
bool SndioMayHaveAServer();

}  // namespace platform::media
