// The machine's own audio devices, through SDL2 audio.
//
// MachineAudioSystem is the machine's sound server with its mixers (pulse_mixer.h) when one
// answers (a server that takes the connection and does not answer is marked so in the system
// returned). Without one it lists the capture and playback devices SDL2 reports, with their
// names, as the wave-in and wave-out devices of an audio system whose mixers are the software
// mixer model (one recording and one playback mixer shared by the devices; the mixer scales the
// samples and never touches the machine's own volume). A machine without devices gets empty
// lists. The program installs it once at start-up; tests keep the model with its test source.
//
// Listing asks the sound server (and SDL2, which asks it too) and waits for their answers: a
// server that takes connections and never answers holds the caller a second for the mixer and
// up to half a minute more in SDL2. So the program lists on a worker (StartMachineAudioSystem;
// one of the program's workers, platform/base/worker_threads.h, which its end waits for):
// until the list is installed the machine has no wave devices yet and the software mixer stands
// in, as on a machine without a sound server (once the server is found silent, the system
// installed for that time says so, while SDL2 still waits).
//
// OpenCaptureDevice opens one capture device by name for recording in a PCM format (SDL
// converts); ReadCapture takes what it recorded so far. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/media/mixer_model.h"

namespace platform::media {

AudioSystemSpec MachineAudioSystem();
// Installs MachineAudioSystem(); returns the number of devices found (capture + playback).
int InstallMachineAudioSystem();

// Installs the system of the listing time (no wave devices, the software mixer) and returns at
// once; a worker installs MachineAudioSystem() when it has it. A call while a listing runs does
// nothing more.
void StartMachineAudioSystem();
// Installs the system of the listing time only, for a program that starts the listing itself
// later (StartMachineAudioSystem, which then keeps what is installed until the list comes):
// listing costs the sound server's and SDL2's set-up, which a first window does not need.
void InstallListingAudioSystem();
// Waits at most `limit` for the listing StartMachineAudioSystem began; true once it is
// installed, false at once when no listing was started.
bool WaitForMachineAudioSystem(std::chrono::milliseconds limit);
// True while a listing is started and not installed: its worker may be inside the sound
// server's library.
bool MachineAudioListingUnderWay();

// 0 when the device cannot be opened (missing, busy, refused).
uint32_t OpenCaptureDevice(const std::u16string& name, const WAVEFORMATEX& format);
// Up to 'size' bytes recorded so far; the rest of 'data' is left as it is. Returns the count.
uint32_t ReadCapture(uint32_t device, char* data, uint32_t size);
void CloseCaptureDevice(uint32_t device);

}  // namespace platform::media
