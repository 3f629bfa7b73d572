/*
 * Turns libpulse's callback interface into blocking calls by running a private main loop inside
 * the calling thread until an answer arrives. A public call takes the client's mutex, makes sure
 * there is a ready context, starts an operation whose callbacks fill a Query on the stack, and
 * pumps the loop until that Query is done. A time-out or dead connection tears down context and
 * loop, so a later call starts from nothing. Two atomic flags record how the last wait ended and
 * can be read without the mutex.
 */
#include "platform/media/pulse_client.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace platform::media {
namespace {

// Applies to one wait, so a call that has to connect first gets this limit again for its query.
constexpr auto kAnswerLimit = std::chrono::milliseconds(1000);

// What a list or info query collects; `done` once the server said the list ended.
struct Query {
  bool done = false;
  // Starts true because a list that ends normally carries no success flag; the callbacks clear it
  // on failure.
  bool ok = true;
  std::vector<PulseDevice> devices;
  // Parallel to `devices`; SetVolume needs the count to build a volume the device accepts.
  std::vector<int> channels;  // per device
  std::string default_sink, default_source;
};

// Called once per device with eol 0, then a last time with a non-zero eol and no device, which is
// what ends the wait.
template <typename Info>
void Collect(Query* q, const Info* info, int eol, bool source) {
  if (eol != 0) {
    q->done = true;
    // A negative eol is an error, such as a name the server doesn't know. Devices that arrived
    // before it are kept and the query still counts as successful.
    if (eol < 0 && q->devices.empty()) q->ok = false;
    return;
  }
  if (!info) return;
  PulseDevice d;
  d.name = info->name ? info->name : "";
  d.description = info->description ? info->description : d.name;
  // One figure for all channels: left 30000 and right 50000 are reported as 40000.
  d.volume = pa_cvolume_avg(&info->volume);
  d.muted = info->mute != 0;
  // Decided at compile time, since pa_sink_info has no monitor_of_sink member.
  if constexpr (std::is_same_v<Info, pa_source_info>) {
    d.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    d.can_amplify = (info->flags & PA_SOURCE_DECIBEL_VOLUME) != 0;
  } else {
    d.can_amplify = (info->flags & PA_SINK_DECIBEL_VOLUME) != 0;
  }
  (void)source;
  q->devices.push_back(d);
  q->channels.push_back(info->volume.channels);
}

void OnSource(pa_context*, const pa_source_info* info, int eol, void* q) {
  Collect(static_cast<Query*>(q), info, eol, true);
}
void OnSink(pa_context*, const pa_sink_info* info, int eol, void* q) {
  Collect(static_cast<Query*>(q), info, eol, false);
}
// Server info comes in a single callback with no end marker, so this one finishes the query
// itself.
void OnServer(pa_context*, const pa_server_info* info, void* user) {
  auto* q = static_cast<Query*>(user);
  if (info) {
    q->default_sink = info->default_sink_name ? info->default_sink_name : "";
    q->default_source = info->default_source_name ? info->default_source_name : "";
  } else {
    q->ok = false;
  }
  q->done = true;
}
void OnSuccess(pa_context*, int success, void* user) {
  auto* q = static_cast<Query*>(user);
  q->ok = success != 0;
  q->done = true;
}

}  // namespace

// The connection and its loop, used with the client's mutex held; only the two atomics are read
// without it.
struct PulseClient::Rep {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  std::atomic<bool> answered{true};
  std::atomic<bool> silent{false};  // the last call's server took it and said nothing in time

  ~Rep() { Disconnect(); }

