#include "platform/media/sound_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"
#include "platform/media/mixer_model.h"
#include "platform/media/sdl_audio.h"

namespace platform::media {

// The open SDL device and the sounds that play on it. Shared by every SoundOutput and
// SoundBuffer; the last holder closes the device.
class AudioEngine {
 public:
  static std::shared_ptr<AudioEngine> Acquire();
  ~AudioEngine();

  const SDL_AudioSpec& spec() const { return spec_; }
  std::mutex& mutex() { return mutex_; }
  // Under mutex().
  void AddPlaying(SoundBuffer* buffer) {
    if (std::find(playing_.begin(), playing_.end(), buffer) == playing_.end())
      playing_.push_back(buffer);
  }
  void RemovePlaying(SoundBuffer* buffer) {
    playing_.erase(std::remove(playing_.begin(), playing_.end(), buffer), playing_.end());
  }

 private:
  AudioEngine() = default;
  bool Start();
  static void Callback(void* self, Uint8* stream, int length);
  void Mix(int16_t* out, size_t samples);

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  bool subsystem_ = false;     // SDL_InitSubSystem succeeded
  bool dummy_driver_ = false;  // SDL_AudioInit("dummy") used instead
  std::mutex mutex_;
  std::vector<SoundBuffer*> playing_;
};

namespace {
std::atomic<int>& ChosenDevice() {
  static std::atomic<int> device{0};
  return device;
}
std::atomic<int>& ChoiceGeneration() {
  static std::atomic<int> generation{0};
  return generation;
}

std::mutex& EngineMutex() {
  static std::mutex mutex;
  return mutex;
}
std::weak_ptr<AudioEngine>& CurrentEngine() {
  static auto* engine = new std::weak_ptr<AudioEngine>;
  return *engine;
}

bool OpenDevice(SDL_AudioDeviceID* device, SDL_AudioSpec* have, void* self,
                SDL_AudioCallback callback) {
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = callback;
  want.userdata = self;
  std::u16string name;
  if (MachineDevices() && DeviceName(DeviceKind::kWaveOut, ChosenDevice().load(), &name)) {
    *device = SDL_OpenAudioDevice(platform::Utf16ToUtf8(name).c_str(), 0, &want, have, 0);
    if (*device != 0) return true;
  }
  *device = SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
  return *device != 0;
}
}  // namespace

std::shared_ptr<AudioEngine> AudioEngine::Acquire() {
  std::lock_guard<std::mutex> lock(EngineMutex());
  std::shared_ptr<AudioEngine> engine = CurrentEngine().lock();
  if (engine) return engine;
  engine.reset(new AudioEngine);
  if (!engine->Start()) return nullptr;
  CurrentEngine() = engine;
  return engine;
}

bool AudioEngine::Start() {
  std::lock_guard<std::mutex> lock(SdlAudioLock());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    subsystem_ = true;
    if (OpenDevice(&device_, &spec_, this, &AudioEngine::Callback)) {
      SDL_PauseAudioDevice(device_, 0);
      return true;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  // No usable output: play to the silent driver so that sounds still start and end.
  if (SDL_AudioInit("dummy") != 0) return false;
  dummy_driver_ = true;
  if (!OpenDevice(&device_, &spec_, this, &AudioEngine::Callback)) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

AudioEngine::~AudioEngine() {
  std::lock_guard<std::mutex> lock(SdlAudioLock());
  if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (dummy_driver_) SDL_AudioQuit();
}

void AudioEngine::Callback(void* self, Uint8* stream, int length) {
  std::memset(stream, 0, static_cast<size_t>(length));
  static_cast<AudioEngine*>(self)->Mix(reinterpret_cast<int16_t*>(stream),
                                       static_cast<size_t>(length) / sizeof(int16_t));
  // The software mixer's master and wave volumes and mutes act on what is played; the
  // machine's own volume stays as the user set it.
  const WAVEFORMATEX device_format{WAVE_FORMAT_PCM, 1, 0, 0, 2, 16, 0};
  ApplyGain(device_format, PlaybackGain(OutputDevice()), reinterpret_cast<char*>(stream),
            static_cast<DWORD>(length));
}

void AudioEngine::Mix(int16_t* out, size_t samples) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t b = 0; b < playing_.size();) {
    SoundBuffer* sound = playing_[b];
    const auto* data = reinterpret_cast<const int16_t*>(sound->samples_.data());
    const size_t total = sound->samples_.size() / sizeof(int16_t);
    size_t pos = sound->position_ / sizeof(int16_t);
    for (size_t i = 0; i < samples && total > 0; ++i) {
      if (pos >= total) {
        if (!sound->loop_) break;
        pos = 0;
      }
      out[i] = static_cast<int16_t>(std::clamp(out[i] + data[pos++], -32768, 32767));
    }
    sound->position_ = pos * sizeof(int16_t);
    if (pos >= total && !sound->loop_) {
      sound->playing_ = false;
      playing_.erase(playing_.begin() + static_cast<ptrdiff_t>(b));
    } else {
      ++b;
    }
  }
}

SoundBuffer::SoundBuffer(std::shared_ptr<AudioEngine> engine, const WAVEFORMATEX& format,
                         std::vector<uint8_t> converted)
    : engine_(std::move(engine)), format_(format), samples_(std::move(converted)) {}

SoundBuffer::~SoundBuffer() { Stop(); }

bool SoundBuffer::Play(bool loop) {
  std::lock_guard<std::mutex> lock(engine_->mutex());
  position_ = 0;
  loop_ = loop;
  playing_ = true;
  engine_->AddPlaying(this);
  return true;
}

void SoundBuffer::Stop() {
  std::lock_guard<std::mutex> lock(engine_->mutex());
  playing_ = false;
  engine_->RemovePlaying(this);
}

bool SoundBuffer::IsPlaying() const {
  std::lock_guard<std::mutex> lock(engine_->mutex());
  return playing_;
}

void SetOutputDevice(int wave_out_device) {
  ChosenDevice() = wave_out_device;
  ++ChoiceGeneration();
}

int OutputDevice() { return ChosenDevice().load(); }

int OutputDeviceGeneration() { return ChoiceGeneration().load(); }

bool SoundOutput::Open() {
  if (!engine_) engine_ = AudioEngine::Acquire();
  return engine_ != nullptr;
}

std::shared_ptr<SoundBuffer> SoundOutput::CreateBuffer(const WAVEFORMATEX& format,
                                                       const std::vector<uint8_t>& data) {
  if (!engine_ || data.empty() || format.wFormatTag != WAVE_FORMAT_PCM) return nullptr;
  if ((format.wBitsPerSample != 8 && format.wBitsPerSample != 16) ||
      (format.nChannels != 1 && format.nChannels != 2) || format.nSamplesPerSec < 1000 ||
      format.nSamplesPerSec > 384000)
    return nullptr;
  const size_t frame = format.nChannels * format.wBitsPerSample / 8u;
  const size_t usable = data.size() / frame * frame;       // a torn last frame is dropped
  if (usable == 0 || usable > (1u << 28)) return nullptr;  // 256 MiB is far beyond a sound
  const SDL_AudioSpec& dst = engine_->spec();
  SDL_AudioStream* stream = SDL_NewAudioStream(
      format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB, static_cast<Uint8>(format.nChannels),
      static_cast<int>(format.nSamplesPerSec), dst.format, dst.channels, dst.freq);
  if (!stream) return nullptr;
  std::vector<uint8_t> converted;
  bool ok = SDL_AudioStreamPut(stream, data.data(), static_cast<int>(usable)) == 0 &&
            SDL_AudioStreamFlush(stream) == 0;
  if (ok) {
    converted.resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)));
    int got = converted.empty() ? 0
                                : SDL_AudioStreamGet(stream, converted.data(),
                                                     static_cast<int>(converted.size()));
    ok = got > 0;
    if (ok) converted.resize(static_cast<size_t>(got) / 4 * 4);  // whole stereo frames
  }
  SDL_FreeAudioStream(stream);
  if (!ok || converted.empty()) return nullptr;
  return std::shared_ptr<SoundBuffer>(new SoundBuffer(engine_, format, std::move(converted)));
}

}  // namespace platform::media
