// Faces of 4096 x 4096 in every format, shown at 30 x 30 as a chat line shows a face, at three
// quarters of their size as a page's box a little smaller than its picture shows them, and at
// their own size as a page's <img> without a size shows them: what the view's picture worker
// holds and spends to give the shown picture.
//
//   subject:   the face read a row at a time into the shown picture (DecodePictureUnlessStopped
//              with the shown size, or none: the decode the view's worker runs);
//   reference: the format's own library decoding the face alone, as its documentation reads a
//              file (tests/gdi/format_library_decode.h): libpng's simplified reader and giflib's
//              whole-file read (every frame held) give the whole picture, then shrunk
//              (ScaleDownPicture); the JPEG library at the scale the subject reads at (the
//              smallest M/8 of its size that covers the shown size), whole, then shrunk. BMP has
//              no library here: its reference is the program's own reader, whole, then shrunk.
//
// The program keeps at most 24 MiB of decoded pictures, which refuses these faces at 3/4 and at
// their own size before they are read; the bench gives that budget room so that the readers are
// measured (the JPEG library's own cap of 24 MiB stays).
//
// Subject and reference take turns in each round, n rounds (at least 5). Each figure: the
// working thread's CPU time (this thread decodes), and the growth of the process's resident
// peak over the decode (the peak is started again before each, /proc/self/clear_refs). The
// file's bytes are read before the figure.
//
// Goals: at 30 x 30 the subject's peak grows by at most 6 MB in every round, for every format,
// and its CPU at the median is no more than the reference's median (it does less: no whole
// picture is made). At three quarters and at its own size the subject's peak grows by at most
// the shown picture and 6 MB in every round, besides what an interlaced PNG shrunk must hold
// (sums for every shown pixel, 8 bytes each) and what a progressive JPEG must hold while it is
// read at any size (its library's coefficients, 3 bytes a pixel in 4:2:0 colour), and its CPU at
// the median is no more than 1.25 times the reference's (the same decoders without the copy:
// the margin is the spread of a loaded machine). The progressive face of 4096 x 4096 is over
// the JPEG library's memory cap: it is refused, its peak growing by at most 6 MB in every round
// (the reference's whole decode beside it); one of 2800 x 2800 within the cap is measured as
// the others. No rate is nominal: each decode runs as fast as it can.
//
//   picture_shrink_bench [--rounds N] [--busy]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_scale.h"
#include "tests/gdi/format_library_decode.h"
#include "tests/gdi/library_decode.h"
#include "tests/large_faces.h"
#include "tests/picture_budgets.h"
#include "tests/resident_memory.h"

