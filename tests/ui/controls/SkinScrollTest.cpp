// Skinned scroll bars (geometry, auto-repeat on the virtual clock), the scroll frame around a
// control, and the slider.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/ctl/CTreeCtrl.h"
#include "platform/gdi/image.h"
#include "platform/wnd/test_harness.h"
#include "shell/BitmapPool.h"
#include "tests/test_output.h"
#include "ui/CSkinScrollBar.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/CSkinSlider.h"

namespace {

// One message the parent received. The time is that of the virtual clock in milliseconds; code
// holds the SB_ code of a scroll message or the position of a slider message.
struct Scroll {
  UINT message;
  UINT code;
  uint64_t at;
};
// The window procedure has no fixture to write to, so the log is static; it outlives a test, which
// is why SetUp clears it.
std::vector<Scroll>& Log() {
  static std::vector<Scroll> log;
  return log;
}
platform::wnd::Harness* g_harness = nullptr;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_VSCROLL || message == WM_HSCROLL || message == WM_SLIDER_POS_CHANGING ||
      message == WM_SLIDER_POS_CHANGED) {
    // A scroll bar puts its code in the low word of wparam, the slider its position in lparam. The
    // clock is reached through g_harness, which is null outside a running fixture; the time is
    // then 0.
    const UINT code = (message == WM_VSCROLL || message == WM_HSCROLL) ? LOWORD(wparam)
                                                                       : static_cast<UINT>(lparam);
    Log().push_back({message, code, g_harness ? g_harness->clock().Now() : 0});
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Returns a bitmap that the caller must delete. The negative height makes the rows run top-down.
// The bitmap is selected out again before it is returned, because GDI does not let a bitmap be
// selected into two DCs at once.
HBITMAP SolidBitmap(int w, int h, COLORREF color) {
  HDC screen = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(screen, bmp);
  RECT r{0, 0, w, h};
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(screen, &r, brush);
  DeleteObject(brush);
  SelectObject(screen, old);
  DeleteDC(screen);
  return bmp;
}

class SkinScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    g_harness = &harness_;
    Log().clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"SkinScrollTestParent";
    RegisterClassExW(&wc);
    parent_.Attach(CreateWindowExW(0, u"SkinScrollTestParent", u"", WS_POPUP | WS_VISIBLE, 50, 50,
                                   400, 300, nullptr, nullptr, nullptr, nullptr));
    skin_ = SolidBitmap(144, 48, RGB(90, 90, 200));
  }
  void TearDown() override {
    parent_.Detach();
    g_harness = nullptr;
    DeleteObject(skin_);
  }
  static POINT Screen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
  }

  platform::wnd::Harness harness_;
  CWnd parent_;
  HBITMAP skin_ = nullptr;
};

TEST_F(SkinScroll, GeometryFollowsRangePageAndLength) {
  CSkinScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 20, 200), &parent_, 1));
  bar.SetBitmap(skin_);
  EXPECT_EQ(bar.CellSize(), 16);  // 144 / 9
  CRect window;
  bar.GetClientRect(&window);
  // Created 20 wide, the bar takes the width of one bitmap cell.
  EXPECT_EQ(window.Width(), 16);

  // An expected thumb of zero height stands for no thumb, and then only the height is compared.
  struct Case {
    int length, page, pos;
    CRect thumb;
    int hit_at;  // coordinate along the bar
    int part;
  };
  const Case cases[] = {
      // 100 rows showing 10: track 168, thumb 168 * 10 / 100 = 16, offset 152 * 45 / 90 = 76.
      {200, 10, 45, CRect(0, 16 + 76, 16, 16 + 76 + 16), 16 + 80, CSkinScrollBar::kThumb},
      {200, 10, 0, CRect(0, 16, 16, 32), 100, CSkinScrollBar::kTrackAfter},
      {200, 10, 90, CRect(0, 168, 16, 184), 100, CSkinScrollBar::kTrackBefore},
      {200, 10, 45, CRect(0, 92, 16, 108), 5, CSkinScrollBar::kFirstArrow},
      {200, 10, 45, CRect(0, 92, 16, 108), 195, CSkinScrollBar::kSecondArrow},
      // A track of 5 pixels or less has no thumb.
      {37, 10, 45, CRect(0, 0, 16, 0), 17, CSkinScrollBar::kTrackBefore},
  };
  for (const Case& c : cases) {
    bar.MoveWindow(0, 0, 16, c.length);
    // The range 0 to 99 with a page of 10 makes 90 the last position, 99 - 10 + 1. There the thumb
    // starts at 16 + 152 = 168 and ends at 184, touching the lower arrow. At length 37 the arrows
    // leave 37 - 32 = 5 pixels, too few for a thumb, and a hit at 17 counts as the track before
    // it.
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, static_cast<UINT>(c.page), c.pos, 0};
    bar.SetScrollInfo(&si, FALSE);
    const CRect thumb = bar.GetPartRect(CSkinScrollBar::kThumb);
    if (c.thumb.Height() == 0) {
      EXPECT_EQ(thumb.Height(), 0) << c.length;
    } else {
      EXPECT_EQ(thumb, c.thumb) << c.length << " " << c.pos;
    }
    EXPECT_EQ(bar.HitTest(5, c.hit_at), c.part) << c.length << " " << c.pos << " " << c.hit_at;
  }
  EXPECT_EQ(bar.HitTest(5, -1), -1);
}

