// PlaySound over the audio output: one current sound for the process. A file name with
// SND_FILENAME plays that PCM WAV file (SND_ASYNC returns at once; without it the call waits
// until the sound ended); a null sound stops the current one. Starting a sound stops the one
// before. A missing or unreadable file plays nothing and returns FALSE. Sounds play through
// the chosen output device (SetOutputDevice).
//
// Tests can install a recorder that hears every call (path, flags) instead of the output.
// UI thread.
#pragma once

#include <functional>
#include <string>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_FILENAME = 0x00020000;

BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
#define PlaySound PlaySoundW

namespace platform::media {
// Empty sound: a stop request. An empty recorder restores the output.
using PlaySoundRecorder = std::function<void(const std::u16string& sound, DWORD flags)>;
void SetPlaySoundRecorder(PlaySoundRecorder recorder);
}  // namespace platform::media
