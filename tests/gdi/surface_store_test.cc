// Parts of a window surface put away while nothing touches them come back exactly, whichever
// way they are touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/fresh_memory.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "tests/resident_pages.h"

namespace {

using platform::gdi::Surface;
using plinovo_test::ResidentPages;

constexpr int kWidth = 320, kHeight = 240;

// A picture like a window's: flat panels and a gradient that pack well, and a band of noise
// (a photograph) that does not.
void PaintPicture(Surface* s) {
  HDC dc = platform::gdi::CreateSurfaceDC(s, POINT{0, 0}, nullptr);
  for (int i = 0; i < 8; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(30 * i, 255 - 20 * i, 7 * i));
    RECT r{0, i * 20, kWidth, i * 20 + 20};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  for (int x = 0; x < kWidth; ++x) {
    HBRUSH b = CreateSolidBrush(RGB(x % 256, 40, 255 - x % 256));
    RECT r{x, 160, x + 1, 200};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  uint32_t seed = 12345;
  for (int y = 200; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      SetPixel(dc, x, y, seed >> 8 & 0xFFFFFF);
    }
  DeleteDC(dc);
}

std::vector<uint32_t> Copy(const Surface* s) {
  int w = 0, h = 0, stride = 0;
  const uint32_t* px = platform::gdi::SurfacePixels(s, &w, &h, &stride);
  return std::vector<uint32_t>(px, px + static_cast<size_t>(w) * h);
}

// Made, painted, and put away (the first call only starts counting).
Surface* PutAwaySurface(size_t* given) {
  Surface* s = platform::gdi::CreateSurface(kWidth, kHeight);
  PaintPicture(s);
  EXPECT_EQ(platform::gdi::PutAwayUntouchedPixels(s), 0u);
  *given = platform::gdi::PutAwayUntouchedPixels(s);
  return s;
}

TEST(SurfaceStore, PartsPutAwayComeBackExactlyWhicheverWayTheyAreTouched) {
  Surface* reference = platform::gdi::CreateSurface(kWidth, kHeight);
  PaintPicture(reference);
  const std::vector<uint32_t> picture = Copy(reference);
  platform::gdi::DestroySurface(reference);

  struct Case {
    const char* way;
    std::function<void(Surface*)> touch;
    RECT changed;  // where the touch itself draws: black
  };
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const Case cases[] = {
      {"read whole", [](Surface*) {}, RECT{}},
      {"a DC over a small box, drawing in it",
       [&](Surface* s) {
         HRGN clip = CreateRectRgn(100, 30, 140, 190);
         HDC dc = platform::gdi::CreateSurfaceDC(s, POINT{100, 30}, clip);
         DeleteObject(clip);
         RECT r{10, 10, 20, 20};
         FillRect(dc, &r, black);
         DeleteDC(dc);
       },
       RECT{110, 40, 120, 50}},
      {"a blit reading the surface through a DC over one pixel",
       [](Surface* s) {
         HRGN clip = CreateRectRgn(0, 0, 1, 1);
         HDC src = platform::gdi::CreateSurfaceDC(s, POINT{0, 0}, clip);
         DeleteObject(clip);
         HDC mem = CreateCompatibleDC(nullptr);
         HBITMAP bm = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
         HGDIOBJ old = SelectObject(mem, bm);
         BitBlt(mem, 0, 0, kWidth, kHeight, src, 0, 0, SRCCOPY);
         // What was read is the picture: written back whole, nothing changes.
         HDC dst = platform::gdi::CreateSurfaceDC(s, POINT{0, 0}, nullptr);
         BitBlt(dst, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY);
         DeleteDC(dst);
         SelectObject(mem, old);
         DeleteObject(bm);
         DeleteDC(mem);
         DeleteDC(src);
       },
       RECT{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    size_t given = 0;
    Surface* s = PutAwaySurface(&given);
    EXPECT_GT(given, static_cast<size_t>(kWidth) * 200 * 4 / 2);  // the panels and the gradient
    EXPECT_LT(given, static_cast<size_t>(kWidth) * kHeight * 4);  // not the noise
    EXPECT_LT(ResidentPages(s), static_cast<size_t>(kWidth) * kHeight * 4 / 4096 / 2);
    c.touch(s);
    std::vector<uint32_t> expected = picture;
    for (LONG y = c.changed.top; y < c.changed.bottom; ++y)
      for (LONG x = c.changed.left; x < c.changed.right; ++x)
        expected[y * kWidth + x] = 0xFF000000u;
    EXPECT_TRUE(Copy(s) == expected);
    platform::gdi::DestroySurface(s);
  }
}

// A paint's clip of two rectangles far apart brings back the parts of those two only, not
// every part of their box, and what it draws there is kept.
TEST(SurfaceStore, ADcOverTwoRectanglesBringsBackTheirPartsNotTheWholeBox) {
  Surface* reference = platform::gdi::CreateSurface(kWidth, kHeight);
  PaintPicture(reference);
  std::vector<uint32_t> expected = Copy(reference);
  platform::gdi::DestroySurface(reference);
  size_t given = 0;
  Surface* s = PutAwaySurface(&given);
  const size_t before = ResidentPages(s);
  const RECT top{10, 2, 60, 6}, low{10, 150, 60, 155};
  HRGN clip = CreateRectRgnIndirect(&top);
  HRGN second = CreateRectRgnIndirect(&low);
  CombineRgn(clip, clip, second, RGN_OR);
  DeleteObject(second);
  HDC dc = platform::gdi::CreateSurfaceDC(s, POINT{0, 0}, clip);
  DeleteObject(clip);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t part_pages = 16 * 1024 / page;
  // Each rectangle lies in one or two parts; their box takes in twelve.
  EXPECT_LE(ResidentPages(s) - before, 4 * part_pages);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT whole{0, 0, kWidth, kHeight};
  FillRect(dc, &whole, black);  // clipped to the two rectangles
  DeleteDC(dc);
  for (const RECT& r : {top, low})
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) expected[y * kWidth + x] = 0xFF000000u;
  EXPECT_TRUE(Copy(s) == expected);
  platform::gdi::DestroySurface(s);
}

// The window thread puts pictures away in steps: with no time to spare each step does one
// part's work, the steps together give back what one whole pass does, and drawing between two
// steps is kept.
TEST(SurfaceStore, APassInStepsGivesBackWhatAWholePassDoesAndKeepsWhatIsDrawnBetween) {
  size_t whole = 0;
  Surface* once = PutAwaySurface(&whole);
  platform::gdi::DestroySurface(once);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (const bool draw_between : {false, true}) {
    SCOPED_TRACE(draw_between ? "drawn between steps" : "left alone");
    Surface* s = platform::gdi::CreateSurface(kWidth, kHeight);
    PaintPicture(s);
    std::vector<uint32_t> expected = Copy(s);
    EXPECT_TRUE(platform::gdi::PutAwayUntouchedPixelsFor(s, 0));  // starts counting
    size_t given = 0;
    int steps = 0;
    bool done = false;
    while (!done && steps < 1000) {
      done = platform::gdi::PutAwayUntouchedPixelsFor(s, 0, &given);
      if (++steps == 2 && draw_between) {
        // Rows the pass has not reached yet, and rows it has.
        for (const RECT r : {RECT{10, 150, 60, 155}, RECT{10, 2, 60, 6}}) {
          HRGN clip = CreateRectRgnIndirect(&r);
          HDC dc = platform::gdi::CreateSurfaceDC(s, POINT{0, 0}, clip);
          DeleteObject(clip);
          FillRect(dc, &r, black);
          DeleteDC(dc);
          for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) expected[y * kWidth + x] = 0xFF000000u;
        }
      }
    }
    EXPECT_TRUE(done);
    EXPECT_GT(steps, 2);
    if (draw_between) {
      EXPECT_LT(given, whole);
    } else {
      EXPECT_EQ(given, whole);
    }
    EXPECT_TRUE(Copy(s) == expected);
    platform::gdi::DestroySurface(s);
  }
}

TEST(SurfaceStore, AReadOfOneRectangleBringsBackThatRectangleOnlyAndACopyNothing) {
  size_t given = 0;
  Surface* s = PutAwaySurface(&given);
  Surface* reference = platform::gdi::CreateSurface(kWidth, kHeight);
  PaintPicture(reference);
  const size_t away = ResidentPages(s);
  const RECT part{50, 60, 70, 64};
  int w = 0, h = 0, stride = 0;
  const uint32_t* px = platform::gdi::SurfacePixelsIn(s, part, &w, &h, &stride);
  const uint32_t* want = platform::gdi::SurfacePixels(reference, nullptr, nullptr, nullptr);
  for (LONG y = part.top; y < part.bottom; ++y)
    for (LONG x = part.left; x < part.right; ++x) ASSERT_EQ(px[y * w + x], want[y * w + x]);
  EXPECT_LE(ResidentPages(s), away + 8);  // a part or two, not the surface

  // A copy reads parts away and parts present alike and brings none back.
  const size_t before_copy = ResidentPages(s);
  const RECT across{3, 40, 317, 239};
  const int cw = across.right - across.left;
  std::vector<uint32_t> copied(static_cast<size_t>(cw) * (across.bottom - across.top));
  platform::gdi::CopySurfacePixels(s, across, reinterpret_cast<char*>(copied.data()), cw * 4u);
  for (LONG y = across.top; y < across.bottom; ++y)
    ASSERT_EQ(
        std::memcmp(copied.data() + (y - across.top) * cw, want + y * w + across.left, cw * 4), 0)
        << "row " << y;
  EXPECT_EQ(ResidentPages(s), before_copy);
  platform::gdi::DestroySurface(reference);
  platform::gdi::DestroySurface(s);
}

TEST(SurfaceStore, TouchedPartsAndSurfacesWithALiveDcStayAndAResizeKeepsThePicture) {
  size_t given = 0;
  Surface* s = PutAwaySurface(&given);
  ASSERT_GT(given, 0u);
  Surface* reference = platform::gdi::CreateSurface(kWidth, kHeight);
  PaintPicture(reference);

  // Everything back and touched: the next call gives nothing back. Parts that came back wait
  // twice as long before they go again, and each time they come back twice as long again.
  for (int wait : {2, 4}) {
    SCOPED_TRACE(wait);
    Copy(s);
    EXPECT_EQ(platform::gdi::PutAwayUntouchedPixels(s), 0u);
    for (int call = 1; call < wait; ++call) EXPECT_EQ(platform::gdi::PutAwayUntouchedPixels(s), 0u);
    EXPECT_EQ(platform::gdi::PutAwayUntouchedPixels(s), given);
  }

  // A DC alive may draw anywhere it was made over; what it was made over counts as touched.
  HDC dc = platform::gdi::CreateSurfaceDC(s, POINT{0, 0}, nullptr);
  for (int call = 0; call < 10; ++call) EXPECT_EQ(platform::gdi::PutAwayUntouchedPixels(s), 0u);
  DeleteDC(dc);
  EXPECT_EQ(platform::gdi::PutAwayUntouchedPixels(s), 0u);
  size_t again = 0;
  for (int call = 0; call < 8 && !again; ++call) again = platform::gdi::PutAwayUntouchedPixels(s);
  EXPECT_EQ(again, given);

  platform::gdi::ResizeSurface(s, kWidth + 10, kHeight - 40);
  int w = 0, h = 0, stride = 0;
  const uint32_t* px = platform::gdi::SurfacePixels(s, &w, &h, &stride);
  const uint32_t* want = platform::gdi::SurfacePixels(reference, nullptr, nullptr, nullptr);
  ASSERT_EQ(w, kWidth + 10);
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(std::memcmp(px + y * w, want + y * kWidth, kWidth * 4), 0) << "row " << y;
    EXPECT_EQ(px[y * w + kWidth], 0xFF000000u);
  }
  platform::gdi::DestroySurface(reference);
  platform::gdi::DestroySurface(s);
}

// Kilobytes of the mapping holding `address` that sit in huge pages (smaps' AnonHugePages).
long HugePageKb(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2) {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return std::stol(line.substr(14));
    }
  }
  return 0;
}