TEST_F(SkinScroll, HoldingTheLowerArrowRepeatsAfter112ThenEvery113Ms) {
  CSkinScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 16, 200), &parent_, 1));
  bar.SetBitmap(skin_);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 10, 0, 0};
  bar.SetScrollInfo(&si, FALSE);
  POINT arrow = Screen(bar.m_hWnd, 8, 195);
  const uint64_t start = harness_.clock().Now();
  harness_.MouseDown(arrow.x, arrow.y);
  // The press scrolls at once. The first repeat comes at 112 + 113 = 225, then 338 and 451; the
  // next, at 564, would fall after the release at 500. The second wait shows that the release ends
  // the repeating.
  harness_.Advance(500);
  harness_.MouseUp(arrow.x, arrow.y);
  harness_.Advance(500);
  std::vector<uint64_t> times;
  for (const auto& s : Log()) {
    EXPECT_EQ(s.code, static_cast<UINT>(SB_LINEDOWN));
    times.push_back(s.at - start);
  }
  EXPECT_EQ(times, (std::vector<uint64_t>{0, 225, 338, 451}));
}

TEST_F(SkinScroll, NoRepeatWhileTheMouseIsOffThePressedArrow) {
  CSkinScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 16, 200), &parent_, 1));
  bar.SetBitmap(skin_);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 10, 0, 0};
  bar.SetScrollInfo(&si, FALSE);
  POINT arrow = Screen(bar.m_hWnd, 8, 195), away = Screen(bar.m_hWnd, 8, 100);
  harness_.MouseDown(arrow.x, arrow.y);
  // Position 100 lies on the track. The button stays down, but the one logged message is that of
  // the press: repeating holds off while the mouse is away from the arrow.
  harness_.MouseMove(away.x, away.y);
  harness_.Advance(500);
  harness_.MouseUp(away.x, away.y);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(SkinScroll, ThumbDragTracksAndEndsAtThePosition) {
  CSkinScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 16, 200), &parent_, 1));
  bar.SetBitmap(skin_);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 10, 0, 0};
  bar.SetScrollInfo(&si, FALSE);
  // At position 0 the thumb covers 16 to 32, so 20 grabs it, and 76 of its 152 pixels of travel is
  // half way. The position travels in the high word of wparam, which the log does not keep, so
  // only the codes are checked: the press sends nothing, the move tracks, the release ends.
  POINT from = Screen(bar.m_hWnd, 8, 20), to = Screen(bar.m_hWnd, 8, 20 + 76);
  harness_.MouseDown(from.x, from.y);
  harness_.MouseMove(to.x, to.y);
  harness_.MouseUp(to.x, to.y);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].code, static_cast<UINT>(SB_THUMBTRACK));
  EXPECT_EQ(Log()[1].code, static_cast<UINT>(SB_THUMBPOSITION));
}

