#include "platform/media/pulse_mixer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/media/pulse_client.h"

namespace platform::media {
namespace {

constexpr LONG kSliderMax = 65535;
constexpr char kDefaultSink[] = "@DEFAULT_SINK@";
constexpr char kDefaultSource[] = "@DEFAULT_SOURCE@";

enum Key : int {
  kSinkVolume = 0,
  kSinkMute = 1,
  kRecordingVolume = 2,
  kSelector = 3,
  kRecordingMute = 4,
  kRecordingBoost = 5,
  kFirstSource = 100,  // then per source: volume, mute, boost
};
int SourceKey(size_t source, int which) { return kFirstSource + 3 * int(source) + which; }

class ServerMixer : public MixerBackend {
 public:
  ServerMixer(std::shared_ptr<PulseClient> client, std::vector<PulseDevice> sources)
      : client_(std::move(client)), sources_(std::move(sources)) {
    const double normal = PulseClient::NormalVolume();
    for (const PulseDevice& s : sources_) boost_.push_back(s.can_amplify && s.volume > normal);
  }

  bool Read(int key, std::vector<LONG>* values) override {
    PulseDevice d;
    if (key == kRecordingMute || key == kRecordingBoost) {
      const int i = DefaultIndex();
      return i >= 0 && Read(SourceKey(size_t(i), key == kRecordingMute ? 1 : 2), values);
    }
    switch (key) {
      case kSinkVolume:
        if (!client_->Sink(kDefaultSink, &d)) return false;
        *values = {Slider(d.volume, 1.0)};
        return true;
      case kSinkMute:
        if (!client_->Sink(kDefaultSink, &d)) return false;
        *values = {d.muted ? 1 : 0};
        return true;
      case kRecordingVolume: {
        const int i = DefaultIndex();
        if (i < 0 || !client_->Source(sources_[size_t(i)].name, &d)) return false;
        *values = {Slider(d.volume, Boost(size_t(i)))};
        return true;
      }
      case kSelector: {
        const int i = DefaultIndex();
        values->assign(sources_.size(), 0);
        if (i >= 0) (*values)[size_t(i)] = 1;
        return true;
      }
    }
    const size_t source = size_t(key - kFirstSource) / 3;
    if (key < kFirstSource || source >= sources_.size()) return false;
    if (!client_->Source(sources_[source].name, &d)) return false;
    switch ((key - kFirstSource) % 3) {
      case 0:
        *values = {Slider(d.volume, Boost(source))};
        return true;
      case 1:
        *values = {d.muted ? 1 : 0};
        return true;
      default:
        *values = {boost_[source] ? 1 : 0};
        return true;
    }
  }

  bool Write(int key, const std::vector<LONG>& values) override {
    if (values.empty()) return false;
    if (key == kRecordingMute || key == kRecordingBoost) {
      const int i = DefaultIndex();
      return i >= 0 && Write(SourceKey(size_t(i), key == kRecordingMute ? 1 : 2), values);
    }
    switch (key) {
      case kSinkVolume:
        return client_->SetSinkVolume(kDefaultSink, Volume(values[0], 1.0));
      case kSinkMute:
        return client_->SetSinkMute(kDefaultSink, values[0] != 0);
      case kRecordingVolume: {
        const int i = DefaultIndex();
        return i >= 0 && client_->SetSourceVolume(sources_[size_t(i)].name,
                                                   Volume(values[0], Boost(size_t(i))));
      }
      case kSelector: {
        const auto chosen = std::find(values.begin(), values.end(), 1);
        if (chosen == values.end() || size_t(chosen - values.begin()) >= sources_.size())
          return false;
        return client_->SetDefaultSource(sources_[size_t(chosen - values.begin())].name);
      }
    }
    const size_t source = size_t(key - kFirstSource) / 3;
    if (key < kFirstSource || source >= sources_.size()) return false;
    const std::string& name = sources_[source].name;
    switch ((key - kFirstSource) % 3) {
      case 0:
        return client_->SetSourceVolume(name, Volume(values[0], Boost(source)));
      case 1:
        return client_->SetSourceMute(name, values[0] != 0);
      default: {
        // The slider stays where it is; the volume the server applies grows or shrinks.
        PulseDevice d;
        if (!sources_[source].can_amplify || !client_->Source(name, &d)) return false;
        const LONG slider = Slider(d.volume, Boost(source));
        boost_[source] = values[0] != 0;
        return client_->SetSourceVolume(name, Volume(slider, Boost(source)));
      }
    }
  }

 private:
  double Boost(size_t source) const { return boost_[source] ? kServerBoost : 1.0; }

