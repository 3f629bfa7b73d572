// kyenc: the capture-and-upload library of the user's own mike. One encoder object captures a
// camera ("Test Camera" and "Test Camera 2", generated moving pictures) and a microphone (the
// layer's wave-in devices), shows the camera in a preview window and, once a transfer runs,
// publishes both to the site's media relay compressed: video as VP8 at the format's size, frame
// rate, bit rate and key-frame interval (and a key frame whenever the relay asks for one),
// voice as 20 ms Opus packets (at the format's byte rate; 0 chooses the voice default).
//
// Threads: every call belongs to the UI thread. Video and audio capture each run on their own
// thread, which calls the captured-frame and captured-audio callbacks; a callback's pointers
// are valid during the call only. kyenc_stop_video / kyenc_stop_audio / kyenc_delete join the
// threads they end: no callback runs once they return. Handles are never reused; a call with
// an unknown handle does nothing and returns 0.
//
// Notifications: the library posts its notification message (given at start, 1219 in the
// client) to the notification window with wParam 0 and lParam one of KYENC_NOTIFY_*; the
// window hands them back through kyenc_event on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/com.h"
#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/gdi/gdi.h"
#include "platform/media/mmsystem.h"

extern "C" {

typedef intptr_t KYENC_HANDLE;  // 0 = none

// The video format: seven 32-bit words. A start with a word outside its range is refused.
struct KYENC_VIDEO_FORMAT {
  DWORD width;         // word 0: pixels, even, 16..640
  DWORD height;        // word 1: pixels, 16..480
  DWORD frame_rate;    // word 2: frames per second, 1..30
  DWORD quality;       // word 3: 0 (default) .. 100
  DWORD bit_rate;      // word 4: bits per second, 8,000..4,000,000
  DWORD key_interval;  // word 5: frames between key frames, 1..300
  DWORD flags;         // word 6: reserved, any value (ignored)
};
static_assert(sizeof(KYENC_VIDEO_FORMAT) == 28, "seven words");

// The audio format: eight 32-bit words. A start with a word outside its range is refused.
struct KYENC_AUDIO_FORMAT {
  DWORD sample_rate;       // word 0: samples per second, 8,000..48,000
  DWORD channels_bits;     // word 1: low half channels (1, 2), high half bits per sample (8, 16)
  DWORD byte_rate;         // word 2: target bytes per second, 0 (uncompressed) .. 192,000
  DWORD bytes_per_sample;  // word 3: 1 or 2, equal to the bits per sample / 8
  DWORD block_ms;          // word 4: 0 (100 ms) or 20..1,000: the captured block length
  DWORD reserved[3];       // words 5..7: any value (ignored)
};
static_assert(sizeof(KYENC_AUDIO_FORMAT) == 32, "eight words");

// One device of kyenc_enum_device. The list ends with an entry whose id is 0 and name null.
struct KYENC_DEVICEINFO {
  DWORD id;
  const WCHAR* name;
  DWORD kind;  // KYENC_DEVICE_AUDIO_IN or KYENC_DEVICE_VIDEO
};

enum {
  KYENC_DEVICE_AUDIO_IN = 0,
  KYENC_DEVICE_VIDEO = 1,
};

// lParam of the notification message.
enum {
  KYENC_NOTIFY_VIDEO_STARTED = 1,
  KYENC_NOTIFY_AUDIO_STARTED = 2,
  KYENC_NOTIFY_DEVICE_LOST = 3,
  KYENC_NOTIFY_FRAME = 4,  // a new preview frame waits: kyenc_event repaints the preview
};

// biCompression of a captured frame: 'YUY2' (4:2:2, two bytes per pixel, rows top-down).
enum : DWORD { KYENC_FOURCC_YUY2 = 0x32595559u };

// (user data, PCM bytes, byte count, their format).
typedef int (*KYENC_AudioCallback)(INT_PTR user, const BYTE* pcm, int bytes,
                                   const WAVEFORMATEX* format);
// (user window, frame bytes, the frame's header, flag: 0 for a usable frame).
typedef int (*KYENC_VideoCallback)(HWND user, const BYTE* frame, const BITMAPINFOHEADER* header,
                                   int flag);

int kyenc_init(void);
KYENC_HANDLE kyenc_new(void);
// Stops capture and transfer, joins every thread, forgets the handle.
int kyenc_delete(KYENC_HANDLE encoder);

// option: "!" or null (recorded). out (may be null) receives 0. Non-zero to go on.
int kyenc_prepare_transfer(KYENC_HANDLE encoder, const char* option, DWORD* out);
// Connects to the relay at host:port as publisher with the key (key_bytes bytes; a shorter key
// is zero-filled to 16 bytes, a longer one cut). local_ip (host byte order) is recorded.
// Non-zero when the connection attempt was started.
int kyenc_start_transfer(KYENC_HANDLE encoder, LPCWSTR host, int port, DWORD local_ip,
                         const BYTE* key, int key_bytes);

// A heap list (free it with kyenc_free_deviceinfo): the cameras, then the wave-in devices.
// Null when it cannot be made.
KYENC_DEVICEINFO* kyenc_enum_device(void);
void kyenc_free_deviceinfo(KYENC_DEVICEINFO* list);

// Records from the audio device `device` (an id of kyenc_enum_device) in blocks of the format's
// block length, calls callback(user, ...) per block and publishes the block while a transfer
// runs. Non-zero on success; 0 for an unknown device, a refused format or a device that does
// not open.
int kyenc_start_audio(KYENC_HANDLE encoder, int device, KYENC_AUDIO_FORMAT format,
                      KYENC_AudioCallback callback, INT_PTR user, HWND notify_window,
                      UINT notify_message);
// Captures the camera `device` at the format's size and frame rate: each frame goes to
// callback(user_window, ...) as YUY2, is drawn into preview_window (scaled to its client area)
// and is published while a transfer runs. Non-zero on success.
int kyenc_start_video(KYENC_HANDLE encoder, int device, KYENC_VIDEO_FORMAT format,
                      KYENC_VideoCallback callback, HWND user_window, HWND preview_window,
                      HWND notify_window, UINT notify_message);
int kyenc_stop_audio(KYENC_HANDLE encoder);
int kyenc_stop_video(KYENC_HANDLE encoder);

// Converts a captured frame to 24-bit RGB: rows bottom-up for a positive header height,
// top-down for a negative one, each row padded to 4 bytes. rgb24 must hold
// KyencRgb24Bytes(*header) bytes. Non-zero on success; 0 for a header that is not YUY2 with
// an even width of 2..4096 and a height of 1..4096.
int kyenc_color_convert(const BYTE* frame, BYTE* rgb24, const BITMAPINFOHEADER* header);

// A notification the library posted, handed back on the UI thread.
int kyenc_event(KYENC_HANDLE encoder, WPARAM wparam, LPARAM lparam);
// The preview window was moved, resized or given a new parent.
int kyenc_resize_video(KYENC_HANDLE encoder);

// Creates a COM object by class id (the library path is recorded only): the layer's class
// registry decides. Negative on failure.
HRESULT KyCreateInstanceW(LPCWSTR library_path, REFCLSID clsid, IUnknown* outer, DWORD context,
                          REFIID iid, void** out);

}  // extern "C"

// The byte count of a 24-bit frame of header's width and |height| (rows padded to 4 bytes), or 0
// when the size is out of kyenc_color_convert's range.
inline size_t KyencRgb24Bytes(const BITMAPINFOHEADER& header) {
  const int64_t width = header.biWidth;
  const int64_t height =
      header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  if (width < 2 || width > 4096 || height < 1 || height > 4096) return 0;
  return static_cast<size_t>((width * 24 + 31) / 32 * 4 * height);
}
