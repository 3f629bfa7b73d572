/*
 * Translates the caller's device selector into a media-layer kind, then asks that layer for counts
 * and names. The default wave format is filled in without asking any device.
 */
#include "shell/AudioDevices.h"

#include <algorithm>
#include <string>

#include "platform/media/mixer_model.h"

namespace {

// On false, *kind stays uninitialised in the callers, so they must test the result before using
// it.
bool KindOf(int which, platform::media::DeviceKind* kind) {
  switch (which) {
    case 0:
      *kind = platform::media::DeviceKind::kMixer;
      return true;
    case 1:
      *kind = platform::media::DeviceKind::kWaveIn;
      return true;
    case 2:
      *kind = platform::media::DeviceKind::kWaveOut;
      return true;
  }
  return false;
}

}  // namespace

int GetAudioDeviceCount(int which) {
  platform::media::DeviceKind kind;
  return KindOf(which, &kind) ? platform::media::DeviceCount(kind) : 0;
}

bool GetAudioDeviceName(int which, UINT device, WCHAR* buffer, int size) {
  platform::media::DeviceKind kind;
  std::u16string name;
  // The upper bound keeps the cast to int from going negative.
  if (!buffer || size <= 0 || !KindOf(which, &kind) || device > 0x7FFFFFFFu ||
      !platform::media::DeviceName(kind, static_cast<int>(device), &name))
    return false;
  // One unit is kept for the terminator: size 4 with a 10-unit name copies 3 units and still
  // returns true.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::copy_n(name.data(), n, buffer);
  buffer[n] = u'\0';
  return true;
}

void InitDefaultWaveFormat(WAVEFORMATEX* format) {
  if (!format) return;
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = 1;
  format->nSamplesPerSec = 11025;
  format->nAvgBytesPerSec = 22050;
  format->nBlockAlign = 2;
  format->wBitsPerSample = 16;
  format->cbSize = 0;
}
