// A small synchronous client of the machine's PulseAudio sound server (the pulseaudio daemon,
// or a PipeWire server through its PulseAudio interface): the default playback device (sink)
// and recording device (source), the sources there are, and their volumes and mutes.
//
// Each call waits for the server's answer, at most a second; a server that went away is
// reconnected on the next call. Volumes are in the server's own units (PA_VOLUME_NORM is 100%);
// what is written stays with the server after this program exits.
//
// One object may be used from any thread: calls are serialised. A caller that must not wait
// (a window's thread) goes through a worker: see the sound server's mixer (pulse_mixer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::media {

struct PulseDevice {
  std::string name;         // the server's name of the device
  std::string description;  // what a person is shown
  uint32_t volume = 0;      // the average over its channels
  bool muted = false;
  bool monitor = false;          // a source that records what a sink plays
  bool can_amplify = false;      // takes volumes above 100% (a boost)
};

class PulseClient {
 public:
  // The volume a person knows as 100%.
  static uint32_t NormalVolume();

  PulseClient();
  ~PulseClient();
  PulseClient(const PulseClient&) = delete;
  PulseClient& operator=(const PulseClient&) = delete;

  // Whether a server answers now (connecting if need be).
  bool Connected();
  // False when the last call found no server or had no answer within its second; true after a
  // call that was answered (also when the server refused what was asked). Does not wait.
  bool Answered() const;
  // True when the last call reached a server that took the connection and did not answer within
  // its second, as against finding none (nothing listening, the connection refused or cut).
  bool Silent() const;

  bool Sources(std::vector<PulseDevice>* out);
  // The default sink or source ("" when the server has none).
  bool DefaultSinkName(std::string* out);
  bool DefaultSourceName(std::string* out);
  bool SetDefaultSource(const std::string& name);

  bool Sink(const std::string& name, PulseDevice* out);
  bool Source(const std::string& name, PulseDevice* out);
  bool SetSinkVolume(const std::string& name, uint32_t volume);
  bool SetSinkMute(const std::string& name, bool muted);
  bool SetSourceVolume(const std::string& name, uint32_t volume);
  bool SetSourceMute(const std::string& name, bool muted);

 private:
  struct Rep;
  std::mutex mutex_;
  std::unique_ptr<Rep> rep_;
};

}  // namespace platform::media
