#include "platform/media/sdl_audio.h"

#include <SDL.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/base/sdl_subsystem_lock.h"
#include "platform/base/worker_threads.h"
#include "platform/media/alsa_reach.h"

namespace platform::media {
namespace {

struct Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  uint64_t posted = 0;
  uint64_t done = 0;
  bool started = false;
  bool ending = false;  // the program's end: the worker leaves once the jobs posted are done
  bool ended = false;   // it has left; jobs run on the thread that posts them
};

// Never destroyed: the worker may be inside a job while the program ends (when the end gives up
// on it, the process ends without its exit handlers).
Worker& TheWorker() {
  static auto* worker = new Worker;
  return *worker;
}

void RunJobs(Worker& worker) {
  pthread_setname_np(pthread_self(), "sdl-audio");
  std::unique_lock<std::mutex> lock(worker.mutex);
  for (;;) {
    worker.changed.wait(lock, [&] { return !worker.jobs.empty() || worker.ending; });
    if (worker.jobs.empty()) {
      worker.ended = true;
      return;
    }
    std::function<void()> job = std::move(worker.jobs.front());
    worker.jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it held goes before it counts as done (and never under the lock)
    // SDL keeps its error text per thread; a thread it did not start frees it only this way.
    SDL_TLSCleanup();
    lock.lock();
    ++worker.done;
    worker.changed.notify_all();
  }
}

// SDL's drivers in its own order, comma-separated, without ALSA (nor sndio when it would only go
// through ALSA) and without those SDL starts only when named (the silent and the file-writing
// one).
std::string DriversBesidesAlsa() {
  const bool sndio_server = SndioMayHaveAServer();
  std::string drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const char* name = SDL_GetAudioDriver(i);
    if (name == nullptr || std::strcmp(name, "alsa") == 0 || std::strcmp(name, "dummy") == 0 ||
        std::strcmp(name, "disk") == 0 || (std::strcmp(name, "sndio") == 0 && !sndio_server))
      continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  return drivers;
}

}  // namespace

int InitSdlAudioSubsystem() {
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  if ((chosen != nullptr && chosen[0] != 0) || AlsaCanReachAnything(MachineAlsaPlaces()))
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
  const std::string drivers = DriversBesidesAlsa();
  if (drivers.empty()) return SDL_SetError("no audio driver but ALSA, and ALSA has no device");
  // Default priority: an SDL_AUDIODRIVER in the environment would still win.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
  const int result = SDL_InitSubSystem(SDL_INIT_AUDIO);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  return result;
}

std::timed_mutex& SdlAudioLock() { return platform::SdlSubsystemLock(); }

void PostSdlAudioJob(std::function<void()> job) {
  Worker& worker = TheWorker();
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    if (!worker.started && !worker.ending) {
      // One of the program's workers: its end lets the jobs posted by then run and joins it.
      worker.started = platform::StartWorkerThread([&worker] { RunJobs(worker); },
                                                   [&worker] {
                                                     std::lock_guard<std::mutex> lock(worker.mutex);
                                                     worker.ending = true;
                                                     worker.changed.notify_all();
                                                   });
      if (!worker.started) worker.ended = true;
    }
    if (!worker.ended) {
      worker.jobs.push_back(std::move(job));
      ++worker.posted;
      worker.changed.notify_all();
      return;
    }
    ++worker.posted;
  }
  // No worker (the program's end, or no thread to be had): nothing waits on a window's thread
  // any more, so the job runs here.
  job();
  job = nullptr;
  std::lock_guard<std::mutex> lock(worker.mutex);
  ++worker.done;
  worker.changed.notify_all();
}

bool SettleSdlAudio(std::chrono::milliseconds limit) {
  Worker& worker = TheWorker();
  std::unique_lock<std::mutex> lock(worker.mutex);
  const uint64_t target = worker.posted;
  return worker.changed.wait_for(lock, limit, [&] { return worker.done >= target; });
}

}  // namespace platform::media