  static LONG Slider(uint32_t volume, double boost) {
    const double fraction = double(volume) / (PulseClient::NormalVolume() * boost);
    return static_cast<LONG>(std::lround(std::clamp(fraction, 0.0, 1.0) * kSliderMax));
  }
  static uint32_t Volume(LONG slider, double boost) {
    const double fraction = std::clamp(double(slider) / kSliderMax, 0.0, 1.0);
    return static_cast<uint32_t>(std::lround(fraction * PulseClient::NormalVolume() * boost));
  }

  int DefaultIndex() const {
    std::string name;
    if (!client_->DefaultSourceName(&name)) return -1;
    for (size_t i = 0; i < sources_.size(); ++i)
      if (sources_[i].name == name) return static_cast<int>(i);
    return -1;
  }

  std::shared_ptr<PulseClient> client_;
  std::vector<PulseDevice> sources_;
  std::vector<bool> boost_;
};

MixerControlSpec Backed(DWORD type, int key, LONG maximum) {
  MixerControlSpec c;
  c.type = type;
  c.backend_key = key;
  c.minimum = 0;
  c.maximum = maximum;
  c.values = {0};
  return c;
}

MixerControlSpec Software(DWORD type, LONG maximum, LONG value) {
  MixerControlSpec c;
  c.type = type;
  c.minimum = 0;
  c.maximum = maximum;
  c.values = {value};
  return c;
}

}  // namespace

bool SoundServerAudioSystem(std::shared_ptr<PulseClient> client, AudioSystemSpec* out) {
  std::vector<PulseDevice> sources;
  std::string sink;
  if (!client || !client->Sources(&sources) || !client->DefaultSinkName(&sink)) return false;
  if (sources.empty() && sink.empty()) return false;

  AudioSystemSpec spec;
  spec.machine_devices = true;
  spec.wave_in_names = {kSoundServerDevice};
  spec.wave_out_names = {kSoundServerDevice};

  MixerDeviceSpec recording{u"Sound Server Recording", {}};
  MixerDestinationSpec wave_in;
  wave_in.line = {MIXERLINE_COMPONENTTYPE_DST_WAVEIN, u"Recording Control", true, {}};
  wave_in.line.controls.push_back(
      Backed(MIXERCONTROL_CONTROLTYPE_VOLUME, kRecordingVolume, kSliderMax));
  MixerControlSpec selector = Backed(MIXERCONTROL_CONTROLTYPE_MUX, kSelector, 1);
  selector.values.assign(sources.size(), 0);
  wave_in.line.controls.push_back(selector);
  for (size_t i = 0; i < sources.size(); ++i) {
    const PulseDevice& s = sources[i];
    MixerLineSpec line{s.monitor ? MIXERLINE_COMPONENTTYPE_SRC_ANALOG
                                 : MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                       platform::Utf8ToUtf16(s.description),
                       true,
                       {Backed(MIXERCONTROL_CONTROLTYPE_VOLUME, SourceKey(i, 0), kSliderMax),
                        Backed(MIXERCONTROL_CONTROLTYPE_MUTE, SourceKey(i, 1), 1)}};
    if (s.can_amplify)
      line.controls.push_back(Backed(MIXERCONTROL_CONTROLTYPE_ONOFF, SourceKey(i, 2), 1));
    wave_in.sources.push_back(line);
  }
  recording.destinations.push_back(wave_in);

  MixerDeviceSpec playback{u"Sound Server Playback", {}};
  MixerDestinationSpec speakers;
  speakers.line = {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                   u"Master Volume",
                   true,
                   {Backed(MIXERCONTROL_CONTROLTYPE_VOLUME, kSinkVolume, kSliderMax),
                    Backed(MIXERCONTROL_CONTROLTYPE_MUTE, kSinkMute, 1)}};
  speakers.sources = {
      {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
       u"Wave",
       true,
       {Software(MIXERCONTROL_CONTROLTYPE_VOLUME, kSliderMax, 49152),
        Software(MIXERCONTROL_CONTROLTYPE_MUTE, 1, 0)}},
      // The server does not play the microphone back to us; the pages' microphone slider, mute
      // and boost on this side are the chosen recording source's, so they change what is
      // recorded.
      {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
       u"Microphone",
       true,
       {Backed(MIXERCONTROL_CONTROLTYPE_VOLUME, kRecordingVolume, kSliderMax),
        Backed(MIXERCONTROL_CONTROLTYPE_MUTE, kRecordingMute, 1),
        Backed(MIXERCONTROL_CONTROLTYPE_ONOFF, kRecordingBoost, 1)}}};
  playback.destinations.push_back(speakers);

  spec.mixers = {recording, playback};
  spec.wave_in_mixer = {0};
  spec.wave_out_mixer = {1};
  spec.backend = std::make_shared<ServerMixer>(std::move(client), std::move(sources));
  *out = std::move(spec);
  return true;
}

}  // namespace platform::media
