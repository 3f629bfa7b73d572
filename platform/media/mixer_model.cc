/*
 * Keeps one installed audio system, its wave devices and mixers, in a single model guarded by one
 * mutex, and answers mixer queries and sample gains from it. InstallAudioSystem rebuilds the model
 * from a description and then tells the system watchers; handles opened earlier stop working, so
 * clients open their mixers again. A value set through a handle is adjusted, offered to the sound
 * server's backend when the control has a key there, stored, and then reported to the handles open
 * on that mixer. RecordingGain and PlaybackGain turn the stored values into a factor for
 * ApplyGain, leaving out controls the backend applies itself. Callbacks are copied under a lock
 * and called after its release, so they may call back in here.
 */
#include "platform/media/mixer_model.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace platform::media {
namespace {

// Both kinds hold one 0 or 1 per source of their destination, where other controls hold plain
// levels or switches. Sizing, clamping and the item count depend on this distinction.
bool IsSelector(DWORD type) {
  return type == MIXERCONTROL_CONTROLTYPE_MUX || type == MIXERCONTROL_CONTROLTYPE_MIXER;
}

// The id is unique within one mixer, not across mixers: Build restarts the numbering at 1 for each
// device.
struct Control {
  DWORD id;
  MixerControlSpec spec;
};

struct Line {
  // Packed as Build describes: the destination index in the low 16 bits, and above it 0 for the
  // destination itself or the source's position plus one.
  DWORD id;
  DWORD destination;
  MixerLineSpec spec;  // spec.controls unused: see controls
  std::vector<Control> controls;
  size_t source_count = 0;  // destinations only
};

struct Mixer {
  std::u16string name;
  std::vector<Line> destinations;
  // Runs parallel to destinations: sources[d] belongs to destinations[d], and is present but empty
  // when that destination has no sources.
  std::vector<std::vector<Line>> sources;  // per destination
};

struct OpenHandle {
  // An index into Model::mixers, meaningful only until the next Build, which clears the handles
  // together with the mixers.
  size_t mixer;
  MixerChangeCallback on_change;
};

struct Model {
  // Guards the members below. It is not recursive, so code that holds it must not call a public
  // function of this module.
  std::mutex mutex;
  AudioSystemSpec spec;
  std::vector<std::shared_ptr<Mixer>> mixers;
  std::map<uintptr_t, OpenHandle> handles;
  // Keeps counting across Build, so a handle from an earlier system never matches one opened
  // later. It starts at 1 because 0 would be a null HMIXER.
  uintptr_t next_handle = 1;
};

Model& TheModel();

// Advances the caller's counter once per control, which keeps ids distinct across the lines of a
// mixer. The controls move into Line::controls with their ids, and the copy in the spec is emptied
// so that there is one place to read values from.
Line MakeLine(const MixerLineSpec& spec, DWORD id, DWORD destination, DWORD* next_control) {
  Line line{id, destination, spec, {}, 0};
  line.spec.controls.clear();
  for (const MixerControlSpec& c : spec.controls) line.controls.push_back({(*next_control)++, c});
  return line;
}

// The caller holds the lock, except during the first build inside TheModel. It works on the model
// passed in and must not call TheModel itself, since that would re-enter the static's
// initialisation.
void Build(Model& model, const AudioSystemSpec& spec) {
  model.spec = spec;
  model.mixers.clear();
  model.handles.clear();
  for (const MixerDeviceSpec& device : spec.mixers) {
    auto mixer = std::make_shared<Mixer>();
    mixer->name = device.name;
    DWORD next_control = 1;
    for (DWORD d = 0; d < device.destinations.size(); ++d) {
      const MixerDestinationSpec& dest = device.destinations[d];
      Line line = MakeLine(dest.line, d, d, &next_control);
      line.source_count = dest.sources.size();
      std::vector<Line> sources;
      // The source's position is stored plus one, so that a zero high half can mean the
      // destination. The second source (s = 1) of destination 0 gets (2 << 16) | 0 = 0x20000;
      // FindLine takes this apart again.
      for (DWORD s = 0; s < dest.sources.size(); ++s)
        sources.push_back(MakeLine(dest.sources[s], ((s + 1) << 16) | d, d, &next_control));
      // A selector has one value per source; fill or cut the values the description gave.
      for (Control& c : line.controls) {
        if (IsSelector(c.spec.type))
          c.spec.values.resize(sources.size(), 0);
        else if (c.spec.values.empty())
          c.spec.values.push_back(c.spec.minimum);
      }
      mixer->destinations.push_back(std::move(line));
      mixer->sources.push_back(std::move(sources));
    }
    // Source lines have no sources of their own to size a selector by, so here an empty list
    // simply gets the minimum.
    for (auto& lines : mixer->sources)
      for (Line& l : lines)
        for (Control& c : l.controls)
          if (c.spec.values.empty()) c.spec.values.push_back(c.spec.minimum);
    model.mixers.push_back(std::move(mixer));
  }
}

Model& TheModel() {
  // Built on first use with the default system, so queries made before any installation find a
  // working mixer. It is never deleted, since a worker may still use it while the program ends.
  static Model* model = [] {
    auto* m = new Model;
    Build(*m, DefaultAudioSystem());
    return m;
  }();
  return *model;
}

MixerControlSpec Volume(LONG value) {
  MixerControlSpec c;
  c.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  c.values = {value};
  return c;
}
MixerControlSpec Flag(DWORD type, LONG value) {
  MixerControlSpec c;
  c.type = type;
  c.minimum = 0;
  c.maximum = 1;
  c.values = {value};
  return c;
}

// The order is fixed: volume at index 0, mute at 1, boost at 2 when asked for. DefaultAudioSystem
// reaches the microphone's mute by index 1.
MixerLineSpec SourceLine(DWORD type, const char16_t* name, bool with_boost = false) {
  MixerLineSpec line{type, name, true, {Volume(49152), Flag(MIXERCONTROL_CONTROLTYPE_MUTE, 0)}};
  if (with_boost) line.controls.push_back(Flag(MIXERCONTROL_CONTROLTYPE_ONOFF, 0));
  return line;
}

// Caller holds the lock. Null for an unknown handle.
Mixer* Find(Model& model, HMIXER handle) {
  auto it = model.handles.find(reinterpret_cast<uintptr_t>(handle));
  // The mixer returned stays valid only while the lock is held, because an installation replaces
  // the list.
  if (it == model.handles.end() || it->second.mixer >= model.mixers.size()) return nullptr;
  return model.mixers[it->second.mixer].get();
}

// Undoes the packing done in Build: 0x20000 gives d = 0 and s = 2, hence sources[0][1], while 0 is
// the first destination itself. Null when either half is out of range.
const Line* FindLine(const Mixer& mixer, DWORD line_id) {
  DWORD d = line_id & 0xFFFF;
  DWORD s = line_id >> 16;
  if (d >= mixer.destinations.size()) return nullptr;
  if (s == 0) return &mixer.destinations[d];
  if (s - 1 >= mixer.sources[d].size()) return nullptr;
  return &mixer.sources[d][s - 1];
}

// Looks through the destination lines first, then the sources; ids are unique in a mixer, so the
// order cannot change the result. A found control's line goes to *owner when asked for, and *owner
// is left alone on failure.
Control* FindControl(Mixer& mixer, DWORD control_id, const Line** owner = nullptr) {
  auto search = [&](std::vector<Line>& lines) -> Control* {
    for (Line& l : lines)
      for (Control& c : l.controls)
        if (c.id == control_id) {
          if (owner) *owner = &l;
          return &c;
        }
    return nullptr;
  };
  if (Control* c = search(mixer.destinations)) return c;
  for (auto& lines : mixer.sources)
    if (Control* c = search(lines)) return c;
  return nullptr;
}

void Fill(const Mixer& mixer, const Line& line, MixerLineInfo* out) {
  out->line_id = line.id;
  out->destination = line.destination;
  out->component_type = line.spec.component_type;
  out->active = line.spec.active;
  // Only a destination has connections; a source line reports 0.
  out->connections = (line.id >> 16) == 0 ? static_cast<DWORD>(line.source_count) : 0;
  out->name = line.spec.name;
  (void)mixer;
}

}  // namespace

