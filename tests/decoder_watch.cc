#include "tests/decoder_watch.h"

#include <dlfcn.h>
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform::gdi {
bool WarmingUpPictureDecoderOnThisThread() __attribute__((weak));
using OwnReaderObserver = void (*)(uint64_t frames, uint64_t bytes);
void SetOwnReaderObserver(OwnReaderObserver observer) __attribute__((weak));
}  // namespace platform::gdi

namespace plinovo_test {
namespace {

thread_local DecoderActivity t_here;
std::atomic<int64_t> g_started{0};
std::atomic<uint64_t> g_bytes_fed{0};
std::atomic<uint64_t> g_jpeg_scans{0};

struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  std::thread::id holder;
  int max_ms = 0;
  int waiting = 0;
  bool outlived = false;
};
Hold& TheHold() {
  static Hold hold;
  return hold;
}

void WaitWhileHeld() {
  Hold& h = TheHold();
  std::unique_lock<std::mutex> lock(h.mutex);
  if (!h.held || h.holder == std::this_thread::get_id()) return;
  ++h.waiting;
  h.changed.notify_all();
  if (!h.changed.wait_for(lock, std::chrono::milliseconds(h.max_ms), [&] { return !h.held; }))
    h.outlived = true;
  --h.waiting;
  h.changed.notify_all();
}

// The decoders' one-time set-up (platform/gdi/decoder_warm_up.h) is no picture's work: what it
// asks of them is passed on uncounted. Weak, for the test programs without the picture readers.
bool WarmingUp() {
  return &platform::gdi::WarmingUpPictureDecoderOnThisThread != nullptr &&
         platform::gdi::WarmingUpPictureDecoderOnThisThread();
}

// The library's own function of that name; a program that uses none never asks.
template <typename Fn>
Fn Next(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) abort();  // called, so the library is loaded: it cannot be missing
  return reinterpret_cast<Fn>(found);
}

// The program's own readers (warm-up already left out by the program) count and wait as the
// libraries' decoders do.
void OwnReaderGiven(uint64_t frames, uint64_t bytes) {
  if (frames > 0) {
    WaitWhileHeld();
    ++t_here.started;
    ++g_started;
  }
  t_here.bytes_fed += bytes;
  g_bytes_fed += bytes;
}

[[maybe_unused]] const bool g_watching_own_readers = [] {
  if (&platform::gdi::SetOwnReaderObserver != nullptr)
    platform::gdi::SetOwnReaderObserver(&OwnReaderGiven);
  return true;
}();

}  // namespace

DecoderActivity DecoderActivityOnThisThread() { return t_here; }

DecoderActivity DecoderActivityEverywhere() {
  return {g_started.load(), g_bytes_fed.load(), g_jpeg_scans.load()};
}

void HoldDecoders(int max_ms) {
  Hold& h = TheHold();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.held = true;
  h.holder = std::this_thread::get_id();
  h.max_ms = max_ms;
  h.outlived = false;
}

void ReleaseDecoders() {
  Hold& h = TheHold();
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    h.held = false;
  }
  h.changed.notify_all();
}

int DecodersWaiting() {
  Hold& h = TheHold();
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.waiting;
}

bool DecoderHoldOutlived() {
  Hold& h = TheHold();
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.outlived;
}

}  // namespace plinovo_test

// The JPEG library's: a decompressor made, the bytes of a picture in memory handed to it, and
// its own count of the scans it started, read before it goes.
extern "C" void jpeg_CreateDecompress(j_decompress_ptr info, int version, size_t size) {
  using Fn = void (*)(j_decompress_ptr, int, size_t);
  static const Fn next = plinovo_test::Next<Fn>("jpeg_CreateDecompress");
  if (plinovo_test::WarmingUp()) return next(info, version, size);
  plinovo_test::WaitWhileHeld();
  ++plinovo_test::t_here.started;
  ++plinovo_test::g_started;
  next(info, version, size);
}

extern "C" void jpeg_mem_src(j_decompress_ptr info, const unsigned char* bytes,
                             unsigned long count) {
  using Fn = void (*)(j_decompress_ptr, const unsigned char*, unsigned long);
  static const Fn next = plinovo_test::Next<Fn>("jpeg_mem_src");
  if (plinovo_test::WarmingUp()) return next(info, bytes, count);
  plinovo_test::t_here.bytes_fed += count;
  plinovo_test::g_bytes_fed += count;
  next(info, bytes, count);
}

extern "C" void jpeg_destroy_decompress(j_decompress_ptr info) {
  using Fn = void (*)(j_decompress_ptr);
  static const Fn next = plinovo_test::Next<Fn>("jpeg_destroy_decompress");
  if (info->input_scan_number > 0 && !plinovo_test::WarmingUp()) {
    plinovo_test::t_here.jpeg_scans += static_cast<uint64_t>(info->input_scan_number);
    plinovo_test::g_jpeg_scans += static_cast<uint64_t>(info->input_scan_number);
  }
  next(info);
}
