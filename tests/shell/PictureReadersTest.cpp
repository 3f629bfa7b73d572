// Every reader of picture files meets files whose blocks are not what a walk of them expects: a
// byte that starts no block (the picture library passes over it and decodes what follows), an
// extension label nobody names, bytes before or between a JPEG's scans, a second picture after
// the first one's end, a file cut short. Whatever the file holds, the decoder is handed no
// frame, scan or byte the reader's bounds did not account for: counted through the decoder
// watch (bytes and scans the libraries were given) and the readers' own counts of frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/com.h"
#include "platform/ctl/FacePicture.h"
#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_feed.h"
#include "platform/gdi/picture_worker.h"
#include "shell/CGifImage.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/picture_encoders.h"
#include "tests/picture_shown.h"
#include "tests/platform/temp_dir.h"

namespace {

namespace gdi = platform::gdi;

std::string Inserted(std::string bytes, size_t at, const std::string& what) {
  return bytes.insert(at, what);
}

// The offset just past the first scan's data of a JpegManyScans file: the second start of scan.
size_t SecondScanAt(const std::string& jpeg) {
  return jpeg.find("\xFF\xDA", jpeg.find("\xFF\xDA") + 2);
}

// The readers of pictures from outside, each handed a file's path and its bytes and taking
// what it reads from; true when a picture came out.
bool ReadAsFile(const std::string& path, const std::string&) {
  HBITMAP b = gdi::LoadImageFile(path);
  const bool shown = plinovo_test::ShowsAPicture(b);
  DeleteObject(b);
  return shown;
}

bool ReadAsBytes(const std::string&, const std::string& bytes) {
  HBITMAP b = gdi::LoadImageBytes(bytes.data(), bytes.size());
  DeleteObject(b);
  return b != nullptr;
}

bool ReadAsAnimation(const std::string& path, const std::string&) {
  std::vector<gdi::AnimationFrame> frames;
  const bool ok = gdi::LoadAnimation(path, &frames);
  gdi::FreeAnimation(&frames);
  return ok;
}

bool ReadAsFace(const std::string& path, const std::string&) {
  IFacePicture* picture = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FacePicture, nullptr, CLSCTX_INPROC_SERVER, IID_IFacePicture,
                              reinterpret_cast<void**>(&picture))))
    return false;
  const std::u16string wide(path.begin(), path.end());
  const bool ok = SUCCEEDED(picture->LoadPicture(wide.c_str()));
  picture->Release();
  return ok;
}

bool ReadAsGifImage(const std::string& path, const std::string&) {
  CGifImage image;
  return image.Load(std::u16string(path.begin(), path.end()).c_str()) == CGifImage::Ok;
}

bool ReadAsPreview(const std::string& path, const std::string&) {
  CGifImage image;
  return image.Load(std::u16string(path.begin(), path.end()).c_str(), 256, 1u << 20) ==
         CGifImage::Ok;
}

bool ReadOnViewWorker(const std::string&, const std::string& bytes) {
  gdi::DecodedPicture picture;
  return gdi::DecodePictureUnlessStopped(bytes.data(), bytes.size(), &picture,
                                         [] { return false; });
}

bool ReadThroughDecode(const std::string&, const std::string& bytes) {
  gdi::DecodedPicture picture;
  return gdi::DecodePicture(bytes.data(), bytes.size(), &picture);
}

