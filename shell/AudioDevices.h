// Counting and naming the audio devices, and the default capture format of the client.
// Safe from any thread.
#pragma once

#include "platform/base/win_types.h"
#include "platform/media/mmsystem.h"

// which: 0 mixers, 1 wave-in devices, 2 wave-out devices; 0 for any other value.
int GetAudioDeviceCount(int which);
// The device's product name, cut to 'size' units with its terminator; false for an unknown
// device, another 'which' or no room.
bool GetAudioDeviceName(int which, UINT device, WCHAR* buffer, int size);
// PCM, 1 channel, 11,025 samples per second, 22,050 bytes per second, block alignment 2,
// 16 bits per sample.
void InitDefaultWaveFormat(WAVEFORMATEX* format);