AudioSystemSpec DefaultAudioSystem() {
  AudioSystemSpec spec;
  spec.wave_in_names = {u"Software Mixer Input"};
  spec.wave_out_names = {u"Software Mixer Output"};

  MixerDeviceSpec recording{u"Software Mixer Input", {}};
  MixerDestinationSpec wave_in;
  wave_in.line = {MIXERLINE_COMPONENTTYPE_DST_WAVEIN, u"Recording Control", true, {Volume(65535)}};
  MixerControlSpec mux;
  mux.type = MIXERCONTROL_CONTROLTYPE_MUX;
  // One value per source in the order of the sources assigned below, so the microphone is the one
  // selected.
  mux.values = {1, 0, 0};
  wave_in.line.controls.push_back(mux);
  wave_in.sources = {SourceLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, u"Microphone", true),
                     SourceLine(MIXERLINE_COMPONENTTYPE_SRC_LINE, u"Line In"),
                     SourceLine(MIXERLINE_COMPONENTTYPE_SRC_ANALOG, u"Stereo Mix")};
  recording.destinations.push_back(wave_in);

  MixerDeviceSpec playback{u"Software Mixer Output", {}};
  MixerDestinationSpec speakers;
  speakers.line = {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                   u"Master Volume",
                   true,
                   {Volume(49152), Flag(MIXERCONTROL_CONTROLTYPE_MUTE, 0)}};
  speakers.sources = {SourceLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, u"Wave"),
                      SourceLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, u"Microphone", true),
                      SourceLine(MIXERLINE_COMPONENTTYPE_SRC_LINE, u"Line In"),
                      SourceLine(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, u"CD Audio")};
  // Microphone monitoring starts muted, as sound cards ship.
  speakers.sources[1].controls[1].values = {1};
  playback.destinations.push_back(speakers);

  // The order matters: the two tables below refer to these positions, 0 for recording and 1 for
  // playback. Descriptions derived from this one keep the mixers and may point several devices at
  // the same one.
  spec.mixers = {recording, playback};
  spec.wave_in_mixer = {0};
  spec.wave_out_mixer = {1};
  return spec;
}