TEST_F(SkinScroll, FrameWrapsAControlAndGivesItBackWhenTheControlGoes) {
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 110), &parent_, 33));
  for (int i = 0; i < 30; ++i) tree.InsertItem(u"row");
  CSkinScrollWnd* frame = SkinWndScroll(&tree, skin_);
  ASSERT_NE(frame, nullptr);
  harness_.RunUntilIdle();
  // The frame takes the tree's place and its id 33, and the tree moves into the frame's inner
  // window. Looking up 33 among the parent's children therefore finds the frame, not the tree.
  EXPECT_EQ(GetParent(frame->m_hWnd), parent_.m_hWnd);
  EXPECT_EQ(GetDlgCtrlID(frame->m_hWnd), 33);
  EXPECT_EQ(tree.GetParent()->m_hWnd, frame->m_wndLimit.m_hWnd);
  EXPECT_TRUE(frame->m_sbVert.IsWindowVisible());
  EXPECT_FALSE(frame->m_sbHorz.IsWindowVisible());
  EXPECT_EQ(frame->m_nAngleType, 0);  // no corner with one bar
  CRect inner;
  frame->m_wndLimit.GetClientRect(&inner);
  EXPECT_EQ(inner.Width(), 200 - 16);

  // A click on the skin bar's lower arrow scrolls the tree and the bar follows.
  CRect bar_rect;
  frame->m_sbVert.GetClientRect(&bar_rect);
  POINT arrow = Screen(frame->m_sbVert.m_hWnd, 8, bar_rect.bottom - 3);
  harness_.Click(arrow.x, arrow.y);
  EXPECT_EQ(GetScrollPos(tree.m_hWnd, SB_VERT), 1);
  EXPECT_EQ(frame->m_sbVert.Info().nPos, 1);

  // The control moving its own position (a key, a selection) moves the bar at once, without a
  // timer that would wake an idle program to look.
  const uint64_t before = harness_.clock().Now();
  ::SetScrollPos(tree.m_hWnd, SB_VERT, 7, TRUE);
  // No messages are pumped between the call and this check, so the bar has to be updated inside
  // the call itself.
  EXPECT_EQ(frame->m_sbVert.Info().nPos, 7);
  // With SIF_RANGE only the minimum 0 and the maximum 80 count; the zero page and position are
  // ignored.
  SCROLLINFO grown{sizeof(SCROLLINFO), SIF_RANGE, 0, 80, 0, 0, 0};
  ::SetScrollInfo(tree.m_hWnd, SB_VERT, &grown, TRUE);
  EXPECT_EQ(frame->m_sbVert.Info().nMax, 80);
  EXPECT_EQ(harness_.clock().Now(), before);

  tree.DestroyWindow();
  harness_.RunUntilIdle();
  EXPECT_EQ(FindWindowW(nullptr, u"SkinScrollBarFrame"), nullptr);
}

TEST_F(SkinScroll, DestroyingTheParentTakesFrameAndControlOnce) {
  // The tree object stays the test's to delete. The windows go with the parent, but if the frame
  // also freed the control, the delete below would free it twice.
  auto* tree = new CTreeCtrl;
  ASSERT_TRUE(tree->Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 110), &parent_, 33));
  ASSERT_NE(SkinWndScroll(tree, skin_), nullptr);
  harness_.RunUntilIdle();
  parent_.DestroyWindow();  // frame, inner window and tree go in one destruction
  harness_.RunUntilIdle();
  EXPECT_FALSE(IsWindow(tree->m_hWnd));
  delete tree;
}

TEST_F(SkinScroll, SliderValueFollowsThumbOffsetAndDragsPostToTheParent) {
  const std::string dir = plinovo_test::MakeTestFolder("skinslider");
  ASSERT_FALSE(dir.empty());
  const char* names[] = {"track.png", "filled.png", "thumb.png"};
  const int widths[] = {20, 20, 10};
  for (int i = 0; i < 3; ++i) {
    HBITMAP b = SolidBitmap(widths[i], 12, RGB(10 * i, 100, 200));
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(b, dir + "/" + names[i]));
    DeleteObject(b);
  }
  auto path = [&](int i) { return CString((dir + "/" + names[i]).c_str()); };
  CSkinSlider slider;
  ASSERT_TRUE(
      slider.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 110, 20), &parent_, 12));
  ASSERT_TRUE(slider.SetBitmaps(path(0), path(1), path(2)));
  // The thumb is 10 wide and leaves 110 - 10 = 100 pixels of travel, so offset and position are
  // the same number here.
  slider.SetPos(50);
  EXPECT_EQ(slider.GetThumbOffset(), 50);
  EXPECT_EQ(slider.GetPos(), 50);
  // One missing picture fails the call, yet the drag below still runs up to 100.
  EXPECT_FALSE(slider.SetBitmaps(path(0), path(1), u"/nonexistent/thumb.png"));

  // The press at 20 is outside the thumb, which stands at 50, and moves it there at once. The end
  // at 300 lies far beyond the slider, which still gets the move and holds the position at 100;
  // the release reports that value as final.
  POINT a = Screen(slider.m_hWnd, 20, 10), b = Screen(slider.m_hWnd, 300, 10);
  harness_.MouseDown(a.x, a.y);
  harness_.MouseMove(b.x, b.y);
  harness_.MouseUp(b.x, b.y);
  std::vector<std::pair<UINT, UINT>> got;
  for (const auto& s : Log()) got.emplace_back(s.message, s.code);
  EXPECT_EQ(got, (std::vector<std::pair<UINT, UINT>>{{WM_SLIDER_POS_CHANGING, 20},
                                                     {WM_SLIDER_POS_CHANGING, 100},
                                                     {WM_SLIDER_POS_CHANGED, 100}}));
  slider.DestroyWindow();
  // The fixture does not delete the pool, so the test does, after the slider window is gone.
  delete BitmapPool::Instance();
  for (const char* n : names) unlink((dir + "/" + n).c_str());
  // rmdir removes only an empty folder, so the pictures have to go first.
  rmdir(dir.c_str());
}

}  // namespace
