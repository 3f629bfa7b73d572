// The audio devices and the software mixer model that stand in for the sound card.
//
// The model holds wave-in and wave-out devices and mixers. Each mixer has destination lines,
// each destination its source lines, each line its controls (volume, mute, on/off, and on a
// recording destination a multiplexer or multiple-select mixer control whose items are the
// destination's source lines in order). Values live in memory: setting a volume changes what
// the model reports, not the machine's real mixer. Each wave device is attached to one mixer
// (or none), as opening a mixer "by its wave device" expects.
//
// Tests describe the devices they need with an AudioSystemSpec (with or without a
// multiplexer, missing lines, controls without readable bounds, controls that refuse writes)
// and install it; InstallAudioSystem invalidates every open mixer handle. Without an installed
// spec the default system has one input and one output device.
//
// Line ids: a destination d has id d; its source s has id ((s + 1) << 16) | d. Control ids are
// numbered from 1 within one mixer. Every function is safe from any thread; change callbacks
// run on the thread that made the change, with no model lock held.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/mmsystem.h"

struct HMIXER__;
using HMIXER = HMIXER__*;

namespace platform::media {

// Mixer controls whose values live outside the model (the machine's sound server). The model
// asks before every read of a control with a backend key and tells every write, which fails
// when the backend refuses it. Called with the model's lock held: a backend must not call the
// model. Its controls add nothing to the software gains below (the server applies them).
class MixerBackend {
 public:
  virtual ~MixerBackend() = default;
  // False: the model keeps the values it has.
  virtual bool Read(int key, std::vector<LONG>* values) = 0;
  virtual bool Write(int key, const std::vector<LONG>& values) = 0;
  // Whether the values' owner answered its last call; `changed` runs (on any thread) when that
  // turns; Watch returns an id for Unwatch.
  virtual bool Answering() { return true; }
  virtual int Watch(std::function<void()> changed) {
    (void)changed;
    return 0;
  }
  virtual void Unwatch(int id) { (void)id; }
  // Waits (at most `limit`) until every read and write asked for so far is done.
  virtual bool Settle(std::chrono::milliseconds limit) {
    (void)limit;
    return true;
  }
};

struct MixerControlSpec {
  DWORD type = 0;
  int backend_key = -1;  // >= 0: the values live in the system's backend under this key
  LONG minimum = 0;
  LONG maximum = 65535;
  bool bounds_readable = true;  // false: a reader must assume its own bounds
  bool writable = true;         // false: every write fails
  // Selectors: one 0/1 value per item (the destination's sources); other controls: one value.
  std::vector<LONG> values;
};

struct MixerLineSpec {
  DWORD component_type = 0;
  std::u16string name;
  bool active = true;
  std::vector<MixerControlSpec> controls;
};

struct MixerDestinationSpec {
  MixerLineSpec line;
  std::vector<MixerLineSpec> sources;
};

struct MixerDeviceSpec {
  std::u16string name;
  std::vector<MixerDestinationSpec> destinations;
};

struct AudioSystemSpec {
  std::vector<std::u16string> wave_in_names;
  std::vector<std::u16string> wave_out_names;
  std::vector<MixerDeviceSpec> mixers;
  // Mixer index of each wave device (-1: none); missing entries count as -1.
  std::vector<int> wave_in_mixer;
  std::vector<int> wave_out_mixer;
  // True when the wave devices are the machine's (SDL2 audio, opened by name); false for a
  // model whose recordings come from the test source.
  bool machine_devices = false;
  // Set when the mixers are the machine's sound server's (see MixerBackend); null for the
  // software mixer.
  std::shared_ptr<MixerBackend> backend;
  // Set when the machine has a sound server that took the connection and never answered, so
  // the software mixer stands in for its mixers.
  bool sound_server_silent = false;
};

// One input device with a recording mixer (multiplexer over microphone, line in and stereo
// mix) and one output device with a playback mixer (speakers with wave out, microphone, line in
// and compact disc sources).
AudioSystemSpec DefaultAudioSystem();
void InstallAudioSystem(const AudioSystemSpec& spec);
void ResetAudioSystem();  // back to the default
// `installed` runs after every InstallAudioSystem (the machine's devices arriving from their
// listing, say), on the installing thread with no model lock held; the id stops it. 0 for an
// empty function.
int WatchAudioSystem(std::function<void()> installed);
void UnwatchAudioSystem(int id);

enum class DeviceKind { kMixer, kWaveIn, kWaveOut };
int DeviceCount(DeviceKind kind);
// False for an unknown device.
bool DeviceName(DeviceKind kind, int device, std::u16string* name);

struct MixerLineInfo {
  DWORD line_id = 0;
  DWORD destination = 0;
  DWORD component_type = 0;
  bool active = false;
  DWORD connections = 0;  // number of sources (destinations only)
  std::u16string name;
};

struct MixerControlInfo {
  DWORD control_id = 0;
  DWORD type = 0;
  LONG minimum = 0;
  LONG maximum = 0;
  bool bounds_readable = false;
  DWORD items = 0;  // selectors: number of items; other controls: 0
};

struct MixerListText {
  DWORD line_id = 0;         // the item's source line
  DWORD component_type = 0;  // of that line
  std::u16string name;
};

using MixerChangeCallback = std::function<void(HMIXER, DWORD control_id)>;

// Opens the mixer attached to wave-in (kWaveIn) or wave-out (kWaveOut) device 'device', or
// mixer 'device' itself (kMixer). The callback, when set, hears every control change made
// through any handle of the same mixer. False when there is no such device or mixer.
bool OpenMixer(DeviceKind by, int device, MixerChangeCallback on_change, HMIXER* out);
// False for an unknown (or already closed) handle.
bool CloseMixer(HMIXER mixer);

bool MixerGetDestination(HMIXER mixer, DWORD destination, MixerLineInfo* out);
bool MixerGetSource(HMIXER mixer, DWORD destination, DWORD source, MixerLineInfo* out);
bool MixerGetLineById(HMIXER mixer, DWORD line_id, MixerLineInfo* out);
// The first line of that component type: destinations in order, each followed by its sources.
bool MixerGetLineByComponent(HMIXER mixer, DWORD component_type, MixerLineInfo* out);
bool MixerGetControlByType(HMIXER mixer, DWORD line_id, DWORD control_type, MixerControlInfo* out);
bool MixerGetValues(HMIXER mixer, DWORD control_id, std::vector<LONG>* values);
// The count must match (items for selectors, else 1); values are kept within the bounds.
bool MixerSetValues(HMIXER mixer, DWORD control_id, const std::vector<LONG>& values);
// Selectors only.
bool MixerGetListTexts(HMIXER mixer, DWORD control_id, std::vector<MixerListText>* out);

// What the software mixer does to the samples. The recording gain of a wave-in device is the
// recording destination's volume times the selected source's volume (fractions of their
// ranges), 0 when either is muted, times kMicBoostGain when the selected source's boost
// (on/off control) is on. The playback gain of a wave-out device is the speakers' volume times
// the wave source's volume, 0 when either is muted. A line or control that is missing counts
// as 1; a device without a mixer plays and records unchanged (1).
constexpr double kMicBoostGain = 2.0;
double RecordingGain(int wave_in_device);
double PlaybackGain(int wave_out_device);
// Multiplies 8- or 16-bit PCM samples by 'gain', clipping at the sample range.
void ApplyGain(const WAVEFORMATEX& format, double gain, char* data, DWORD size);

// True when the installed system's wave devices are the machine's.
bool MachineDevices();
// True when the installed mixers change the machine's sound server; false for the software
// mixer, which only scales this program's own samples.
bool MachineMixer();
// True when the installed system's software mixer stands in for a sound server that was found
// and did not answer (AudioSystemSpec::sound_server_silent).
bool SoundServerSilent();
// False while the machine's sound server does not answer (its mixer then shows the last values
// known and a change waits for it); true for the software mixer.
bool MachineMixerAnswering();
// `changed` runs, on a worker thread, whenever MachineMixerAnswering turns; the id stops it
// (Unwatch), also after another system was installed. 0 when there is nothing to watch.
int WatchMachineMixer(std::function<void()> changed);
void UnwatchMachineMixer(int id);
// Waits, at most `limit`, until every call to the sound server asked for so far is done (the
// mixer's reads and writes go out on a worker). True when they are.
bool SettleMachineMixer(std::chrono::milliseconds limit);

}  // namespace platform::media
