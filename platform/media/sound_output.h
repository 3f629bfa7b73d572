// Playing PCM sounds through the machine's audio output (SDL2 audio), several at once.
//
// SoundOutput is the process's output device. Open() opens it (the first caller opens SDL's
// audio device, later ones share it); when no real output device can be opened the sounds play
// to nowhere at the device's pace (on a clock of the output's own, which device listings and
// recordings started later leave alone), so a machine without sound still plays. The device
// stays open while any SoundOutput or SoundBuffer keeps it.
//
// Opening and closing the device wait for the sound server, so they run on the audio worker
// (sdl_audio.h) and Open() returns at once: sounds played while the device is still opening
// start when it is open; a one-shot sound asked for longer ago than its own length (and at most
// half a second) is dropped then instead. Should not even the silent clock start, the waiting
// sounds end unplayed, Play fails on that output, and the next Open() tries again.
//
// A SoundBuffer is one sound in its own PCM format (8 or 16 bits, 1 or 2 channels, any
// rate), converted once to the device's format. Play starts it from the beginning (looping or
// once), Stop ends it. Mixing runs on SDL's audio thread; every method is safe from any thread
// and none waits for the sound server.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/mmsystem.h"

namespace platform::media {

class AudioEngine;

class SoundBuffer {
 public:
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  bool Play(bool loop);
  void Stop();
  bool IsPlaying() const;
  // Waits at most `limit` for the sound to stop playing (its end, Stop, or a device that never
  // opened); true once it has. A looping sound ends only by Stop.
  bool WaitUntilEnded(std::chrono::milliseconds limit) const;
  const WAVEFORMATEX& format() const { return format_; }

 private:
  friend class SoundOutput;
  friend class AudioEngine;
  SoundBuffer(std::shared_ptr<AudioEngine> engine, const WAVEFORMATEX& format,
              std::vector<uint8_t> converted);

  std::shared_ptr<AudioEngine> engine_;
  WAVEFORMATEX format_;
  std::vector<uint8_t> samples_;  // in the device format
  // Guarded by the engine's lock.
  std::chrono::steady_clock::time_point asked_;  // when Play was last called
  size_t position_ = 0;
  bool playing_ = false;
  bool loop_ = false;
};

// The wave-out device that outputs opened from now on play through (the chosen speakers); 0 at
// start. On the machine's devices it is opened by its name, falling back to the default output
// when that fails. An output already open keeps its device until every holder released it.
void SetOutputDevice(int wave_out_device);
int OutputDevice();
// Counts SetOutputDevice calls, so a holder can tell that the choice changed.
int OutputDeviceGeneration();

class SoundOutput {
 public:
  SoundOutput() = default;
  ~SoundOutput() = default;

  // Returns at once, true: the output is open or opening (an output that failed opens anew).
  bool Open();
  bool is_open() const { return engine_ != nullptr; }
  void Close() { engine_.reset(); }

  // Null when the output is not open, the format is not PCM with 8 or 16 bits and 1 or 2
  // channels, the data is empty or cannot be converted.
  std::shared_ptr<SoundBuffer> CreateBuffer(const WAVEFORMATEX& format,
                                            const std::vector<uint8_t>& data);

 private:
  std::shared_ptr<AudioEngine> engine_;
};

}  // namespace platform::media
