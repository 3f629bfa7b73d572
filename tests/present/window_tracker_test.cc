// Which desktop steps follow from the window layer's top-level windows.
#include "platform/present/window_tracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "platform/wnd/damage.h"
#include "platform/wnd/layered_window.h"
#include "platform/wnd/system_metrics.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"

using platform::present::PresentStep;
using platform::present::TakeSnapshot;
using platform::present::WindowSnapshot;
using platform::present::WindowTracker;
using Place = platform::present::WindowTracker::DesktopPlace;

namespace {

COLORREF& FillColour() {
  static COLORREF colour = RGB(255, 0, 0);
  return colour;
}

LRESULT FillingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH brush = CreateSolidBrush(FillColour());
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

HWND MakeTop(DWORD style, int x = 10, int y = 20, int cx = 100, int cy = 60) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FillingProc;
    wc.lpszClassName = u"PresentFilling";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"PresentFilling", u"Title", style, x, y, cx, cy, nullptr, nullptr,
                         nullptr, nullptr);
}

// Steps as short text, e.g. "create show upload raise".
std::string Kinds(const std::vector<PresentStep>& steps, HWND only = nullptr) {
  static const char* const kNames[] = {"create", "destroy", "geometry", "title",     "upload",
                                       "show",   "hide",    "minimize", "restore",   "raise",
                                       "focus",  "shape",   "opacity",  "maximized", "owner"};
  std::string out;
  for (const PresentStep& s : steps) {
    if (only && s.hwnd != only) continue;
    if (!out.empty()) out += ' ';
    out += kNames[s.kind];
  }
  return out;
}

// Through Refresh, as the presenter does: every change these tests make must be seen by a
// pass that may skip reading the windows.
class Tracking : public ::testing::Test {
 protected:
  std::vector<PresentStep> Sync() {
    harness.RunUntilIdle();
    return tracker.Refresh();
  }
  platform::wnd::Harness harness;
  WindowTracker tracker;
};

TEST_F(Tracking, FollowsAWindowThroughItsLife) {
  FillColour() = RGB(255, 0, 0);
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE);
  auto steps = Sync();
  EXPECT_EQ(Kinds(steps), "create show upload focus");
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps[0].hwnd, w);
  EXPECT_EQ(steps[0].rect.left, 10);
  EXPECT_EQ(steps[0].rect.right, 110);
  EXPECT_EQ(steps[0].title, u"Title");
  EXPECT_TRUE(steps[1].rects.empty());  // the whole window
  EXPECT_EQ(Kinds(Sync()), "");         // nothing drawn, nothing sent

  MoveWindow(w, 40, 50, 100, 60, TRUE);  // moved, same size: the desktop keeps the pixels
  steps = Sync();
  EXPECT_EQ(Kinds(steps), "geometry");
  EXPECT_EQ(steps[0].rect.left, 40);
  MoveWindow(w, 40, 50, 120, 60, TRUE);  // resized: new desktop pixels need all of ours
  steps = Sync();
  EXPECT_EQ(Kinds(steps), "geometry upload");
  EXPECT_TRUE(steps[1].rects.empty());

  SetWindowTextW(w, u"房间");
  steps = Sync();
  EXPECT_EQ(Kinds(steps), "title");
  EXPECT_EQ(steps[0].title, u"房间");

  ShowWindow(w, SW_HIDE);
  EXPECT_EQ(Kinds(Sync(), w), "hide");
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(Kinds(Sync(), w), "show upload focus");

  ShowWindow(w, SW_MINIMIZE);
  EXPECT_EQ(Kinds(Sync(), w), "upload minimize");  // it repainted: the desktop may still show it
  ShowWindow(w, SW_RESTORE);
  EXPECT_EQ(Kinds(Sync(), w), "upload restore raise upload focus");  // see the restored-window test

  tracker.MarkDirty(w);  // the desktop lost the pixels (exposed)
  steps = Sync();
  EXPECT_EQ(Kinds(steps), "upload");
  EXPECT_TRUE(steps[0].rects.empty());

  DestroyWindow(w);
  EXPECT_EQ(Kinds(Sync()), "destroy");
  EXPECT_FALSE(tracker.Knows(w));
}

