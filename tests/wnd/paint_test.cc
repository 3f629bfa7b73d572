// Painting: update regions, the erase flag, paint order, device contexts into the surface.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/window_state.h"
#include "tests/resident_pages.h"
#include "tests/wnd/recorder.h"

using namespace wndtest;

namespace {

// Checks the path from an invalidated area to the pixels of a top-level window's surface. A test
// makes windows with MakeTop and MakeChild, gives them colours in the map that Fills returns, and
// runs the harness until idle; FillOnPaint, installed as the test hook, then answers their
// WM_PAINT. PixelAt and Picture read the resulting surface, while Count and Picked read the log of
// messages. The map, the hook and the log are shared between tests, so the fixture sets them up
// afresh, and a test clears the log again just before the step it wants to count.
std::map<HWND, COLORREF>& Fills() {
  static std::map<HWND, COLORREF> fills;
  return fills;
}

// WM_PAINT fills the paint area with the window's colour; a huge rectangle shows clipping.
bool FillOnPaint(HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
  // Looking with count() matters: operator[] would add an unknown window as colour 0 and it would
  // be filled black from then on. Returning false leaves the message unanswered by this hook.
  if (m != WM_PAINT || !Fills().count(h)) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  HBRUSH brush = CreateSolidBrush(Fills()[h]);
  RECT huge{-1000, -1000, 5000, 5000};
  FillRect(dc, &huge, brush);
  DeleteObject(brush);
  EndPaint(h, &ps);
  *r = 0;
  return true;
}

// Coordinates are those of the top-level surface, so a child's pixel is asked for with the child's
// offset added. Without pixels or outside the surface the answer is CLR_INVALID, which makes a
// colour comparison fail instead of reading past the buffer.
COLORREF PixelAt(HWND top, int x, int y) {
  int w = 0, h = 0, stride = 0;
  const uint32_t* px =
      platform::gdi::SurfacePixels(platform::wnd::WindowSurface(top), &w, &h, &stride);
  if (!px || x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
  // The stride counts bytes and the pixels are 32 bits wide, hence the division by 4 before it
  // multiplies the row.
  const uint32_t v =
      px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + static_cast<size_t>(x)];
  // The surface keeps red in bits 16 to 23, a COLORREF keeps it in the lowest byte: 0x0A141E in
  // the surface comes back as RGB(10, 20, 30). The top byte is dropped.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

class Paint : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    // A colour left from an earlier test would paint a new window that happened to get the same
    // handle value.
    Fills().clear();
    TestHook() = FillOnPaint;
  }
  void TearDown() override { ClearLog(); }
  platform::wnd::Harness harness;
};

TEST_F(Paint, InvalidAreasAccumulateUntilPainted) {
  HWND w = MakeTop(0, 0, 200, 100);
  harness.RunUntilIdle();
  RECT r;
  // The first paint is done, so the areas read below come from this test's own calls.
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
  RECT a{10, 10, 20, 20}, b{50, 30, 60, 40};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  // GetUpdateRect gives the bounding box of both squares, (10, 10) to (60, 40). The box cannot
  // show the gap between them, so the region itself is asked for next.
  ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 40);
  // GetUpdateRgn fills a region that already exists, so an empty one is made first; it stays the
  // test's to delete.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(w, rgn, FALSE);
  EXPECT_TRUE(PtInRegion(rgn, 15, 15));
  EXPECT_FALSE(PtInRegion(rgn, 30, 15));  // between the two: not invalid
  RECT part{10, 10, 20, 20};
  // Taking the first square out leaves only b, so the left edge of the box moves from 10 to 50.
  ValidateRect(w, &part);
  GetUpdateRect(w, &r, FALSE);
  EXPECT_EQ(r.left, 50);
  RECT outside{500, 500, 600, 600};
  InvalidateRect(w, &outside, FALSE);  // outside the client area: ignored
  GetUpdateRect(w, &r, FALSE);
  EXPECT_EQ(r.right, 60);
  DeleteObject(rgn);
  ClearLog();
  TestHook() = FillOnPaint;
  harness.RunUntilIdle();
  // All the areas gathered before the loop ran are served by a single WM_PAINT.
  EXPECT_EQ(Count(w, WM_PAINT), 1);
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
}

