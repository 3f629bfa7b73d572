// Wave-in (recording) devices of the audio model, in the Windows shape: open a device with a
// PCM format and a callback function, prepare and queue buffers, start, and receive each
// filled buffer as WIM_DATA on the driver thread; reset returns the queued buffers, close
// ends the device with WIM_CLOSE.
//
// Each open device has its own driver thread that fills one queued buffer per buffer length
// of real time from the recording source: silence unless a test sets a source. The callback
// runs without any model lock held and may queue the buffer again. waveInReset and
// waveInClose called from another thread return only once the driver thread is outside the
// callback. Safe from any thread.
//
// On the machine's devices the capture device is opened and closed on the audio worker
// (sdl_audio.h), since both wait for the sound server: waveInOpen waits for the open at most
// kCaptureAnswerWait (unless set otherwise), far less than a frame, and reports a device that
// is busy or gone (MMSYSERR_ALLOCATED) when the answer came by then; otherwise it succeeds and
// the recording is silence until the device is open (or for good when it never opens).
#pragma once

#include <chrono>
#include <functional>

#include "platform/media/mmsystem.h"

UINT waveInGetNumDevs();
// device: an index below waveInGetNumDevs() or WAVE_MAPPER; flags: CALLBACK_FUNCTION (with
// 'callback' a WAVEINPROC) or CALLBACK_NULL. Only PCM with 8 or 16 bits is accepted.
MMRESULT waveInOpen(HWAVEIN* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN wave, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN wave, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN wave, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN wave);
MMRESULT waveInStop(HWAVEIN wave);
MMRESULT waveInReset(HWAVEIN wave);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveInClose(HWAVEIN wave);

namespace platform::media {
// Fills 'size' bytes of a recording in 'format'. Null restores silence.
using WaveInSource = std::function<void(const WAVEFORMATEX& format, char* data, DWORD size)>;
void SetWaveInSource(WaveInSource source);
// How long waveInOpen waits for a machine capture device to open before it goes on without it.
constexpr std::chrono::milliseconds kCaptureAnswerWait{10};
void SetCaptureAnswerWait(std::chrono::milliseconds limit);
// The device that WAVE_MAPPER opens (the chosen microphone); 0 at start. An index the system
// does not have falls back to device 0 when opened.
void SetWaveMapperDevice(int device);
}  // namespace platform::media
