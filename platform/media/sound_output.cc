#include "platform/media/sound_output.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/media/mixer_model.h"
#include "platform/media/sdl_audio.h"

namespace platform::media {

// The SDL device and the sounds that play on it. Shared by every SoundOutput and SoundBuffer.
// The device opens on the audio worker; until it is open the sounds asked for wait in the
// playing list (the callback runs only once it is). The last holder's release hands the engine
// to the worker, which closes the device and then deletes it: the callback's `this` stays valid
// until SDL_CloseAudioDevice has returned.
//
// Without a device that opens, a thread of the engine's own runs the callback at the device's
// pace and drops what it mixed. SDL's silent driver would do the same, but SDL runs one driver
// for the whole process, outside its count of users: a listing or a recording started later
// would stop it under the playing sounds (or swap it for a real one), and its release would stop
// the driver a recording had started meanwhile.
class AudioEngine {
 public:
  // Returns at once with the current engine, or a new one whose device is being opened.
  static std::shared_ptr<AudioEngine> Acquire();

  std::mutex& mutex() { return mutex_; }
  // Under mutex(). False once the device could not be opened at all.
  bool usable() const { return state_ != State::kFailed; }
  void AddPlaying(SoundBuffer* buffer) {
    if (std::find(playing_.begin(), playing_.end(), buffer) == playing_.end())
      playing_.push_back(buffer);
    silent_wake_.notify_all();
  }
  void RemovePlaying(SoundBuffer* buffer) {
    playing_.erase(std::remove(playing_.begin(), playing_.end(), buffer), playing_.end());
    ended_.notify_all();
  }
  // Under mutex(): what SoundBuffer::WaitUntilEnded waits on.
  std::condition_variable& ended() { return ended_; }

 private:
  enum class State { kOpening, kOpen, kFailed };

  AudioEngine() = default;
  ~AudioEngine();
  // On the audio worker.
  void Start();
  bool OpenSdl();
  void Opened(bool ok);
  void PlaySilently();
  static void Release(AudioEngine* engine);
  static void Callback(void* self, Uint8* stream, int length);
  void Mix(int16_t* out, size_t samples);

  // Worker only.
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;  // SDL_InitSubSystem succeeded
  std::thread silent_;      // runs the callback when no device opened

