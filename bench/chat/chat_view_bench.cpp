// Chat views as they grow. Prints ratios measured side by side in this run:
//   - appending one line (write, scroll to the end, paint) to a view holding 2,000 lines /
//     to one holding 100 lines, for plain lines, for lines that carry the room's <style>
//     block and for lines that alternate between two style blocks, as the horn view's small and
//     mayor horns do (goal <= 2 for each ratio: every kind, every round);
//   - a flood through the room window (virtual clock): 300 public lines a second for 10 s;
//     lines shown / lines arrived (goal >= 0.3), the longest chat queue / its cap (goal <= 1),
//     and the UI thread's CPU time per virtual second (below 1 s: the room keeps up).
//   - the protocol's longest lines (4,096 characters of chat text with 40 faces) written to each
//     of the room's limited views (public, private, broadcast, side pane, the twins) until they
//     pass their limit twice, each line as the room shows it: formatted with the room's face
//     pictures and its cache of the face files, then appended (write, scroll to the end,
//     paint); the longest of these and the longest of those that passed a limit (the view
//     dropped its oldest lines to take the line, by their count or their bytes), each message
//     the views then handle to lay the line out counted on its own as an append (goal <= 16 ms
//     each, a frame, every round; a round in which no view passed a limit is not measured);
//     beside it, without a goal, the storage the views' document sources hold at the end and
//     the text they keep;
//   - the face pictures of the pack those lines show, decoded as the views' picture worker
//     decodes them and by giflib alone, taking turns: CPU time and resident peak growth, no goal;
// The room is shown, as the program shows it (hidden views lay nothing out and paint nothing).
// Every figure is the UI thread's CPU time; the sizes alternate round by round (the first of a
// round alternating too), min/median/max of the rounds and the load average are printed. The
// flood's rate is nominal on the virtual clock (exactly 300 posted per virtual second); it runs
// five times, each in a fresh room. `--busy` first starts two busy loops per core (processes of
// their own), so that the figures are those of a loaded machine. Run by hand on a Release build.
// Goals and exit status as bench/common/GoalReport.h gives them: a flood in which no line was
// written to the public view is a figure not measured.
//
//   chat_view_bench [--busy]
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "bench/room/LongestChatLine.h"
#include "client/ResourceFolders.h"
#include "client/UserId.h"
#include "platform/base/path.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/gdi/cancellable_decode.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"
#include "room/core/RoomMessages.h"
#include "shell/ChatText.h"
#include "tests/gdi/format_library_decode.h"
#include "tests/resident_memory.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using platform::ctl::HtmlView;

const char16_t kHeader[] =
    u"<meta http-equiv=Content-Type content=text/html; charset=UTF-8/><body "
    u"style=\"background-color: #F8F8F8;\"><style type=text/css>body {margin:0;padding:5px}"
    u"font{word-break:break-all; table-layout:fixed}</style></body>";

std::u16string PlainLine(int n) {
  return u"<font style=\"font-size:13px\" color=\"#0090FF\">bot(7) 对 所有人 说：</font>"
         u"<font style=\"font-size:12px\" face=\"SimSun\" color=\"#000000\">hello number " +
         std::u16string(1, static_cast<char16_t>(u'0' + n % 10)) + u" 你好</font><br>";
}

// The shape of the room's whisper template: its own style block in front of every line.
std::u16string StyledLine(int n) {
  return u"<style type=\"text/css\">a {color:#0090FF}a:hover {color:#0090FF}</style>"
         u"<font style=\"font-size:13px\" color=\"#0090FF\">您 对 "
         u"<a href=?userid=7&nick=bot&>7</a> 说：</font>"
         u"<font style=\"font-size:12px\" face=\"SimSun\" color=\"#000000\">hello number " +
         std::u16string(1, static_cast<char16_t>(u'0' + n % 10)) + u" 你好</font><br>";
}