TEST_F(Tracking, WindowRegionsAndLayeredAlphaReachTheDesktopWhenTheyChange) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE);
  Sync();
  // A rounded frame: the region's rectangles in window coordinates.
  SetWindowRgn(w, CreateRoundRectRgn(0, 0, 101, 61, 10, 10), TRUE);
  // The redraw the new shape asks for sends the pixels after it.
  auto steps = Sync();
  ASSERT_EQ(Kinds(steps, w), "shape upload");
  const PresentStep& shape = steps.front();
  EXPECT_TRUE(shape.shaped);
  ASSERT_GT(shape.shape.size(), 2u);
  // The corner is cut, the middle row is whole.
  HRGN same = platform::gdi::CreateRegionFromRects(shape.shape.data(), shape.shape.size());
  EXPECT_FALSE(PtInRegion(same, 0, 0));
  EXPECT_TRUE(PtInRegion(same, 0, 30));
  EXPECT_TRUE(PtInRegion(same, 99, 30));
  DeleteObject(same);
  SetWindowRgn(w, CreateRoundRectRgn(0, 0, 101, 61, 10, 10), FALSE);  // the same shape again
  EXPECT_EQ(Kinds(Sync(), w), "");
  // Outside the shape the point belongs to the windows below, or to none.
  EXPECT_EQ(WindowFromPoint(POINT{10, 20}), nullptr);
  EXPECT_EQ(WindowFromPoint(POINT{10, 50}), w);
  SetWindowRgn(w, nullptr, TRUE);
  steps = Sync();
  ASSERT_EQ(Kinds(steps, w), "shape upload");
  EXPECT_FALSE(steps.front().shaped);

  // Translucency needs WS_EX_LAYERED; taking the style away makes the window opaque again.
  EXPECT_FALSE(SetLayeredWindowAttributes(w, 0, 200, LWA_ALPHA));
  SetWindowLongPtrW(w, GWL_EXSTYLE, GetWindowLongPtrW(w, GWL_EXSTYLE) | WS_EX_LAYERED);
  ASSERT_TRUE(SetLayeredWindowAttributes(w, 0, 200, LWA_ALPHA));
  steps = Sync();
  ASSERT_EQ(Kinds(steps, w), "opacity");
  EXPECT_EQ(steps[0].alpha, 200);
  SetLayeredWindowAttributes(w, RGB(255, 0, 255), 0, LWA_COLORKEY);  // a colour key alone
  EXPECT_EQ(Kinds(Sync(), w), "opacity");
  ASSERT_TRUE(SetLayeredWindowAttributes(w, 0, 120, LWA_ALPHA));
  EXPECT_EQ(Sync()[0].alpha, 120);
  SetWindowLongPtrW(w, GWL_EXSTYLE, GetWindowLongPtrW(w, GWL_EXSTYLE) & ~WS_EX_LAYERED);
  steps = Sync();
  ASSERT_EQ(Kinds(steps, w), "opacity");
  EXPECT_EQ(steps[0].alpha, 255);
}

// Skinned windows set their region once, often before they show and without a redraw: the
// shape must still reach the desktop, ahead of the window showing, and later changes must go
// out although nothing was painted.
TEST_F(Tracking, ShapesAndAlphaGoOutWithoutPainting) {
  HWND w = MakeTop(WS_POPUP, 10, 20, 100, 60);
  SetWindowLongPtrW(w, GWL_EXSTYLE, WS_EX_LAYERED);
  ASSERT_TRUE(SetLayeredWindowAttributes(w, 0, 200, LWA_ALPHA));
  SetWindowRgn(w, CreateRoundRectRgn(0, 0, 101, 61, 10, 10), FALSE);
  EXPECT_EQ(Kinds(Sync(), w), "");  // hidden: no desktop window yet
  ShowWindow(w, SW_SHOWNOACTIVATE);
  auto steps = Sync();
  ASSERT_EQ(Kinds(steps, w), "create shape opacity show upload");
  EXPECT_TRUE(steps[1].shaped);
  EXPECT_EQ(steps[2].alpha, 200);

  SetWindowRgn(w, CreateRectRgn(0, 0, 50, 60), FALSE);
  steps = Sync();
  ASSERT_EQ(Kinds(steps, w), "shape");
  ASSERT_EQ(steps[0].shape.size(), 1u);
  EXPECT_EQ(steps[0].shape[0].right, 50);
  ASSERT_TRUE(SetLayeredWindowAttributes(w, 0, 90, LWA_ALPHA));
  steps = Sync();
  ASSERT_EQ(Kinds(steps, w), "opacity");
  EXPECT_EQ(steps[0].alpha, 90);
  EXPECT_EQ(Kinds(Sync(), w), "");

  // Hidden and shown again: the desktop window kept its shape and alpha, nothing is repeated.
  ShowWindow(w, SW_HIDE);
  Sync();
  ShowWindow(w, SW_SHOWNOACTIVATE);
  EXPECT_EQ(Kinds(Sync(), w), "show upload");
}