namespace {
// Has its own mutex, so adding or removing a watcher does not wait for a mixer call that is
// holding the model's lock.
struct SystemWatchers {
  std::mutex mutex;
  std::map<int, std::function<void()>> installed;
  int last = 0;
};
// Never destroyed: the listing worker may install a system while the program ends.
SystemWatchers& TheSystemWatchers() {
  static auto* watchers = new SystemWatchers;
  return *watchers;
}
}  // namespace

void InstallAudioSystem(const AudioSystemSpec& spec) {
  {
    Model& model = TheModel();
    std::lock_guard<std::mutex> lock(model.mutex);
    Build(model, spec);
  }
  // The callbacks run on the installing thread, which can be the listing worker. As they are
  // called from a copy, one removed by another thread after the copy was made may still be called
  // once.
  std::vector<std::function<void()>> told;
  {
    SystemWatchers& watchers = TheSystemWatchers();
    std::lock_guard<std::mutex> lock(watchers.mutex);
    for (const auto& [id, installed] : watchers.installed) told.push_back(installed);
  }
  for (const auto& installed : told) installed();
}

int WatchAudioSystem(std::function<void()> installed) {
  // 0 is free to mean "not watching", because the first id given out is 1.
  if (!installed) return 0;
  SystemWatchers& watchers = TheSystemWatchers();
  std::lock_guard<std::mutex> lock(watchers.mutex);
  watchers.installed[++watchers.last] = std::move(installed);
  return watchers.last;
}

void UnwatchAudioSystem(int id) {
  SystemWatchers& watchers = TheSystemWatchers();
  std::lock_guard<std::mutex> lock(watchers.mutex);
  watchers.installed.erase(id);
}

void ResetAudioSystem() { InstallAudioSystem(DefaultAudioSystem()); }

int DeviceCount(DeviceKind kind) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  switch (kind) {
    case DeviceKind::kMixer:
      return static_cast<int>(model.mixers.size());
    case DeviceKind::kWaveIn:
      return static_cast<int>(model.spec.wave_in_names.size());
    case DeviceKind::kWaveOut:
      return static_cast<int>(model.spec.wave_out_names.size());
  }
  return 0;
}