// The shape of the horn view: two kinds of line, each with its own style block for its own
// class of link, alternating, so that every line brings back the block before the last.
std::u16string AlternatingLine(int n) {
  const std::u16string cls = n % 2 ? u"rgb1" : u"rgb2";
  const std::u16string color = n % 2 ? u"#0000FF" : u"#FF0000";
  return u"<style type=\"text/css\">a." + cls + u" {color:" + color +
         u"; text-decoration: none;}a." + cls + u":hover {color:" + color +
         u"; text-decoration: none;}</style><dt><font style=\"font-size:13px\" color=\"" + color +
         u"\"><a href=?userid=7&nick=bot& class=\"" + cls +
         u"\">bot(7)</a> ：</font>"
         u"</dt><dl style=\"padding:3px 0 5px 18px;margin:0;float:left;line-height:16px\">"
         u"hello number " +
         std::u16string(1, static_cast<char16_t>(u'0' + n % 10)) +
         u" 你好</dl><div style=\"clear:both\"></div>";
}

// Milliseconds per appended line, after `base` lines, over `appends` appends.
double AppendCost(int base, std::u16string (*line)(int), int appends) {
  HWND hwnd = CreateWindowExW(0, platform::ctl::kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0,
                              600, 400, nullptr, nullptr, nullptr, nullptr);
  HtmlView* view = HtmlView::FromHandle(hwnd);
  view->Write(kHeader);
  for (int i = 0; i < base; ++i) view->Write(CString(line(i)));
  view->ScrollToEnd();
  platform::wnd::PaintTree(hwnd);
  const int64_t start = bench::ThreadCpuNs();
  for (int i = 0; i < appends; ++i) {
    view->Write(CString(line(base + i)));
    view->ScrollToEnd();
    InvalidateRect(hwnd, nullptr, FALSE);
    platform::wnd::PaintTree(hwnd);
  }
  const double ms = static_cast<double>(bench::ThreadCpuNs() - start) / 1e6;
  DestroyWindow(hwnd);
  return ms / appends;
}

using By = bench::GoalReport::By;

void ViewRatios(bench::GoalReport& report) {
  platform::wnd::Harness harness;
  platform::ctl::RegisterHtmlViewClass();
  struct Kind {
    const char* name;
    std::u16string (*line)(int);
  };
  for (const Kind& kind : {Kind{"plain", PlainLine}, Kind{"styled", StyledLine},
                           Kind{"alternating", AlternatingLine}}) {
    std::vector<double> small, large, ratios;
    for (int round = 0; round < 5; ++round) {  // side by side, alternately
      if (round % 2 == 0) {
        small.push_back(AppendCost(100, kind.line, 50));
        large.push_back(AppendCost(2000, kind.line, 50));
      } else {
        large.push_back(AppendCost(2000, kind.line, 50));
        small.push_back(AppendCost(100, kind.line, 50));
      }
      ratios.push_back(large.back() / small.back());
    }
    const bench::Spread ratio = bench::SpreadOf(ratios);
    std::printf(
        "append one %s line, UI-thread CPU (%s):\n  2,000 lines %s ms, 100 lines %s ms\n"
        "  ratio per round %s  %s\n",
        kind.name, bench::LoadAverage().c_str(), bench::Show(bench::SpreadOf(large), 3).c_str(),
        bench::Show(bench::SpreadOf(small), 3).c_str(), bench::Show(ratio).c_str(),
        report.AtMost(ratio, 2, By::kEveryRound).c_str());
  }
}

// A public line from user 7 to everyone, in the site's chat text format.
gep_msg_272 PublicLine(int n) {
  const LOGFONTW font = bench::ChatFont();
  gep_msg_272 chat;
  chat.message.user_id = 7;
  chat.message.target_id = 0;
  chat.message.mode = 0;
  chat.message.srcnick = u"bob";
  chat.message.message =
      EncodeChatText(
          CString(u"flood line " + std::u16string(1, static_cast<char16_t>(u'0' + n % 10))), font,
          RGB(1, 2, 3))
          .GetString();
  return chat;
}