TEST_F(Tracking, OnlyTheDrawnRectanglesAreSent) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE);
  Sync();
  // Painted in the same colour: still drawn, still sent (no pixels are compared).
  const RECT a{5, 5, 15, 15};
  InvalidateRect(w, &a, TRUE);
  auto steps = Sync();
  ASSERT_EQ(Kinds(steps), "upload");
  ASSERT_EQ(steps[0].rects.size(), 1u);
  EXPECT_EQ(steps[0].rects[0].left, 5);
  EXPECT_EQ(steps[0].rects[0].bottom, 15);

  // Drawing through a window DC outside any paint counts as well: the DC's whole area.
  HDC dc = GetDC(w);
  SetPixel(dc, 99, 59, RGB(1, 2, 3));
  ReleaseDC(w, dc);
  steps = Sync();
  ASSERT_EQ(Kinds(steps), "upload");
  ASSERT_EQ(steps[0].rects.size(), 1u);
  EXPECT_EQ(steps[0].rects[0].right, 100);
  EXPECT_EQ(steps[0].rects[0].bottom, 60);

  // Two paints of separate parts before the presenter looks: two rectangles.
  const RECT b{50, 40, 60, 50};
  InvalidateRect(w, &a, TRUE);
  UpdateWindow(w);
  InvalidateRect(w, &b, TRUE);
  UpdateWindow(w);
  steps = Sync();
  ASSERT_EQ(Kinds(steps), "upload");
  EXPECT_EQ(steps[0].rects.size(), 2u);

  // Many separate paints stay a few rectangles.
  for (int i = 0; i < 40; ++i) {
    const RECT r{i * 2, 0, i * 2 + 1, 1};
    InvalidateRect(w, &r, FALSE);
    UpdateWindow(w);
  }
  steps = Sync();
  ASSERT_EQ(Kinds(steps), "upload");
  EXPECT_LE(steps[0].rects.size(), 8u);
  EXPECT_EQ(Kinds(Sync()), "");
}

TEST_F(Tracking, HiddenWindowsGetNoDesktopWindowUntilShown) {
  HWND w = MakeTop(WS_POPUP);
  EXPECT_EQ(Kinds(Sync()), "");
  EXPECT_FALSE(tracker.Knows(w));
  DestroyWindow(w);
  EXPECT_EQ(Kinds(Sync()), "");
}

TEST_F(Tracking, OnlyTopLevelWindowsAndDestroyedOnesFirst) {
  HWND a = MakeTop(WS_POPUP | WS_VISIBLE, 0, 0);
  HWND child = CreateWindowExW(0, u"PresentFilling", u"", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, a,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(child);
  Sync();
  EXPECT_FALSE(tracker.Knows(child));

  DestroyWindow(a);
  HWND b = MakeTop(WS_POPUP | WS_VISIBLE, 200, 0);
  auto steps = Sync();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps[0].kind, PresentStep::kDestroy);
  EXPECT_EQ(steps[0].hwnd, a);
  EXPECT_EQ(Kinds(steps, b), "create show upload focus");
}

// A room's login hides the lobby's "entering" box and minimises the lobby at once. A window
// manager told first to minimise the lobby takes the box along and holds it: hidden boxes go
// to the desktop before anything else changes, whatever their place in the order.
TEST_F(Tracking, HiddenWindowsGoBeforeTheirOwnerIsMinimised) {
  HWND lobby = MakeTop(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND box = CreateWindowExW(0, u"PresentFilling", u"", WS_POPUP | WS_VISIBLE, 50, 50, 100, 40,
                             lobby, nullptr, nullptr, nullptr);
  HWND room = MakeTop(WS_POPUP, 20, 20, 300, 200);
  Sync();
  ShowWindow(box, SW_HIDE);
  ShowWindow(room, SW_SHOW);
  ShowWindow(lobby, SW_MINIMIZE);
  const auto steps = Sync();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps[0].kind, PresentStep::kHide);
  EXPECT_EQ(steps[0].hwnd, box);
  EXPECT_EQ(Kinds(steps, box), "hide");
  EXPECT_EQ(Kinds(steps, lobby), "upload minimize");
}