  std::mutex mutex_;
  State state_ = State::kOpening;      // guarded by mutex_
  std::vector<SoundBuffer*> playing_;  // guarded by mutex_
  bool stop_silent_ = false;           // guarded by mutex_
  std::condition_variable silent_wake_;
  std::condition_variable ended_;  // a sound stopped playing
};

namespace {

// The device format. SDL converts to what the device really takes (no changes are allowed at
// the open), so the sounds are converted to this before the device is open.
constexpr int kDeviceRate = 44100;
constexpr SDL_AudioFormat kDeviceFormat = AUDIO_S16SYS;
constexpr Uint8 kDeviceChannels = 2;
constexpr size_t kDeviceFrameBytes = 4;
constexpr int kDeviceBlockFrames = 1024;

// A one-shot sound still waiting when the device opens plays only if it was asked for less than
// its own length ago, and at most this long ago: a sound heard later than that no longer goes
// with what it announced, and a backlog of short voice blocks would play all at once.
constexpr auto kLateSoundLimit = std::chrono::milliseconds(500);

std::atomic<int>& ChosenDevice() {
  static std::atomic<int> device{0};
  return device;
}
std::atomic<int>& ChoiceGeneration() {
  static std::atomic<int> generation{0};
  return generation;
}

std::mutex& EngineMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::weak_ptr<AudioEngine>& CurrentEngine() {
  static auto* engine = new std::weak_ptr<AudioEngine>;
  return *engine;
}

// One sample of channel `channel` of frame `index`, as 16 bits.
int Sample(const WAVEFORMATEX& format, const uint8_t* data, size_t index, int channel) {
  const size_t at = index * format.nChannels + static_cast<size_t>(channel);
  if (format.wBitsPerSample == 8) return (int(data[at]) - 128) * 256;
  return static_cast<int16_t>(static_cast<uint16_t>(data[2 * at] | (data[2 * at + 1] << 8)));
}

// `frames` frames of 8- or 16-bit PCM (1 or 2 channels, any rate) in the device format, by
// linear interpolation. Done here rather than with SDL's converter: that one shares its tables
// with the audio subsystem, which the audio worker starts and stops meanwhile. Empty when the
// result would pass 1 GiB.
std::vector<uint8_t> ToDeviceFormat(const WAVEFORMATEX& format, const uint8_t* data,
                                    size_t frames) {
  const uint64_t rate = format.nSamplesPerSec;
  const uint64_t out_frames = (uint64_t{frames} * kDeviceRate + rate - 1) / rate;
  if (frames == 0 || out_frames * kDeviceFrameBytes > (uint64_t{1} << 30)) return {};
  std::vector<uint8_t> out(static_cast<size_t>(out_frames) * kDeviceFrameBytes);
  auto* samples = reinterpret_cast<int16_t*>(out.data());
  const double step = double(rate) / kDeviceRate;
  for (size_t j = 0; j < out_frames; ++j) {
    const double position = double(j) * step;
    const size_t i = std::min(static_cast<size_t>(position), frames - 1);
    const size_t next = std::min(i + 1, frames - 1);
    const double fraction = position - double(i);
    for (int c = 0; c < kDeviceChannels; ++c) {
      const int channel = std::min<int>(c, format.nChannels - 1);  // mono goes to both sides
      const double a = Sample(format, data, i, channel);
      const double b = Sample(format, data, next, channel);
      samples[2 * j + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(a + (b - a) * fraction));
    }
  }
  return out;
}

bool OpenDevice(SDL_AudioDeviceID* device, void* self, SDL_AudioCallback callback) {
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = kDeviceFormat;
  want.channels = kDeviceChannels;
  want.samples = kDeviceBlockFrames;
  want.callback = callback;
  want.userdata = self;
  SDL_AudioSpec have{};
  std::u16string name;
  if (MachineDevices() && DeviceName(DeviceKind::kWaveOut, ChosenDevice().load(), &name)) {
    *device = SDL_OpenAudioDevice(platform::Utf16ToUtf8(name).c_str(), 0, &want, &have, 0);
    if (*device != 0) return true;
  }
  *device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  return *device != 0;
}
}  // namespace

std::shared_ptr<AudioEngine> AudioEngine::Acquire() {
  std::lock_guard<std::mutex> lock(EngineMutex());
  std::shared_ptr<AudioEngine> engine = CurrentEngine().lock();
  if (engine) {
    std::lock_guard<std::mutex> state(engine->mutex_);
    if (engine->usable()) return engine;
  }
  engine = std::shared_ptr<AudioEngine>(new AudioEngine, &AudioEngine::Release);
  CurrentEngine() = engine;
  AudioEngine* raw = engine.get();
  // The close is posted after this job, so the engine is still there when it runs.
  PostSdlAudioJob([raw] { raw->Start(); });
  return engine;
}

void AudioEngine::Release(AudioEngine* engine) {
  PostSdlAudioJob([engine] { delete engine; });
}

void AudioEngine::Start() { Opened(OpenSdl()); }

bool AudioEngine::OpenSdl() {
  {
    std::lock_guard lock(SdlAudioLock());
    if (InitSdlAudioSubsystem() == 0) {
      subsystem_ = true;
      if (OpenDevice(&device_, this, &AudioEngine::Callback)) return true;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      subsystem_ = false;
    }
  }
  // No usable output: play to nowhere so that sounds still start and end.
  try {
    silent_ = std::thread([this] { PlaySilently(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void AudioEngine::PlaySilently() {
  pthread_setname_np(pthread_self(), "silent-audio");
  constexpr auto kBlock =
      std::chrono::microseconds(int64_t{1000000} * kDeviceBlockFrames / kDeviceRate);
  std::vector<Uint8> block(kDeviceBlockFrames * kDeviceFrameBytes);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Asleep while nothing plays: a silent output costs no wakes.
    const auto playing = [&] { return state_ == State::kOpen && !playing_.empty(); };
    silent_wake_.wait(lock, [&] { return stop_silent_ || playing(); });
    auto due = std::chrono::steady_clock::now();
    while (!stop_silent_ && playing()) {
      due += kBlock;
      if (silent_wake_.wait_until(lock, due, [&] { return stop_silent_; })) break;
      lock.unlock();
      Callback(this, block.data(), static_cast<int>(block.size()));
      lock.lock();
      // A thread held up for long (a stalled machine) goes on from now, as a device would.
      const auto now = std::chrono::steady_clock::now();
      if (now - due > 4 * kBlock) due = now;
    }
    if (stop_silent_) return;
  }
}

void AudioEngine::Opened(bool ok) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = ok ? State::kOpen : State::kFailed;
    const auto now = std::chrono::steady_clock::now();
    for (size_t b = 0; b < playing_.size();) {
      SoundBuffer* sound = playing_[b];
      const auto length = std::chrono::milliseconds(
          1000 * static_cast<int64_t>(sound->samples_.size() / kDeviceFrameBytes) / kDeviceRate);
      const bool late = !sound->loop_ && now - sound->asked_ > std::min<std::chrono::nanoseconds>(
                                                                   length, kLateSoundLimit);
      if (ok && !late) {
        ++b;
        continue;
      }
      sound->playing_ = false;
      playing_.erase(playing_.begin() + static_cast<ptrdiff_t>(b));
    }
    silent_wake_.notify_all();
    ended_.notify_all();
  }
  if (ok && device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

AudioEngine::~AudioEngine() {
  if (silent_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_silent_ = true;
      silent_wake_.notify_all();
    }
    silent_.join();  // the callback has finished
  }
  if (device_ == 0 && !subsystem_) return;
  std::lock_guard lock(SdlAudioLock());
  if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
      ended_.notify_all();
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
  if (!engine_->usable()) return false;
  asked_ = std::chrono::steady_clock::now();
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

bool SoundBuffer::WaitUntilEnded(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(engine_->mutex());
  return engine_->ended().wait_for(lock, limit, [&] { return !playing_; });
}

void SetOutputDevice(int wave_out_device) {
  ChosenDevice() = wave_out_device;
  ++ChoiceGeneration();
}

int OutputDevice() { return ChosenDevice().load(); }

int OutputDeviceGeneration() { return ChoiceGeneration().load(); }

bool SoundOutput::Open() {
  if (engine_) {
    bool usable;
    {
      std::lock_guard<std::mutex> lock(engine_->mutex());
      usable = engine_->usable();
    }
    if (!usable) engine_.reset();
  }
  if (!engine_) engine_ = AudioEngine::Acquire();
  return true;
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
  std::vector<uint8_t> converted = ToDeviceFormat(format, data.data(), usable / frame);
  if (converted.empty()) return nullptr;
  return std::shared_ptr<SoundBuffer>(new SoundBuffer(engine_, format, std::move(converted)));
}

}  // namespace platform::media
