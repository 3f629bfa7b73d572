// The nine level cells that a mike's level bar shows for one block of sound, and their packing
// into one message value, so that a library thread can hand them to the UI thread without
// sharing memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/media/mmsystem.h"
#include "room/media/CAvMikeCtrl.h"

// Levels of the PCM block `pcm` (`count` bytes in `format`). Each sample's level is its
// amplitude x 100 / 32767; a sample louder than every earlier one of the block stores its level
// in the current cell, and the cell moves on after every sample (0, 1..8, then 1..8 again).
// Only whole frames of 8- or 16-bit mono or stereo sound are read; any other format, and a
// trailing partial frame, leave the cells as they are (all 0 for an unusable format). Stereo
// amplitudes are the mean of the two channels, summed without overflow; levels never exceed
// 100.
MikeLevels ComputeMikeLevels(const uint8_t* pcm, size_t count, const WAVEFORMATEX& format);

// Nine levels as nine 7-bit fields of one value (cell 0 in the lowest bits); levels outside
// 0..100 are clipped.
LPARAM PackMikeLevels(const MikeLevels& levels);
MikeLevels UnpackMikeLevels(LPARAM packed);