// A dialog shown for another window than before (its owner changed while it was hidden) is
// told its new owner before it shows, so a window manager keeps it with that one; a window
// whose owner stays gets no such step.
TEST_F(Tracking, ADialogShownForAnotherOwnerIsToldItsOwnerBeforeItShows) {
  HWND lobby = MakeTop(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND room = MakeTop(WS_POPUP | WS_VISIBLE, 20, 20, 300, 200);
  HWND dialog = CreateWindowExW(0, u"PresentFilling", u"", WS_POPUP | WS_VISIBLE, 50, 50, 100, 40,
                                lobby, nullptr, nullptr, nullptr);
  // New windows come up a few a pass.
  bool created = false;
  for (int pass = 0; pass < 3 && !created; ++pass)
    created = Kinds(Sync(), dialog).find("create") != std::string::npos;
  ASSERT_TRUE(created);
  ShowWindow(dialog, SW_HIDE);
  Sync();
  SetWindowLongPtrW(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(room));
  ShowWindow(dialog, SW_SHOW);
  const auto steps = Sync();
  EXPECT_EQ(Kinds(steps, dialog).rfind("owner show", 0), 0u) << Kinds(steps);
  for (const PresentStep& step : steps) {
    if (step.kind == PresentStep::kOwner) {
      EXPECT_EQ(step.owner, room);
    }
  }
  ShowWindow(dialog, SW_HIDE);
  Sync();
  ShowWindow(dialog, SW_SHOW);
  EXPECT_EQ(Kinds(Sync(), dialog).find("owner"), std::string::npos);
}

// A window manager raises windows on its own (one clicked, one restored): a window the program
// brings to the top goes up on the desktop although our order already has it there; a window
// only moved stays where the desktop has it.
TEST_F(Tracking, AWindowBroughtToTheTopIsRaisedOnTheDesktop) {
  HWND lobby = MakeTop(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND popup = MakeTop(WS_POPUP, 200, 100, 80, 60);
  SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  Sync();
  MoveWindow(popup, 210, 100, 80, 60, TRUE);
  EXPECT_EQ(Kinds(Sync(), popup), "geometry");
  SetWindowPos(popup, HWND_TOPMOST, 220, 100, 80, 60, SWP_NOACTIVATE);
  const auto steps = Sync();
  EXPECT_EQ(Kinds(steps, popup), "geometry raise upload");
  EXPECT_EQ(Kinds(steps, lobby), "");  // the keyboard stays in the lobby: no focus step either
  EXPECT_EQ(Kinds(Sync()), "");        // asked once, raised once
}

TEST_F(Tracking, OnlyDrawingLeavesTheLayersChangeCountAlone) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE);
  HWND other = MakeTop(WS_POPUP | WS_VISIBLE, 300, 0);
  HWND child = CreateWindowExW(0, u"PresentFilling", u"", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, w,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(child);
  Sync();
  const uint64_t before = platform::wnd::TopLevelChangeCount();
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  HDC dc = GetDC(other);
  SetPixel(dc, 1, 1, RGB(1, 2, 3));
  ReleaseDC(other, dc);
  // A child's changes show only through its top-level window's drawing.
  MoveWindow(child, 8, 8, 20, 20, TRUE);
  SetWindowTextW(child, u"子");
  harness.RunUntilIdle();
  EXPECT_EQ(platform::wnd::TopLevelChangeCount(), before);

  HWND made = nullptr;
  const struct {
    const char* what;
    std::function<void()> change;
  } kChanges[] = {
      {"move", [&] { MoveWindow(w, 30, 30, 100, 60, FALSE); }},
      {"resize", [&] { MoveWindow(w, 30, 30, 90, 60, FALSE); }},
      {"retitle", [&] { SetWindowTextW(w, u"新"); }},
      {"reshape", [&] { SetWindowRgn(w, CreateRectRgn(0, 0, 50, 50), FALSE); }},
      {"restyle", [&] { SetWindowLongPtrW(w, GWL_EXSTYLE, WS_EX_LAYERED); }},
      {"translucent", [&] { SetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA); }},
      {"activate", [&] { SetActiveWindow(w == GetActiveWindow() ? other : w); }},
      {"restack", [&] { SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"hide", [&] { ShowWindow(w, SW_HIDE); }},
      {"show", [&] { ShowWindow(w, SW_SHOWNOACTIVATE); }},
      {"minimise", [&] { ShowWindow(w, SW_MINIMIZE); }},
      {"restore", [&] { ShowWindow(w, SW_RESTORE); }},
      {"create", [&] { made = MakeTop(WS_POPUP); }},
      {"destroy", [&] { DestroyWindow(made); }},
  };
  for (const auto& c : kChanges) {
    const uint64_t at = platform::wnd::TopLevelChangeCount();
    c.change();
    EXPECT_NE(platform::wnd::TopLevelChangeCount(), at) << c.what;
  }
}

TEST_F(Tracking, AfterPassesThatOnlySentDrawingAShownOrMovedWindowIsFollowed) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE);
  HWND later = MakeTop(WS_POPUP, 300, 0);
  Sync();
  const uint64_t changes = platform::wnd::TopLevelChangeCount();
  for (int i = 0; i < 3; ++i) {  // an animation's frames: the drawn rectangle only
    const RECT r{i, 0, i + 4, 4};
    InvalidateRect(w, &r, FALSE);
    auto steps = Sync();
    ASSERT_EQ(Kinds(steps), "upload");
    ASSERT_EQ(steps[0].rects.size(), 1u);
    EXPECT_EQ(steps[0].rects[0].left, i);
    EXPECT_NE(steps[0].surface, nullptr);
  }
  ASSERT_EQ(platform::wnd::TopLevelChangeCount(), changes);  // so those passes read no window
  tracker.MarkDirty(w);                                      // exposed meanwhile: all of it again
  auto steps = Sync();
  ASSERT_EQ(Kinds(steps), "upload");
  EXPECT_TRUE(steps[0].rects.empty());

  ShowWindow(later, SW_SHOWNOACTIVATE);
  MoveWindow(w, 40, 50, 100, 60, FALSE);
  steps = Sync();
  EXPECT_EQ(Kinds(steps, later), "create show upload");
  EXPECT_EQ(Kinds(steps, w), "geometry focus");  // showing may have taken the desktop's focus
  EXPECT_TRUE(tracker.Knows(later));

  // The newly shown window's drawing is sent by the passes after it.
  const RECT r{1, 1, 2, 2};
  InvalidateRect(later, &r, FALSE);
  steps = Sync();
  ASSERT_EQ(Kinds(steps), "upload");
  EXPECT_EQ(steps[0].hwnd, later);
  ShowWindow(later, SW_HIDE);
  EXPECT_EQ(Kinds(Sync()), "hide focus");
}

