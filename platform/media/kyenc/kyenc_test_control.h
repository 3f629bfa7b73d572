// Test control of kyenc: deterministic tests without capture threads or a relay. Frames and
// audio pushed here go through the same paths as captured ones (callback, preview, upload),
// synchronously on the calling thread (the UI thread). Not for the program itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/kyenc/kyenc.h"

namespace kyenc_test {

enum class FailPoint { kNew, kPrepareTransfer, kStartTransfer, kStartVideo, kStartAudio };
// The next call at `point` fails (once).
void FailNext(FailPoint point);
// While set, starts succeed without capture threads (frames and audio come only from the
// pushes below) and kyenc_start_transfer records its arguments without connecting. Off by
// default.
void SetManual(bool manual);

// The next generated frame of the running video capture: to the callback, drawn into the
// preview window, published when a transfer runs. False without running video capture.
bool PushFrame(KYENC_HANDLE encoder);
// A frame of the caller's own (its header as given, flag as given) to the callback only.
bool PushRawFrame(KYENC_HANDLE encoder, const uint8_t* frame, const BITMAPINFOHEADER& header,
                  int flag);
// A block of the running audio capture's format: to the callback and published when a transfer
// runs. False without running audio capture.
bool PushAudio(KYENC_HANDLE encoder, const uint8_t* pcm, size_t bytes);
// Posts the notification `code` (KYENC_NOTIFY_*) as the capture thread would.
bool Notify(KYENC_HANDLE encoder, int code);

// Frames and audio blocks the encoder sent to the relay so far.
struct Sent {
  uint64_t frames = 0;
  uint64_t audio_blocks = 0;
  uint64_t video_bytes = 0;  // payloads as sent, compressed
  uint64_t audio_bytes = 0;
};
Sent SentCounts(KYENC_HANDLE encoder);

// Makes the YUY2 picture the test cameras show: moving bars (one step per frame), the frame
// number and the device name. `out` gets width * height * 2 bytes.
void MakeTestFrame(int width, int height, uint32_t frame_number, const std::u16string& name,
                   std::vector<uint8_t>* out);

// One line per library call, oldest first.
std::vector<std::string> CallLog();
void ClearCallLog();

}  // namespace kyenc_test