bool DeviceName(DeviceKind kind, int device, std::u16string* name) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  if (device < 0 || name == nullptr) return false;
  size_t index = static_cast<size_t>(device);
  switch (kind) {
    case DeviceKind::kMixer:
      if (index >= model.mixers.size()) return false;
      *name = model.mixers[index]->name;
      return true;
    case DeviceKind::kWaveIn:
      if (index >= model.spec.wave_in_names.size()) return false;
      *name = model.spec.wave_in_names[index];
      return true;
    case DeviceKind::kWaveOut:
      if (index >= model.spec.wave_out_names.size()) return false;
      *name = model.spec.wave_out_names[index];
      return true;
  }
  return false;
}

// Opening by wave device goes through the description's table from device to mixer: with
// wave_out_mixer {1, 1, 1}, playback device 2 opens mixer 1. A device without an entry, or with a
// negative or out-of-range one, has no mixer and the call fails with *out null.
bool OpenMixer(DeviceKind by, int device, MixerChangeCallback on_change, HMIXER* out) {
  if (out == nullptr) return false;
  *out = nullptr;
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  if (device < 0) return false;
  size_t index = static_cast<size_t>(device);
  int mixer = -1;
  switch (by) {
    case DeviceKind::kMixer:
      mixer = device;
      break;
    case DeviceKind::kWaveIn:
      if (index >= model.spec.wave_in_names.size()) return false;
      mixer = index < model.spec.wave_in_mixer.size() ? model.spec.wave_in_mixer[index] : -1;
      break;
    case DeviceKind::kWaveOut:
      if (index >= model.spec.wave_out_names.size()) return false;
      mixer = index < model.spec.wave_out_mixer.size() ? model.spec.wave_out_mixer[index] : -1;
      break;
  }
  if (mixer < 0 || static_cast<size_t>(mixer) >= model.mixers.size()) return false;
  uintptr_t handle = model.next_handle++;
  model.handles[handle] = {static_cast<size_t>(mixer), std::move(on_change)};
  *out = reinterpret_cast<HMIXER>(handle);
  return true;
}

bool CloseMixer(HMIXER mixer) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  // False for a handle already closed or dropped by an installation. A change notice whose
  // listeners were already collected may still reach the closed handle's callback.
  return model.handles.erase(reinterpret_cast<uintptr_t>(mixer)) == 1;
}

bool MixerGetDestination(HMIXER handle, DWORD destination, MixerLineInfo* out) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  Mixer* mixer = Find(model, handle);
  if (!mixer || !out || destination >= mixer->destinations.size()) return false;
  Fill(*mixer, mixer->destinations[destination], out);
  return true;
}

bool MixerGetSource(HMIXER handle, DWORD destination, DWORD source, MixerLineInfo* out) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  Mixer* mixer = Find(model, handle);
  if (!mixer || !out || destination >= mixer->sources.size() ||
      source >= mixer->sources[destination].size())
    return false;
  Fill(*mixer, mixer->sources[destination][source], out);
  return true;
}

bool MixerGetLineById(HMIXER handle, DWORD line_id, MixerLineInfo* out) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  Mixer* mixer = Find(model, handle);
  if (!mixer || !out) return false;
  const Line* line = FindLine(*mixer, line_id);
  if (!line) return false;
  Fill(*mixer, *line, out);
  return true;
}

bool MixerGetLineByComponent(HMIXER handle, DWORD component_type, MixerLineInfo* out) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  Mixer* mixer = Find(model, handle);
  if (!mixer || !out) return false;
  for (size_t d = 0; d < mixer->destinations.size(); ++d) {
    if (mixer->destinations[d].spec.component_type == component_type) {
      Fill(*mixer, mixer->destinations[d], out);
      return true;
    }
    for (const Line& s : mixer->sources[d])
      if (s.spec.component_type == component_type) {
        Fill(*mixer, s, out);
        return true;
      }
  }
  return false;
}

bool MixerGetControlByType(HMIXER handle, DWORD line_id, DWORD control_type,
                           MixerControlInfo* out) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  Mixer* mixer = Find(model, handle);
  if (!mixer || !out) return false;
  const Line* line = FindLine(*mixer, line_id);
  if (!line) return false;
  // Returns the first control of the type on the line, so a second one of the same type cannot be
  // reached this way.
  for (const Control& c : line->controls) {
    if (c.spec.type != control_type) continue;
    out->control_id = c.id;
    out->type = c.spec.type;
    out->minimum = c.spec.minimum;
    out->maximum = c.spec.maximum;
    out->bounds_readable = c.spec.bounds_readable;
    // For a selector this is also the number of values MixerGetValues returns and MixerSetValues
    // expects.
    out->items = IsSelector(c.spec.type) ? static_cast<DWORD>(c.spec.values.size()) : 0;
    return true;
  }
  return false;
}

