// CSkinButton / CButtonEx: strip quarters, painted states under injected input, the focus
// mark, leave detection on the virtual clock, double clicks, tooltips.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_worker.h"
#include "platform/wnd/test_harness.h"
#include "shell/BitmapPool.h"
#include "tests/picture_budgets.h"
#include "tests/ui/UiTestParent.h"
#include "ui/CSkinButton.h"

namespace {

const COLORREF kQuarter[4] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90)};

// A 4-state strip of 4 x (40 x 20) pictures, one flat colour each, saved as a PNG.
std::string MakeStrip(const COLORREF (&colours)[4] = kQuarter,
                      const std::string& name = "ui_buttons_strip.png") {
  const std::string path = testing::TempDir() + name;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 160, 20);
  HGDIOBJ old = SelectObject(mem, bmp);
  for (int q = 0; q < 4; ++q) {
    RECT r{q * 40, 0, q * 40 + 40, 20};
    HBRUSH b = CreateSolidBrush(colours[q]);
    FillRect(mem, &r, b);
    DeleteObject(b);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(platform::gdi::SaveBitmapPng(bmp, path));
  DeleteObject(bmp);
  return path;
}

class SkinButton : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Make(100, 100, 200, 100));
    ASSERT_TRUE(button.Create(u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 30), &parent, 42));
    harness.RunUntilIdle();
  }
  void TearDown() override { BitmapPool::Instance()->Clear(); }
  COLORREF Pixel(int x, int y) {
    harness.RunUntilIdle();
    HDC dc = GetDC(button);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(button, dc);
    return c;
  }
  platform::wnd::Harness harness;
  UiTestParent parent;
  CSkinButton button;
};

TEST_F(SkinButton, StripQuartersFollowStateCountAndPressedLock) {
  // A strip 188 wide: frames at 0, 47, 94, 141.
  struct Probe : CSkinButton {
    void Set(int width, int states) {
      m_nStripWidth = width;
      m_nStates = states;
    }
  } probe;
  probe.Set(188, 4);
  const int expected[4] = {0, 47, 94, 141};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(probe.SourceX(s), expected[s]) << s;
  probe.SetPressed(TRUE);
  const int locked[4] = {94, 94, 94, 141};  // the disabled picture still wins
  for (int s = 0; s < 4; ++s) EXPECT_EQ(probe.SourceX(s), locked[s]) << s;
  probe.Set(188, 1);
  EXPECT_EQ(probe.SourceX(1), 0);
  probe.Set(188, 3);
  EXPECT_EQ(probe.SourceX(0), -1);
}

TEST_F(SkinButton, PaintsTheQuarterOfEachStateAndClicks) {
  ASSERT_TRUE(button.SetBitmap(CString(MakeStrip().c_str()), 4));
  EXPECT_EQ(button.StripWidth(), 160);
  button.Invalidate();
  EXPECT_EQ(Pixel(5, 5), kQuarter[0]);
  harness.MouseMove(100 + 20, 100 + 20);
  EXPECT_TRUE(button.IsHover());
  EXPECT_EQ(Pixel(5, 5), kQuarter[1]);
  harness.MouseDown(100 + 20, 100 + 20);
  EXPECT_TRUE(button.IsHeld());
  EXPECT_EQ(Pixel(5, 5), kQuarter[2]);
  harness.MouseUp(100 + 20, 100 + 20);
  EXPECT_EQ(parent.Count(42, BN_CLICKED), 1);
  EXPECT_EQ(Pixel(5, 5), kQuarter[1]);
  button.EnableWindow(FALSE);
  EXPECT_EQ(Pixel(5, 5), kQuarter[3]);
  button.EnableWindow(TRUE);
  button.SetPressed(TRUE);
  button.Invalidate();
  EXPECT_EQ(Pixel(5, 5), kQuarter[2]);
  EXPECT_TRUE(harness.SavePng(parent, testing::TempDir() + "ui_buttons_pressed.png"));
}

