// Windows: creation and destruction order, the tree, geometry and window procedures.
#include <gtest/gtest.h>

#include "platform/wnd/test_harness.h"
#include "tests/wnd/recorder.h"

using namespace wndtest;

namespace {

// The harness is a member, so it exists before SetUp and outlives TearDown. Clearing at both ends
// keeps a hook or log entries from leaking into the next test.
class WindowTree : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  void TearDown() override { ClearLog(); }
  platform::wnd::Harness harness;
};

TEST_F(WindowTree, CreationSendsNcCreateCalcSizeCreateSizeMove) {
  HWND top = MakeTop(10, 20, 200, 100);
  ASSERT_TRUE(top);
  // Messages of other kinds may come in between; only the relative order of these five is checked.
  // A repeat of one of them would still fail the comparison.
  auto seq = Picked({WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE});
  std::vector<UINT> kinds;
  for (auto& p : seq) kinds.push_back(p.second);
  EXPECT_EQ(kinds, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 10);
  // Top 20 plus height 100.
  EXPECT_EQ(r.bottom, 120);
  wchar_t dummy = 0;
  (void)dummy;
  WCHAR text[16];
  // The count leaves out the terminating null.
  EXPECT_EQ(GetWindowTextW(top, text, 16), 3);
  EXPECT_EQ(std::u16string(text), u"top");
}

TEST_F(WindowTree, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  HWND top = MakeTop(0, 0, 100, 100);
  HWND a = MakeChild(top, 1, 0, 0, 10, 10);
  HWND a1 = MakeChild(a, 11, 0, 0, 5, 5);
  HWND b = MakeChild(top, 2, 20, 0, 10, 10);
  // The child a is passed as the owner, not top, to show that ownership moves up to the top-level
  // window.
  HWND owned = CreateWindowExW(0, RecorderClass(), u"owned", WS_POPUP, 0, 0, 10, 10, a, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(owned);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);  // a popup is owned by the parent's top level
  EXPECT_EQ(GetParent(owned), top);
  ClearLog();
  ASSERT_TRUE(DestroyWindow(top));
  auto seq = Picked({WM_DESTROY, WM_NCDESTROY});
  // After the owned window has gone completely, WM_DESTROY walks down the tree (top, a, a1, b)
  // while the whole tree still exists. WM_NCDESTROY then comes back up: a1 before its parent a,
  // then b, and top last.
  std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY}, {owned, WM_NCDESTROY},                       // owned windows first
      {top, WM_DESTROY},   {a, WM_DESTROY},       {a1, WM_DESTROY}, {b, WM_DESTROY},
      {a1, WM_NCDESTROY},  {a, WM_NCDESTROY},     {b, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(seq, expected);
  for (HWND h : {top, a, a1, b, owned}) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessageW(a, WM_USER, 0, 0));  // a stale handle is not a window any more
}

TEST_F(WindowTree, TreeRelationsZOrderAndIds) {
  HWND top = MakeTop(0, 0, 100, 100);
  HWND c1 = MakeChild(top, 101, 0, 0, 10, 10);
  HWND c2 = MakeChild(top, 102, 0, 0, 10, 10);
  HWND c3 = MakeChild(top, 103, 0, 0, 10, 10);
  // Children are kept in creation order: the first is at the top of the z-order.
  EXPECT_EQ(GetWindow(top, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetDlgItem(top, 103), c3);
  EXPECT_EQ(GetDlgCtrlID(c2), 102);
  EXPECT_EQ(GetParent(c2), top);
  EXPECT_TRUE(IsChild(top, c3));
  // The three moves give c3 c1 c2, then c1 c2 c3, then c1 c3 c2. In the last one the second
  // argument is the window that c3 is placed behind.
  SetWindowPos(c3, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), c3);
  SetWindowPos(c3, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(c1, GW_HWNDLAST), c3);
  SetWindowPos(c3, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c3);

  std::vector<HWND> seen;
  // The lambda captures nothing, so it converts to a plain callback pointer, and the vector has to
  // travel through the LPARAM. Returning TRUE keeps the enumeration going.
  EnumChildWindows(
      top, [](HWND h, LPARAM p) { reinterpret_cast<std::vector<HWND>*>(p)->push_back(h); return TRUE; },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen.size(), 3u);

  HWND other = MakeTop(0, 0, 10, 10);
  // SetParent returns the former parent. The id belongs to the child, so 102 is found under the
  // new parent afterwards.
  EXPECT_EQ(SetParent(c2, other), top);
  EXPECT_EQ(GetParent(c2), other);
  EXPECT_FALSE(IsChild(top, c2));
  EXPECT_EQ(GetDlgItem(other, 102), c2);
}

