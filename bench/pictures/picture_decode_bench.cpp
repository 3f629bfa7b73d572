// Hostile picture files within the size limits, each taken the ways the program shows a picture
// file from the site or a room member, with the window thread's CPU time per file and way:
//   - text box: an emoticon in a rich edit (the face picture object's LoadPicture);
//   - animation: a gift, a badge (CGifImage::Load, as the member rows' cache loads them);
//   - preview: the face picker's preview (CGifImage::Load with a face's limits);
//   - picture: a skin picture, a head, a pooled bitmap (LoadImageW from a file);
//   - grid: the gift and face grids (PictureFileLoader: the window queues the file and turns the
//     worker's result into a bitmap; the worker's time is printed beside it);
//   - upload: the room picture's check (on the upload's worker; printed, not judged);
//   - view: an HTML view's picture worker (a chat view's faces, a page's pictures), the bytes
//     decoded as it decodes them, its CPU time judged against a second.
// The files: a 1 MB GIF of 39,967 frames of 1 × 1 on a 256² screen, a progressive JPEG of
// 1448² in 2,112 scans, a PNG of 1400² in a few hundred bytes, a 16 MB PNG of empty chunks and
// a 7.7 MB XPM (no format the program reads: refused from its first bytes); then the same kind with
// one byte the readers' walk of the blocks does not know (a 0x00 after the first frame, before the
// first scan), which the decoders pass over: a face GIF just under 1 MiB of 69,900 frames of 1 × 1,
// the 39,967-frame GIF, progressive JPEGs of 256² and 1024² in 2,112 scans, a 3.7 MB GIF of 160,000
// frames; and that 3.7 MB GIF as it is, for the view's worker. Then files whose work lies where no
// count of frames, scans or chunks looks: a 16 × 16 PNG with 134 text chunks that each inflate to
// nearly 8 MB (and one with 10), a GIF of a 16 × 16 screen with one 1024 × 1024 frame, the largest
// face (16 frames of 256 × 256), a PNG of 1024² after 16,000 empty data chunks (cheap leading
// data), JPEGs with 3.9 and 15 MB of tables before their scan, one-pixel runs of a 1024 × 1024 RLE8
// BMP, 16 MB of LZW codes for a 1 × 1 frame, progressive JPEGs of 8192 × 2048 (one of fine detail)
// and an arithmetic-coded one (refused before they are decoded: the picture is over the 24 MiB of
// decoded pictures the program keeps, its coefficients over the JPEG library's cap); and
// ordinary pictures, which the view's worker must decode whole: GIFs of 1024² (plain and
// interlaced) and 512², a 2048² JPEG.
// Beside the view's worker, taking turns with it on the same file, the format's own library
// decodes it alone with none of the program's limits (tests/gdi/format_library_decode.h: libpng,
// giflib holding every frame, the JPEG library without a memory cap; BMP and XPM have none):
// the CPU time and the process's resident peak growth of both are printed (no goal).
// Each one alternates with an ordinary file of its format (the reference: a 10-frame GIF, a
// 10-scan JPEG of the same size, a 256² PNG, smaller pictures of the same kind), n rounds, and
// min/median/max of the CPU time are printed with the load average. Goals: every hostile file on
// every window-thread way within a frame, 16.7 ms, in its worst round (the window thread's
// budget of 8 ms, the file's read, one write or row past the budget and the bitmap's making;
// what does not fit is handed to the picture worker, which each round waits for outside the
// figure before the next); on the view's worker <= 1.1 s at the median (its budget of a second
// and one piece); every ordinary picture decoded whole by the view's worker in every round;
// and the largest face shown whole (16 frames) by the preview once the picture worker gave it,
// in every round. Goals and exit
// status as bench/common/GoalReport.h gives them: a file not written or a grid worker that gave no
// result within 30 s is a figure not measured. `--busy` first starts two busy loops per core, so
// that the figures are those of a loaded machine.
//
//   picture_decode_bench [--busy] [--rounds N] [--only TEXT]   (--only: the files whose name
//   holds TEXT)
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "platform/base/com.h"
#include "platform/base/file.h"
#include "platform/ctl/FacePicture.h"
#include "platform/ctl/PictureFileLoader.h"
#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/picture_worker.h"
#include "shell/CGifImage.h"
#include "tests/gdi/format_library_decode.h"
#include "tests/picture_bombs.h"
#include "tests/picture_encoders.h"
#include "tests/resident_memory.h"

