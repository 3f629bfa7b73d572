// Starting and stopping SDL2 audio: one lock, and one worker that opens and closes devices.
//
// SDL2 counts the users of its audio subsystem without a lock of its own, and starting its audio
// driver from two threads at once breaks its state. The machine's devices are listed on a worker
// at start while sounds and recordings start, so every SDL_InitSubSystem / SDL_QuitSubSystem /
// SDL_AudioInit / SDL_AudioQuit of audio here is made with SdlAudioLock held. Held only around
// those calls and the opening or listing that goes with them; never while waiting for anything
// else.
//
// Opening or closing a device asks the sound server and waits for its answer: a server that
// takes connections and never answers holds the caller for half a minute. So a window's thread
// never opens or closes a device itself: it hands the job to the audio worker
// (PostSdlAudioJob), which runs jobs one at a time in the order they were posted. The worker is
// one of the program's (platform/base/worker_threads.h): the program's end lets it finish the
// jobs posted by then and joins it within its bound; a job posted afterwards runs on the caller.
// It is never destroyed: it may be waiting for a server when the end gives up on it, and a job
// must touch only what lives as long (its own captures, objects that are never destroyed).
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace platform::media {

// The program's one SDL subsystem lock (platform/base/sdl_subsystem_lock.h): the desktop's
// video start and stop share SDL's counts with audio.
std::timed_mutex& SdlAudioLock();

// SDL_InitSubSystem(SDL_INIT_AUDIO), with SdlAudioLock held by the caller; 0 when it started.
// Unless the user chose SDL's driver (SDL_AUDIODRIVER), SDL tries its drivers in its own order
// but leaves out ALSA when ALSA has nowhere to send sound (alsa_reach.h), and sndio with it when
// no sndio server could answer: a machine without a sound server or card then starts no driver
// here, and the caller goes to the silent one directly.
int InitSdlAudioSubsystem();

// Runs `job` on the audio worker after every job posted before it. Returns at once.
void PostSdlAudioJob(std::function<void()> job);
// Waits at most `limit` until every job posted so far has run; true when they have.
bool SettleSdlAudio(std::chrono::milliseconds limit);

}  // namespace platform::media
