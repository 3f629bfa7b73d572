// Fuzz target over the picture readers: the input is a picture file of any format, read the
// ways the program reads pictures from outside. Its first frame with no size asked (as a page
// reads a picture it shows at its own size), then shrunk as it is read to its own size, to three
// quarters, to an eighth and into a face's 30 px (the shown-size path a page and the face
// picker take), and last as a file through the animation reader the window thread uses. A
// picture given is checked for what every caller relies on: a size within what was asked and
// exactly one pixel word per pixel. Built as a libFuzzer target with clang, and with any
// compiler as the replay program of the seed corpus.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/image.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace gdi = platform::gdi;

[[noreturn]] void Fail(const char* what, const gdi::DecodedPicture& p, SIZE shown) {
  std::fprintf(stderr, "picture fuzz: %s (%dx%d, asked %ldx%ld)\n", what, p.width, p.height,
               static_cast<long>(shown.cx), static_cast<long>(shown.cy));
  std::abort();
}

void CheckPicture(const gdi::DecodedPicture& p, SIZE shown) {
  if (p.width <= 0 || p.height <= 0) Fail("empty picture given as decoded", p, shown);
  if (p.width > gdi::kMaxPictureSide || p.height > gdi::kMaxPictureSide)
    Fail("picture over the largest side", p, shown);
  if (shown.cx > 0 && (p.width > shown.cx || p.height > shown.cy))
    Fail("picture larger than the size asked", p, shown);
  if (p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
    Fail("pixel count differs from the size", p, shown);
}

void DecodeShown(const uint8_t* data, size_t size, SIZE shown) {
  if (shown.cx <= 0 || shown.cy <= 0) return;
  gdi::DecodedPicture out;
  if (gdi::DecodePictureUnlessStopped(
          data, size, &out, [] { return false; }, gdi::kMaxPictureSide, shown))
    CheckPicture(out, shown);
}

// A file of its own for each input: the file readers keep what they read by path.
std::string TemporaryFile(const uint8_t* data, size_t size) {
  const std::filesystem::path& folder = plinovo_fuzz::TargetFolder("picture");
  static std::atomic<uint64_t> next{0};
  const std::string path = (folder / ("input-" + std::to_string(next++))).string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// The picture worker says when it finished a picture, as it wakes the window loop.
std::mutex arrival_mutex;
std::condition_variable arrival;
void PictureArrived() {
  std::lock_guard<std::mutex> lock(arrival_mutex);
  arrival.notify_all();
}

void ReadAsAnimation(const uint8_t* data, size_t size) {
  static const bool woken = (gdi::SetPictureArrivalWake(PictureArrived), true);
  (void)woken;
  const std::string path = TemporaryFile(data, size);
  std::vector<gdi::AnimationFrame> frames;
  gdi::PendingPicture pending;
  gdi::LoadAnimation(path, &frames, 1000, gdi::kMaxPictureSide, gdi::kMaxWindowThreadFileBytes,
                     &pending);
  gdi::FreeAnimation(&frames);
  if (pending.Waiting()) {
    // The worker's decode ends at its budget (about a second of its CPU time); the bound here
    // only keeps a worker that never finishes from holding the run.
    std::unique_lock<std::mutex> lock(arrival_mutex);
    if (!arrival.wait_for(lock, std::chrono::seconds(30), [&] { return pending.Done(); })) {
      std::fprintf(stderr, "picture fuzz: the picture worker never finished\n");
      std::abort();
    }
    lock.unlock();
    gdi::TakeWholeAnimation(pending, &frames);
    gdi::FreeAnimation(&frames);
  }
  std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gdi::DecodedPicture whole;
  if (gdi::DecodePicture(data, size, &whole)) CheckPicture(whole, SIZE{0, 0});
  whole = gdi::DecodedPicture();

  SIZE natural{0, 0};
  if (gdi::PictureSizeOf(data, size, &natural)) {
    DecodeShown(data, size, natural);
    DecodeShown(data, size, SIZE{natural.cx * 3 / 4, natural.cy * 3 / 4});
    DecodeShown(data, size,
                SIZE{std::max<LONG>(1, natural.cx / 8), std::max<LONG>(1, natural.cy / 8)});
  }
  DecodeShown(data, size, SIZE{30, 30});
  ReadAsAnimation(data, size);
  return 0;
}