// A pooled strip counts against the budget of decoded pictures: another window's picture can
// take its room when it was shown longest ago; the button keeps its size and, at its next
// paint, the strip is read again and draws the same quarters. A strip the budget cannot hold
// beside the pictures shown now paints nothing, and comes at a paint a second later.
TEST_F(SkinButton, AStripTheBudgetLetGoIsReadAgainAtTheNextPaint) {
  using platform::gdi::PictureBudget;
  constexpr size_t kStripBytes = 160 * 20 * 4;
  PictureBudget& budget = platform::gdi::Pictures();
  ASSERT_TRUE(
      button.SetBitmap(CString(MakeStrip(kQuarter, "ui_buttons_strip_kept.png").c_str()), 4));
  button.Invalidate();
  EXPECT_EQ(Pixel(5, 5), kQuarter[0]);
  const plinovo_test::ScopedDecodedPictureRoom room(budget.charged() + kStripBytes / 2);
  harness.Advance(PictureBudget::kPinnedMs);
  bool other_let_go = false;
  PictureBudget::Id other = budget.Charge(kStripBytes, PictureBudget::Holder::kWindowThread,
                                          [&] { other_let_go = true; });
  ASSERT_NE(other, 0u) << "the strip, shown longest ago, made room";
  EXPECT_EQ(button.StripWidth(), 160);
  harness.Advance(PictureBudget::kPinnedMs);
  harness.MouseMove(100 + 20, 100 + 20);
  EXPECT_EQ(Pixel(5, 5), kQuarter[1]) << "read again when the button painted";
  EXPECT_TRUE(other_let_go) << "for it, the other picture shown longest ago went";
  budget.Release(other);

  // No room beside pictures shown now: a new button's strip paints nothing, and the log says so.
  CSkinButton second;
  ASSERT_TRUE(second.Create(u"", WS_CHILD | WS_VISIBLE, CRect(60, 10, 100, 30), &parent, 43));
  harness.Advance(PictureBudget::kPinnedMs);
  other = budget.Charge(budget.limit() - budget.charged() + kStripBytes / 2,
                        PictureBudget::Holder::kWindowThread, [] {});
  ASSERT_NE(other, 0u);
  const std::string path = MakeStrip(kQuarter, "ui_buttons_strip_refused.png");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(second.SetBitmap(CString(path.c_str()), 4));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(path), std::string::npos) << log;
  EXPECT_EQ(second.StripWidth(), 160) << "laid out by its size";
  const auto second_pixel = [&] {
    harness.RunUntilIdle();
    HDC dc = GetDC(second);
    const COLORREF c = GetPixel(dc, 5, 5);
    ReleaseDC(second, dc);
    return c;
  };
  second.Invalidate();
  for (const COLORREF quarter : kQuarter) EXPECT_NE(second_pixel(), quarter);
  budget.Release(other);
  harness.Advance(PictureBudget::kPinnedMs);
  second.Invalidate();
  EXPECT_EQ(second_pixel(), kQuarter[0]);
}

// A strip the window thread could not decode within its budget (a busy machine) is decoded by
// the picture worker, and the button shows it once that is done, without being asked again.
TEST_F(SkinButton, AStripHandedToThePictureWorkerAppearsWhenItIsDecoded) {
  const std::string path = MakeStrip(kQuarter, "ui_buttons_strip_late.png");
  {
    const plinovo_test::ScopedPictureBudgets spent(1, plinovo_test::kUnreachedBudgetNs);
    ASSERT_TRUE(button.SetBitmap(CString(path.c_str()), 4));
  }
  EXPECT_EQ(button.StripWidth(), 160) << "its size is known from its header at once";
  button.Invalidate();
  ASSERT_TRUE(platform::gdi::WaitForPictureWorker(60'000));
  EXPECT_EQ(Pixel(5, 5), kQuarter[0]);
  harness.MouseMove(100 + 20, 100 + 20);
  EXPECT_EQ(Pixel(5, 5), kQuarter[1]);
}

TEST_F(SkinButton, MissingStripPaintsTheButtonFace) {
  button.SetBitmap(u"/no/such/strip.bmp", 4);
  EXPECT_EQ(button.StripWidth(), 0);
  button.Invalidate();
  EXPECT_EQ(Pixel(5, 5), GetSysColor(COLOR_BTNFACE));
  button.EnableWindow(FALSE);
  EXPECT_EQ(Pixel(5, 5), RGB(233, 233, 233));
}

// A disabled button reads as one: its caption is dimmed on the strip's disabled picture as on
// the plain face.
TEST_F(SkinButton, DisabledCaptionIsDimmed) {
  button.SetWindowText(u"更改");  // in the 40 x 20 face of the strip's pictures
  auto darkest = [&] {
    harness.RunUntilIdle();
    HDC dc = GetDC(button);
    int least = 255 * 3;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        least = std::min(least, GetRValue(c) + GetGValue(c) + GetBValue(c));
      }
    ReleaseDC(button, dc);
    return least;
  };
  const COLORREF light[4] = {RGB(250, 250, 250), RGB(240, 240, 255), RGB(230, 230, 230),
                             RGB(235, 235, 235)};
  for (const std::string& strip :
       {MakeStrip(light, "ui_buttons_light.png"), std::string("/no/such/strip.bmp")}) {
    button.SetBitmap(CString(platform::Utf8ToUtf16(strip).c_str()), 4);
    button.EnableWindow(TRUE);
    button.Invalidate();
    EXPECT_LT(darkest(), 3 * 60) << strip << ": the live caption is not dark";
    button.EnableWindow(FALSE);
    const int dimmed = darkest();
    EXPECT_GT(dimmed, 3 * 90) << strip << ": the disabled caption is drawn as a live one";
    EXPECT_LT(dimmed, 3 * 180) << strip << ": no caption drawn";
  }
}

// A top-level window that keeps the focus where it is when it gains or loses the activation,
// so the activation can change under a focused button.
struct FocusKeepingParent : UiTestParent {
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_ACTIVATE) return 0;
    return UiTestParent::WindowProc(message, wparam, lparam);
  }
};

