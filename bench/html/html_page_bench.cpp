// Pages in the HTML view, and the view's pictures on its worker. Prints, measured side by side:
//   - pages as large as a page may be (HtmlFetcher::kMaxPageBody), in the shapes that cost the
//     most per byte (plain text, a table of rooms, thousands of different words, thousands of
//     different ideographs, many small elements, chat lines, deep nesting, one long word, a long
//     data: address), from the web and from a file: the window thread's CPU time from asking
//     for the page until it is shown and painted (every message on the way, the layout and the
//     paint, so its longest message is at most this; the page is fetched or read, and parsed,
//     on the page worker); goal <= 50 ms, every shape, every round; with the resident memory a
//     view grew by (no goal). The text library's fonts are loaded before the rounds, as the
//     program's windows have loaded them before a page arrives, and each shape is shown once
//     before them: that first sight (the text library meeting thousands of characters for the
//     first time in the process) is printed apart, with no goal;
//   - a page arriving while the view's picture worker decodes a slow picture (an arithmetic-coded
//     progressive JPEG of 1700 x 1700 of fine detail: as slow a JPEG as the program decodes, its
//     picture and its library's coefficients within the 24 MiB of decoded pictures the program
//     keeps; one larger is refused before it is decoded): real time from asking for the page to
//     its being shown, goal <= 1 s, with the rounds in which the decode was still under way when
//     the page was asked for; and closing a view whose worker decodes it: real time until the
//     worker has ended, goal <= 0.1 s. Before the rounds, that picture decoded as the view's
//     worker decodes it and by the JPEG library alone, taking turns: CPU time and the process's
//     resident peak growth of each (no goal).
// min/median/max over n rounds with the load average. The shapes alternate round by round.
// `--busy` first starts two busy loops per core. Run on a Release build (bench/run_all.sh runs
// it with --busy). Goals and exit status as bench/common/GoalReport.h gives them: a page server
// that did not start, a wait that ran out or a page not shown is a figure not measured.
//
//   html_page_bench [--busy]
#include <dirent.h>
#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "platform/base/codepage.h"
#include "platform/ctl/html/HtmlFetcher.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/gdi/cancellable_decode.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"
#include "tests/gdi/format_library_decode.h"
#include "tests/picture_encoders.h"
#include "tests/resident_memory.h"

namespace {

using platform::ctl::HtmlView;
using platform::ctl::html::HtmlFetcher;

constexpr int kRounds = 5;

// Repeats `unit(i)` until the page is as large as a page may be.
std::string Fill(const std::string& head, const std::function<std::string(int)>& unit,
                 const std::string& tail) {
  std::string page = head;
  for (int i = 0;; ++i) {
    const std::string next = unit(i);
    if (page.size() + next.size() + tail.size() > HtmlFetcher::kMaxPageBody) break;
    page += next;
  }
  return page + tail;
}

struct Shape {
  const char* name;
  std::string page;
};

std::vector<Shape> Shapes() {
  return {
      {"plain text",
       Fill(
           "<body>", [](int i) { return "word" + std::to_string(i % 97) + " "; }, "</body>")},
      {"table of rooms", Fill(
                             "<body><table>",
                             [](int i) {
                               return "<tr><td>room " + std::to_string(i) +
                                      "</td><td>12/50</td><td><a href=?roomid=" +
                                      std::to_string(i) + "&>enter</a></td></tr>";
                             },
                             "</table></body>")},
      {"distinct words", Fill(
                             "<body>",
                             [](int i) {
                               // Appended: GCC 12 warns falsely (-Wrestrict) on "w" + a string.
                               std::string word = "w";
                               word += std::to_string(i);
                               word += ' ';
                               return word;
                             },
                             "</body>")},
      {"distinct CJK", Fill(
                           "<body>",
                           [](int i) {
                             // One ideograph after another, each a different one.
                             const char32_t c = U'\u4E00' + static_cast<char32_t>(i % 20000);
                             return platform::Utf16ToUtf8(
                                 std::u16string(1, static_cast<char16_t>(c)));
                           },
                           "</body>")},
      {"small elements", Fill(
                             "<body>", [](int) { return std::string("<b>x</b>"); }, "</body>")},
      {"chat lines", Fill(
                         "<body>",
                         [](int i) {
                           return "<dt><font style=\"font-size:12px\" color=\"#ff0000\">line " +
                                  std::to_string(i) + "</font></dt>";
                         },
                         "</body>")},
      {"deep nesting", Fill(
                           "<body>", [](int) { return std::string("<div>"); }, "x</body>")},
      {"one long word", Fill(
                            "<body>", [](int) { return std::string("abcdefgh"); }, "</body>")},
      {"data: address", Fill(
                            "<body><img src=\"data:image/png;base64,",
                            [](int) { return std::string("QUFB"); }, "\">x</body>")},
  };
}

long ResidentKb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int Threads() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  auto loops = bench::BusyLoopsIfAsked(argc, argv);
  if (loops) std::printf("two busy loops per core (%zu processes)\n", loops->count());
  bench::GoalReport report;
  using By = bench::GoalReport::By;
  platform::wnd::Harness harness;
  platform::ctl::RegisterHtmlViewClass();
  auto new_view = [] {
    return CreateWindowExW(0, platform::ctl::kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                           300, nullptr, nullptr, nullptr, nullptr);
  };

