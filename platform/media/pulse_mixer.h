// The sound card's mixers as the machine's sound server has them (PulseAudio, or PipeWire
// through its PulseAudio interface), for the mixer model.
//
// The server is one "sound card": one wave-in device that records from the server's default
// source and one wave-out device that plays to its default sink, both named
// kSoundServerDevice. Its recording mixer has a destination whose multiplexer lists the
// server's sources (microphones as microphone lines, monitors of sinks as analog lines) and
// selects the default source, with each source's volume, mute and, where the source can be
// amplified, a boost. Its playback mixer's destination is the default sink's volume and mute,
// its wave line a software line as in the software mixer, and its microphone line the chosen
// source's volume, mute and boost (the server plays no microphone back).
// Every value is read from and written to the server, so a change is heard at once and stays
// after the program exits. The calls go out on a worker thread of the mixer: a reader or writer
// waits for the answer at most 15 ms, then goes on with the last value known (a write's own
// value), and after one such wait in vain none waits at all until the server answers again; a
// server that does not answer (each call gives up after a second) is reported by
// MachineMixerAnswering. The first values are read
// when the system is made (at start).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/mixer_model.h"

namespace platform::media {

class PulseClient;

inline constexpr char16_t kSoundServerDevice[] = u"Sound Server";

// A source's volume with its boost on is this many times the slider's.
constexpr double kServerBoost = 1.5;

// The system over the server `client` talks to; false (and *out untouched) when no server
// answers or it has no sink and no source.
bool SoundServerAudioSystem(std::shared_ptr<PulseClient> client, AudioSystemSpec* out);

// How many times a mixer call has waited for the server's answer, over every mixer since the
// start: a test tells from it that no call waits again once a frame passed without an answer.
uint64_t ServerMixerWaitsForTests();

}  // namespace platform::media