struct LimitFigures {
  double longest = 0;      // ms, any append
  double passing = 0;      // ms, the longest of the appends that passed a limit
  int passed = 0;          // appends that passed a limit
  double source_held = 0;  // MB of storage the views' document sources hold at the end
  double source_text = 0;  // MB of text in them
};

LimitFigures LongLinesAtTheLimit() {
  room_test::RoomFixture room;
  // Shown, as the program shows a room: a hidden view neither lays out nor paints its lines.
  room.host_.ShowWindow(SW_SHOW);
  room.room_->MoveWindow(0, 0, 900, 700);
  room.harness_.RunUntilIdle();
  LimitFigures f;
  struct View {
    int view;
    int limit;
    int index;  // AppendHtml's index, or -1 - the twin pair
  } views[] = {{kChatView0, 100, 0}, {kChatView1, 500, 1},   {kView2, 20, 2},
               {kView3, 80, 3},      {kSecondView, 500, -1}, {kFurtherView1, 500, -2}};
  for (const View& v : views) {
    HtmlView* html = room.room_->m_html[v.view].GetHtmlDocument();
    for (int n = 0; n < 2 * v.limit + 1; ++n) {
      const CString text(bench::LongestChatText(n));
      const size_t lines = html->line_count();
      const int64_t start = bench::ThreadCpuNs();
      // The faces as the room shows them: the local pack's pictures where it has them, the
      // files looked up in the room's cache of their listings.
      const CString line = FormatChatHtml(
          text, u"<font>bob(7) 说：</font>", room.room_->GetFileUpdateBase(),
          FindResourceFolder(u"face"), &room.room_->m_facePictures, &room.room_->m_faceFiles);
      if (v.index >= 0)
        room.room_->AppendHtml(line, v.index, CChatRoomWnd::LineKind::kNotice);
      else
        room.room_->AppendTwinHtml(line, -1 - v.index);
      InvalidateRect(html->hwnd(), nullptr, FALSE);
      platform::wnd::PaintTree(html->hwnd());
      double ms = static_cast<double>(bench::ThreadCpuNs() - start) / 1e6;
      // The messages the views post themselves to lay out the rest of the line, one by one.
      for (int i = 0; i < 10000; ++i) {
        const int64_t from = bench::ThreadCpuNs();
        if (room.harness_.RunUntilIdle(1) == 0) break;
        ms = std::max(ms, static_cast<double>(bench::ThreadCpuNs() - from) / 1e6);
      }
      f.longest = std::max(f.longest, ms);
      // The view dropped lines to take this one: it passed its limit of lines or of bytes.
      if (html->line_count() < lines + 1) {
        f.passing = std::max(f.passing, ms);
        ++f.passed;
      }
    }
    room.harness_.RunUntilIdle();
  }
  for (CHtmlCtrl& ctrl : room.room_->m_html) {
    HtmlView* html = ctrl.GetHtmlDocument();
    if (!html) continue;
    f.source_held += static_cast<double>(html->document().source().capacity()) / (1024.0 * 1024.0);
    f.source_text += static_cast<double>(html->document().source().size()) / (1024.0 * 1024.0);
  }
  return f;
}

