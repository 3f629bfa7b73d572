/*
 * Checks window shaping and the removal of a scroll frame against windows made inside the harness.
 * The shaping tests paint key-coloured pixels into a picture, apply it to a window, then read the
 * region back through Shape and probe single points. The last test nests a control in a frame by
 * hand and checks that unskinning restores its parent, place and window procedure.
 */
#include <gtest/gtest.h>

#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"
#include "shell/DrawUtil.h"
#include "shell/WindowRegion.h"
#include "tests/gdi/gdi_test_util.h"

namespace {

constexpr COLORREF kMagenta = kSkinKeyColor;

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}
// Behaves like PlainProc; only its different address matters, to show which procedure a control
// has.
LRESULT OtherProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND MakeWindow(DWORD style, HWND parent, int x, int y, int width, int height) {
  // The static runs the registration once per process, since registering the same class name again
  // would fail.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"RegionTestWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"RegionTestWindow", u"", style, x, y, width, height, parent, nullptr,
                         nullptr, nullptr);
}

// The window's shape as a region, for point tests.
struct Shape {
  // GetWindowRgn copies into a region that must already exist, so an empty one is made first. The
  // copy belongs to Shape, not to the window.
  explicit Shape(HWND hwnd) : region(CreateRectRgn(0, 0, 0, 0)) {
    type = GetWindowRgn(hwnd, region);
  }
  ~Shape() { DeleteObject(region); }
  bool Has(int x, int y) const { return PtInRegion(region, x, y) != FALSE; }
  HRGN region;
  int type;
};

class WindowRegionTest : public ::testing::Test {
 protected:
  platform::wnd::Harness harness_;
};

TEST_F(WindowRegionTest, CornerSquaresLoseTheirMagentaPixels) {
  HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 20, 10);
  Canvas picture(20, 10, RGB(255, 255, 255));
  // A rounded look: three magenta pixels in every corner, and magenta outside the squares.
  for (POINT corner : {POINT{0, 0}, POINT{19, 0}, POINT{0, 9}, POINT{19, 9}}) {
    // The steps point inwards: corner (19,9) gets -1 and -1, so (18,9) and (19,8) are painted with
    // it.
    const int dx = corner.x == 0 ? 1 : -1;
    const int dy = corner.y == 0 ? 1 : -1;
    SetPixel(picture.dc, corner.x, corner.y, kMagenta);
    SetPixel(picture.dc, corner.x + dx, corner.y, kMagenta);
    SetPixel(picture.dc, corner.x, corner.y + dy, kMagenta);
  }
  // Each corner square is four pixels wide, so column 3 is the last one inside the left squares.
  SetPixel(picture.dc, 3, 3, kMagenta);   // inside the square: cut
  SetPixel(picture.dc, 4, 0, kMagenta);   // column 4 lies outside the square: kept
  SetPixel(picture.dc, 10, 5, kMagenta);  // middle: kept
  SetWindowRegionFromBitmap(picture.dc, window);
  Shape shape(window);
  // ERROR would mean that the window has no region, and the probes below would say nothing.
  ASSERT_NE(shape.type, ERROR);
  const struct {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, false},  {1, 0, false},  {0, 1, false}, {1, 1, true},  {19, 0, false},
               {18, 0, false}, {19, 1, false}, {0, 9, false}, {19, 9, false}, {18, 9, false},
               {3, 3, false},  {4, 0, true},   {10, 5, true}, {2, 0, true},  {20, 5, false}};
  for (const auto& c : cases) EXPECT_EQ(shape.Has(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(WindowRegionTest, TopAndSideBandsLoseTheirMagentaPixels) {
  HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 20, 12);
  Canvas picture(20, 12, RGB(0, 0, 0));
  const POINT magenta[] = {{10, 2}, {11, 2}, {1, 7}, {18, 8}, {8, 7}, {3, 9}, {16, 11}};
  for (POINT p : magenta) SetPixel(picture.dc, p.x, p.y, kMagenta);
  // With a width of 3 the side bands cover columns 0 to 2 and 17 to 19, so (3,9) and (16,11) lie
  // just outside them and stay. The pixels in row 2 fall in the top band, which spans the full
  // width.
  SetWindowRegion(picture.dc, window, 3, 4);
  Shape shape(window);
  const struct {
    int x, y;
    bool inside;
  } cases[] = {{10, 2, false}, {11, 2, false}, {1, 7, false}, {18, 8, false},
               {8, 7, true},   {3, 9, true},   {16, 11, true}, {12, 2, true}};
  for (const auto& c : cases) EXPECT_EQ(shape.Has(c.x, c.y), c.inside) << c.x << "," << c.y;
  SetWindowRegion(picture.dc, nullptr, 3, 4);  // nothing for a null window
}

// Reports its own destruction through the flag, which must therefore outlive it.
class FakeFrame : public SkinScrollFrame {
 public:
  FakeFrame(HWND frame, WNDPROC previous, bool* deleted)
      : frame_(frame), previous_(previous), deleted_(deleted) {}
  ~FakeFrame() override { *deleted_ = true; }
  HWND FrameWindow() const override { return frame_; }
  WNDPROC PreviousWndProc() const override { return previous_; }

 private:
  HWND frame_;
  WNDPROC previous_;
  bool* deleted_;
};

TEST_F(WindowRegionTest, UnskinPutsTheControlBackInTheFramesPlace) {
  EXPECT_FALSE(UnskinWndScroll(nullptr));
  HWND parent = MakeWindow(WS_POPUP | WS_VISIBLE, nullptr, 100, 100, 200, 200);
  HWND frame = MakeWindow(WS_CHILD | WS_VISIBLE, parent, 10, 20, 50, 40);
  // Narrower than the control, so the expected width of 50 cannot come from this window.
  HWND inner = MakeWindow(WS_CHILD | WS_VISIBLE, frame, 0, 0, 34, 40);
  HWND control = MakeWindow(WS_CHILD | WS_VISIBLE, inner, 0, 0, 50, 40);
  EXPECT_TRUE(UnskinWndScroll(control));  // no frame: nothing to undo

  bool deleted = false;
  auto* fake = new FakeFrame(frame, PlainProc, &deleted);
  // The control's user data is how UnskinWndScroll finds the frame object, which it then deletes;
  // the test must not delete it again.
  SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(fake));
  // Must differ from the procedure the fake reports, or the check for PlainProc below would pass
  // without any restoring.
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OtherProc));
  EXPECT_TRUE(UnskinWndScroll(control));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(frame));
  // Destroying a window destroys its children, so the control survives only if it is moved out
  // before the frame goes.
  ASSERT_TRUE(IsWindow(control));
  EXPECT_EQ(GetParent(control), parent);
  // With the user data cleared, another call takes the path for a control without a frame and does
  // not reach the deleted object.
  EXPECT_EQ(GetWindowLongPtrW(control, GWLP_USERDATA), 0);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC)), PlainProc);
  RECT place{};
  GetWindowRect(control, &place);
  // Maps both corners from screen to parent coordinates: the parent stands at (100,100), so a
  // screen corner of (110,120) becomes (10,20), the frame's old position.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.left, 10);
  EXPECT_EQ(place.top, 20);
  EXPECT_EQ(place.right, 60);
  EXPECT_EQ(place.bottom, 60);
}

}  // namespace
