#include "platform/media/play_sound.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/base/path.h"
#include "platform/media/riff_file.h"
#include "platform/media/sound_output.h"

namespace {

struct Current {
  platform::media::SoundOutput output;
  std::shared_ptr<platform::media::SoundBuffer> sound;
  int generation = 0;  // of the output device choice the output was opened with
  platform::media::PlaySoundRecorder recorder;
};

Current& TheCurrent() {
  static auto* current = new Current;
  return *current;
}

}  // namespace

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  Current& current = TheCurrent();
  if (current.recorder) {
    current.recorder(sound != nullptr ? std::u16string(sound) : std::u16string(), flags);
    return TRUE;
  }
  if (current.sound) current.sound->Stop();
  current.sound.reset();
  if (sound == nullptr) return TRUE;
  if ((flags & SND_FILENAME) == 0) return FALSE;  // no sound resources or aliases here
  WAVEFORMATEX format{};
  std::vector<uint8_t> data;
  if (!platform::media::ReadPcmWave(platform::NativePath(sound), &format, &data)) return FALSE;
  // A new speaker choice: reopen, so the sound plays where the user chose (once no other
  // holder keeps the old device open).
  const int generation = platform::media::OutputDeviceGeneration();
  if (current.output.is_open() && current.generation != generation) current.output.Close();
  if (!current.output.is_open()) {
    if (!current.output.Open()) return FALSE;
    current.generation = generation;
  }
  current.sound = current.output.CreateBuffer(format, data);
  if (!current.sound || !current.sound->Play((flags & SND_LOOP) != 0)) {
    current.sound.reset();
    current.output.Close();  // an output that failed to open is tried again next time
    return FALSE;
  }
  if ((flags & SND_ASYNC) == 0 && (flags & SND_LOOP) == 0) {
    // Bounded by the sound's own length and a margin.
    const auto length = std::chrono::milliseconds(1000 * static_cast<int64_t>(data.size()) /
                                                  std::max<DWORD>(1, format.nAvgBytesPerSec));
    const auto until = std::chrono::steady_clock::now() + length + std::chrono::seconds(1);
    while (current.sound->IsPlaying() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return TRUE;
}

namespace platform::media {
void SetPlaySoundRecorder(PlaySoundRecorder recorder) {
  TheCurrent().recorder = std::move(recorder);
}
}  // namespace platform::media
