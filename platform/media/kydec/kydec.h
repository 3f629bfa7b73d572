// kydec: the decode-and-display library of the mike slots. One decoder object receives the
// room's media stream from the site's media relay and, per channel (a mike slot), draws its
// video frames into the channel's window and plays its audio. The stream arrives
// compressed (VP8 video, Opus voice): a channel decodes from the first key frame on, and after a
// lost or unusable frame keeps its last picture and asks the relay for a key frame. A channel
// whose video is paused decodes nothing until it plays again.
//
// Decoded frames wait in a short queue per channel and go up one at a time, each at its own
// time (playout_queue.h): frames that come out of the decoder together are shown a fraction
// of a frame interval apart instead of replacing each other unseen, and no frame waits more
// than a frame interval; the UI thread's thread timer puts up the ones that wait.
//
// Threads: every call belongs to the UI thread. A decoder has a receive thread (started by
// KYDEC_StartStream) and decode threads that queue the frames of each channel under a lock
// and call the event and played-audio callbacks; drawing happens only in the channel window's
// WM_PAINT on the UI thread. KYDEC_Delete (and KYDEC_StopStream) join the receive thread: no
// callback runs once they return. Handles are never reused; a call with an unknown handle does
// nothing and returns 0.
//
// Events (KYDEC_EventCallback code, a, b):
//   KYDEC_EVENT_STREAM_LOST (3): the relay connection failed or closed; a = b = 0. Raised once
//     per KYDEC_StartStream.
//   KYDEC_EVENT_FRAME (6): a new frame of channel a (sequence number b) waits; hand a to
//     KYDEC_Display on the UI thread to have it drawn. One event stands for the frames of
//     every channel until its KYDEC_Display comes, which puts up what is due in any of them.
//
// Audio reaches the played-audio callback in blocks of 100 ms of 16-bit PCM (the stream's rate
// and channel count), only while the channel's audio plays.
#pragma once

#include <cstdint>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/media/mmsystem.h"

extern "C" {

typedef intptr_t KYDEC_HANDLE;  // 0 = none

enum {
  KYDEC_EVENT_STREAM_LOST = 3,
  KYDEC_EVENT_FRAME = 6,
};

// KYDEC_PlayPause mode bits.
enum {
  KYDEC_PLAY_VIDEO = 1,
  KYDEC_PLAY_AUDIO = 2,
};

// The largest snapshot: a 24-bit BMP of 320 x 240 fits in it.
enum { KYDEC_SNAPSHOT_BUFFER_BYTES = 506880 };

// (event code, a, b, user data of KYDEC_SetEventCallback); the result is ignored.
typedef int (*KYDEC_EventCallback)(int code, intptr_t a, intptr_t b, void* user);
// (channel, PCM bytes, byte count, their format); valid during the call only.
typedef int (*KYDEC_AudioPlayCallback)(int channel, const BYTE* pcm, int bytes,
                                       const WAVEFORMATEX* format);

int KYDEC_Init(void);
int KYDEC_Uninit(void);
KYDEC_HANDLE KYDEC_New(void);
// Stops the stream, joins every thread, forgets the handle.
int KYDEC_Delete(KYDEC_HANDLE decoder);

// Connects (on the receive thread) to the relay at host:port as a subscriber with the 16-byte
// key k0..k3 (the words in memory order). local_ip (host byte order) and bind_address are the
// own side's address: recorded only. mode is recorded. reserved must be 0. Non-zero when the
// connection attempt was started; a failure to connect later shows as event 3.
int KYDEC_StartStream(KYDEC_HANDLE decoder, LPCWSTR host, int port, DWORD local_ip, int reserved,
                      DWORD k0, DWORD k1, DWORD k2, DWORD k3, int mode, const char* bind_address);
int KYDEC_StopStream(KYDEC_HANDLE decoder);

// reserved: 0. Non-zero on success.
int KYDEC_SetAudioPlayCallback(KYDEC_HANDLE decoder, KYDEC_AudioPlayCallback callback,
                               void* reserved);
int KYDEC_SetEventCallback(KYDEC_HANDLE decoder, KYDEC_EventCallback callback, void* user);

// Subscribes stream_id on channel (0..255) and draws it into window: the loading picture until
// the first frame, then its frames scaled to the client area, the no-video picture while
// video is paused or once the stream has brought no frame for 10 s (seen by KYDEC_OnTimer; the
// next frame shows again). play_audio: 1 plays the channel's audio. The pictures are image files
// (any format the layer loads); a missing one leaves the area black. A channel that already decodes
// is restarted. Non-zero on success.
int KYDEC_StartDecode2(KYDEC_HANDLE decoder, int channel, DWORD stream_id, HWND window,
                       int play_audio, LPCWSTR loading_image, LPCWSTR no_video_image);
// mode: KYDEC_PLAY_VIDEO | KYDEC_PLAY_AUDIO bits.
int KYDEC_PlayPause(KYDEC_HANDLE decoder, int channel, int mode);
// Unsubscribes the channel and gives its window back its own painting.
int KYDEC_StopDecode(KYDEC_HANDLE decoder, int channel);

// UI thread: the channels' frames that are due go up now (their windows invalidated and
// updated), and a timer is set for those that wait.
int KYDEC_Display(KYDEC_HANDLE decoder, intptr_t channel);

// Writes the channel's last decoded frame (up or waiting its turn) as a complete 24-bit BMP file
// image into buffer. Returns the bytes written, or 0 when there is no frame or it does not fit in
// size.
int KYDEC_SnapShot(KYDEC_HANDLE decoder, int channel, BYTE* buffer, int size);

// Periodic housekeeping (every 5 s): among others, a playing channel whose stream fell silent
// is switched to its no-video picture.
int KYDEC_OnTimer(KYDEC_HANDLE decoder);

}  // extern "C"