// One read through a reader: whether a picture came out, the picture work counted before and
// after it (the picture worker's decode of what the window thread handed over included), what
// the decoders did meanwhile, and the decodes stopped at their budget on the reader's thread.
struct Watched {
  bool read;
  gdi::PictureWorkCounts before, after;
  plinovo_test::DecoderActivity done;
  uint64_t stopped_here;
};
using ReadFunction = std::function<bool(const std::string& path, const std::string& bytes)>;
Watched WatchedRead(const ReadFunction& read, const std::string& path, const std::string& bytes) {
  Watched w;
  EXPECT_TRUE(gdi::WaitForPictureWorker(60'000));
  w.before = gdi::PictureWorkSoFar();
  const plinovo_test::DecoderActivity decoders = plinovo_test::DecoderActivityEverywhere();
  const uint64_t stops = gdi::StoppedAtBudgetOnThisThread();
  w.read = read(path, bytes);
  w.stopped_here = gdi::StoppedAtBudgetOnThisThread() - stops;
  EXPECT_TRUE(gdi::WaitForPictureWorker(60'000));
  w.after = gdi::PictureWorkSoFar();
  w.done = plinovo_test::DecoderActivityEverywhere() - decoders;
  return w;
}

struct Reader {
  const char* name;
  bool window_thread;
  size_t most_frames;  // frames of a 256 × 256 GIF it may hand to the decoder
  ReadFunction read;
};

TEST(PictureReaders, TheDecoderIsHandedNothingTheBoundsDidNotAccountFor) {
  platform::ctl::RegisterFacePictureClass();
  // What the decoders are given is judged here, not when they are stopped.
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  platform_test::TempDir dir;
  const std::string frames = plinovo_test::GifManyFrames(5000, 256);
  const std::string scans = plinovo_test::JpegManyScans(256, 2112);
  const std::string small_jpeg = plinovo_test::JpegManyScans(64, 10);
  const std::string one_frame = plinovo_test::GifManyFrames(1, 256);
  const size_t first_frame = plinovo_test::kGifManyFramesFirstFrameEnd;
  const std::string stray_gif = plinovo_test::WithStrayByte(frames);
  const std::string stray_jpeg = plinovo_test::WithStrayByte(scans);
  struct Case {
    const char* name;
    std::string bytes;
    bool read;            // a picture comes out of it
    uint64_t most_bytes;  // picture bytes any reader may hand over
    uint64_t most_scans;  // scans the JPEG library may start
  } cases[] = {
      // A byte between a GIF's blocks; then an extension of a label nobody names, whose data is
      // no run of sub-blocks: the library skips what it does not know and decodes every frame
      // after it. Only the first frame and a trailer go.
      {"byte between blocks.gif", stray_gif, true, first_frame + 1, 0},
      {"unknown extension.gif", Inserted(frames, first_frame, "\x21\x77\x01"), true,
       first_frame + 1, 0},
      // Bytes before a JPEG's first scan, and a comment and a byte between its scans: the JPEG
      // library passes over them and reads all 2,112 scans, so the file is refused.
      {"byte before first scan.jpg", stray_jpeg, false, 0, 0},
      {"byte between scans.jpg",
       Inserted(scans, SecondScanAt(scans), std::string("\xFF\xFE\x00\x02\x00", 5)), false, 0, 0},
      // A second picture after the first one's end is never handed over.
      {"second after trailer.gif", one_frame + frames, true, one_frame.size(), 0},
      {"second after end.jpg", small_jpeg + scans, true, small_jpeg.size(), 10},
      // Files cut short, the first with a stray byte before the cut.
      {"cut.gif", frames.substr(0, frames.size() / 2), true, 19 + 16 * 23 + 1, 0},
      {"byte and cut.gif", stray_gif.substr(0, stray_gif.size() / 2), true, first_frame + 1, 0},
      {"byte and cut.jpg", stray_jpeg.substr(0, stray_jpeg.size() / 2), false, 0, 0},
      // Last wave's larger files with one byte added.
      {"frames 39,967 and a byte.gif",
       plinovo_test::WithStrayByte(plinovo_test::GifManyFrames(39967, 256)), true, first_frame + 1,
       0},
      {"scans 1024 and a byte.jpg",
       plinovo_test::WithStrayByte(plinovo_test::JpegManyScans(1024, 2112)), false, 0, 0},
  };

  const Reader readers[] = {
      {"file", true, 1, ReadAsFile},           {"animation", true, 16, ReadAsAnimation},
      {"face", true, 16, ReadAsFace},          {"gif image", true, 16, ReadAsGifImage},
      {"preview", true, 16, ReadAsPreview},    {"view worker", false, 1, ReadOnViewWorker},
      {"decode", false, 1, ReadThroughDecode},
  };

  for (const Case& c : cases) {
    const std::string path = dir.path() + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    for (const Reader& reader : readers) {
      SCOPED_TRACE(std::string(c.name) + " through " + reader.name);
      const auto [read, before, after, done, stopped_here] =
          WatchedRead(reader.read, path, c.bytes);
      // An animation the window thread hands over: its first frame there, once more on the worker.
      const bool twice = reader.window_thread && reader.most_frames > 1;
      EXPECT_EQ(read, c.read);
      EXPECT_LE(done.bytes_fed, c.most_bytes + (twice ? first_frame + 1 : 0));
      EXPECT_LE(done.jpeg_scans, c.most_scans);
      EXPECT_LE(after.scans_decoded - before.scans_decoded, c.most_scans);
      EXPECT_LE(after.frames_decoded - before.frames_decoded, reader.most_frames + (twice ? 1 : 0));
      if (!c.read) {
        EXPECT_EQ(done.started, 0) << "refused from its blocks, before any decoder";
      }
    }
  }
}

// Files whose work lies where no count of frames, scans or chunks looks, through every reader
// of pictures from outside: text chunks that each inflate to megabytes and bytes after the end
// (the decoder is given the picture without them), a GIF frame far larger than its screen (a
// face's side is the frame's, not the screen's), the largest face animation, one-pixel runs of
// BMP run-length data, megabytes of LZW codes for one pixel, a large progressive JPEG (each
// stopped at its budget by the reader's own reading of its clock), and ordinary large pictures,
// which a worker decodes whole within its budget. The budgets of the costly files are 2 ms, so
// that no machine is fast enough to finish them.
TEST(PictureReaders, EveryReaderGivesTheDecoderWhatDrawsPixelsAndStopsAtItsBudget) {
  // Pictures larger than the program keeps decoded: what the readers do with them is tested.
  const plinovo_test::ScopedDecodedPictureRoom room;
  platform::ctl::RegisterFacePictureClass();
  platform_test::TempDir dir;
  // kHandedOver: the window thread gives what a frame's time holds and the picture worker the
  // rest; at most one stop on the window thread.
  enum Outcome { kWhole, kStopped, kRefused, kHandedOver, kAny };
  enum Kind { kFile, kBytes, kAnimation, kFace, kWorker, kKinds };
  constexpr int64_t kSmall = 2'000'000;
  const gdi::PictureBudgets normal;
  const std::string png = plinovo_test::PngWithTextChunks(16, 0);
  const std::string wide_frame = [] {
    std::string g = plinovo_test::GifBomb(1024);
    g[6] = g[8] = 16;  // a screen of 16 x 16
    g[7] = g[9] = 0;
    return g;
  }();
  const struct Case {
    const char* name;
    std::string bytes;
    int64_t budget_ns;
    Outcome outcome[kKinds];  // by kind of reader
    uint64_t most_given;      // picture bytes a decode may be given; 0: not looked at
  } cases[] = {
      {"text chunks.png",
       plinovo_test::PngWithTextChunks(16, 10),
       normal.worker_ns,
       {kWhole, kWhole, kWhole, kWhole, kWhole},
       png.size()},
      {"after end.png",
       png + std::string(512 * 1024, '\x42'),
       normal.worker_ns,
       {kWhole, kWhole, kWhole, kWhole, kWhole},
       png.size()},
      {"wide frame.gif", wide_frame, normal.worker_ns, {kAny, kAny, kAny, kRefused, kAny}, 0},
      {"face of 16 frames.gif",
       plinovo_test::LzwGif(256, 256, 16),
       kSmall,
       {kAny, kAny, kHandedOver, kHandedOver, kAny},
       0},
      {"runs 1024x1024.bmp",
       plinovo_test::BmpRle8OnePixelRuns(1024, 1024),
       kSmall,
       {kStopped, kStopped, kStopped, kRefused, kStopped},
       0},
      {"codes 3 MB.gif",
       plinovo_test::GifLongCodes(3'000'000),
       kSmall,
       {kStopped, kStopped, kStopped, kRefused, kStopped},
       0},
      {"progressive 2048x2048.jpg",
       plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kProgressive, true),
       kSmall,
       {kRefused, kStopped, kRefused, kRefused, kStopped},
       0},
      {"ordinary 1024x1024.gif",
       plinovo_test::LzwGif(1024, 1024, 1),
       normal.worker_ns,
       {kAny, kAny, kAny, kRefused, kWhole},
       0},
      {"ordinary 2048x2048.jpg",
       plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kBaseline),
       normal.worker_ns,
       {kRefused, kAny, kRefused, kRefused, kWhole},
       0},
  };
  const struct {
    const char* name;
    Kind kind;
    ReadFunction read;
  } readers[] = {
      {"file", kFile, ReadAsFile},
      {"bytes", kBytes, ReadAsBytes},
      {"animation", kAnimation, ReadAsAnimation},
      {"gif image", kAnimation, ReadAsGifImage},
      {"face", kFace, ReadAsFace},
      {"preview", kFace, ReadAsPreview},
      {"view worker", kWorker, ReadOnViewWorker},
      {"decode", kWorker, ReadThroughDecode},
  };
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    // A picture to be decoded whole has its budget on every thread (a sanitizer build's read of
    // a file may use the window thread's own); one to be stopped, the small one.
    const plinovo_test::ScopedPictureBudgets budgets(c.budget_ns, c.budget_ns);
    for (const auto& reader : readers) {
      SCOPED_TRACE(std::string(c.name) + " through " + reader.name);
      const auto [read, before, after, done, stopped] = WatchedRead(reader.read, path, c.bytes);
      if (c.most_given > 0) {
        EXPECT_LE(done.bytes_fed, c.most_given);
      }
      switch (c.outcome[reader.kind]) {
        case kWhole:
          EXPECT_TRUE(read);
          EXPECT_EQ(stopped, 0u);
          break;
        case kStopped:
          if (reader.kind != kAnimation && reader.kind != kFace) {
            EXPECT_FALSE(read) << "a still picture not decoded whole is not shown";
          }
          EXPECT_EQ(stopped, 1u);
          break;
        case kRefused:
          EXPECT_FALSE(read);
          EXPECT_EQ(done.started, 0) << "refused from its header or blocks, before any decoder";
          break;
        case kHandedOver:
          EXPECT_LE(stopped, 1u);
          break;
        case kAny:
          break;
      }
    }
  }
}

}  // namespace