// The system's count of huge pages split into small ones so far.
long HugePagesSplit() {
  std::ifstream vmstat("/proc/vmstat");
  std::string key;
  long value = 0;
  while (vmstat >> key >> value)
    if (key == "thp_split_page") return value;
  return 0;
}

// A window-sized picture comes in huge pages where the system offers them; once it is put away
// part by part, a huge page a run of parts only partly covers is split so the parts' memory
// really goes back (freeing part of a whole huge page would free nothing), and the picture still
// comes back exactly.
TEST(SurfaceStore, AWindowSizedPictureInHugePagesIsSplitBeforeItsPartsGoBack) {
  constexpr int kWide = 1280, kTall = 800;
  Surface* s = platform::gdi::CreateSurface(kWide, kTall);
  HDC dc = platform::gdi::CreateSurfaceDC(s, POINT{0, 0}, nullptr);
  for (int i = 0; i < 8; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(30 * i, 200, 255 - 30 * i));
    RECT r{0, i * 100, kWide, i * 100 + 100};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  DeleteDC(dc);
  const std::vector<uint32_t> before = Copy(s);
  const uint32_t* px = platform::gdi::SurfacePixels(s, nullptr, nullptr, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(px) % platform::kHugePageBytes, 0u);
  const long huge_kb = HugePageKb(px);
  const long split_before = HugePagesSplit();

  EXPECT_EQ(platform::gdi::PutAwayUntouchedPixels(s), 0u);
  const size_t given = platform::gdi::PutAwayUntouchedPixels(s);
  EXPECT_GT(given, static_cast<size_t>(kWide) * kTall * 4 / 2);
  EXPECT_EQ(HugePageKb(px), 0);
  // The last huge page is only partly covered by the parts (the picture ends inside it): it
  // must be split, or giving its parts back would free nothing. A huge page the parts cover
  // whole goes back unsplit.
  if (huge_kb > 0) {
    EXPECT_GE(HugePagesSplit() - split_before, 1);
  } else {
    std::printf("no huge pages on this system: only the picture's return is checked\n");
  }
  EXPECT_EQ(Copy(s), before);
  platform::gdi::DestroySurface(s);
}

