// Test control of kydec: deterministic tests without a relay. Frames, audio and events pushed
// here go through the same paths as the relay's, synchronously on the calling thread (call them
// from the UI thread; the callbacks then run on it). Not for the program itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/kydec/kydec.h"

namespace kydec_test {

enum class FailPoint { kNew, kStartStream, kStartDecode };
// The next call at `point` fails (once).
void FailNext(FailPoint point);
// While set, KYDEC_StartStream records its arguments and succeeds without connecting (no
// receive thread, no event 3). Off by default.
void SetOffline(bool offline);
// Whether decoded audio also goes to the machine's sound output (on by default).
void SetSoundOutput(bool play);

// A frame of `width` x `height` 24-bit pixels, rows top-down, 3 bytes per pixel (B, G, R)
// without padding, as if received on `channel`: kept as the latest frame, event 6 raised.
// False for an unknown decoder, a channel not decoding or a size that does not match.
// `arrived_tick`: the tick at which the frame's message came, for one decoded late (0: now).
bool PushFrame(KYDEC_HANDLE decoder, int channel, int width, int height, const uint8_t* bgr,
               size_t bytes, uint64_t arrived_tick = 0);
// A block of PCM received on `channel`: played and handed to the played-audio callback when
// the channel's audio plays.
bool PushAudio(KYDEC_HANDLE decoder, int channel, const WAVEFORMATEX& format, const uint8_t* pcm,
               size_t bytes);
// Calls the event callback as the receive thread would.
bool RaiseEvent(KYDEC_HANDLE decoder, int code, intptr_t a, intptr_t b);

// Frames kept for a channel (received or pushed) and frames drawn by its window's painting;
// what its decompression refused, asked for and cost.
struct ChannelCounters {
  uint64_t delivered = 0;
  uint64_t drawn = 0;
  uint64_t refused = 0;       // compressed frames that did not decode or came after a gap
  uint64_t key_requests = 0;  // key frames asked of the relay
  int64_t decode_cpu_ns = 0;  // receive-thread CPU time spent decompressing
  // Pictures whose message came less than 50 ms after the previous picture's.
  uint64_t bunched = 0;
  // Decoded pictures dropped while waiting for their turn on the screen (too many at once).
  uint64_t playout_dropped = 0;
};
ChannelCounters Counters(KYDEC_HANDLE decoder, int channel);
// For each picture drawn since the last call (the latest 4096 at most): nanoseconds from the
// receive thread having its compressed message to the window's paint having drawn it. The
// decoder keeps these figures, and the sequence numbers below, only from the first call of
// either function on (that call gets none): call it to start a stretch.
std::vector<int64_t> TakeDrawLatencies(KYDEC_HANDLE decoder, int channel);
// The sequence numbers of the pictures delivered (decoded) and drawn since the last call, in
// the order it happened (the latest 4096 of each at most).
struct FrameSequences {
  std::vector<uint32_t> delivered, drawn;
};
FrameSequences TakeFrameSequences(KYDEC_HANDLE decoder, int channel);

// One line per library call, oldest first ("KYDEC_StartDecode2 channel=3 stream=7 audio=1").
std::vector<std::string> CallLog();
void ClearCallLog();

}  // namespace kydec_test