std::vector<COLORREF> Face(platform::wnd::Harness& harness, HWND button) {
  harness.RunUntilIdle();
  std::vector<COLORREF> pixels;
  HDC dc = GetDC(button);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) pixels.push_back(GetPixel(dc, x, y));
  ReleaseDC(button, dc);
  return pixels;
}

TEST(SkinButtonFocus, MarkShowsOnTheFocusedTabStopOfTheActiveWindowOnly) {
  platform::wnd::Harness harness;
  FocusKeepingParent parent;
  ASSERT_TRUE(parent.Make(100, 100, 200, 100));
  const CString strip(MakeStrip().c_str());
  CSkinButton first, second, untabbed;
  ASSERT_TRUE(
      first.Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 50, 30), &parent, 1));
  ASSERT_TRUE(
      second.Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(60, 10, 100, 30), &parent, 2));
  ASSERT_TRUE(untabbed.Create(u"", WS_CHILD | WS_VISIBLE, CRect(110, 10, 150, 30), &parent, 3));
  for (CSkinButton* b : {&first, &second, &untabbed}) b->SetBitmap(strip, 4);
  parent.SetActiveWindow();
  const std::vector<COLORREF> plain = Face(harness, first);
  ASSERT_EQ(plain, Face(harness, second));
  ASSERT_EQ(plain[5 * 40 + 5], kQuarter[0]);

  // The mark: every other pixel of a rectangle 3 pixels inside the edge, inverted.
  const COLORREF inverted = kQuarter[0] ^ 0x00FFFFFFu;
  first.SetFocus();
  std::vector<COLORREF> marked = Face(harness, first);
  EXPECT_EQ(marked[3 * 40 + 3], inverted);
  EXPECT_EQ(marked[3 * 40 + 4], kQuarter[0]);
  EXPECT_EQ(marked[16 * 40 + 36], inverted);
  EXPECT_EQ(marked[10 * 40 + 20], kQuarter[0]);  // the face inside stays as it was
  EXPECT_EQ(marked[2 * 40 + 2], kQuarter[0]);    // and so does the border outside

  // The mark follows the focus and leaves nothing behind.
  second.SetFocus();
  EXPECT_EQ(Face(harness, first), plain);
  EXPECT_EQ(Face(harness, second), marked);
  untabbed.SetFocus();
  EXPECT_EQ(Face(harness, second), plain);
  EXPECT_EQ(Face(harness, untabbed), plain);

  // The focus stays on the button while its window loses and regains the activation.
  second.SetFocus();
  FocusKeepingParent other;
  ASSERT_TRUE(other.Make(400, 100, 100, 100));
  other.SetActiveWindow();
  ASSERT_EQ(::GetFocus(), second.m_hWnd);
  EXPECT_EQ(Face(harness, second), plain);
  parent.SetActiveWindow();
  EXPECT_EQ(Face(harness, second), marked);
  EXPECT_TRUE(harness.SavePng(parent, testing::TempDir() + "ui_buttons_focus.png"));

  // A disabled button shows no mark even where it still holds the focus.
  second.EnableWindow(FALSE);
  EXPECT_EQ(Face(harness, second)[3 * 40 + 3], kQuarter[3]);
  BitmapPool::Instance()->Clear();
}

TEST_F(SkinButton, LeavingOntoAnotherWindowEndsHoverWithin50Ms) {
  UiTestParent other;
  ASSERT_TRUE(other.Make(400, 100, 100, 100));
  harness.MouseMove(100 + 20, 100 + 20);
  EXPECT_TRUE(button.IsHover());
  harness.MouseMove(450, 150);  // the button hears nothing of this
  EXPECT_TRUE(button.IsHover());
  harness.Advance(50);
  EXPECT_FALSE(button.IsHover());
}

TEST_F(SkinButton, DoubleClickCountsAsTwoClicks) {
  harness.DoubleClick(100 + 20, 100 + 20);
  EXPECT_EQ(parent.Count(42, BN_CLICKED), 2);
}

TEST_F(SkinButton, EmptyToolTipIsCreatedAndDeactivatedOnEntry) {
  button.SetToolTipText(nullptr);
  ASSERT_TRUE(button.ToolTip().GetSafeHwnd());
  harness.MouseMove(100 + 20, 100 + 20);
  const auto* rec = platform::ctl::GetToolTipRecord(button.ToolTip());
  ASSERT_NE(rec, nullptr);
  EXPECT_FALSE(rec->active);
  EXPECT_GE(rec->relayed, 1);
  harness.MouseMove(100 + 150, 100 + 80);
  harness.Advance(50);
  button.SetToolTipText(u"关闭");
  harness.MouseMove(100 + 20, 100 + 20);
  EXPECT_TRUE(rec->active);
  CString text;
  button.ToolTip().GetText(text, &button);
  EXPECT_EQ(text, u"关闭");
}

}  // namespace