// Parts drawn on while their neighbours went away go later, into a huge page the first put-away
// split already: they go back too, and the picture comes back exactly.
TEST(SurfaceStore, PartsPutAwayLaterInAnAlreadySplitHugePageGoBackToo) {
  constexpr int kWide = 1280, kTall = 800;
  Surface* s = platform::gdi::CreateSurface(kWide, kTall);
  const auto paint_band = [&](int top, int bottom, COLORREF colour) {
    // A DC readies the box it is clipped to.
    HRGN box = CreateRectRgn(0, top, kWide, bottom);
    HDC dc = platform::gdi::CreateSurfaceDC(s, POINT{0, 0}, box);
    HBRUSH b = CreateSolidBrush(colour);
    RECT r{0, top, kWide, bottom};
    FillRect(dc, &r, b);
    DeleteObject(b);
    DeleteDC(dc);
    DeleteObject(box);
  };
  paint_band(0, kTall, RGB(20, 90, 200));
  const size_t all_pages = ResidentPages(s);
  EXPECT_EQ(platform::gdi::PutAwayUntouchedPixels(s), 0u);
  // The top rows lie in the first huge page, which the rest of the parts only partly cover.
  paint_band(0, 40, RGB(250, 250, 10));
  std::vector<uint32_t> picture(static_cast<size_t>(kWide) * kTall);
  platform::gdi::CopySurfacePixels(s, RECT{0, 0, kWide, kTall},
                                   reinterpret_cast<char*>(picture.data()), kWide * 4);
  const size_t first = platform::gdi::PutAwayUntouchedPixels(s);
  EXPECT_GT(first, 0u);
  const size_t resident_between = ResidentPages(s);
  const size_t later = platform::gdi::PutAwayUntouchedPixels(s);
  EXPECT_GE(later, static_cast<size_t>(kWide) * 40 * 4 / 2) << "the band's parts went";
  EXPECT_LT(ResidentPages(s), resident_between);
  EXPECT_LT(ResidentPages(s), all_pages / 16);
  EXPECT_EQ(HugePageKb(platform::gdi::SurfacePixelsIn(s, RECT{}, nullptr, nullptr, nullptr)), 0);
  EXPECT_EQ(Copy(s), picture);
  platform::gdi::DestroySurface(s);
}

}  // namespace
