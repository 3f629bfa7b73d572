// CWnd: message-map dispatch, commands and notifications from children, reflection,
// subclassing, PostNcDestroy and PreTranslateMessage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wnd/CWndDC.h"
#include "platform/wnd/test_harness.h"
#include "tests/wnd/recorder.h"

namespace {

// Small CWnd subclasses receive harness input or directly sent messages, and their handlers append
// a line of text to this one shared list. Comparing the list afterwards checks which handlers ran,
// with what arguments and in which order, while values that handlers return come back through
// SendMessage. The fixture clears the list before each test, and some tests clear it again between
// steps to leave out earlier entries. Recorder windows with a log of their own serve where the
// message has to be seen arriving at a plain window.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

constexpr UINT kUserMsg = WM_USER + 50;
// 0x10403 does not fit in 16 bits: cut to a WORD it would become 0x0403 and miss its map entry.
constexpr UINT kBigMsg = 0x10400 + 3;

class CBaseTestWnd : public CWnd {
 public:
  int created = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    ++created;
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnLButtonDown(UINT flags, CPoint point) {
    Calls().push_back("base-down " + std::to_string(point.x) + "," + std::to_string(point.y) +
                      ((flags & MK_LBUTTON) ? " L" : ""));
  }
  afx_msg void OnTimer(UINT_PTR id) { Calls().push_back("timer " + std::to_string(id)); }
  afx_msg LRESULT OnUser(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w + l); }
  afx_msg LRESULT OnBig(WPARAM, LPARAM) { return 99; }
  afx_msg void OnButton() { Calls().push_back("button"); }
  afx_msg void OnRange(UINT id) { Calls().push_back("range " + std::to_string(id)); }
  afx_msg void OnSplitterMove(NMHDR* nm, LRESULT* result) {
    Calls().push_back("notify " + std::to_string(nm->code));
    *result = 5;
  }
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    Calls().push_back(dc && dc->GetSafeHdc() ? "erase dc" : "erase null");
    return TRUE;
  }
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    HBRUSH brush = CreateSolidBrush(RGB(9, 8, 7));
    FillRect(dc.GetSafeHdc(), &r, brush);
    DeleteObject(brush);
  }
  DECLARE_MESSAGE_MAP()
};

// Entries pair a message, command or notification with a handler; the second argument names the
// class whose map is searched when no entry here matches. The command range includes both ends, so
// 200 and 210 match and 211 does not.
BEGIN_MESSAGE_MAP(CBaseTestWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_MESSAGE(kUserMsg, OnUser)
  ON_MESSAGE(kBigMsg, OnBig)
  ON_BN_CLICKED(100, OnButton)
  ON_COMMAND_RANGE(200, 210, OnRange)
  ON_NOTIFY(0x401, 300, OnSplitterMove)
END_MESSAGE_MAP()

class CDerivedTestWnd : public CBaseTestWnd {
 protected:
  // The search stops at this class's entry, so the base handler runs only through the explicit
  // call below.
  afx_msg void OnLButtonDown(UINT flags, CPoint point) {
    Calls().push_back("derived-down");
    CBaseTestWnd::OnLButtonDown(flags, point);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedTestWnd, CBaseTestWnd)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A control that handles its own notifications when they come back reflected.
class CReflectingChild : public CWnd {
 public:
  bool pass_on = false;

 protected:
  // TRUE ends the notification here; FALSE lets it go on to the parent's map.
  afx_msg BOOL OnClickedReflect() {
    Calls().push_back("reflected click");
    return pass_on ? FALSE : TRUE;
  }
  afx_msg void DrawItem(LPDRAWITEMSTRUCT dis) {
    Calls().push_back("draw item " + std::to_string(dis->CtlID));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingChild, CWnd)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClickedReflect)
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

class CWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    wndtest::ClearLog();
  }
  platform::wnd::Harness harness;
};

TEST_F(CWndTest, MessageMapsDispatchFromTheMostDerivedClassDown) {
  CDerivedTestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, u"w", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr,
                         nullptr));
  EXPECT_EQ(w.created, 1);
  EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
  // The first paint is still pending until the queue runs. OnPaint draws without logging, so the
  // erase is the single entry.
  harness.RunUntilIdle();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"erase dc"}));
  Calls().clear();
  // Screen point 110,120 less the window origin 100,100 gives the client point 10,20 that the
  // handlers log.
  harness.Click(110, 120);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"derived-down", "base-down 10,20 L"}));
  EXPECT_EQ(w.SendMessage(kUserMsg, 3, 4), 7);
  EXPECT_EQ(w.SendMessage(kBigMsg), 99);
  Calls().clear();
  w.SetTimer(9, 100, nullptr);
  harness.Advance(100);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"timer 9"}));
  // Unmapped messages reach the default procedure: text is kept by DefWindowProc.
  w.SetWindowText(u"标题");
  CString text;
  w.GetWindowText(text);
  EXPECT_EQ(text, CString(u"标题"));
}

TEST_F(CWndTest, CommandsAndNotificationsFromChildrenReachTheParentMap) {
  CBaseTestWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 100));
  EXPECT_EQ(parent.GetDlgItem(100), &child);
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), reinterpret_cast<LPARAM>(child.m_hWnd));
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(100, BN_DOUBLECLICKED),
                     reinterpret_cast<LPARAM>(child.m_hWnd));  // not mapped
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(205, 0), 0);       // a menu command in the range
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(211, 0), 0);       // outside it
  // The fields are the sender, its id and the code, and the map needs both id and code to match.
  // With id 301 no handler runs, so nothing sets a result and 0 comes back.
  NMHDR nm{child.m_hWnd, 300, 0x401};
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&nm)), 5);
  nm.idFrom = 301;
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 301, reinterpret_cast<LPARAM>(&nm)), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"button", "range 205", "notify 1025"}));
}

