// What a decode of a picture costs is bounded where the work is done: the decoder is given only
// the bytes that draw pixels (no text chunks, comments or camera data, nothing after the
// picture's end, no more run-length data than the pixels can need), and every decode ends at
// its thread's CPU budget as the code read its own clock. Ordinary pictures decode whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/decode_clock.h"
#include "platform/gdi/decoder_warm_up.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/gif_reader.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_feed.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/picture_header.h"
#include "platform/gdi/picture_worker.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/picture_encoders.h"
#include "tests/picture_shown.h"

namespace platform::gdi {
namespace {

std::string Inserted(std::string bytes, size_t at, const std::string& what) {
  return bytes.insert(at, what);
}

// Where the first frame of an LzwGif of several frames starts: its control extension.
constexpr size_t kLzwGifFirstBlock = 13 + 48;

class PictureWork : public ::testing::Test {
 protected:
  std::string Written(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_ = [] {
    const auto d =
        std::filesystem::temp_directory_path() / ("picture_work_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
};

// Each file against the same picture without what draws nothing: the decoder is given exactly
// the clean picture's bytes (or, for run-length data, no more than its pixels can need) and
// draws the same pixels.
TEST_F(PictureWork, TheDecoderIsGivenOnlyTheBytesThatDrawPixels) {
  const std::string png = plinovo_test::PngWithTextChunks(16, 0);
  const std::string gif = plinovo_test::LzwGif(48, 32, 3);
  const std::string jpeg = plinovo_test::EncodedJpeg(64, 48, plinovo_test::JpegCoding::kBaseline);
  const std::string ycck = plinovo_test::EncodedYcckJpeg(32, 24);
  const std::string rle = plinovo_test::BmpRle8OnePixelRuns(16, 16);
  const size_t gif_first_frame =
      ReadPictureStructure(gif.data(), gif.size(), PictureFormat::kGif).frame_ends[0];
  const std::string tail(1 << 20, '\x42');
  const std::string comment("\x21\xFE\x05hello\x00", 9);
  const std::string loop("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  // A plain-text block with the control extension that belongs to it: both left out.
  const std::string text(
      "\x21\xF9\x04\x00\x63\x00\x00\x00\x21\x01\x0C"
      "abcdefghijkl\x02hi\x00",
      27);
  const struct {
    const char* name;
    std::string bytes;
    std::string clean;
    size_t given;  // the bytes of the clean picture a decode of its first frame needs
    bool at_most;  // run-length data: no more than its pixels can need
  } cases[] = {
      {"text chunks.png", plinovo_test::PngWithTextChunks(16, 10), png, png.size(), false},
      {"after end.png", png + tail, png, png.size(), false},
      {"extensions.gif",
       Inserted(Inserted(gif, gif.size() - 1, comment), kLzwGifFirstBlock, comment + loop + text) +
           tail,
       gif, gif_first_frame + 1, false},
      {"camera data.jpg", plinovo_test::WithMetadataAndTail(jpeg, tail.size()), jpeg, jpeg.size(),
       false},
      // The Adobe segment that tells YCCK from CMYK is kept: the colours stay the clean file's.
      {"ycck camera data.jpg", plinovo_test::WithMetadataAndTail(ycck, tail.size()), ycck,
       ycck.size(), false},
      {"after runs.bmp", rle + tail, rle, 54 + 8 + 4 * 256 + 2 * 16 + 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture clean, picture;
    ASSERT_TRUE(DecodePicture(c.clean.data(), c.clean.size(), &clean));
    const PictureWorkCounts before = PictureWorkSoFar();
    const plinovo_test::DecoderActivity fed = plinovo_test::DecoderActivityOnThisThread();
    ASSERT_TRUE(DecodePicture(c.bytes.data(), c.bytes.size(), &picture));
    const uint64_t given = PictureWorkSoFar().bytes_given - before.bytes_given;
    const uint64_t fed_bytes = (plinovo_test::DecoderActivityOnThisThread() - fed).bytes_fed;
    if (c.at_most) {
      EXPECT_LE(given, c.given);
    } else {
      EXPECT_EQ(given, c.given);
    }
    EXPECT_EQ(fed_bytes, given) << "the counts and the libraries' calls agree";
    EXPECT_EQ(picture.width, clean.width);
    EXPECT_TRUE(picture.pixels == clean.pixels);
  }
  // Every frame of the animation keeps its delay and pixels without the blocks left out.
  const plinovo_test::ScopedPictureBudgets ample(plinovo_test::kUnreachedBudgetNs,
                                                 plinovo_test::kUnreachedBudgetNs);
  std::vector<AnimationFrame> clean, frames;
  ASSERT_TRUE(LoadAnimation(Written("clean.gif", gif), &clean));
  ASSERT_TRUE(LoadAnimation(Written("ext.gif", cases[2].bytes), &frames));
  ASSERT_EQ(frames.size(), clean.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].delay_ms, clean[i].delay_ms);
    EXPECT_TRUE(AsBitmap(frames[i].bitmap)->pixels == AsBitmap(clean[i].bitmap)->pixels);
  }
  FreeAnimation(&clean);
  FreeAnimation(&frames);
}

// Files whose work lies where no count of frames, scans or chunks looks, each through a reader
// on the window thread and one on a worker, with budgets of 2 ms: each decode is stopped once by
// its own reading of its thread's CPU clock, before a loader was given the whole picture (the JPEG
// library holds the whole picture from the start, and stops in its progress monitor); a still
// picture stopped so is refused.
TEST_F(PictureWork, EveryDecodeStopsAtItsBudgetAsItsThreadsClockReadsIt) {
  // Pictures larger than the program keeps decoded: what the reader does with them is tested.
  const plinovo_test::ScopedDecodedPictureRoom room;
  constexpr int64_t kBudget = 2'000'000;
  const plinovo_test::ScopedPictureBudgets budgets(kBudget, kBudget);
  const struct {
    const char* name;
    std::string bytes;
    bool window_thread;  // within the window thread's pixels: its readers decode it too
    PictureFormat format;
  } cases[] = {
      {"progressive 2048x2048.jpg",
       plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kProgressive, true), false,
       PictureFormat::kJpeg},
      {"arithmetic 2048x2048.jpg",
       plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kArithmetic), false,
       PictureFormat::kJpeg},
      {"runs 1024x1024.bmp", plinovo_test::BmpRle8OnePixelRuns(1024, 1024), true,
       PictureFormat::kBmp},
      {"3 MB of codes 1x1.gif", plinovo_test::GifLongCodes(3'000'000), true, PictureFormat::kGif},
      {"ordinary 1024x1024.gif", plinovo_test::LzwGif(1024, 1024, 1), true, PictureFormat::kGif},
  };
  for (const auto& c : cases) {
    const std::string path = Written(c.name, c.bytes);
    const struct {
      const char* name;
      bool window_thread;
      std::function<bool()> read;
    } readers[] = {
        {"file", true,
         [&] {
           HBITMAP b = LoadImageFile(path);
           const bool shown = plinovo_test::ShowsAPicture(b);
           DeleteObject(b);
           return shown;
         }},
        {"decode", false,
         [&] {
           DecodedPicture p;
           return DecodePicture(c.bytes.data(), c.bytes.size(), &p);
         }},
        {"view worker", false,
         [&] {
           DecodedPicture p;
           return DecodePictureUnlessStopped(c.bytes.data(), c.bytes.size(), &p,
                                             [] { return false; });
         }},
    };
    for (const auto& reader : readers) {
      if (reader.window_thread && !c.window_thread) continue;
      SCOPED_TRACE(std::string(c.name) + " through " + reader.name);
      const PictureWorkCounts before = PictureWorkSoFar();
      const uint64_t stops_before = StoppedAtBudgetOnThisThread();
      EXPECT_FALSE(reader.read());
      const uint64_t stops = StoppedAtBudgetOnThisThread() - stops_before;
      const PictureWorkCounts after = PictureWorkSoFar();
      // The window thread hands what it cannot decode within a frame to the picture worker,
      // before the decoder when a write could cost more than a frame; the worker, on the same
      // small budget here, stops too and keeps nothing.
      if (reader.window_thread) {
        EXPECT_LE(stops, 1u);
        ASSERT_TRUE(WaitForPictureWorker(60'000));
      } else {
        EXPECT_EQ(stops, 1u);
      }
      if (c.format != PictureFormat::kJpeg) {
        EXPECT_LT(after.bytes_given - before.bytes_given, c.bytes.size());
      }
    }
  }
}

// A decoder's one-time set-up (a few milliseconds of CPU in a sanitizer build: the picture
// library's module list read, the format's module loaded, a sample decoded) is charged to no
// picture: a clock running meanwhile on the thread leaves it out, so a skin's small strip is
// not handed to the worker for it, and it is counted as no picture's work. In a process of its
// own, since a format is set up once for a test run.
TEST_F(PictureWork, ADecodersSetUpIsChargedToNoPicture) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs in a new process
  EXPECT_EXIT(
      {
        DecodeClock clock(PictureDecodeBudgets().window_thread_ns);
        WarmUpPictureDecoder(PictureFormat::kGif);
        const int64_t set_up_ns = DecoderWarmUpNsOnThisThread();
        const PictureWorkCounts work = PictureWorkSoFar();
        const bool counted = work.frames_decoded != 0 || work.bytes_given != 0 ||
                             work.scans_decoded != 0 || work.stopped_at_budget != 0;
        std::_Exit(PictureDecoderWarmedUp(PictureFormat::kGif) && set_up_ns > 0 &&
                           clock.UsedNs() < set_up_ns && !counted
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A decoder is set up only when a picture of its format is decoded, and only that one: the
// plain BMPs of the skins are read without the picture library, so a first window of skins
// loads no decoder. A process of its own, as above.
TEST_F(PictureWork, ADecoderIsSetUpForTheFormatDecodedAlone) {
  const std::string plain_bmp =
      plinovo_test::BmpHeaders(4, 2, 24, 0, 0) + std::string(4 * 2 * 3, '\x40');
  const std::string bmp = Written("plain.bmp", plain_bmp);
  const std::string png = Written("second.png", plinovo_test::PngWithTextChunks(8, 0));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto warmed = [] {
          std::string set;
          for (PictureFormat f : {PictureFormat::kBmp, PictureFormat::kPng, PictureFormat::kJpeg,
                                  PictureFormat::kGif})
            set += PictureDecoderWarmedUp(f) ? '1' : '0';
          return set;
        };
        HBITMAP plain = LoadImageFile(bmp);
        const std::string after_bmp = warmed();
        HBITMAP decoded = LoadImageFile(png);
        const std::string after_png = warmed();
        std::fprintf(stderr, "bmp:%s png:%s\n", after_bmp.c_str(), after_png.c_str());
        std::_Exit(plain != nullptr && decoded != nullptr && after_bmp == "0000" &&
                           after_png == "0100"
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Work the decoder's clock cannot stop is bounded before it: on the window thread a PNG or BMP
// is written to its decoder in pieces of at most kWindowThreadPiece, however little the leading
// pieces cost (a worker's grow); a JPEG with more tables than encoders write is refused from
// its walk, as the library would parse them all in its header read.
TEST_F(PictureWork, WorkTheClockCannotStopIsBoundedBeforeTheDecoder) {
  const std::string cheap_lead = plinovo_test::PngCheapLead(8000);
  for (const bool window_thread : {true, false}) {
    SCOPED_TRACE(window_thread ? "window thread" : "worker");
    PictureBounds bounds;
    bounds.window_thread = window_thread;
    DecodePlan plan;
    ASSERT_TRUE(PlanDecode(cheap_lead.data(), cheap_lead.size(), bounds, &plan));
    DecodeClock clock(plinovo_test::kUnreachedBudgetNs);
    uint64_t last = PictureWorkSoFar().bytes_given, largest = 0;
    // Asked before each write: what the write before gave.
    const std::function<bool()> between = [&] {
      const uint64_t now = PictureWorkSoFar().bytes_given;
      largest = std::max(largest, now - last);
      last = now;
      return false;
    };
    DecodedPicture picture;
    ASSERT_TRUE(DecodePlanned(plan, bounds, &between, &clock, &picture));
    largest = std::max(largest, PictureWorkSoFar().bytes_given - last);
    if (window_thread) {
      EXPECT_LE(largest, kWindowThreadPiece);
    } else {
      EXPECT_GT(largest, 16u * 1024);
    }
  }
  const struct {
    const char* name;
    std::string bytes;
    bool planned;
  } jpegs[] = {
      {"ordinary tables", plinovo_test::JpegManyTables(4 * 1024), true},
      {"tables over the bound", plinovo_test::JpegManyTables(kMaxJpegTableBytes + 1024), false},
  };
  for (const auto& j : jpegs) {
    SCOPED_TRACE(j.name);
    DecodePlan plan;
    EXPECT_EQ(PlanDecode(j.bytes.data(), j.bytes.size(), PictureBounds(), &plan), j.planned);
  }
}

// A GIF whose first frame is small and whose later frames are large: read with a clock already
// spent (stopped at its first reading, within the first frame's rows or before the second
// frame), the reader gives the frame read whole by then. One whose first frame is not whole by
// then gives nothing.
TEST_F(PictureWork, AReadStoppedAtItsBudgetKeepsTheFramesDecodedWhole) {
  const std::string large = plinovo_test::LzwGif(256, 256, 4);
  const std::string one_pixel =
      std::string("\x21\xF9\x04\x00\x01\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x04",
                  19) +
      plinovo_test::SubBlocks(plinovo_test::LzwCodes({3}, 4));
  const std::string small_first = Inserted(large, kLzwGifFirstBlock, one_pixel);
  ASSERT_LT(kLzwGifFirstBlock + one_pixel.size(), kFirstPiece);
  const struct {
    const char* name;
    std::string bytes;
    bool kept;
    size_t frames;
  } cases[] = {
      {"small first frame", small_first, true, 1},
      {"large first frame", large, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureBounds bounds;
    bounds.max_frames = 1000;
    bounds.window_thread = true;
    DecodePlan plan;
    ASSERT_TRUE(PlanDecode(c.bytes.data(), c.bytes.size(), bounds, &plan));
    const PictureWorkCounts before = PictureWorkSoFar();
    DecodeClock spent(0);
    Pieces pieces(bounds, nullptr, &spent);
    GifReader reader(plan.feed, plan.feed_length, bounds, &pieces, /*compose=*/true);
    size_t frames_whole = 0;
    for (DecodedPicture frame; reader.NextFrame(&frame);) ++frames_whole;
    EXPECT_EQ(frames_whole > 0, c.kept);
    EXPECT_EQ(frames_whole, c.frames);
    EXPECT_EQ(PictureWorkSoFar().stopped_at_budget - before.stopped_at_budget, 1u);
    EXPECT_LT(PictureWorkSoFar().bytes_given - before.bytes_given, c.bytes.size());
  }
}

// What a frame's time holds the window thread decodes itself: an ordinary emoticon gives every
// frame at once, decoded once. A face within every limit whose frames together do not fit (16
// frames of 256 x 256) shows its first frame at once and is decoded whole, once, by the picture
// worker; from then on each load gives all 16 frames from the cache and decodes nothing. A file
// whose read alone used the window thread's budget is handed over before any decoder runs.
TEST_F(PictureWork, AnAnimationAFrameCannotHoldIsDecodedWholeOnceByTheWorker) {
  const struct {
    const char* name;
    std::string bytes;
    int64_t window_budget_ns;
    size_t frames_now;  // what the first load gives
    bool handed_over;
    size_t frames_whole;
    uint64_t decoded_by_window_thread;  // frames the first load's decoders started
    int width;
  } cases[] = {
      {"ordinary emoticon", plinovo_test::LzwGif(64, 42, 4), plinovo_test::kUnreachedBudgetNs, 4,
       false, 4, 4, 64},
      {"face 16 x 256^2", plinovo_test::LzwGif(256, 256, 16), plinovo_test::kUnreachedBudgetNs, 1,
       true, 16, 1, 256},
      {"budget used by the read", plinovo_test::LzwGif(64, 42, 4), 0, 0, true, 4, 0, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const plinovo_test::ScopedPictureBudgets budgets(c.window_budget_ns,
                                                     plinovo_test::kUnreachedBudgetNs);
    const std::string path = Written(std::string(c.name) + ".gif", c.bytes);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::seconds(10));
    PictureFiles().Clear();
    ASSERT_TRUE(WaitForPictureWorker(60'000));
    const PictureWorkCounts start = PictureWorkSoFar();
    std::vector<AnimationFrame> frames;
    PendingPicture pending;
    ASSERT_TRUE(LoadAnimation(path, &frames, 1000, 256, 1u << 20, &pending));
    const uint64_t by_window_thread = PictureWorkSoFar().frames_decoded - start.frames_decoded;
    const uint64_t window_thread_stops = StoppedAtBudgetOnThisThread();
    EXPECT_EQ(frames.size(), c.frames_now);
    EXPECT_EQ(pending.Waiting(), c.handed_over);
    if (c.handed_over) {
      // (The worker may have begun meanwhile: the frames given tell the window thread's part.)
      EXPECT_EQ(pending.width, c.width);
      ASSERT_TRUE(WaitForPictureWorker(60'000));
      EXPECT_TRUE(pending.Done());
    } else {
      EXPECT_EQ(by_window_thread, c.decoded_by_window_thread);
    }
    const uint64_t after_first = PictureWorkSoFar().frames_decoded;
    EXPECT_LE(after_first - start.frames_decoded, c.decoded_by_window_thread + c.frames_whole);
    FreeAnimation(&frames);
    for (int again = 0; again < 3; ++again) {
      PendingPicture still;
      ASSERT_TRUE(LoadAnimation(path, &frames, 1000, 256, 1u << 20, &still));
      EXPECT_FALSE(still.Waiting());
      EXPECT_EQ(frames.size(), c.frames_whole);
      FreeAnimation(&frames);
    }
    EXPECT_EQ(PictureWorkSoFar().frames_decoded, after_first) << "kept: nothing decoded again";
    EXPECT_EQ(PictureWorkSoFar().stopped_at_budget - start.stopped_at_budget,
              c.window_budget_ns == 0 ? 1u : 0u);
    EXPECT_EQ(StoppedAtBudgetOnThisThread(), window_thread_stops) << "a cached load stops nothing";
  }
}

// The worker is a thread of the library only while the program runs: stopping it joins it,
// drops what waited (each marked done), and a later hand-over starts it again.
TEST_F(PictureWork, ThePictureWorkerStopsAndJoins) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i)
    paths.push_back(
        Written("face" + std::to_string(i) + ".gif", plinovo_test::LzwGif(256, 256, 16)));
  PictureFiles().Clear();
  std::vector<std::shared_ptr<const PictureJob>> done;
  for (const std::string& path : paths)
    done.push_back(
        DecodeOnPictureWorker(path, {PictureRequest::Reader::kAnimation, 1000, 256, 1 << 20}));
  EXPECT_EQ(
      DecodeOnPictureWorker(paths[3], {PictureRequest::Reader::kAnimation, 1000, 256, 1 << 20}),
      done[3])
      << "a file waiting is not queued twice";
  EXPECT_TRUE(PictureWorkerRunning());
  StopPictureWorker();
  EXPECT_FALSE(PictureWorkerRunning());
  for (const auto& d : done) EXPECT_TRUE(d->done.load());
  StopPictureWorker();  // again: nothing to do
  const auto later =
      DecodeOnPictureWorker(paths[0], {PictureRequest::Reader::kAnimation, 1000, 256, 1 << 20});
  EXPECT_TRUE(PictureWorkerRunning());
  ASSERT_TRUE(WaitForPictureWorker(60'000));
  EXPECT_TRUE(later->done.load());
  EXPECT_EQ(later->picture->size(), 16u);
  StopPictureWorker();
}

// Pictures as sites and members make them decode whole on a worker within its budget, in
// pieces that grow while each costs little: a 1024 × 1024 GIF of about 700 KB and JPEGs of
// 2048 × 2048 of every coding. The GIF's pixels are its palette's colours where the encoder put
// them.
TEST_F(PictureWork, OrdinaryPicturesDecodeWholeOnAWorker) {
  // Pictures larger than the program keeps decoded: what the reader does with them is tested.
  const plinovo_test::ScopedDecodedPictureRoom room;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"gif 1024x1024", plinovo_test::LzwGif(1024, 1024, 1)},
      {"baseline 2048x2048",
       plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kBaseline)},
      {"progressive 2048x2048",
       plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kProgressive)},
      {"arithmetic 2048x2048",
       plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kArithmetic)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureWorkCounts before = PictureWorkSoFar();
    DecodedPicture picture;
    ASSERT_TRUE(
        DecodePictureUnlessStopped(c.bytes.data(), c.bytes.size(), &picture, [] { return false; }));
    EXPECT_EQ(picture.width, c.name[0] == 'g' ? 1024 : 2048);
    EXPECT_EQ(PictureWorkSoFar().stopped_at_budget, before.stopped_at_budget);
    EXPECT_EQ(PictureWorkSoFar().bytes_given - before.bytes_given, c.bytes.size());
  }
  DecodedPicture gif;
  const std::string bytes = plinovo_test::LzwGif(1024, 1024, 1);
  ASSERT_TRUE(DecodePicture(bytes.data(), bytes.size(), &gif));
  const std::vector<uint8_t> indices = plinovo_test::OrdinaryIndices(1024, 1024, 16, 1);
  for (size_t at : {size_t{0}, size_t{1}, size_t{4095}, size_t{524287}, indices.size() - 1}) {
    const uint32_t i = indices[at];
    EXPECT_EQ(gif.pixels[at], 0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | (i * 7))
        << "pixel " << at;
  }
}

}  // namespace
}  // namespace platform::gdi