bool MixerGetValues(HMIXER handle, DWORD control_id, std::vector<LONG>* values) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  Mixer* mixer = Find(model, handle);
  if (!mixer || !values) return false;
  Control* control = FindControl(*mixer, control_id);
  if (!control) return false;
  // The backend is asked while the model's lock is held, so its Read and Write must not call back
  // into this module.
  if (control->spec.backend_key >= 0 && model.spec.backend) {
    // Read works on a copy, so a failed read or one of the wrong length leaves the stored values
    // intact. The call then still succeeds with the last known ones.
    std::vector<LONG> fresh = control->spec.values;
    if (model.spec.backend->Read(control->spec.backend_key, &fresh) &&
        fresh.size() == control->spec.values.size())
      control->spec.values = fresh;
  }
  *values = control->spec.values;
  return true;
}

// The count must equal the stored one; nothing is changed or announced when the call fails. The
// caller's own handle is told too if it has a callback, and a notice goes out even when the values
// are the same as before.
bool MixerSetValues(HMIXER handle, DWORD control_id, const std::vector<LONG>& values) {
  Model& model = TheModel();
  std::vector<std::pair<HMIXER, MixerChangeCallback>> listeners;
  {
    std::lock_guard<std::mutex> lock(model.mutex);
    Mixer* mixer = Find(model, handle);
    if (!mixer) return false;
    Control* control = FindControl(*mixer, control_id);
    if (!control || !control->spec.writable || values.size() != control->spec.values.size())
      return false;
    // A description may give its bounds in either order, but std::clamp needs the lower one first.
    const LONG low = std::min(control->spec.minimum, control->spec.maximum);
    const LONG high = std::max(control->spec.minimum, control->spec.maximum);
    std::vector<LONG> kept(values.size());
    // Selector entries become 0 or 1, others are brought into range rather than refused: a mute
    // with bounds 0 and 1 set to 5 is stored as 1.
    for (size_t i = 0; i < values.size(); ++i)
      kept[i] = IsSelector(control->spec.type) ? (values[i] != 0 ? 1 : 0)
                                               : std::clamp(values[i], low, high);
    // The write comes before the store, so a refusal leaves the model showing the old values and
    // nobody is notified.
    if (control->spec.backend_key >= 0 && model.spec.backend &&
        !model.spec.backend->Write(control->spec.backend_key, kept))
      return false;
    control->spec.values = kept;
    // Find has already shown that the handle exists, so operator[] cannot insert a new entry here.
    size_t index = model.handles[reinterpret_cast<uintptr_t>(handle)].mixer;
    for (auto& [id, open] : model.handles)
      if (open.mixer == index && open.on_change)
        listeners.emplace_back(reinterpret_cast<HMIXER>(id), open.on_change);
  }
  for (auto& [h, callback] : listeners) callback(h, control_id);
  return true;
}