TEST_F(Paint, EraseComesOnlyWhenAskedFor) {
  HWND w = MakeTop(0, 0, 50, 50);
  harness.RunUntilIdle();
  struct Case {
    // The two flags go to two successive calls. One TRUE is enough, in either order: a later FALSE
    // does not take back an erase already asked for.
    BOOL first, second;
    int erases;
  } cases[] = {{FALSE, FALSE, 0}, {TRUE, FALSE, 1}, {FALSE, TRUE, 1}};
  for (const Case& c : cases) {
    ClearLog();
    InvalidateRect(w, nullptr, c.first);
    // No loop runs between the two calls, so they merge into one update and one paint.
    InvalidateRect(w, nullptr, c.second);
    harness.RunUntilIdle();
    EXPECT_EQ(Count(w, WM_PAINT), 1);
    EXPECT_EQ(Count(w, WM_ERASEBKGND), c.erases);
  }
}

TEST_F(Paint, ParentsPaintBeforeChildrenAndClipChildrenStopsPropagation) {
  HWND top = MakeTop(0, 0, 100, 100);
  HWND child = MakeChild(top, 1, 10, 10, 20, 20);
  harness.RunUntilIdle();
  ClearLog();
  // Without WS_CLIPCHILDREN the parent's paint may cover the child, so the child is invalidated
  // too and has to paint second.
  InvalidateRect(top, nullptr, TRUE);
  harness.RunUntilIdle();
  auto seq = Picked({WM_PAINT});
  std::vector<std::pair<HWND, UINT>> expected = {{top, WM_PAINT}, {child, WM_PAINT}};
  EXPECT_EQ(seq, expected);

  // With this style the parent's drawing leaves the child's pixels alone, so the child has nothing
  // to repaint.
  SetWindowLongPtrW(top, GWL_STYLE, GetWindowLongPtrW(top, GWL_STYLE) | WS_CLIPCHILDREN);
  ClearLog();
  InvalidateRect(top, nullptr, TRUE);
  harness.RunUntilIdle();
  EXPECT_EQ(Count(top, WM_PAINT), 1);
  EXPECT_EQ(Count(child, WM_PAINT), 0);
  ClearLog();
  // RDW_ALLCHILDREN reaches the child in spite of the clipping style, and RDW_UPDATENOW paints
  // before the call returns, so the loop is not run here.
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(Count(child, WM_PAINT), 1);  // painted synchronously
}