namespace {

constexpr double kGoalMs = 16.7;
constexpr double kWorkerGoalMs = 1100.0;

struct File {
  std::string name;
  std::string path;
  std::string reference_path;  // an ordinary file of the same format
  bool ordinary = false;       // the view's worker must decode it whole
  int whole_frames = 0;        // the frames the preview must show once the worker gave them
};

// Whether the last decode of the view's worker gave a picture, and the process's resident peak
// growth over it.
bool g_view_decoded = false;
double g_view_growth_mb = 0;
// The frames the last preview showed once the picture worker was done.
int g_preview_frames = 0;

// The picture worker's decode of what a window-thread way handed over, waited for outside the
// window thread's figure (the wait is a sleep), so that no round finds the last one's picture
// kept.
bool WorkerDone() { return platform::gdi::WaitForPictureWorker(30'000); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's first bytes, which say its format.
std::string FileStart(const std::string& path) {
  std::string start(8, '\0');
  std::ifstream(path, std::ios::binary).read(start.data(), 8);
  return start;
}

std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

double MsSince(int64_t start_ns) {
  return static_cast<double>(bench::ThreadCpuNs() - start_ns) / 1e6;
}

// The process's resident peak growth, in MB, over `decode` (the peak started again first, what
// was freed before given back).
template <typename Decode>
double PeakGrowthMb(Decode decode) {
  malloc_trim(0);
  if (!plinovo_test::ResetPeakResident()) return -1;
  const long before = plinovo_test::PeakResidentKb();
  decode();
  return static_cast<double>(plinovo_test::PeakResidentKb() - before) / 1024.0;
}

// One way in: its name, whether it runs on the window thread, the goal its figure is judged
// against (0: printed, not judged) and the call. The call returns the window thread's CPU ms
// and, for a way with a worker, the worker's in *worker_ms.
struct Way {
  const char* name;
  bool window_thread;
  double goal_ms;
  std::function<double(const std::string& path, double* worker_ms)> run;
};

double TextBox(const std::string& path, double*) {
  IFacePicture* picture = nullptr;
  const int64_t start = bench::ThreadCpuNs();
  if (SUCCEEDED(CoCreateInstance(CLSID_FacePicture, nullptr, CLSCTX_INPROC_SERVER, IID_IFacePicture,
                                 reinterpret_cast<void**>(&picture)))) {
    const std::u16string wide = Wide(path);
    picture->LoadPicture(wide.c_str());
    picture->Release();
  }
  return MsSince(start);
}

double Animation(const std::string& path, double*) {
  const int64_t start = bench::ThreadCpuNs();
  CGifImage image;
  image.Load(Wide(path).c_str());
  image.Free();
  return MsSince(start);
}

double Preview(const std::string& path, double*) {
  const int64_t start = bench::ThreadCpuNs();
  CGifImage image;
  image.Load(Wide(path).c_str(), 256, 1u << 20);
  const double ms = MsSince(start);
  // As the picker's timer does, the next frame once the worker is done takes the whole face.
  g_preview_frames = WorkerDone() ? (image.NextFrame(), static_cast<int>(image.GetFrameCount())) : -1;
  image.Free();
  return ms;
}

double Picture(const std::string& path, double*) {
  const int64_t start = bench::ThreadCpuNs();
  const std::u16string wide = Wide(path);
  auto* bitmap =
      static_cast<HBITMAP>(LoadImageW(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (bitmap != nullptr) DeleteObject(bitmap);
  return MsSince(start);
}

double Grid(const std::string& path, double* worker_ms) {
  platform::ctl::PictureFileLoader loader(nullptr, WM_APP);
  int64_t start = bench::ThreadCpuNs();
  loader.Load(path, 256, 1u << 20);
  double window_ms = MsSince(start);
  const int64_t wall = bench::MonotonicNs();
  std::vector<platform::ctl::PictureFileLoader::Result> results;
  // The worker's end is waited for; the wait itself costs the window thread nothing.
  while (results.empty() && bench::MonotonicNs() - wall < 30'000'000'000) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    results = loader.TakeResults();
  }
  *worker_ms = results.empty() ? -1 : static_cast<double>(bench::MonotonicNs() - wall) / 1e6;
  start = bench::ThreadCpuNs();
  for (auto& result : results)
    if (HBITMAP b = platform::gdi::BitmapFromPicture(std::move(result.picture))) DeleteObject(b);
  return window_ms + MsSince(start);
}

// The upload's check as its worker makes it: the file read whole (at most 512 KiB) and decoded
// with the room picture's side limit.
double Upload(const std::string& path, double* worker_ms) {
  const int64_t start = bench::ThreadCpuNs();
  std::string bytes;
  platform::gdi::DecodedPicture picture;
  if (platform::ReadRegularFile(path, 512 * 1024, bytes) == platform::RegularFileRead::kOk)
    platform::gdi::DecodePicture(bytes.data(), bytes.size(), &picture, 1024);
  *worker_ms = MsSince(start);
  return 0;
}

// The view's picture worker: the bytes as they came, decoded as it decodes them (asked between
// pieces whether the picture is still wanted), on this thread's CPU clock.
double View(const std::string& path, double* worker_ms) {
  std::string bytes;
  platform::gdi::DecodedPicture picture;
  if (platform::ReadRegularFile(path, platform::gdi::kMaxPictureFileBytes, bytes) !=
      platform::RegularFileRead::kOk)
    return 0;
  g_view_growth_mb = PeakGrowthMb([&] {
    const int64_t start = bench::ThreadCpuNs();
    g_view_decoded = platform::gdi::DecodePictureUnlessStopped(bytes.data(), bytes.size(), &picture,
                                                               [] { return false; });
    *worker_ms = MsSince(start);
  });
  return 0;
}

// Beside the view's worker: the format's own library decoding the same bytes alone, whole, on
// this thread's CPU clock, with no limit of the program's (the JPEG library with no memory cap,
// libpng reading every chunk it reads, giflib holding every frame).
struct LibraryFigure {
  double cpu_ms = 0;
  double growth_mb = 0;
  bool decoded = false;
  bool gave_up = false;  // stopped by the bench's own bound
};
// giflib alone spends minutes on 16 MB of LZW clear codes (it empties its whole table of codes
// at each): the bench gives it no more bytes past this much CPU time, and says so.
constexpr int64_t kLibraryGifCapNs = 2'000'000'000;
LibraryFigure LibraryView(const std::string& path) {
  LibraryFigure f;
  std::string bytes;
  if (platform::ReadRegularFile(path, platform::gdi::kMaxPictureFileBytes, bytes) !=
      platform::RegularFileRead::kOk)
    return f;
  f.growth_mb = PeakGrowthMb([&] {
    platform::gdi::DecodedPicture picture;
    const int64_t start = bench::ThreadCpuNs();
    f.decoded = plinovo_test::FormatLibraryDecode(bytes, SIZE{0, 0}, &picture, kLibraryGifCapNs,
                                                  &f.gave_up);
    f.cpu_ms = MsSince(start);
  });
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(5, std::atoi(argv[++i]));
  }
  const std::unique_ptr<bench::BusyLoops> loops = bench::BusyLoopsIfAsked(argc, argv);
  if (loops) std::printf("two busy loops per core (%zu processes)\n", loops->count());
  bench::GoalReport report;
  platform::ctl::RegisterFacePictureClass();

  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("picture_decode_bench_" + std::to_string(getpid())))
                              .string();
  std::filesystem::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    WriteFile(path, bytes);
    return path;
  };
  std::string wide_frame = plinovo_test::GifBomb(1024);  // one frame of 1024 x 1024 ...
  wide_frame[6] = wide_frame[8] = 16;                    // ... on a screen of 16 x 16
  wide_frame[7] = wide_frame[9] = 0;
  const std::vector<File> files = {
      {"gif 39,967 frames", put("frames.gif", plinovo_test::GifManyFrames(39967, 256)),
       put("frames-ref.gif", plinovo_test::GifManyFrames(10, 256))},
      {"jpeg 2,112 scans", put("scans.jpg", plinovo_test::JpegManyScans(1448, 2112)),
       put("scans-ref.jpg", plinovo_test::JpegManyScans(1448, 10))},
      {"png 1400^2 small", put("small.png", plinovo_test::PngBomb(1400)),
       put("small-ref.png", plinovo_test::PngBomb(256))},
      {"png empty chunks", put("chunks.png", plinovo_test::PngEmptyChunks(1390000)),
       put("chunks-ref.png", plinovo_test::PngBomb(256))},
      {"xpm 7.7 MB", put("wide.xpm", plinovo_test::XpmWide()),
       put("xpm-ref.png", plinovo_test::PngBomb(256))},
      {"face gif + byte",
       put("face.gif", plinovo_test::WithStrayByte(plinovo_test::GifManyFrames(69900, 256, false))),
       put("face-ref.gif", plinovo_test::GifManyFrames(10, 256, false))},
      {"gif 39,967 + byte",
       put("frames-byte.gif", plinovo_test::WithStrayByte(plinovo_test::GifManyFrames(39967, 256))),
       put("frames-byte-ref.gif", plinovo_test::GifManyFrames(10, 256))},
      {"jpeg 256^2 + byte",
       put("scans256.jpg", plinovo_test::WithStrayByte(plinovo_test::JpegManyScans(256, 2112))),
       put("scans256-ref.jpg", plinovo_test::JpegManyScans(256, 10))},
      {"jpeg 1024^2 + byte",
       put("scans1024.jpg", plinovo_test::WithStrayByte(plinovo_test::JpegManyScans(1024, 2112))),
       put("scans1024-ref.jpg", plinovo_test::JpegManyScans(1024, 10))},
      {"gif 3.7 MB + byte",
       put("frames37-byte.gif",
           plinovo_test::WithStrayByte(plinovo_test::GifManyFrames(160000, 256))),
       put("frames37-byte-ref.gif", plinovo_test::GifManyFrames(10, 256))},
      {"gif 3.7 MB", put("frames37.gif", plinovo_test::GifManyFrames(160000, 256)),
       put("frames37-ref.gif", plinovo_test::GifManyFrames(10, 256))},
      {"png 134 texts", put("texts134.png", plinovo_test::PngWithTextChunks(16, 134)),
       put("texts-ref.png", plinovo_test::PngWithTextChunks(16, 0))},
      {"png 10 texts", put("texts10.png", plinovo_test::PngWithTextChunks(16, 10)),
       put("texts-ref.png", plinovo_test::PngWithTextChunks(16, 0))},
      {"gif 1024 on 16^2", put("wide.gif", wide_frame),
       put("wide-ref.gif", plinovo_test::LzwGif(16, 16, 1))},
      {"face 16 x 256^2", put("face16.gif", plinovo_test::LzwGif(256, 256, 16)),
       put("face16-ref.gif", plinovo_test::LzwGif(64, 42, 4)), false, 16},
      {"png cheap lead 1024^2", put("lead.png", plinovo_test::PngCheapLead(16000, 1024)),
       put("lead-ref.png", plinovo_test::PngBomb(256))},
      {"jpeg 3.9 MB tables", put("tables.jpg", plinovo_test::JpegManyTables(3'900'000)),
       put("tables-ref.jpg", plinovo_test::JpegManyTables(1024))},
      {"jpeg 15 MB tables", put("tables15.jpg", plinovo_test::JpegManyTables(15'000'000)),
       put("tables-ref.jpg", plinovo_test::JpegManyTables(1024))},
      {"bmp rle 1024^2", put("runs.bmp", plinovo_test::BmpRle8OnePixelRuns(1024, 1024)),
       put("runs-ref.bmp", plinovo_test::BmpRle8OnePixelRuns(64, 64))},
      {"gif 16 MB codes", put("codes.gif", plinovo_test::GifLongCodes(16'000'000)),
       put("codes-ref.gif", plinovo_test::GifLongCodes(0))},
      {"jpeg prog 8192x2048",
       put("prog.jpg",
           plinovo_test::EncodedJpeg(8192, 2048, plinovo_test::JpegCoding::kProgressive)),
       put("prog-ref.jpg",
           plinovo_test::EncodedJpeg(512, 128, plinovo_test::JpegCoding::kProgressive))},
      {"jpeg prog noisy 8192x2048",
       put("prog-noisy.jpg",
           plinovo_test::EncodedJpeg(8192, 2048, plinovo_test::JpegCoding::kProgressive, true)),
       put("prog-noisy-ref.jpg",
           plinovo_test::EncodedJpeg(512, 128, plinovo_test::JpegCoding::kProgressive, true))},
      {"jpeg arith 8192x2048",
       put("arith.jpg",
           plinovo_test::EncodedJpeg(8192, 2048, plinovo_test::JpegCoding::kArithmetic)),
       put("arith-ref.jpg",
           plinovo_test::EncodedJpeg(512, 128, plinovo_test::JpegCoding::kArithmetic))},
      {"gif 1024^2 (ord.)", put("ord1024.gif", plinovo_test::LzwGif(1024, 1024, 1)),
       put("ord-ref.gif", plinovo_test::LzwGif(256, 256, 1)), true},
      {"gif 1024^2 intl (ord.)", put("ord1024i.gif", plinovo_test::LzwGif(1024, 1024, 1, 0, true)),
       put("ord-ref.gif", plinovo_test::LzwGif(256, 256, 1)), true},
      {"gif 512^2 (ord.)", put("ord512.gif", plinovo_test::LzwGif(512, 512, 1)),
       put("ord-ref.gif", plinovo_test::LzwGif(256, 256, 1)), true},
      {"jpeg 2048^2 (ord.)",
       put("ord2048.jpg",
           plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kBaseline)),
       put("ord-ref.jpg", plinovo_test::EncodedJpeg(256, 256, plinovo_test::JpegCoding::kBaseline)),
       true},
  };
  for (const File& f : files) {
    struct stat st {};
    stat(f.path.c_str(), &st);
    std::printf("%-18s %10lld bytes\n", f.name.c_str(), static_cast<long long>(st.st_size));
    if (st.st_size <= 0) report.CouldNotMeasure(f.name + ": the file was not written");
  }
  const std::vector<Way> ways = {
      {"text box", true, kGoalMs, TextBox}, {"animation", true, kGoalMs, Animation},
      {"preview", true, kGoalMs, Preview},  {"picture", true, kGoalMs, Picture},
      {"grid", true, kGoalMs, Grid},        {"upload", false, 0, Upload},
      {"view", false, kWorkerGoalMs, View},
  };
  // The decoders are loaded before anything is timed.
  for (const File& f : files) Picture(f.reference_path, nullptr);

  std::printf("%s; %d rounds, hostile and reference alternating; window-thread CPU ms\n",
              bench::LoadAverage().c_str(), rounds);
  std::printf("%-18s %-10s %-36s %-36s %s\n", "file", "way", "hostile", "reference",
              "worker ms (hostile, median)");
  for (const File& f : files) {
    if (f.name.find(only) == std::string::npos) continue;
    for (const Way& way : ways) {
      const bool view = std::strcmp(way.name, "view") == 0;
      const plinovo_test::FormatLibrary library = plinovo_test::FormatLibraryOf(FileStart(f.path));
      const bool with_library = view && library != plinovo_test::FormatLibrary::kNone;
      std::vector<double> hostile, reference, worker, decoded, preview_frames;
      std::vector<double> view_growth, library_cpu, library_growth, library_decoded;
      int library_gave_up = 0;  // rounds the bench stopped the library in
      for (int r = 0; r < rounds; ++r) {
        // The view's worker and the format's library alone take turns on the hostile file too,
        // the library first in odd rounds.
        if (with_library && r % 2 == 1) {
          const LibraryFigure lf = LibraryView(f.path);
          library_cpu.push_back(lf.cpu_ms);
          library_growth.push_back(lf.growth_mb);
          library_decoded.push_back(lf.decoded ? 1 : 0);
          library_gave_up += lf.gave_up ? 1 : 0;
        }
        for (int k = 0; k < 2; ++k) {
          const bool subject_now = (r + k) % 2 == 0;
          double worker_ms = 0;
          // Each round decodes, as for a file met the first time, not the pictures kept.
          platform::gdi::PictureFiles().Clear();
          const double ms = way.run(subject_now ? f.path : f.reference_path, &worker_ms);
          if (way.window_thread && !WorkerDone())
            report.CouldNotMeasure(f.name + " by the " + way.name +
                                   ": the picture worker did not end within 30 s");
          if (subject_now && std::strcmp(way.name, "preview") == 0)
            preview_frames.push_back(g_preview_frames);
          if (worker_ms < 0)
            report.CouldNotMeasure(f.name + " by the " + way.name +
                                   ": no result from the worker within 30 s");
          (subject_now ? hostile : reference).push_back(way.window_thread ? ms : worker_ms);
          if (subject_now) worker.push_back(worker_ms);
          if (subject_now && view) {
            decoded.push_back(g_view_decoded ? 1 : 0);
            view_growth.push_back(g_view_growth_mb);
          }
        }
        if (with_library && r % 2 == 0) {
          const LibraryFigure lf = LibraryView(f.path);
          library_cpu.push_back(lf.cpu_ms);
          library_growth.push_back(lf.growth_mb);
          library_decoded.push_back(lf.decoded ? 1 : 0);
          library_gave_up += lf.gave_up ? 1 : 0;
        }
      }
      const bench::Spread h = bench::SpreadOf(hostile), ref = bench::SpreadOf(reference);
      std::printf(
          "%-18s %-10s %-36s %-36s %.1f  %s\n", f.name.c_str(), way.name, bench::Show(h, 1).c_str(),
          bench::Show(ref, 1).c_str(), bench::SpreadOf(worker).median,
          way.goal_ms > 0
              ? report
                    .AtMost(h, way.goal_ms,
                            way.window_thread ? bench::GoalReport::By::kEveryRound
                                              : bench::GoalReport::By::kMedian,
                            "rounds", " ms")
                    .c_str()
              : "(worker, no goal)");
      if (view) {
        const long views_decoded = std::count(decoded.begin(), decoded.end(), 1.0);
        std::printf("%-18s %-10s view's worker: peak +%s MB, picture in %ld of %zu rounds\n",
                    f.name.c_str(), "", bench::Show(bench::SpreadOf(view_growth), 1).c_str(),
                    views_decoded, decoded.size());
        if (with_library) {
          const long whole = std::count(library_decoded.begin(), library_decoded.end(), 1.0);
          std::printf(
              "%-18s %-10s %s alone: CPU %s ms, peak +%s MB, picture in %ld of %zu rounds (no "
              "goal)\n",
              f.name.c_str(), "", plinovo_test::FormatLibraryName(library),
              bench::Show(bench::SpreadOf(library_cpu), 1).c_str(),
              bench::Show(bench::SpreadOf(library_growth), 1).c_str(), whole,
              library_decoded.size());
          if (library_gave_up > 0)
            std::printf(
                "%-18s %-10s %s alone stopped by the bench at %.0f s of CPU in %d of %zu "
                "rounds, not done\n",
                f.name.c_str(), "", plinovo_test::FormatLibraryName(library),
                static_cast<double>(kLibraryGifCapNs) / 1e9, library_gave_up,
                library_decoded.size());
        } else {
          std::printf("%-18s %-10s no library of the format: nothing beside it\n", f.name.c_str(),
                      "");
        }
      }
      if (f.whole_frames > 0 && !preview_frames.empty()) {
        std::printf("%-18s %-10s frames shown once the picture worker was done: %s %s\n",
                    f.name.c_str(), way.name,
                    bench::Show(bench::SpreadOf(preview_frames), 0).c_str(),
                    report
                        .AtLeast(bench::SpreadOf(preview_frames), f.whole_frames,
                                 bench::GoalReport::By::kEveryRound, "rounds", " frames")
                        .c_str());
      }
      if (f.ordinary && !decoded.empty()) {
        const long whole = std::count(decoded.begin(), decoded.end(), 1.0);
        std::printf("%-18s %-10s decoded whole in %ld of %zu rounds %s\n", f.name.c_str(), way.name,
                    whole, decoded.size(),
                    report
                        .AtLeast(bench::SpreadOf(decoded), 1, bench::GoalReport::By::kEveryRound,
                                 "rounds", "")
                        .c_str());
      }
    }
  }
  std::printf("%s\n", bench::LoadAverage().c_str());
  std::filesystem::remove_all(dir);
  return report.Finish();
}
