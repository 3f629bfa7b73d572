#include "platform/media/machine_audio.h"

#include <SDL.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/worker_threads.h"
#include "platform/media/pulse_client.h"
#include "platform/media/pulse_mixer.h"
#include "platform/media/sdl_audio.h"

namespace platform::media {
namespace {

std::vector<std::u16string> DeviceNames(int capture) {
  std::vector<std::u16string> names;
  const int count = SDL_GetNumAudioDevices(capture);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, capture);
    if (name != nullptr && name[0] != 0) names.push_back(platform::Utf8ToUtf16(name));
  }
  return names;
}

// The listing StartMachineAudioSystem began. Never destroyed: the worker may still be waiting
// for a sound server when the program ends.
struct Listing {
  std::mutex mutex;
  std::condition_variable done;
  bool started = false;
  bool installed = false;
  bool listing_system_installed = false;  // InstallListingAudioSystem ran, no listing yet
};
Listing& TheListing() {
  static auto* listing = new Listing;
  return *listing;
}

// What is installed while the machine's devices are listed.
AudioSystemSpec ListingAudioSystem() {
  AudioSystemSpec spec = DefaultAudioSystem();
  spec.machine_devices = true;
  spec.wave_in_names.clear();
  spec.wave_out_names.clear();
  spec.wave_in_mixer.clear();
  spec.wave_out_mixer.clear();
  return spec;
}

// The sound server's system when one answers; otherwise false, and *silent tells whether the
// server took the connection and never answered.
bool ServerAudioSystem(AudioSystemSpec* out, bool* silent) {
  const auto client = std::make_shared<PulseClient>();
  if (SoundServerAudioSystem(client, out)) return true;
  *silent = client->Silent();
  return false;
}

// The devices SDL2 lists, with the software mixer.
AudioSystemSpec DeviceAudioSystem(bool server_silent) {
  AudioSystemSpec spec = DefaultAudioSystem();
  spec.machine_devices = true;
  spec.sound_server_silent = server_silent;
  spec.wave_in_names.clear();
  spec.wave_out_names.clear();
  std::lock_guard lock(SdlAudioLock());
  if (InitSdlAudioSubsystem() == 0) {
    spec.wave_in_names = DeviceNames(1);
    spec.wave_out_names = DeviceNames(0);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  spec.wave_in_mixer.assign(spec.wave_in_names.size(), 0);
  spec.wave_out_mixer.assign(spec.wave_out_names.size(), 1);
  return spec;
}

}  // namespace

AudioSystemSpec MachineAudioSystem() {
  AudioSystemSpec server;
  bool silent = false;
  if (ServerAudioSystem(&server, &silent)) return server;
  return DeviceAudioSystem(silent);
}

int InstallMachineAudioSystem() {
  AudioSystemSpec spec = MachineAudioSystem();
  const int found = static_cast<int>(spec.wave_in_names.size() + spec.wave_out_names.size());
  InstallAudioSystem(spec);
  return found;
}

void StartMachineAudioSystem() {
  Listing& listing = TheListing();
  bool install = true;
  {
    std::lock_guard<std::mutex> lock(listing.mutex);
    if (listing.started && !listing.installed) return;  // one listing at a time
    listing.started = true;
    listing.installed = false;
    // What was chosen on the listing time's system since it was installed stays.
    install = !std::exchange(listing.listing_system_installed, false);
  }
  if (install) InstallAudioSystem(ListingAudioSystem());
  // One of the program's workers: the end waits for it within its bound. A server that never
  // answers may hold it past that (the process then ends without its exit handlers), and
  // nothing it touches is ever destroyed.
  const bool started = platform::StartWorkerThread([&listing] {
    AudioSystemSpec spec;
    bool silent = false;
    if (!ServerAudioSystem(&spec, &silent)) {
      // SDL2 waits half a minute more for a server that never answers: until it gives up, the
      // pages can already say that the server was found and does not answer.
      if (silent) {
        AudioSystemSpec listing_time = ListingAudioSystem();
        listing_time.sound_server_silent = true;
        InstallAudioSystem(listing_time);
      }
      spec = DeviceAudioSystem(silent);
    }
    InstallAudioSystem(spec);
    std::lock_guard<std::mutex> lock(listing.mutex);
    listing.installed = true;
    listing.done.notify_all();
    // SDL keeps its error text per thread; a thread it did not start frees it only this way.
    SDL_TLSCleanup();
  });
  if (!started) {  // the program is ending: the listing time's system stays
    std::lock_guard<std::mutex> lock(listing.mutex);
    listing.installed = true;
    listing.done.notify_all();
  }
}

void InstallListingAudioSystem() {
  Listing& listing = TheListing();
  std::lock_guard<std::mutex> lock(listing.mutex);
  if (listing.started || listing.listing_system_installed) return;
  listing.listing_system_installed = true;
  InstallAudioSystem(ListingAudioSystem());
}

bool WaitForMachineAudioSystem(std::chrono::milliseconds limit) {
  Listing& listing = TheListing();
  std::unique_lock<std::mutex> lock(listing.mutex);
  listing.done.wait_for(lock, limit, [&] { return !listing.started || listing.installed; });
  return listing.started && listing.installed;
}

bool MachineAudioListingUnderWay() {
  Listing& listing = TheListing();
  std::lock_guard<std::mutex> lock(listing.mutex);
  return listing.started && !listing.installed;
}

uint32_t OpenCaptureDevice(const std::u16string& name, const WAVEFORMATEX& format) {
  std::lock_guard lock(SdlAudioLock());
  if (InitSdlAudioSubsystem() != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format.nSamplesPerSec);
  want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.nChannels);
  want.samples = 512;
  want.callback = nullptr;  // recordings are taken with SDL_DequeueAudio
  SDL_AudioSpec have{};
  const std::string utf8 = platform::Utf16ToUtf8(name);
  // The sound server's device records from whichever source its mixer chose (the default).
  const SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(name == kSoundServerDevice ? nullptr : utf8.c_str(), 1, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  SDL_PauseAudioDevice(id, 0);
  return id;
}

uint32_t ReadCapture(uint32_t device, char* data, uint32_t size) {
  if (device == 0 || data == nullptr) return 0;
  return SDL_DequeueAudio(device, data, size);
}

void CloseCaptureDevice(uint32_t device) {
  if (device == 0) return;
  std::lock_guard lock(SdlAudioLock());
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::media