TEST_F(WindowTree, TopMostBandStaysAbove) {
  HWND a = MakeTop(0, 0, 10, 10);
  HWND b = MakeTop(0, 0, 10, 10);
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(nullptr), a);
  // Both windows are plain at first, so only the topmost flag given to a can keep b from reaching
  // the front here.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(nullptr), a);  // HWND_TOP does not pass a topmost window
  EXPECT_TRUE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(WindowTree, ClientAreaFollowsNcCalcSizeAndCoordinatesConvert) {
  HWND top = MakeTop(100, 50, 200, 150, WS_POPUP | WS_VISIBLE | WS_BORDER);
  RECT c;
  GetClientRect(top, &c);
  // WS_BORDER takes one pixel on each side: 200 - 2 = 198 and 150 - 2 = 148.
  EXPECT_EQ(c.right, 198);
  EXPECT_EQ(c.bottom, 148);
  HWND child = MakeChild(top, 1, 10, 20, 50, 50);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  // Window position, then the parent's border, then the child's position within the parent's
  // client area: 111 across and 71 down.
  EXPECT_EQ(p.x, 100 + 1 + 10);
  EXPECT_EQ(p.y, 50 + 1 + 20);
  ScreenToClient(top, &p);
  // The client area of top begins at 101 on the screen, so 111 comes back as 10.
  EXPECT_EQ(p.x, 10);
  POINT q{5, 5};
  MapWindowPoints(child, top, &q, 1);
  // Mapping between the two client areas just adds the child's position, 5 + 10 and 5 + 20; the
  // border of top plays no part.
  EXPECT_EQ(q.x, 15);
  EXPECT_EQ(q.y, 25);
  RECT wr;
  GetWindowRect(child, &wr);
  EXPECT_EQ(wr.left, 111);
  EXPECT_EQ(wr.right, 161);
}

TEST_F(WindowTree, SetWindowPosSendsMoveAndSizeOnlyForWhatChanged) {
  HWND top = MakeTop(0, 0, 100, 100);
  // The rows run in order on one window, so each starts from the geometry the previous one left.
  // Row two ignores its 10,10 because of SWP_NOMOVE, and row four repeats row three to show that
  // unchanged values send neither message.
  struct Case {
    int x, y, cx, cy;
    UINT flags;
    int moves, sizes;
  } cases[] = {
      {10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER, 1, 0},
      {10, 10, 50, 60, SWP_NOMOVE | SWP_NOZORDER, 0, 1},
      {20, 30, 70, 80, SWP_NOZORDER, 1, 1},
      {20, 30, 70, 80, SWP_NOZORDER, 0, 0},  // nothing changes
  };
  for (const Case& c : cases) {
    ClearLog();
    SetWindowPos(top, nullptr, c.x, c.y, c.cx, c.cy, c.flags | SWP_NOACTIVATE);
    EXPECT_EQ(Count(top, WM_MOVE), c.moves) << c.x << "," << c.cx;
    EXPECT_EQ(Count(top, WM_SIZE), c.sizes) << c.x << "," << c.cx;
    // Expected once for every row, even the one that changes nothing.
    EXPECT_EQ(Count(top, WM_WINDOWPOSCHANGED), 1);
  }
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 20);
  // The third row's geometry remains: top 30 plus height 80.
  EXPECT_EQ(r.bottom, 110);
  ClearLog();
  ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_EQ(Count(top, WM_SHOWWINDOW), 1);
  SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_EQ(GetActiveWindow(), top);  // shown without SWP_NOACTIVATE: activated
}

TEST_F(WindowTree, VisibilityNeedsEveryParent) {
  // The top window lacks WS_VISIBLE while the child has it, so the child's own style is set but it
  // still counts as hidden. Showing the parent alone is enough to change the answer.
  HWND top = MakeTop(0, 0, 100, 100, WS_POPUP);
  HWND child = MakeChild(top, 1, 0, 0, 10, 10);
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(child));
}