void LongLines(bench::GoalReport& report) {
  std::vector<double> longest, passing, held, text;
  int unpassed = 0;
  const std::string load_before = bench::LoadAverage();
  for (int round = 0; round < 5; ++round) {
    const LimitFigures f = LongLinesAtTheLimit();
    longest.push_back(f.longest);
    if (f.passed > 0)
      passing.push_back(f.passing);
    else
      ++unpassed;
    held.push_back(f.source_held);
    text.push_back(f.source_text);
  }
  const bench::Spread l = bench::SpreadOf(longest), p = bench::SpreadOf(passing);
  std::printf(
      "the protocol's longest lines (4,096 characters, 40 faces) into every limited view, 5 "
      "rounds (%s before, %s after):\n  longest append %s ms  %s\n  append passing a limit %s "
      "ms  %s\n",
      load_before.c_str(), bench::LoadAverage().c_str(), bench::Show(l, 2).c_str(),
      report.AtMost(l, 16, bench::GoalReport::By::kEveryRound, "rounds", " ms").c_str(),
      bench::Show(p, 2).c_str(),
      report.AtMost(p, 16, bench::GoalReport::By::kEveryRound, "rounds", " ms").c_str());
  if (unpassed > 0)
    report.CouldNotMeasure(std::to_string(unpassed) +
                           " round(s) in which no view passed its limit: no append passing a "
                           "limit to time");
  std::printf("  the views' document sources at the end: %s MB held for %s MB of text (no goal)\n",
              bench::Show(bench::SpreadOf(held), 2).c_str(),
              bench::Show(bench::SpreadOf(text), 2).c_str());
}

// The face pictures the longest lines show, each decoded once as the views' picture worker
// decodes a face (the program's GIF reader) and by giflib alone (every frame held, the first
// composed), taking turns, 5 rounds: the CPU time of all of them together and the process's
// resident peak growth over them (no goal).
void FaceDecodes() {
  room_test::RoomFixture room;  // the site's folders
  const std::string folder = platform::NativePath(FindResourceFolder(u"face").GetString());
  std::vector<std::string> faces;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (plinovo_test::FormatLibraryOf(bytes) == plinovo_test::FormatLibrary::kGif)
      faces.push_back(std::move(bytes));
  }
  if (faces.empty()) {
    std::printf("the faces: no GIF in %s: nothing decoded\n", folder.c_str());
    return;
  }
  std::vector<double> cpu[2], growth[2];
  for (int round = 0; round < 5; ++round)
    for (int k = 0; k < 2; ++k) {
      const int which = (round + k) % 2;  // 0: the program's reader, 1: giflib alone
      malloc_trim(0);
      plinovo_test::ResetPeakResident();
      const long before = plinovo_test::PeakResidentKb();
      const int64_t start = bench::ThreadCpuNs();
      for (const std::string& bytes : faces) {
        platform::gdi::DecodedPicture picture;
        if (which == 0)
          platform::gdi::DecodePictureUnlessStopped(bytes.data(), bytes.size(), &picture,
                                                    [] { return false; });
        else
          plinovo_test::FormatLibraryDecode(bytes, SIZE{0, 0}, &picture);
      }
      cpu[which].push_back(static_cast<double>(bench::ThreadCpuNs() - start) / 1e6);
      growth[which].push_back(static_cast<double>(plinovo_test::PeakResidentKb() - before) /
                              1024.0);
    }
  std::printf("the faces (%zu GIFs of the pack, each decoded once a round; %s):\n", faces.size(),
              bench::LoadAverage().c_str());
  const char* names[2] = {"the program's reader", "giflib alone"};
  for (int which = 0; which < 2; ++which)
    std::printf("  %-21s CPU %s ms, peak +%s MB (no goal)\n", names[which],
                bench::Show(bench::SpreadOf(cpu[which]), 2).c_str(),
                bench::Show(bench::SpreadOf(growth[which]), 2).c_str());
}

constexpr int kSeconds = 10;
constexpr int kLinesPerSecond = 300;

struct FloodRun {
  size_t shown = 0;
  int arrived = 0;
  size_t max_queue = 0;
  double cpu_ms = 0;
  int public_view_chars = 0;
  bool written = false;  // lines reached the public view
};