// What a window heard of its moves, and a place it keeps to whatever it is asked.
struct MoveLog {
  int moves = 0;
  int sizes = 0;
  POINT last_move{};
  std::optional<POINT> keep_at;
};
MoveLog& Moves() {
  static MoveLog log;
  return log;
}

LRESULT MoveLoggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_WINDOWPOSCHANGING && Moves().keep_at) {
    auto* pos = reinterpret_cast<WINDOWPOS*>(l);
    pos->x = Moves().keep_at->x;
    pos->y = Moves().keep_at->y;
  }
  if (m == WM_MOVE) {
    ++Moves().moves;
    Moves().last_move = POINT{static_cast<SHORT>(LOWORD(l)), static_cast<SHORT>(HIWORD(l))};
  }
  if (m == WM_SIZE) ++Moves().sizes;
  return FillingProc(h, m, w, l);
}

HWND MakeMoveLogging(int x, int y, int cx, int cy) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = MoveLoggingProc;
    wc.lpszClassName = u"PresentMoveLogging";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  Moves() = MoveLog{};
  return CreateWindowExW(0, u"PresentMoveLogging", u"Room", WS_POPUP | WS_VISIBLE, x, y, cx, cy,
                         nullptr, nullptr, nullptr, nullptr);
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

std::string RectOf(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return Text(r);
}