LRESULT g_log_prefix_calls = 0;
WNDPROC g_previous = nullptr;
// Forwards every message to the replaced procedure and adds 100 to one result, so the caller can
// tell that both procedures ran. g_previous has to be set before a message gets here.
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) {
    ++g_log_prefix_calls;
    return CallWindowProcW(g_previous, h, m, w, l) + 100;
  }
  return CallWindowProcW(g_previous, h, m, w, l);
}

TEST_F(WindowTree, SubclassingChainsToThePreviousProcedure) {
  HWND top = MakeTop(0, 0, 10, 10);
  TestHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER + 1) return false;
    *r = 7;
    return true;
  };
  g_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  EXPECT_EQ(g_previous, &RecordingProc);
  // SubclassProc passes the message to RecordingProc, whose hook answers 7, and adds 100 on the
  // way back.
  EXPECT_EQ(SendMessageW(top, WM_USER + 1, 0, 0), 107);
  EXPECT_EQ(g_log_prefix_calls, 1);
  SetWindowLongPtrW(top, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtrW(top, GWLP_USERDATA), 1234);
}

TEST_F(WindowTree, FindWindowByClassAndTitle) {
  HWND top = MakeTop(0, 0, 10, 10);
  SetWindowTextW(top, u"房间");
  EXPECT_EQ(FindWindowW(u"testrecorder", u"房间"), top);  // class names ignore case
  // A null class name matches on the title alone.
  EXPECT_EQ(FindWindowW(nullptr, u"房间"), top);
  EXPECT_EQ(FindWindowW(u"TestRecorder", u"other"), nullptr);
  EXPECT_EQ(FindWindowW(u"NoSuchClass", nullptr), nullptr);
}

// The desktop reads titles and shapes on every pass: the kept text is read without asking the
// window, a long one is cut to the buffer, and a region's box tells whether there is one.
TEST_F(WindowTree, KeptTextAndRegionBoxAreReadWithoutAskingTheWindow) {
  HWND top = MakeTop(0, 0, 40, 30);
  SetWindowTextW(top, u"房间 lobby");
  TestHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_GETTEXT && m != WM_GETTEXTLENGTH) return false;
    *r = 0;
    return true;
  };
  ClearLog();
  WCHAR text[32];
  // Two Chinese characters, a space and five letters make 8 UTF-16 units, without the null.
  EXPECT_EQ(InternalGetWindowText(top, text, 32), 8);
  EXPECT_EQ(std::u16string(text), u"房间 lobby");
  // A buffer of 3 holds two characters and the terminating null.
  EXPECT_EQ(InternalGetWindowText(top, text, 3), 2);
  EXPECT_EQ(std::u16string(text), u"房间");
  // With no window the result is 0, and the buffer is still terminated, so the text from the
  // previous call does not linger.
  EXPECT_EQ(InternalGetWindowText(nullptr, text, 32), 0);
  EXPECT_EQ(text[0], 0);
  // RecordingProc logs every message it gets, so an empty pick shows that the window was never
  // asked.
  EXPECT_TRUE(Picked({WM_GETTEXT, WM_GETTEXTLENGTH}).empty());

  RECT box{1, 2, 3, 4};
  // ERROR here means that the window has no region, which sets it apart from a region with an
  // empty box.
  EXPECT_EQ(GetWindowRgnBox(top, &box), ERROR);
  HRGN shape = CreateRectRgn(5, 6, 25, 16);
  // A successful call hands the region over to the system, so the test must not delete shape.
  SetWindowRgn(top, shape, FALSE);
  EXPECT_EQ(GetWindowRgnBox(top, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.bottom, 16);
}

TEST_F(WindowTree, BadCreationsFailCleanly) {
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  // A WS_CHILD window without a parent is refused.
  EXPECT_EQ(CreateWindowExW(0, RecorderClass(), u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  TestHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  ClearLog();
  // This has to follow ClearLog, which removes the hook. Answering WM_CREATE with -1 makes the
  // creation fail.
  TestHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  EXPECT_EQ(MakeTop(0, 0, 10, 10), nullptr);
  ASSERT_FALSE(Log().empty());
  // MakeTop returned null, so the handle of the refused window is taken from the first logged
  // message.
  EXPECT_EQ(Count(Log().front().hwnd, WM_NCDESTROY), 1);  // a refused window is torn down
}

}  // namespace