TEST_F(CWndTest, ReflectedNotificationsGoToTheControlFirst) {
  CBaseTestWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  CReflectingChild child;
  ASSERT_TRUE(child.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 100));
  // The control's handle travels in lparam, and reflection uses it to find the child object before
  // the parent's own map is tried.
  const LPARAM from = reinterpret_cast<LPARAM>(child.m_hWnd);
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), from);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"reflected click"}));
  Calls().clear();
  child.pass_on = true;  // the _EX form can let the parent see it too
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), from);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"reflected click", "button"}));
  Calls().clear();
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = 100;
  dis.hwndItem = child.m_hWnd;
  EXPECT_EQ(parent.SendMessage(WM_DRAWITEM, 100, reinterpret_cast<LPARAM>(&dis)), TRUE);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"draw item 100"}));
}

// Must be created with new, since it deletes itself once its window is gone. The flag has to
// outlive the object because the destructor writes through the pointer.
class CSelfDeleting : public CWnd {
 public:
  explicit CSelfDeleting(bool* gone) : gone_(gone) {}
  ~CSelfDeleting() override { *gone_ = true; }

 protected:
  void PostNcDestroy() override { delete this; }

 private:
  bool* gone_;
};

TEST_F(CWndTest, PostNcDestroyRunsWhenTheWindowGoes) {
  bool gone = false;
  auto* w = new CSelfDeleting(&gone);
  ASSERT_TRUE(w->CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // Saved first: after the destroy call w dangles, and m_hWnd can no longer be read through it.
  HWND h = w->m_hWnd;
  ::DestroyWindow(h);
  EXPECT_TRUE(gone);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);

  CWnd stack_wnd;
  ASSERT_TRUE(stack_wnd.CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  HWND sh = stack_wnd.m_hWnd;
  // A plain CWnd is not deleted with its window: its handle is cleared and the object stays valid
  // on the stack.
  stack_wnd.DestroyWindow();
  EXPECT_EQ(stack_wnd.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(sh));
  {
    CWnd scoped;
    ASSERT_TRUE(scoped.CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    sh = scoped.m_hWnd;
  }
  EXPECT_FALSE(IsWindow(sh));  // the object took its window with it
}

class CSubclasser : public CWnd {
 protected:
  afx_msg LRESULT OnUser(WPARAM, LPARAM) {
    Calls().push_back("subclass");
    return Default() + 1000;  // the original procedure answers underneath
  }
  void PreSubclassWindow() override { Calls().push_back("pre-subclass"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSubclasser, CWnd)
  ON_MESSAGE(kUserMsg, OnUser)
END_MESSAGE_MAP()

TEST_F(CWndTest, SubclassWindowChainsToTheOriginalProcedure) {
  HWND h = wndtest::MakeTop(0, 0, 10, 10);
  wndtest::TestHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != kUserMsg) return false;
    *r = 1;
    return true;
  };
  // FromHandle supplies a temporary object for a window that no CWnd is bound to; the permanent
  // lookup finds none until SubclassWindow binds sub.
  CWnd* temp = CWnd::FromHandle(h);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  CSubclasser sub;
  ASSERT_TRUE(sub.SubclassWindow(h));
  EXPECT_EQ(CWnd::FromHandle(h), &sub);
  // The hook's 1 comes back through Default() and gains 1000 on the way out; a plain 1 would mean
  // that the subclass was bypassed.
  EXPECT_EQ(SendMessageW(h, kUserMsg, 0, 0), 1001);
  EXPECT_EQ(wndtest::Count(h, kUserMsg), 1);
  EXPECT_EQ(sub.UnsubclassWindow(), h);
  EXPECT_EQ(SendMessageW(h, kUserMsg, 0, 0), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"pre-subclass", "subclass"}));
}

class CEscapeEater : public CWnd {
 public:
  // TRUE consumes the message before it is translated or dispatched. The test is for the key press
  // alone, so the matching release still passes.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
      Calls().push_back("eaten");
      return TRUE;
    }
    return FALSE;
  }
};

TEST_F(CWndTest, PreTranslateWalksUpFromTheTargetWindow) {
  CEscapeEater top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  // The child is a recorder window with no CWnd bound to it here, so the walk has to reach top
  // before the key can be eaten.
  HWND edit = wndtest::MakeChild(top.m_hWnd, 5, 0, 0, 10, 10);
  SetFocus(edit);
  wndtest::ClearLog();
  harness.Key(VK_ESCAPE);
  harness.Key(VK_RETURN);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"eaten"}));
  EXPECT_EQ(wndtest::Count(edit, WM_KEYDOWN), 1);  // only Enter got through
  EXPECT_EQ(wndtest::Count(edit, WM_KEYUP), 2);
}

TEST_F(CWndTest, PaintThroughCPaintDC) {
  CBaseTestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr));
  const std::string path = ::testing::TempDir() + "/wnd_cpaintdc.png";
  ASSERT_TRUE(platform::wnd::SaveWindowPng(w.m_hWnd, path));
  CClientDC dc(&w);
  // The brush fills the whole client area, so 5,5 stands for any point in it.
  EXPECT_EQ(GetPixel(dc.GetSafeHdc(), 5, 5), RGB(9, 8, 7));
  std::remove(path.c_str());
}

}  // namespace