  // Pages at the limit, from the web and from files (both parsed on the page worker).
  const std::string folder = std::filesystem::temp_directory_path() / "html_page_bench";
  std::filesystem::create_directories(folder);
  std::vector<Shape> shapes = Shapes();
  for (size_t s = 0; s < shapes.size(); ++s)
    std::ofstream(folder + "/" + std::to_string(s) + ".htm", std::ios::binary) << shapes[s].page;
  httplib::Server pages;
  pages.Get(R"(/(\d+)\.htm)", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(shapes[std::stoul(req.matches[1])].page, "text/html; charset=utf-8");
  });
  const int pages_port = pages.bind_to_any_port("127.0.0.1");
  if (pages_port <= 0) {
    report.CouldNotMeasure("the page server did not start");
    std::filesystem::remove_all(folder);
    return report.Finish();
  }
  std::thread pages_listener([&] { pages.listen_after_bind(); });
  const std::string pages_base = "http://127.0.0.1:" + std::to_string(pages_port);
  // Per shape, from the web and from a file: the window thread's CPU time from asking for the
  // page until it is shown and painted (every message on the way, the layout and the paint; the
  // page is fetched or read, and parsed, on the page worker).
  std::vector<std::vector<double>> web(shapes.size()), local(shapes.size());
  std::vector<long> grew(shapes.size());
  {
    // The program's windows have drawn text before any page arrives: the text library's fonts
    // are loaded once, before the rounds, not in the first page's figure.
    HWND hwnd = new_view();
    HtmlView::FromHandle(hwnd)->Write(u"<b>warm</b> up 房间");
    platform::wnd::PaintTree(hwnd);
    DestroyWindow(hwnd);
    harness.RunUntilIdle();
  }
  // Round -1 is each shape's first sight: the text library meets its characters for the first
  // time in the process (thousands of ideographs: their font's pages are read in, the font for
  // each character chosen). Printed apart, with no goal: it happens once a process.
  std::vector<std::vector<double>> first_web(shapes.size()), first_local(shapes.size());
  for (int round = -1; round < kRounds; ++round) {
    for (size_t k = 0; k < shapes.size(); ++k) {
      const size_t s = (k + static_cast<size_t>(round + 1)) % shapes.size();
      HWND hwnd = new_view();
      HtmlView* view = HtmlView::FromHandle(hwnd);
      platform::wnd::PaintTree(hwnd);
      const long before = ResidentKb();
      auto show = [&](const std::string& url, std::vector<double>& spent) {
        const int64_t start = bench::ThreadCpuNs();
        const bool asked = view->Navigate(CString(platform::Utf8ToUtf16(url)));
        const bool loaded = harness.RunUntil([&] { return !view->loading(); }, 20000);
        platform::wnd::PaintTree(hwnd);
        const double ms = Ms(bench::ThreadCpuNs() - start);
        // A page not shown is no figure of a page shown.
        if (!asked || !loaded || view->url() != CString(platform::Utf8ToUtf16(url)))
          report.CouldNotMeasure(std::string(shapes[s].name) + ": " + url +
                                 (loaded ? " not shown" : " still loading after 20 s"));
        else
          spent.push_back(ms);
      };
      show(pages_base + "/" + std::to_string(s) + ".htm", round < 0 ? first_web[s] : web[s]);
      grew[s] = std::max(grew[s], ResidentKb() - before);
      show("file://" + folder + "/" + std::to_string(s) + ".htm",
           round < 0 ? first_local[s] : local[s]);
      DestroyWindow(hwnd);
      harness.RunUntilIdle();
    }
  }
  pages.stop();
  pages_listener.join();
  std::printf("pages of %zu KiB, window-thread CPU until shown and painted (%s):\n",
              HtmlFetcher::kMaxPageBody / 1024, bench::LoadAverage().c_str());
  for (size_t s = 0; s < shapes.size(); ++s) {
    const bench::Spread w = bench::SpreadOf(web[s]), f = bench::SpreadOf(local[s]);
    std::printf("  %-16s resident +%ld KB; first sight %.1f / %.1f ms (no goal)\n", shapes[s].name,
                grew[s], first_web[s].empty() ? 0.0 : first_web[s][0],
                first_local[s].empty() ? 0.0 : first_local[s][0]);
    std::printf("    from the web %s ms  %s\n", bench::Show(w, 1).c_str(),
                report.AtMost(w, 50, By::kEveryRound, "rounds", " ms").c_str());
    std::printf("    from a file  %s ms  %s\n", bench::Show(f, 1).c_str(),
                report.AtMost(f, 50, By::kEveryRound, "rounds", " ms").c_str());
  }

  // A slow picture on the worker: the next page, and closing the view.
  const std::string slow =
      plinovo_test::EncodedJpeg(1700, 1700, plinovo_test::JpegCoding::kArithmetic, true);
  {
    // The view's worker's decode beside the JPEG library's own, taking turns.
    std::vector<double> cpu[2], growth[2], shown[2];
    for (int round = 0; round < kRounds; ++round)
      for (int k = 0; k < 2; ++k) {
        const int which = (round + k) % 2;  // 0: the view's worker's decode, 1: the library's
        platform::gdi::DecodedPicture picture;
        bool decoded = false;
        double ms = 0;
        malloc_trim(0);
        plinovo_test::ResetPeakResident();
        const long before = plinovo_test::PeakResidentKb();
        const int64_t start = bench::ThreadCpuNs();
        decoded = which == 0 ? platform::gdi::DecodePictureUnlessStopped(
                                   slow.data(), slow.size(), &picture, [] { return false; })
                             : plinovo_test::FormatLibraryDecode(slow, SIZE{0, 0}, &picture);
        ms = Ms(bench::ThreadCpuNs() - start);
        cpu[which].push_back(ms);
        growth[which].push_back(static_cast<double>(plinovo_test::PeakResidentKb() - before) /
                                1024.0);
        shown[which].push_back(decoded ? 1 : 0);
      }
    std::printf("the slow picture (%zu bytes), %s:\n", slow.size(), bench::LoadAverage().c_str());
    const char* names[2] = {"the view's worker's decode", "the JPEG library alone"};
    for (int which = 0; which < 2; ++which)
      std::printf("  %-26s CPU %s ms, peak +%s MB, picture in %ld of %zu rounds (no goal)\n",
                  names[which], bench::Show(bench::SpreadOf(cpu[which]), 1).c_str(),
                  bench::Show(bench::SpreadOf(growth[which]), 1).c_str(),
                  static_cast<long>(std::count(shown[which].begin(), shown[which].end(), 1.0)),
                  shown[which].size());
  }
  httplib::Server server;
  server.Get("/slow.jpg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(slow, "image/jpeg");
  });
  server.Get(R"(/page(\d+)\.htm)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("<body><img src=\"/slow.jpg?" + std::string(req.matches[1]) + "\">page " +
                        std::string(req.matches[1]) + "</body>",
                    "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    report.CouldNotMeasure("the slow picture's server did not start");
    std::filesystem::remove_all(folder);
    return report.Finish();
  }
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::vector<double> next_page, worker_end;
  int still_decoding = 0;  // rounds whose picture was still being decoded at the next page
  for (int round = 0; round < kRounds; ++round) {
    HWND hwnd = new_view();
    HtmlView* view = HtmlView::FromHandle(hwnd);
    const int threads_before = Threads();
    view->Navigate(
        CString(platform::Utf8ToUtf16(base + "/page" + std::to_string(2 * round) + ".htm")));
    // Until the picture is under way (its worker started and busy).
    if (!harness.RunUntil(
            [&] {
              platform::wnd::PaintTree(hwnd);
              // The page worker, the picture transfers' and the picture worker.
              return !view->loading() && view->pictures_pending() > 0 &&
                     Threads() >= threads_before + 3;
            },
            20000)) {
      // Neither the next page nor the close would meet a decoding worker.
      report.CouldNotMeasure("round " + std::to_string(round + 1) +
                             ": the slow picture was not under way after 20 s");
      DestroyWindow(hwnd);
      harness.RunUntilIdle();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the decode
    if (view->pictures_pending() > 0) ++still_decoding;
    int64_t start = bench::MonotonicNs();
    const std::string next = base + "/page" + std::to_string(2 * round + 1) + ".htm";
    view->Navigate(CString(platform::Utf8ToUtf16(next)));
    if (!harness.RunUntil([&] { return !view->loading(); }, 20000) ||
        view->url() != CString(platform::Utf8ToUtf16(next)))
      report.CouldNotMeasure("round " + std::to_string(round + 1) +
                             ": the next page not shown within 20 s");
    next_page.push_back(Ms(bench::MonotonicNs() - start));
    platform::wnd::PaintTree(hwnd);  // asks for the new page's picture
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int threads_open = Threads();
    start = bench::MonotonicNs();
    DestroyWindow(hwnd);
    while (Threads() >= threads_open - 2 && bench::MonotonicNs() - start < 30'000'000'000)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker_end.push_back(Ms(bench::MonotonicNs() - start));
    harness.RunUntilIdle();
  }
  server.stop();
  listener.join();
  const bench::Spread n = bench::SpreadOf(next_page), w = bench::SpreadOf(worker_end);
  std::printf(
      "the slow picture decoding (%s); still decoding when the next page was asked for "
      "in %d of %zu rounds:\n",
      bench::LoadAverage().c_str(), still_decoding, next_page.size());
  if (still_decoding == 0)
    report.CouldNotMeasure("the slow picture's decode had ended before every next page");
  std::printf("  next page shown after %s ms  %s\n", bench::Show(n, 1).c_str(),
              report.AtMost(n, 1000, By::kEveryRound, "rounds", " ms").c_str());
  std::printf("  the closed view's workers ended %s ms after it closed  %s\n",
              bench::Show(w, 1).c_str(),
              report.AtMost(w, 100, By::kEveryRound, "rounds", " ms").c_str());
  std::filesystem::remove_all(folder);
  return report.Finish();
}
