// What the picture decoders were asked to do, counted per thread: how many decoders were
// started, how many bytes were fed to them and how many scans the JPEG library started. A test
// asserts on these instead of on what a refusal cost in time: "refused from its header" means no
// decoder started and no byte fed, whatever the machine's load.
//
// Every test program links the counting (decoder_watch.cc): it stands in front of the JPEG
// library's calls and passes each on unchanged, and counts the program's own readers (PNG, GIF,
// BMP, JPEG shrunk as read) as decoders too.
#pragma once

#include <cstdint>

namespace plinovo_test {

struct DecoderActivity {
  int64_t started = 0;     // decoders made for a picture format (readers, JPEG decompressors)
  uint64_t bytes_fed = 0;  // picture bytes handed to them
  // Scans the JPEG library started, by its own count (read as each decompressor is destroyed).
  uint64_t jpeg_scans = 0;
};

// What the calling thread asked of the decoders since the program started.
DecoderActivity DecoderActivityOnThisThread();
// The same over every thread.
DecoderActivity DecoderActivityEverywhere();

// Holding the decoders: until ReleaseDecoders, a decoder asked for on any other thread than the
// one that held them waits before it starts, at most `max_ms` (then it starts, and the hold is
// marked as outlived). A test holds a worker inside its decode this way, to show that what it
// does next does not wait for that worker.
void HoldDecoders(int max_ms);
void ReleaseDecoders();
// Threads waiting at the hold now.
int DecodersWaiting();
// Whether a thread waited out the whole of `max_ms` since the last HoldDecoders.
bool DecoderHoldOutlived();

inline DecoderActivity operator-(const DecoderActivity& a, const DecoderActivity& b) {
  return {a.started - b.started, a.bytes_fed - b.bytes_fed, a.jpeg_scans - b.jpeg_scans};
}

}  // namespace plinovo_test