TEST_F(Tracking, TheDesktopsOwnMovesAreFollowedAndTheProgramsAreNotSentBack) {
  HWND w = MakeMoveLogging(10, 20, 100, 60);
  Sync();
  Moves() = MoveLog{};  // what creating it said

  // A window manager's move: the window hears it as any move and the desktop is not told again.
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{300, 200, 400, 260}), Place::kFollowed);
  EXPECT_EQ(RectOf(w), "300,200,400,260");
  EXPECT_EQ(Moves().moves, 1);
  EXPECT_EQ(Moves().last_move.x, 300);
  EXPECT_EQ(Moves().sizes, 0);
  EXPECT_EQ(Kinds(Sync()), "");
  // Its resize: new pixels for the new size, and no geometry back.
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{300, 200, 420, 280}), Place::kFollowed);
  EXPECT_EQ(Moves().sizes, 1);
  EXPECT_EQ(Kinds(Sync()), "upload");

  // The program's own moves (a drag by its caption), as the desktop shows them while it
  // catches up: not yet, one of the steps, the last one half done, all done. None of them moves
  // the window back.
  Moves() = MoveLog{};
  for (int x : {310, 320, 330}) {
    MoveWindow(w, x, 210, 120, 80, TRUE);
    EXPECT_EQ(Kinds(Sync()), "geometry");
  }
  MoveWindow(w, 340, 220, 150, 90, TRUE);
  EXPECT_EQ(Kinds(Sync()), "geometry upload");
  const int moves_asked = Moves().moves;
  const RECT reported[] = {
      {300, 200, 420, 280},  // the place before the drag
      {320, 210, 440, 290},  // one of the drag's steps
      {340, 220, 460, 300},  // the last step moved, not yet resized
      {340, 220, 490, 310},  // all done
  };
  for (const RECT& r : reported) EXPECT_EQ(tracker.FollowDesktop(w, r), Place::kOwn);
  EXPECT_EQ(RectOf(w), "340,220,490,310");
  EXPECT_EQ(Moves().moves, moves_asked);
  EXPECT_EQ(Kinds(Sync()), "");

  // A place the program did not ask for while its request is on the way: the window manager
  // put the window elsewhere (kept it on the screen), and the window follows.
  MoveWindow(w, -500, 220, 150, 90, TRUE);
  EXPECT_EQ(Kinds(Sync()), "geometry");
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{0, 220, 150, 310}), Place::kFollowed);
  EXPECT_EQ(RectOf(w), "0,220,150,310");
  EXPECT_EQ(Kinds(Sync()), "");
  // The answer to a request the desktop already overtook changes nothing either.
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{0, 220, 150, 310}), Place::kOwn);

  // A window that keeps its place answers the desktop once; the desktop's echo of that answer
  // ends it (no back and forth).
  Moves().keep_at = POINT{50, 60};
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{500, 400, 650, 490}), Place::kFollowed);
  EXPECT_EQ(RectOf(w), "50,60,200,150");
  auto steps = Sync();
  ASSERT_EQ(Kinds(steps), "geometry");
  EXPECT_EQ(Text(steps[0].rect), "50,60,200,150");
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{500, 400, 650, 490}), Place::kOwn);
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{50, 60, 200, 150}), Place::kOwn);
  EXPECT_EQ(Kinds(Sync()), "");
  Moves().keep_at.reset();

  // Hidden or minimised, the window is the program's to place.
  ShowWindow(w, SW_MINIMIZE);
  Sync();
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{0, 0, 150, 90}), Place::kIgnored);
  ShowWindow(w, SW_HIDE);
  Sync();
  EXPECT_EQ(tracker.FollowDesktop(w, RECT{0, 0, 150, 90}), Place::kIgnored);
  EXPECT_EQ(RectOf(w), "50,60,200,150");
  DestroyWindow(w);
}

TEST_F(Tracking, AWindowFillingTheWorkAreaIsMaximisedOnTheDesktop) {
  const RECT work = platform::wnd::WorkArea();
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE, work.left, work.top, work.right - work.left,
                   work.bottom - work.top);
  // Told before it shows, so that a window manager never takes it for a full-screen window.
  auto steps = Sync();
  ASSERT_EQ(Kinds(steps), "create maximized show upload focus");
  EXPECT_TRUE(steps[1].maximized);
  // Restored: no longer maximised before it is moved (a window manager keeps a maximised
  // window where it is); maximised again before it is moved to fill the work area, so that it
  // never covers the screen unmaximised, as a full-screen window does.
  MoveWindow(w, 20, 30, 300, 200, TRUE);
  steps = Sync();
  ASSERT_EQ(Kinds(steps), "maximized geometry upload");
  EXPECT_FALSE(steps[0].maximized);
  MoveWindow(w, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
  steps = Sync();
  ASSERT_EQ(Kinds(steps), "maximized geometry upload");
  EXPECT_TRUE(steps[0].maximized);
  // Hidden and shown again, it keeps the state (the desktop window carries it when shown).
  ShowWindow(w, SW_HIDE);
  Sync();
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(Kinds(Sync(), w), "show upload focus");
  DestroyWindow(w);
}