// A rectangle reaches the children it covers in their own coordinates, given either way
// round; a transparent child's rectangle reaches its parent, which paints under it.
TEST_F(Paint, AnInvalidRectangleReachesTheWindowsItCovers) {
  HWND top = MakeTop(0, 0, 100, 100);
  HWND child = MakeChild(top, 1, 10, 10, 20, 20);
  harness.RunUntilIdle();
  // The child sits at (10, 10) and is 20 by 20. For the third case, (25, 0, 60, 12) is cut to the
  // child's place, giving (25, 10, 30, 12), and less the offset of 10 that is (15, 0, 20, 2).
  struct Case {
    const char* name;
    RECT rect;
    bool reaches_child;
    RECT in_child;
  } cases[] = {
      {"overlapping", {15, 15, 25, 25}, true, {5, 5, 15, 15}},
      {"right to left", {25, 25, 15, 15}, true, {5, 5, 15, 15}},
      {"past the child's edge", {25, 0, 60, 12}, true, {15, 0, 20, 2}},
      {"beside the child", {50, 50, 60, 60}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvalidateRect(top, &c.rect, FALSE);
    RECT r{};
    EXPECT_EQ(c.reaches_child, GetUpdateRect(child, &r, FALSE) != FALSE);
    if (c.reaches_child) {
      EXPECT_EQ(r.left, c.in_child.left);
      EXPECT_EQ(r.top, c.in_child.top);
      EXPECT_EQ(r.right, c.in_child.right);
      EXPECT_EQ(r.bottom, c.in_child.bottom);
    }
    // Painting empties the update regions, so one case's rectangle does not add to the next one's.
    harness.RunUntilIdle();
  }

  SetWindowLongPtrW(child, GWL_EXSTYLE, WS_EX_TRANSPARENT);
  RECT corner{0, 0, 4, 4};
  InvalidateRect(child, &corner, FALSE);
  RECT r{};
  // The child's corner (0, 0, 4, 4) moves by the child's offset and becomes (10, 10, 14, 14) in
  // the parent.
  ASSERT_TRUE(GetUpdateRect(top, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 14);
  EXPECT_EQ(r.bottom, 14);
}

TEST_F(Paint, HiddenWindowsWaitAndMovedChildrenRepaintTheirOldPlace) {
  HWND top = MakeTop(0, 0, 100, 100, WS_POPUP);
  harness.RunUntilIdle();
  // The style lacks WS_VISIBLE, so the window starts hidden. The log is not cleared before the
  // next count, so the 1 found there covers the hidden time as well.
  EXPECT_EQ(Count(top, WM_PAINT), 0);
  ShowWindow(top, SW_SHOW);
  harness.RunUntilIdle();
  EXPECT_EQ(Count(top, WM_PAINT), 1);
  HWND child = MakeChild(top, 1, 0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  MoveWindow(child, 50, 50, 10, 10, TRUE);
  RECT r;
  ASSERT_TRUE(GetUpdateRect(top, &r, FALSE));
  EXPECT_EQ(r.left, 0);
  // A right edge of 10 shows that only the place the child left is invalid in the parent, not its
  // new place at 50.
  EXPECT_EQ(r.right, 10);
}

// A hidden top-level window keeps no pixels: drawing on it while hidden (sized, a DC taken)
// must neither crash nor show, and showing it paints it whole at its size of the moment, also
// after it was shown once and hidden again.
TEST_F(Paint, AHiddenWindowIsPaintedWholeAtItsNewSizeWhenShown) {
  HWND top = MakeTop(0, 0, 100, 100, WS_POPUP);
  Fills()[top] = RGB(0, 128, 0);
  harness.RunUntilIdle();
  for (int round = 0; round < 2; ++round) {
    // The rounds use 120 x 60 and then 160 x 80, so the size changes while hidden both before the
    // first show and after a hide.
    const int size = 120 + 40 * round;
    MoveWindow(top, 0, 0, size, size / 2, TRUE);
    HDC dc = GetDC(top);
    ASSERT_NE(dc, nullptr);
    // Red is the colour that must never appear: the checks after the show expect the green from
    // the paint hook.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, size, size};
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(top, dc);
    ShowWindow(top, SW_SHOW);
    harness.RunUntilIdle();
    int w = 0, h = 0, stride = 0;
    ASSERT_NE(platform::gdi::SurfacePixels(platform::wnd::WindowSurface(top), &w, &h, &stride),
              nullptr);
    EXPECT_EQ(w, size);
    EXPECT_EQ(h, size / 2);
    EXPECT_EQ(PixelAt(top, 0, 0), RGB(0, 128, 0)) << "round " << round;
    // The last pixel, (159, 79) in the second round, lies outside the previous size, so a surface
    // or paint left at the old size would fail here.
    EXPECT_EQ(PixelAt(top, size - 1, size / 2 - 1), RGB(0, 128, 0)) << "round " << round;
    ShowWindow(top, SW_HIDE);
    harness.RunUntilIdle();
  }
  DestroyWindow(top);
}

TEST_F(Paint, DrawingLandsInTheTopLevelSurfaceClippedToTheWindow) {
  HWND top = MakeTop(0, 0, 100, 80);
  HWND child = MakeChild(top, 1, 20, 10, 30, 30);
  Fills()[top] = RGB(0, 0, 255);
  Fills()[child] = RGB(255, 0, 0);
  harness.RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 5, 5), RGB(0, 0, 255));
  EXPECT_EQ(PixelAt(top, 20, 10), RGB(255, 0, 0));
  // The child covers x 20 to 49 and y 10 to 39, so this is its last pixel and the next one checked
  // belongs to the parent.
  EXPECT_EQ(PixelAt(top, 49, 39), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(top, 50, 40), RGB(0, 0, 255));  // the child's huge fill stopped at its edge
  // A sibling above with WS_CLIPSIBLINGS below it keeps its pixels.
  HWND over = MakeChild(top, 2, 40, 30, 30, 30);
  // The new sibling covers (40, 30) to (70, 60) and so shares (40, 30) to (50, 40) with the first
  // child. Being on top, it owns that corner, where (45, 35) is checked.
  SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) | WS_CLIPSIBLINGS);
  Fills()[over] = RGB(0, 255, 0);
  harness.RunUntilIdle();
  // Only the lower child is repainted, so green at the shared corner means its fill was clipped,
  // not that the sibling painted over it afterwards.
  InvalidateRect(child, nullptr, TRUE);
  harness.RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 45, 35), RGB(0, 255, 0));
  EXPECT_EQ(PixelAt(top, 25, 15), RGB(255, 0, 0));
  // GetDC draws into the same surface.
  HDC dc = GetDC(child);
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  ReleaseDC(child, dc);
  EXPECT_EQ(PixelAt(top, 20, 10), RGB(1, 2, 3));
}