namespace {

// A volume gives its position in its range, 49152 within 0 to 65535 being about 0.75; a switch
// gives 1 or 0. A control that is absent or applied by the sound server gives the neutral answer:
// full volume, or switch off.
double Fraction(const Line* line, DWORD type) {
  if (line == nullptr) return 1.0;
  for (const Control& c : line->controls) {
    if (c.spec.type != type || c.spec.values.empty()) continue;
    if (c.spec.backend_key >= 0) break;  // the sound server applies it
    const double span = static_cast<double>(c.spec.maximum) - c.spec.minimum;
    if (type == MIXERCONTROL_CONTROLTYPE_VOLUME)
      return span > 0 ? std::clamp((c.spec.values[0] - c.spec.minimum) / span, 0.0, 1.0) : 1.0;
    return c.spec.values[0] != 0 ? 1.0 : 0.0;
  }
  return type == MIXERCONTROL_CONTROLTYPE_VOLUME ? 1.0 : 0.0;
}

// Volume times "not muted".
double LineGain(const Line* line) {
  // A missing line leaves the sound unchanged instead of silencing it.
  if (line == nullptr) return 1.0;
  if (Fraction(line, MIXERCONTROL_CONTROLTYPE_MUTE) != 0.0) return 0.0;
  return Fraction(line, MIXERCONTROL_CONTROLTYPE_VOLUME);
}

// The mixer attached to a wave device, or null. Caller holds the lock.
const Mixer* AttachedMixer(const Model& model, const std::vector<int>& table, size_t names,
                           int device) {
  // The number of device names decides whether the device exists; the table may be shorter, and a
  // device beyond its end has no mixer.
  if (device < 0 || static_cast<size_t>(device) >= names) return nullptr;
  const int index = static_cast<size_t>(device) < table.size() ? table[device] : -1;
  if (index < 0 || static_cast<size_t>(index) >= model.mixers.size()) return nullptr;
  return model.mixers[index].get();
}

}  // namespace

// The gain is the recording line's times the selected source's, raised by the boost if that is on.
// An unknown device, one without a mixer, or a mixer without a wave-in destination gives 1.0, so
// samples pass unchanged.
double RecordingGain(int wave_in_device) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  const Mixer* mixer = AttachedMixer(model, model.spec.wave_in_mixer,
                                     model.spec.wave_in_names.size(), wave_in_device);
  if (mixer == nullptr) return 1.0;
  for (size_t d = 0; d < mixer->destinations.size(); ++d) {
    const Line& dest = mixer->destinations[d];
    if (dest.spec.component_type != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) continue;
    const std::vector<Line>& sources = mixer->sources[d];
    const Line* source = nullptr;
    for (const Control& c : dest.controls) {
      // A selector kept by the sound server has already chosen the source there, so it must not
      // silence or pick anything here.
      if (!IsSelector(c.spec.type) || c.spec.backend_key >= 0) continue;
      for (size_t i = 0; i < c.spec.values.size() && i < sources.size(); ++i)
        if (c.spec.values[i] != 0) {
          source = &sources[i];
          break;
        }
      if (source == nullptr) return 0.0;  // nothing selected: nothing is recorded
    }
    // No selector of the model's own decided, so a microphone line stands in; without one, only
    // the destination's gain counts.
    if (source == nullptr)
      for (const Line& s : sources)
        if (s.spec.component_type == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) source = &s;
    double gain = LineGain(&dest) * LineGain(source);
    // The null check is needed: Fraction returns 1.0 for a missing line, which would read as the
    // boost being on.
    if (source != nullptr && Fraction(source, MIXERCONTROL_CONTROLTYPE_ONOFF) != 0.0)
      gain *= kMicBoostGain;
    return gain;
  }
  return 1.0;
}

// Only the speakers' line and the wave line below it count; the other sources do not affect what
// the program plays. With both volumes at 0.75 and neither muted, the result is 0.5625.
double PlaybackGain(int wave_out_device) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  const Mixer* mixer = AttachedMixer(model, model.spec.wave_out_mixer,
                                     model.spec.wave_out_names.size(), wave_out_device);
  if (mixer == nullptr) return 1.0;
  for (size_t d = 0; d < mixer->destinations.size(); ++d) {
    const Line& dest = mixer->destinations[d];
    if (dest.spec.component_type != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) continue;
    const Line* wave = nullptr;
    for (const Line& s : mixer->sources[d])
      if (s.spec.component_type == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) wave = &s;
    return LineGain(&dest) * LineGain(wave);
  }
  return 1.0;
}