TEST(Tracker, NewWindowsAreCreatedBottomUp) {
  // Snapshots are topmost first; the desktop stacks windows in creation order.
  const HWND top = reinterpret_cast<HWND>(1), bottom = reinterpret_cast<HWND>(2);
  std::vector<WindowSnapshot> snap(2);
  snap[0].hwnd = top;
  snap[1].hwnd = bottom;
  for (auto& s : snap) s.visible = true;
  WindowTracker tracker;
  auto steps = tracker.Update(snap);
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].hwnd, bottom);
  EXPECT_EQ(steps[3].hwnd, top);
}

// A room, its dialog and the lobby as the window layer stacks them (topmost first).
std::vector<WindowSnapshot> Desk(std::initializer_list<HWND> order, HWND active) {
  std::vector<WindowSnapshot> snap;
  for (HWND h : order) {
    WindowSnapshot s;
    s.hwnd = h;
    s.visible = true;
    s.active = h == active;
    snap.push_back(s);
  }
  return snap;
}

// Passes until every shown window has its desktop window.
void Settle(WindowTracker& tracker, const std::vector<WindowSnapshot>& snap) {
  for (int pass = 0; pass < 100; ++pass) {
    tracker.Update(snap);
    if (!tracker.WindowsLeftOut()) return;
  }
  ADD_FAILURE() << "windows still left out";
}

// A room opening a dozen windows at once: they come up a few a pass, bottom first, each whole;
// the ones left out get nothing until their turn (not stacked, not focused), and an owned
// window waits for its owner.
TEST(Tracker, ManyNewWindowsComeUpAFewAPass) {
  constexpr size_t kCount = 5;
  static_assert(WindowTracker::kMostCreatesAPass < kCount);
  const HWND room = reinterpret_cast<HWND>(100);
  std::vector<HWND> order;  // topmost first
  for (size_t i = 0; i < kCount; ++i) order.push_back(reinterpret_cast<HWND>(kCount - i));
  order.push_back(room);
  std::vector<WindowSnapshot> snap;
  for (HWND h : order) {
    WindowSnapshot s;
    s.hwnd = h;
    s.visible = true;
    s.active = h == order.front();
    s.owner = h == room ? nullptr : room;
    snap.push_back(s);
  }
  WindowTracker tracker;
  std::vector<HWND> created;
  for (int pass = 0; pass < 10 && created.size() < order.size(); ++pass) {
    const auto steps = tracker.Update(snap);
    size_t creates = 0;
    for (const PresentStep& s : steps) {
      if (s.kind == PresentStep::kCreate) {
        ++creates;
        created.push_back(s.hwnd);
        EXPECT_EQ(Kinds(steps, s.hwnd).rfind("create show upload", 0), 0u);
      } else {
        // Nothing goes to a window the desktop does not have yet.
        EXPECT_TRUE(tracker.Knows(s.hwnd));
      }
    }
    EXPECT_LE(creates, WindowTracker::kMostCreatesAPass);
    EXPECT_EQ(tracker.WindowsLeftOut(), created.size() < order.size());
    // The active window takes the keyboard once it is on the desktop.
    const bool active_created = creates > 0 && created.back() == order.front();
    EXPECT_EQ(Kinds(steps).find("focus") != std::string::npos, active_created);
  }
  EXPECT_EQ(created, std::vector<HWND>(order.rbegin(), order.rend()));
  EXPECT_FALSE(tracker.WindowsLeftOut());
  EXPECT_EQ(Kinds(tracker.Update(snap)), "");
}