TEST_F(Paint, ClassBrushErasesTheBackground) {
  // The static makes registration happen once per process, so repeating the test does not register
  // the same class name again.
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    // A class brush may be a system colour index plus one in place of a real brush handle; there
    // is no object to delete.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"TestBrushed";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND w = CreateWindowExW(0, u"TestBrushed", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                           nullptr, nullptr, nullptr);
  harness.RunUntilIdle();
  EXPECT_EQ(PixelAt(w, 10, 10), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Paint, AFramedWindowGetsItsBorderAndCaptionBarDrawn) {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TestFramed";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND w = CreateWindowExW(0, u"TestFramed", u"颜色", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 120,
                           80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  harness.RunUntilIdle();
  POINT origin{0, 0};
  // The window stands at the screen's origin, so the client origin in screen coordinates is also
  // the thickness of the frame above and to the left of the client area.
  ClientToScreen(w, &origin);
  const int caption_y = origin.y / 2;  // inside the bar above the client area
  ASSERT_GT(origin.y, 0);
  EXPECT_EQ(PixelAt(w, 100, caption_y), GetSysColor(COLOR_ACTIVECAPTION));  // not black
  // Losing activation has to redraw the caption by itself: nothing is invalidated here.
  SetActiveWindow(nullptr);
  harness.RunUntilIdle();
  EXPECT_EQ(PixelAt(w, 100, caption_y), GetSysColor(COLOR_INACTIVECAPTION));
}

// A small repaint of a shaped window that clips its children (an animation frame) stays in
// its rectangle, inside the shape and off the children it meets.
TEST_F(Paint, ASmallRepaintKeepsToItsShapeAndOffItsChildren) {
  HWND top = MakeTop(0, 0, 100, 80, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND near_child = MakeChild(top, 1, 40, 40, 10, 10);
  HWND far_child = MakeChild(top, 2, 0, 0, 10, 10);
  Fills()[top] = RGB(0, 0, 255);
  Fills()[near_child] = RGB(255, 0, 0);
  Fills()[far_child] = RGB(255, 0, 0);
  // The window takes over the region once it is set, so the test does not delete it. The shape
  // cuts off everything from x or y 60 on.
  SetWindowRgn(top, CreateRectRgn(0, 0, 60, 60), FALSE);
  harness.RunUntilIdle();
  // The pixel outside the shape is remembered instead of assuming a colour for it; the small
  // repaint must leave it as it is.
  const COLORREF outside_shape = PixelAt(top, 65, 65);
  EXPECT_NE(outside_shape, RGB(0, 0, 255));

  // A new colour tells the second paint's pixels from the first one's.
  Fills()[top] = RGB(0, 255, 0);
  // The rectangle crosses the shape's edge at 60 and holds the near child at (40, 40) to (50, 50),
  // but misses the far child. So (55, 55) turns green, while (20, 20) keeps the old blue.
  RECT small{30, 30, 70, 70};
  InvalidateRect(top, &small, FALSE);
  harness.RunUntilIdle();
  EXPECT_EQ(PixelAt(top, 35, 35), RGB(0, 255, 0));
  EXPECT_EQ(PixelAt(top, 55, 55), RGB(0, 255, 0));
  EXPECT_EQ(PixelAt(top, 45, 45), RGB(255, 0, 0));  // the child it meets
  EXPECT_EQ(PixelAt(top, 65, 65), outside_shape);
  EXPECT_EQ(PixelAt(top, 5, 5), RGB(255, 0, 0));  // the child it does not meet
  EXPECT_EQ(PixelAt(top, 20, 20), RGB(0, 0, 255));

  // A shaped child's shape is taken at the child's own place.
  HWND second = MakeTop(0, 0, 100, 80);
  HWND shaped = MakeChild(second, 3, 20, 20, 40, 40);
  Fills()[second] = RGB(0, 0, 255);
  Fills()[shaped] = RGB(255, 0, 0);
  SetWindowRgn(shaped, CreateRectRgn(0, 0, 20, 20), FALSE);
  harness.RunUntilIdle();
  Fills()[shaped] = RGB(0, 255, 0);
  // In the parent's coordinates this corner is (30, 30) to (50, 50) and the child's shape is (20,
  // 20) to (40, 40). Only their overlap turns green: (25, 25) is in the shape alone and stays red,
  // (45, 45) is in the corner alone and shows the parent.
  RECT corner{10, 10, 30, 30};
  InvalidateRect(shaped, &corner, FALSE);
  harness.RunUntilIdle();
  EXPECT_EQ(PixelAt(second, 35, 35), RGB(0, 255, 0));
  EXPECT_EQ(PixelAt(second, 25, 25), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(second, 45, 45), RGB(0, 0, 255));
}

TEST_F(Paint, ReshapingWithTheSameRegionDoesNotRepaintAgain) {
  HWND w = MakeTop(0, 0, 50, 50);
  harness.RunUntilIdle();
  SetWindowRgn(w, CreateRectRgn(0, 0, 40, 40), TRUE);
  RECT r;
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  harness.RunUntilIdle();
  // This is a new region object with equal contents, so the shapes have to be compared and not the
  // handles. Invalidating here would make a handler that sets its shape on each paint repaint
  // without end.
  SetWindowRgn(w, CreateRectRgn(0, 0, 40, 40), TRUE);  // what a paint handler does each time
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
}

// Copies the surface so that two pictures can be compared by value. The pixels are taken as one
// run of w * h, which needs rows that follow each other without padding.
std::vector<uint32_t> Picture(HWND top) {
  int w = 0, h = 0, stride = 0;
  const uint32_t* px =
      platform::gdi::SurfacePixels(platform::wnd::WindowSurface(top), &w, &h, &stride);
  return std::vector<uint32_t>(px, px + static_cast<size_t>(w) * h);
}

TEST_F(Paint, APictureLeftAloneIsPutAwayAndARepaintOverItMatchesAWholePaint) {
  constexpr DWORD kStyle = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  // Builds the same three windows at another x, so that two sets ought to give equal pictures.
  auto make = [&](int x) {
    HWND top = MakeTop(x, 0, 400, 300, kStyle);
    HWND list = MakeChild(top, 1, 20, 20, 200, 260);
    HWND icon = MakeChild(top, 2, 300, 40, 16, 14);
    Fills()[top] = RGB(40, 60, 200);
    Fills()[list] = RGB(250, 250, 250);
    Fills()[icon] = RGB(255, 0, 0);
    return std::vector<HWND>{top, list, icon};
  };
  const std::vector<HWND> shown = make(0);
  harness.RunUntilIdle();
  // The number of pages in memory after a whole paint is the measure for the later checks.
  const size_t whole = plinovo_test::ResidentPages(platform::wnd::WindowSurface(shown[0]));
  // Counted from the first pass, put away at the second when nothing touched it meanwhile.
  for (int pass = 0; pass < 2; ++pass) {
    harness.Advance(2000);
    // A pass goes in steps, one each time the loop runs dry: a 400 x 300 picture takes a few
    // dozen at most.
    for (int step = 0; step < 64; ++step) platform::wnd::internal::PutAwayIdlePixels();
  }
  EXPECT_LT(plinovo_test::ResidentPages(platform::wnd::WindowSurface(shown[0])), whole / 4);

  // The icon changes: only its part comes back, and the picture is the one a whole paint of
  // the same windows makes.
  Fills()[shown[2]] = RGB(0, 200, 0);
  // Only the 16 x 14 icon is invalidated, so the page count must stay low after the repaint too.
  InvalidateRect(shown[2], nullptr, TRUE);
  harness.RunUntilIdle();
  EXPECT_LT(plinovo_test::ResidentPages(platform::wnd::WindowSurface(shown[0])), whole / 4);
  // The twin stands clear of the first window, which ends at x 400, and is painted whole with the
  // icon's new colour from the start.
  const std::vector<HWND> twin = make(500);
  Fills()[twin[2]] = RGB(0, 200, 0);
  harness.RunUntilIdle();
  // Comparing the whole picture also covers the areas that were put away and not repainted: they
  // must still read back with their old contents.
  EXPECT_TRUE(Picture(shown[0]) == Picture(twin[0]));
}

TEST_F(Paint, SaveWindowPngPaintsPendingWorkFirst) {
  HWND top = MakeTop(0, 0, 60, 40);
  HWND child = MakeChild(top, 1, 10, 10, 20, 10);
  Fills()[top] = RGB(10, 20, 30);
  Fills()[child] = RGB(200, 100, 0);
  const std::string dir = ::testing::TempDir();
  const std::string whole = dir + "/wnd_paint_whole.png", part = dir + "/wnd_paint_child.png";
  // The loop has not run since the windows were made, so their first paint is still due and the
  // call itself has to do it.
  ASSERT_TRUE(platform::wnd::SaveWindowPng(top, whole));
  EXPECT_EQ(Count(top, WM_PAINT), 1);
  ASSERT_TRUE(platform::wnd::SaveWindowPng(child, part));
  struct stat st {};
  ASSERT_EQ(stat(whole.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  ASSERT_EQ(stat(part.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  std::remove(whole.c_str());
  std::remove(part.c_str());
  // A handle that belongs to no window is refused.
  EXPECT_FALSE(platform::wnd::SaveWindowPng(reinterpret_cast<HWND>(0x7777), whole));
}

}  // namespace

// An idle loop stops walking the window tree once it found nothing to paint; whatever makes a
// window need painting afterwards still gets its WM_PAINT.
TEST_F(Paint, WhatNeedsPaintingAfterAnIdleWalkIsStillPainted) {
  HWND top = MakeTop(0, 0, 200, 100);
  HWND child = MakeChild(top, 1, 10, 10, 50, 50);
  HWND hidden = MakeChild(top, 2, 100, 10, 50, 50, WS_CHILD);
  HWND framed = MakeTop(300, 0, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND behind = MakeChild(top, 3, 60, 10, 30, 30, WS_CHILD);
  // Each case names the window that must be painted after act. The message counted is WM_PAINT
  // unless the case gives another, as the caption does with WM_NCPAINT.
  const struct {
    const char* what;
    HWND painted;
    std::function<void()> act;
    UINT message = WM_PAINT;
  } cases[] = {
      {"an invalidated child", child, [&] { InvalidateRect(child, nullptr, FALSE); }},
      {"two windows invalidated: the second too", top,
       [&] {
         InvalidateRect(child, nullptr, FALSE);
         // This part lies outside the child, which starts at (10, 10), so the parent needs a paint
         // of its own besides the child's.
         RECT left_part{0, 0, 5, 5};
         InvalidateRect(top, &left_part, FALSE);
       }},
      {"the caption of a framed window whose text changed", framed,
       [&] { SetWindowTextW(framed, u"new caption"); }, WM_NCPAINT},
      {"a window invalidated while its parent was hidden, once the parent shows", behind,
       [&] {
         ShowWindow(behind, SW_SHOWNA);
         harness.RunUntilIdle();
         ShowWindow(top, SW_HIDE);
         harness.RunUntilIdle();
         InvalidateRect(behind, nullptr, FALSE);
         harness.RunUntilIdle();  // nothing to paint while the parent is hidden
         // Nothing is invalidated after the idle walk, so showing the parent must itself bring the
         // child's waiting area back to the loop's notice.
         ShowWindow(top, SW_SHOWNA);
       }},
      {"an internal paint", top, [&] { RedrawWindow(top, nullptr, nullptr, RDW_INTERNALPAINT); }},
      {"a window shown with what it was asked to paint while hidden", hidden,
       [&] {
         InvalidateRect(hidden, nullptr, FALSE);
         harness.RunUntilIdle();  // a walk finds nothing: the window is hidden
         ShowWindow(hidden, SW_SHOWNA);
       }},
  };
  for (const auto& c : cases) {
    // Each case has to start from a loop that found nothing to paint; the peek below confirms it
    // without removing anything.
    harness.RunUntilIdle();
    MSG msg;
    ASSERT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) << c.what;
    ClearLog();
    TestHook() = FillOnPaint;
    c.act();
    harness.RunUntilIdle();
    // At least one is asked for because the point is that the paint is not lost; showing a window
    // may bring more.
    EXPECT_GE(Count(c.painted, c.message), 1) << c.what;
  }
}