namespace {

constexpr double kMostOverMb = 6.0;

struct Figure {
  double cpu_ms = 0;
  double growth_mb = 0;
  bool shown = false;
};

template <typename Decode>
Figure Measure(Decode decode) {
  Figure f;
  // What the last decode freed goes back to the system first: no decode is measured on pages
  // the one before left resident.
  malloc_trim(0);
  if (!plinovo_test::ResetPeakResident()) return f;
  const long before = plinovo_test::PeakResidentKb();
  const int64_t start = bench::ThreadCpuNs();
  f.shown = decode();
  f.cpu_ms = static_cast<double>(bench::ThreadCpuNs() - start) / 1e6;
  f.growth_mb = static_cast<double>(plinovo_test::PeakResidentKb() - before) / 1024.0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(5, std::atoi(argv[++i]));
  const std::unique_ptr<bench::BusyLoops> loops = bench::BusyLoopsIfAsked(argc, argv);
  bench::GoalReport report;
  // Budgets no decode here reaches: what each way costs is measured, not where a budget stops it.
  platform::gdi::SetPictureDecodeBudgets({int64_t{60'000'000'000}, int64_t{60'000'000'000}});
  // The program keeps 24 MiB of decoded pictures, which refuses these faces at 3/4 and at their
  // own size before they are read: given room, what its readers do with them is measured. The
  // JPEG library's cap stays its own 24 MiB.
  const plinovo_test::ScopedDecodedPictureRoom room;
  std::printf(
      "faces of 4096 x 4096 shown at 30 x 30, at 3/4 and at their own size, %d rounds; no rate is "
      "nominal; %s\n",
      rounds, bench::LoadAverage().c_str());
  std::vector<std::pair<std::string, std::string>> faces = plinovo_test::LargeFaces(4096);
  faces.push_back({"jpeg progressive 2800",
                   plinovo_test::EncodedJpeg(2800, 2800, plinovo_test::JpegCoding::kProgressive)});
  for (const auto& [name, bytes] : faces) {
    const plinovo_test::FormatLibrary library = plinovo_test::FormatLibraryOf(bytes);
    const std::string reference_name =
        library == plinovo_test::FormatLibrary::kNone
            ? "no library, our reader whole"
            : std::string(plinovo_test::FormatLibraryName(library)) + " alone";
    // 48 MiB of coefficients: over the JPEG library's cap.
    const bool over_cap = name == "jpeg progressive";
    SIZE natural{};
    if (!platform::gdi::PictureSizeOf(bytes.data(), bytes.size(), &natural)) {
      report.CouldNotMeasure(name + ": no size");
      continue;
    }
    std::printf("%s (%zu bytes; reference: %s), %s\n", name.c_str(), bytes.size(),
                reference_name.c_str(), bench::LoadAverage().c_str());
    const SIZE three_quarters{natural.cx * 3 / 4, natural.cy * 3 / 4};
    for (const SIZE shown : {SIZE{30, 30}, three_quarters, SIZE{0, 0}}) {
      const bool own = shown.cx == 0, large = shown.cx > 30;
      std::vector<double> cpu[2], growth[2];
      bool all_shown = true;
      for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
          // Taking turns, the reference first in odd rounds.
          const bool subject = (which == 0) == (round % 2 == 0);
          const Figure f = Measure([&, &bytes = bytes] {
            platform::gdi::DecodedPicture picture;
            if (subject)
              return platform::gdi::DecodePictureUnlessStopped(
                  bytes.data(), bytes.size(), &picture, [] { return false; },
                  platform::gdi::kMaxPictureSide, shown);
            if (library != plinovo_test::FormatLibrary::kNone)
              return plinovo_test::FormatLibraryDecode(bytes, shown, &picture);
            // No library for the format: the program's own reader, whole, then shrunk.
            if (!plinovo_test::LibraryDecode(bytes, &picture)) return false;
            if (!own) platform::gdi::ScaleDownPicture(&picture, shown.cx, shown.cy);
            return true;
          });
          all_shown = all_shown && (f.shown != (subject && over_cap));
          cpu[subject ? 0 : 1].push_back(f.cpu_ms);
          growth[subject ? 0 : 1].push_back(f.growth_mb);
        }
      }
      const std::string at = own ? "own size" : large ? "3/4" : "30 x 30";
      if (!all_shown) {
        report.CouldNotMeasure(name + " at " + at + ": a decode gave no picture");
        continue;
      }
      const double pixels = static_cast<double>(natural.cx) * static_cast<double>(natural.cy);
      double most_mb = kMostOverMb;
      if (own && !over_cap) most_mb += pixels * 4 / (1 << 20);
      const double shown_pixels = static_cast<double>(shown.cx) * static_cast<double>(shown.cy);
      if (large && !over_cap) most_mb += shown_pixels * 4 / (1 << 20);
      // An interlaced picture shrunk keeps 16-bit sums for every shown pixel until its last pass.
      if (large && name == "png interlaced") most_mb += shown_pixels * 8 / (1 << 20);
      if (name == "jpeg progressive 2800") most_mb += pixels * 3 / (1 << 20);
      if (over_cap) {
        const bench::Spread subject_growth = bench::SpreadOf(growth[0]);
        std::printf("  %s, refused over the cap: peak +%s MB  %s, CPU %s ms\n", at.c_str(),
                    bench::Show(subject_growth, 1).c_str(),
                    report
                        .AtMost(subject_growth, most_mb, bench::GoalReport::By::kEveryRound,
                                "rounds", " MB")
                        .c_str(),
                    bench::Show(bench::SpreadOf(cpu[0]), 1).c_str());
        std::printf("  %s, %s: peak +%s MB, CPU %s ms\n", at.c_str(), reference_name.c_str(),
                    bench::Show(bench::SpreadOf(growth[1]), 1).c_str(),
                    bench::Show(bench::SpreadOf(cpu[1]), 1).c_str());
        continue;
      }
      const bench::Spread subject_cpu = bench::SpreadOf(cpu[0]),
                          reference_cpu = bench::SpreadOf(cpu[1]);
      const bench::Spread subject_growth = bench::SpreadOf(growth[0]);
      std::printf(
          "  %s, read into it: peak +%s MB  %s\n", at.c_str(),
          bench::Show(subject_growth, 1).c_str(),
          report
              .AtMost(subject_growth, most_mb, bench::GoalReport::By::kEveryRound, "rounds", " MB")
              .c_str());
      std::printf("  %s, read into it: CPU %s ms  %s\n", at.c_str(),
                  bench::Show(subject_cpu, 1).c_str(),
                  report
                      .AtMost(subject_cpu, reference_cpu.median * (own || large ? 1.25 : 1.0),
                              bench::GoalReport::By::kMedian, "rounds",
                              own || large ? " ms (1.25 x the reference's median)"
                                           : " ms (the reference's median)")
                      .c_str());
      std::printf("  %s, %s: peak +%s MB, CPU %s ms\n", at.c_str(), reference_name.c_str(),
                  bench::Show(bench::SpreadOf(growth[1]), 1).c_str(),
                  bench::Show(reference_cpu, 1).c_str());
    }
  }
  return report.Finish();
}