TEST(Tracker, TheDesktopIsRestackedToOurOrderAndFocusFollowsTheActiveWindow) {
  const HWND lobby = reinterpret_cast<HWND>(1), room = reinterpret_cast<HWND>(2),
             seal = reinterpret_cast<HWND>(3);
  WindowTracker tracker;
  Settle(tracker, Desk({seal, room, lobby}, seal));
  EXPECT_EQ(Kinds(tracker.Update(Desk({seal, room, lobby}, seal))), "");

  // The lobby was clicked: it comes on top and takes the keyboard.
  auto steps = tracker.Update(Desk({lobby, seal, room}, lobby));
  EXPECT_EQ(Kinds(steps), "raise upload focus");
  EXPECT_EQ(steps[0].hwnd, lobby);
  EXPECT_EQ(steps[2].hwnd, lobby);

  // The room was clicked: the room and then its dialog go above the lobby, whose pixels the
  // desktop may have lost are sent whole.
  steps = tracker.Update(Desk({seal, room, lobby}, room));
  EXPECT_EQ(Kinds(steps), "raise upload raise upload focus");
  EXPECT_EQ(steps[0].hwnd, room);
  EXPECT_EQ(steps[2].hwnd, seal);
  EXPECT_TRUE(steps[3].rects.empty());
  EXPECT_EQ(steps[4].hwnd, room);

  // A dialog closed: no restacking for the rest; the desktop may have moved its keyboard focus,
  // so the active window takes it again.
  steps = tracker.Update(Desk({room, lobby}, room));
  EXPECT_EQ(Kinds(steps), "destroy focus");
  EXPECT_EQ(steps[1].hwnd, room);

  // A menu shown above the room (never active): the room keeps the keyboard all the same.
  const HWND menu = reinterpret_cast<HWND>(4);
  steps = tracker.Update(Desk({menu, room, lobby}, room));
  EXPECT_EQ(Kinds(steps), "create show upload focus");
  EXPECT_EQ(steps[3].hwnd, room);
}

// The close-room question, owned by the lobby and answered 取消 with the room chosen again: the
// room is asked for the keyboard before the box goes, so no window manager hands the keyboard
// to the box's owner as the box goes (and the box's owner, chosen, is asked as early).
TEST(Tracker, TheWindowChosenAsADialogGoesIsAskedForTheKeyboardFirst) {
  const HWND lobby = reinterpret_cast<HWND>(1), room = reinterpret_cast<HWND>(2),
             box = reinterpret_cast<HWND>(3);
  for (const bool owner_chosen : {false, true}) {
    SCOPED_TRACE(owner_chosen ? "the owner chosen" : "another window chosen");
    WindowTracker tracker;
    auto asking = Desk({box, lobby, room}, box);
    asking[0].owner = lobby;
    Settle(tracker, asking);
    auto answered = Desk({box, lobby, room}, owner_chosen ? lobby : room);
    answered[0].visible = false;
    const auto steps = tracker.Update(answered);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0].kind, PresentStep::kFocus) << Kinds(steps);
    EXPECT_EQ(steps[0].hwnd, owner_chosen ? lobby : room);
    EXPECT_EQ(Kinds(steps, box), "hide");
  }
}

// The lobby, minimised while a room is open, restored and activated by a click: it is raised
// over the room, since restoring it need not bring it up on the desktop.
TEST(Tracker, ARestoredWindowIsRaisedToItsPlaceInOurOrder) {
  const HWND lobby = reinterpret_cast<HWND>(1), room = reinterpret_cast<HWND>(2);
  WindowTracker tracker;
  auto snap = Desk({room, lobby}, room);
  tracker.Update(snap);
  snap[1].iconic = true;
  EXPECT_EQ(Kinds(tracker.Update(snap)), "upload minimize");
  auto steps = tracker.Update(Desk({lobby, room}, lobby));
  EXPECT_EQ(Kinds(steps), "upload restore raise upload focus");
  EXPECT_EQ(steps[2].hwnd, lobby);
  EXPECT_EQ(Kinds(tracker.Update(Desk({lobby, room}, lobby))), "");
}

TEST(Tracker, AnOwnedWindowIsCreatedForItsOwner) {
  const HWND room = reinterpret_cast<HWND>(1), seal = reinterpret_cast<HWND>(2);
  auto snap = Desk({seal, room}, seal);
  snap[0].owner = room;
  WindowTracker tracker;
  auto steps = tracker.Update(snap);
  ASSERT_EQ(Kinds(steps), "create show upload create show upload focus");
  EXPECT_EQ(steps[3].hwnd, seal);
  EXPECT_EQ(steps[3].owner, room);
}

}  // namespace
