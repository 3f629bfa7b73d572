#include "platform/media/pulse_mixer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/media/pulse_client.h"

namespace platform::media {
namespace {

// Every wait of a mixer call for the server's answer, for ServerMixerWaitsForTests.
std::atomic<uint64_t> g_server_waits{0};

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

// The server's calls, made one after another; each waits for its answer (at most a second).
// Only the worker of ServerMixer below calls them, and the first reads at install.
class ServerCalls {
 public:
  ServerCalls(std::shared_ptr<PulseClient> client, std::vector<PulseDevice> sources)
      : client_(std::move(client)), sources_(std::move(sources)) {
    const double normal = PulseClient::NormalVolume();
    for (const PulseDevice& s : sources_) boost_.push_back(s.can_amplify && s.volume > normal);
  }

  PulseClient& client() { return *client_; }
  size_t source_count() const { return sources_.size(); }

  // A selector write that chooses nothing is refused without asking the server.
  bool Acceptable(int key, const std::vector<LONG>& values) const {
    if (values.empty()) return false;
    if (key != kSelector) return true;
    const auto chosen = std::find(values.begin(), values.end(), 1);
    return chosen != values.end() && size_t(chosen - values.begin()) < sources_.size();
  }

  bool Read(int key, std::vector<LONG>* values) {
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

  bool Write(int key, const std::vector<LONG>& values) {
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

// The mixer backend over the server: the window's thread never waits for the server longer
// than a frame. Every read and write goes to a worker thread that makes the call; the caller
// waits for it at most kFrameWait, then takes the last value known (a write's own value at
// once); after a frame without an answer no caller waits until the server answers again. A
// server that does not answer is reported through Answering and the watchers.
class ServerMixer : public MixerBackend {
 public:
  static constexpr auto kFrameWait = std::chrono::milliseconds(15);

  ServerMixer(std::shared_ptr<PulseClient> client, std::vector<PulseDevice> sources)
      : calls_(std::move(client), std::move(sources)) {
    // The first values are read here, at install, so the pages open on the server's values.
    std::vector<int> keys = {kSinkVolume, kSinkMute,      kRecordingVolume,
                             kSelector,   kRecordingMute, kRecordingBoost};
    for (size_t i = 0; i < calls_.source_count(); ++i)
      for (int which = 0; which < 3; ++which) keys.push_back(SourceKey(i, which));
    for (int key : keys) {
      std::vector<LONG> values;
      if (calls_.Read(key, &values)) known_[key] = values;
    }
    worker_ = std::thread([this] { Run(); });
  }

  ~ServerMixer() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }

  bool Read(int key, std::vector<LONG>* values) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // A write still on its way is newer than anything the server would say.
    if (!WritePending(key)) WaitFor(lock, Queue(Job{key, false, {}, 0}));
    const auto found = known_.find(key);
    if (found == known_.end()) return false;
    *values = found->second;
    return true;
  }

  bool Write(int key, const std::vector<LONG>& values) override {
    if (!calls_.Acceptable(key, values)) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    known_[key] = values;
    const uint64_t serial = Queue(Job{key, true, values, 0});
    if (!WaitFor(lock, serial)) return true;  // on its way; the worker tells if it fails
    const auto result = results_.find(serial);
    const bool ok = result == results_.end() || result->second;
    if (result != results_.end()) results_.erase(result);
    return ok;
  }

  bool Answering() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return answering_;
  }

  int Watch(std::function<void()> changed) override {
    std::lock_guard<std::mutex> lock(mutex_);
    watchers_.emplace_back(++last_watcher_, std::move(changed));
    return last_watcher_;
  }

  void Unwatch(int id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(watchers_, [id](const auto& w) { return w.first == id; });
  }

  bool Settle(std::chrono::milliseconds limit) override {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
  }

 private:
  struct Job {
    int key;
    bool write;
    std::vector<LONG> values;
    uint64_t serial;
  };

  bool WritePending(int key) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [key](const Job& j) { return j.write && j.key == key; }) ||
           (busy_ && busy_job_.write && busy_job_.key == key);
  }

  // Queues the job (a queued read or write of the same key takes its place) and returns the
  // serial to wait for.
  uint64_t Queue(Job job) {
    for (Job& queued : queue_) {
      if (queued.key != job.key || queued.write != job.write) continue;
      queued.values = std::move(job.values);
      return queued.serial;
    }
    job.serial = ++last_serial_;
    queue_.push_back(std::move(job));
    wake_.notify_all();
    return last_serial_;
  }

  // Waits at most a frame for the job; true when it is done. A server known not to answer is
  // not waited for, nor one that let a frame pass without an answer, until it answers again:
  // one message may ask for many values, and it waits one frame at most for all of them.
  bool WaitFor(std::unique_lock<std::mutex>& lock, uint64_t serial) {
    if (!answering_ || waited_in_vain_ || finished_ >= serial) return finished_ >= serial;
    ++g_server_waits;
    if (done_.wait_for(lock, kFrameWait, [&] { return finished_ >= serial; })) return true;
    waited_in_vain_ = true;
    return false;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // At the end the writes still waiting go out while the server answers; reads are dropped.
      if (stopping_) {
        std::erase_if(queue_, [](const Job& j) { return !j.write; });
        if (queue_.empty() || !answering_) return;
      }
      busy_job_ = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      const Job job = busy_job_;
      lock.unlock();
      std::vector<LONG> values = job.values;
      const bool ok = job.write ? calls_.Write(job.key, values) : calls_.Read(job.key, &values);
      const bool answered = calls_.client().Answered();
      lock.lock();
      busy_ = false;
      if (answered) waited_in_vain_ = false;
      if (job.write) {
        results_[job.serial] = ok;
        if (results_.size() > 64) results_.erase(results_.begin());
      } else if (ok && !WritePending(job.key)) {
        known_[job.key] = values;
      }
      finished_ = job.serial;
      std::vector<std::function<void()>> tell;
      if (answered != answering_) {
        answering_ = answered;
        for (const auto& w : watchers_) tell.push_back(w.second);
      }
      done_.notify_all();
      if (!tell.empty()) {
        lock.unlock();
        for (const auto& f : tell) f();
        lock.lock();
      }
    }
  }

  ServerCalls calls_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> queue_;
  Job busy_job_{0, false, {}, 0};
  bool busy_ = false;
  bool stopping_ = false;
  bool answering_ = true;
  bool waited_in_vain_ = false;  // a frame passed without the answer and none came since
  uint64_t last_serial_ = 0;
  uint64_t finished_ = 0;  // jobs finish in the order they were queued
  std::map<int, std::vector<LONG>> known_;
  std::map<uint64_t, bool> results_;
  std::vector<std::pair<int, std::function<void()>>> watchers_;
  int last_watcher_ = 0;
  std::thread worker_;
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

uint64_t ServerMixerWaitsForTests() { return g_server_waits.load(); }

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