// Works in place. Any width other than 8 bits is handled as 16-bit little-endian, and an odd last
// byte is left as it is.
void ApplyGain(const WAVEFORMATEX& format, double gain, char* data, DWORD size) {
  if (data == nullptr || gain == 1.0) return;
  if (format.wBitsPerSample == 8) {
    for (DWORD i = 0; i < size; ++i) {
      // 8-bit samples are unsigned with silence at 128, so they are scaled around that point: 200
      // at gain 0.5 becomes 72 * 0.5 + 128 = 164. At gain 2 the 144 is limited to 127 and gives
      // 255.
      const double v = (static_cast<unsigned char>(data[i]) - 128) * gain;
      data[i] = static_cast<char>(static_cast<int>(std::clamp(v, -128.0, 127.0)) + 128);
    }
    return;
  }
  for (DWORD i = 0; i + 1 < size; i += 2) {
    // Put together from unsigned bytes, so a low byte above 127 does not spread its sign into the
    // high half and the buffer needs no alignment: 0x20, 0x4E is 20000.
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(
        static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8)));
    // Limited before the conversion to 16 bits, where 20000 at gain 2 would otherwise wrap round
    // to a negative sample instead of stopping at 32767.
    const auto v = static_cast<int>(std::clamp(sample * gain, -32768.0, 32767.0));
    const auto out = static_cast<uint16_t>(static_cast<int16_t>(v));
    data[i] = static_cast<char>(out & 0xFF);
    data[i + 1] = static_cast<char>(out >> 8);
  }
}

bool MachineDevices() {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  return model.spec.machine_devices;
}

bool MachineMixer() {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  return model.spec.backend != nullptr;
}

bool SoundServerSilent() {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  // An installed backend outweighs the flag: the server that supplied it did answer.
  return model.spec.backend == nullptr && model.spec.sound_server_silent;
}

namespace {

// Hands out a shared reference so that the backend outlives a new installation during the call.
// Callers use it without the model's lock, so a long Settle does not hold up other mixer calls.
std::shared_ptr<MixerBackend> InstalledBackend() {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  return model.spec.backend;
}

// Watchers stay with the backend they were given to; ids are ours, unique across backends.
struct Watcher {
  int id;
  int backend_id;
  // Weak, so that a forgotten watcher does not keep a replaced backend alive.
  std::weak_ptr<MixerBackend> backend;
};
std::mutex g_watch_mutex;
std::vector<Watcher> g_watchers;
int g_last_watcher = 0;

}  // namespace

bool MachineMixerAnswering() {
  const std::shared_ptr<MixerBackend> backend = InstalledBackend();
  // Without a backend there is no server to wait for, so the answer is true.
  return backend == nullptr || backend->Answering();
}

int WatchMachineMixer(std::function<void()> changed) {
  const std::shared_ptr<MixerBackend> backend = InstalledBackend();
  if (backend == nullptr) return 0;
  // Registered before g_watch_mutex is taken, so no lock of this module is held inside the
  // backend.
  const int backend_id = backend->Watch(std::move(changed));
  if (backend_id == 0) return 0;
  std::lock_guard<std::mutex> lock(g_watch_mutex);
  g_watchers.push_back(Watcher{++g_last_watcher, backend_id, backend});
  return g_last_watcher;
}

void UnwatchMachineMixer(int id) {
  // Stays like this when the id is unknown, 0 included: the empty weak reference then locks to
  // null and nothing is unwatched. The same happens when the backend is already gone.
  Watcher found{0, 0, {}};
  {
    std::lock_guard<std::mutex> lock(g_watch_mutex);
    for (auto it = g_watchers.begin(); it != g_watchers.end(); ++it) {
      if (it->id != id) continue;
      found = *it;
      g_watchers.erase(it);
      break;
    }
  }
  if (const std::shared_ptr<MixerBackend> backend = found.backend.lock())
    backend->Unwatch(found.backend_id);
}

bool SettleMachineMixer(std::chrono::milliseconds limit) {
  const std::shared_ptr<MixerBackend> backend = InstalledBackend();
  return backend == nullptr || backend->Settle(limit);
}

// Gives the texts in the order of the destination's sources, the order of the selector's values
// too, so text i names the source that value i switches. Refused for a control that is not a
// selector.
bool MixerGetListTexts(HMIXER handle, DWORD control_id, std::vector<MixerListText>* out) {
  Model& model = TheModel();
  std::lock_guard<std::mutex> lock(model.mutex);
  Mixer* mixer = Find(model, handle);
  if (!mixer || !out) return false;
  const Line* owner = nullptr;
  Control* control = FindControl(*mixer, control_id, &owner);
  if (!control || !IsSelector(control->spec.type)) return false;
  out->clear();
  for (const Line& s : mixer->sources[owner->destination])
    out->push_back({s.id, s.spec.component_type, s.spec.name});
  return true;
}

}  // namespace platform::media