  // The context goes first because it works through the loop's API. Nulling both pointers makes a
  // repeated call harmless.
  void Disconnect() {
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
      context = nullptr;
    }
    if (loop) {
      pa_mainloop_free(loop);
      loop = nullptr;
    }
  }

  // Runs the loop until done() or the time is up; false on time-out or a dead connection.
  bool Run(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + kAnswerLimit;
    silent = false;
    // done() is tested before the clock, so an answer picked up in the last pass counts even if
    // the limit has just passed.
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) {
        silent = true;
        return answered = false;
      }
      // Polls for at most 50000 microseconds (50 ms), so the deadline is checked regularly even
      // when the server sends nothing.
      if (pa_mainloop_prepare(loop, 50000) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0)
        return answered = false;
      const pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return answered = false;
    }
    answered = true;
    return true;
  }

  bool Connect() {
    // The state only advances while Run pumps the loop, so a server lost between calls can still
    // look ready here; the next wait then fails and drops the connection.
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return true;
    Disconnect();
    loop = pa_mainloop_new();
    if (!loop) return false;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Plinovo");
    context = pa_context_new_with_proplist(pa_mainloop_get_api(loop), "Plinovo", props);
    pa_proplist_free(props);
    // No autospawn: a machine without a running server gets the software mixer, not a daemon
    // this program started.
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      Disconnect();
      // Run, which normally clears this flag, was not reached, so an earlier time-out would
      // otherwise still show.
      silent = false;
      return answered = false;
    }
    const bool ok = Run([this] {
      const pa_context_state_t s = pa_context_get_state(context);
      return s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
    });
    if (!ok || pa_context_get_state(context) != PA_CONTEXT_READY) {
      Disconnect();
      return answered = false;
    }
    return true;
  }

  // Waits for an operation the query's callbacks finish.
  bool Wait(pa_operation* op, Query* q) {
    if (!op) return false;
    const bool ran = Run([q] { return q->done; });
    // The Query lives on the caller's stack, so the callback must be detached before this returns.
    if (!ran) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!ran) Disconnect();
    // A refusal by the server gives false too, but leaves the connection open and `answered` true.
    return ran && q->ok;
  }

  bool Server(Query* q) {
    return Connect() && Wait(pa_context_get_server_info(context, OnServer, q), q);
  }

  bool One(bool source, const std::string& name, Query* q) {
    if (!Connect()) return false;
    pa_operation* op =
        source ? pa_context_get_source_info_by_name(context, name.c_str(), OnSource, q)
               : pa_context_get_sink_info_by_name(context, name.c_str(), OnSink, q);
    // Success guarantees exactly one device, so callers may use element 0 without checking.
    return Wait(op, q) && q->devices.size() == 1;
  }

  bool SetVolume(bool source, const std::string& name, uint32_t volume) {
    Query info;
    if (!One(source, name, &info)) return false;
    pa_cvolume cv;
    // Every channel gets the same value, so a stereo device at 30000 and 50000 set to 45000 ends
    // with 45000 on both. Values above PA_VOLUME_MAX are cut to it.
    pa_cvolume_set(&cv, static_cast<unsigned>(info.channels[0]),
                   static_cast<pa_volume_t>(std::min<uint32_t>(volume, PA_VOLUME_MAX)));
    Query q;
    pa_operation* op =
        source ? pa_context_set_source_volume_by_name(context, name.c_str(), &cv, OnSuccess, &q)
               : pa_context_set_sink_volume_by_name(context, name.c_str(), &cv, OnSuccess, &q);
    return Wait(op, &q);
  }

  bool SetMute(bool source, const std::string& name, bool muted) {
    if (!Connect()) return false;
    Query q;
    pa_operation* op =
        source ? pa_context_set_source_mute_by_name(context, name.c_str(), muted, OnSuccess, &q)
               : pa_context_set_sink_mute_by_name(context, name.c_str(), muted, OnSuccess, &q);
    return Wait(op, &q);
  }
};

uint32_t PulseClient::NormalVolume() { return PA_VOLUME_NORM; }

PulseClient::PulseClient() : rep_(std::make_unique<Rep>()) {}
// Defined here because unique_ptr needs the complete Rep to destroy it.
PulseClient::~PulseClient() = default;

// Takes no lock, so it returns at once even while another thread is waiting on the server.
bool PulseClient::Answered() const { return rep_->answered; }

bool PulseClient::Silent() const { return rep_->silent; }

bool PulseClient::Connected() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rep_->Connect();
}

bool PulseClient::Sources(std::vector<PulseDevice>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!rep_->Connect()) return false;
  Query q;
  // On failure the caller's vector is left untouched.
  if (!rep_->Wait(pa_context_get_source_info_list(rep_->context, OnSource, &q), &q)) return false;
  *out = std::move(q.devices);
  return true;
}

bool PulseClient::DefaultSinkName(std::string* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  Query q;
  if (!rep_->Server(&q)) return false;
  *out = q.default_sink;
  return true;
}

bool PulseClient::DefaultSourceName(std::string* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  Query q;
  if (!rep_->Server(&q)) return false;
  *out = q.default_source;
  return true;
}

bool PulseClient::SetDefaultSource(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!rep_->Connect()) return false;
  Query q;
  // True means the server accepted the change, not just that it was sent.
  return rep_->Wait(pa_context_set_default_source(rep_->context, name.c_str(), OnSuccess, &q), &q);
}

bool PulseClient::Sink(const std::string& name, PulseDevice* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  Query q;
  if (!rep_->One(false, name, &q)) return false;
  *out = q.devices[0];
  return true;
}

bool PulseClient::Source(const std::string& name, PulseDevice* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  Query q;
  if (!rep_->One(true, name, &q)) return false;
  *out = q.devices[0];
  return true;
}

bool PulseClient::SetSinkVolume(const std::string& name, uint32_t volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  return rep_->SetVolume(false, name, volume);
}

bool PulseClient::SetSinkMute(const std::string& name, bool muted) {
  std::lock_guard<std::mutex> lock(mutex_);
  return rep_->SetMute(false, name, muted);
}

bool PulseClient::SetSourceVolume(const std::string& name, uint32_t volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  return rep_->SetVolume(true, name, volume);
}

bool PulseClient::SetSourceMute(const std::string& name, bool muted) {
  std::lock_guard<std::mutex> lock(mutex_);
  return rep_->SetMute(true, name, muted);
}

}  // namespace platform::media