FloodRun FloodOnce() {
  room_test::RoomFixture room;
  room.GiveSession();
  OwnUser own(room_test::ChatMember((int64_t{1} << 32) + 5, u"me"));
  room.room_->m_pOwnUser = &own;
  room.room_->ClearRoomUsers();
  room.room_->AddRoomUser(own);
  room.room_->AddRoomUser(room_test::ChatMember(7, u"bob"));
  room.host_.ShowWindow(SW_SHOW);  // hidden, the views would neither lay out nor paint
  room.room_->MoveWindow(0, 0, 900, 700);
  room.harness_.RunUntilIdle();
  size_t max_queue = 0;
  int arrived = 0;
  const int view_lines = room.room_->ViewLineCount(0);
  const int64_t start = bench::ThreadCpuNs();
  for (int ms = 0; ms < kSeconds * 1000; ++ms) {
    // 300 a second: one at every millisecond whose share of 0.3 crosses a whole line.
    while (arrived < (ms + 1) * kLinesPerSecond / 1000) {
      room.Post(0x110, PublicLine(arrived));
      ++arrived;
    }
    room.harness_.Advance(1);
    max_queue = std::max(max_queue, room.room_->chat_queue().size());
    if (ms % 50 == 49) platform::wnd::PaintTree(room.room_->m_hWnd);  // 20 frames a second
  }
  FloodRun run;
  run.cpu_ms = static_cast<double>(bench::ThreadCpuNs() - start) / 1e6;
  room.room_->m_pOwnUser = nullptr;
  run.shown = room.room_->chat_queue().released();
  run.arrived = arrived;
  run.max_queue = max_queue;
  run.public_view_chars = room.ViewSource(kChatView0).GetLength();
  run.written = room.room_->ViewLineCount(0) != view_lines;
  return run;
}

void Flood(bench::GoalReport& report) {
  constexpr int kRuns = 5;
  const std::string load_before = bench::LoadAverage();
  std::vector<double> cpu_per_second, shown_ratio, queue_ratio;
  FloodRun last;
  bool written = true;
  for (int i = 0; i < kRuns; ++i) {
    last = FloodOnce();
    written = written && last.written;
    cpu_per_second.push_back(last.cpu_ms / 1000.0 / kSeconds);
    shown_ratio.push_back(static_cast<double>(last.shown) / last.arrived);
    queue_ratio.push_back(static_cast<double>(last.max_queue) / ChatQueue::kCapacity);
  }
  const bench::Spread shown = bench::SpreadOf(shown_ratio), queue = bench::SpreadOf(queue_ratio);
  std::printf(
      "flood, %d public lines/s nominal (%.0f achieved) for %d s through the room window "
      "(virtual clock), %d runs (%s before, %s after)\n",
      kLinesPerSecond, static_cast<double>(last.arrived) / kSeconds, kSeconds, kRuns,
      load_before.c_str(), bench::LoadAverage().c_str());
  std::printf("  lines shown / arrived: %s (last run %zu / %d)  %s\n",
              bench::Show(shown, 3).c_str(), last.shown, last.arrived,
              report.AtLeast(shown, 0.3, By::kEveryRound, "runs").c_str());
  std::printf("  longest queue / cap: %s (last run %zu / %zu)  %s\n", bench::Show(queue, 3).c_str(),
              last.max_queue, ChatQueue::kCapacity,
              report.AtMost(queue, 1, By::kEveryRound, "runs").c_str());
  std::printf("  the public view's source: %d characters\n", last.public_view_chars);
  std::printf("  UI-thread CPU per virtual second: %s s (no goal; below 1: the room keeps up)\n",
              bench::Show(bench::SpreadOf(cpu_per_second), 3).c_str());
  if (!written) report.CouldNotMeasure("no line was written to the public view in a flood run");
}

}  // namespace

int main(int argc, char** argv) {
  const std::unique_ptr<bench::BusyLoops> loops = bench::BusyLoopsIfAsked(argc, argv);
  if (loops) std::printf("two busy loops per core (%zu processes)\n", loops->count());
  bench::GoalReport report;
  ViewRatios(report);
  LongLines(report);
  FaceDecodes();
  Flood(report);
  return report.Finish();
}
