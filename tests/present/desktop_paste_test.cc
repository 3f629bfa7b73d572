// A paste of another program's text from the X clipboard: a large text, handed over in pieces
// (INCR) as X programs hand large texts over, fills the input up to its limit; an owner that
// never hands its text over costs the paste a bounded wait, and in neither case does the
// person's clipboard change hands. On a private Xvfb, with an owner played by a thread of this
// test on a connection of its own.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/ctl/clipboard.h"
#include "platform/ctl/richedit.h"
#include "platform/present/present.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"
#include "tests/present/private_xvfb.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool PumpUntil(platform::wnd::Harness& harness, const std::function<bool()>& done, int ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
  while (std::chrono::steady_clock::now() < deadline) {
    harness.RunUntilIdle();
    platform::present::Pump();
    if (done()) return true;
    poll(nullptr, 0, 10);
  }
  return false;
}

// Another program holding the clipboard: it hands `text` over in pieces of `piece` bytes, or,
// when `answers` is false, never answers at all.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::string& display_name, std::string text, bool answers)
      : text_(std::move(text)), answers_(answers) {
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    incr_ = XInternAtom(display_, "INCR", False);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ClipboardOwner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  ::Window window() const { return window_; }
  bool finished() const { return finished_; }

 private:
  static constexpr size_t kPiece = 64 * 1024;

  void Serve() {
    ::Window requestor = 0;
    Atom property = 0;
    size_t sent = 0;
    bool sending = false;
    while (!stop_) {
      if (XPending(display_) == 0) {
        pollfd wait{ConnectionNumber(display_), POLLIN, 0};
        poll(&wait, 1, 20);
        continue;
      }
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == SelectionRequest && answers_) {
        const XSelectionRequestEvent& request = e.xselectionrequest;
        XSelectionEvent notice{};
        notice.type = SelectionNotify;
        notice.requestor = request.requestor;
        notice.selection = request.selection;
        notice.target = request.target;
        notice.time = request.time;
        notice.property = None;
        if (request.target == utf8_) {
          requestor = request.requestor;
          property = request.property;
          // Told of the requestor's deletes, which ask for the next piece.
          XSelectInput(display_, requestor, PropertyChangeMask);
          const long size = static_cast<long>(text_.size());
          XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&size), 1);
          notice.property = property;
          sent = 0;
          sending = true;
        }
        XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&notice));
        XFlush(display_);
      } else if (e.type == PropertyNotify && sending && e.xproperty.window == requestor &&
                 e.xproperty.atom == property && e.xproperty.state == PropertyDelete) {
        const size_t n = std::min(kPiece, text_.size() - sent);
        XChangeProperty(display_, requestor, property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data() + sent),
                        static_cast<int>(n));
        XFlush(display_);
        sent += n;
        if (n == 0) {
          sending = false;
          finished_ = true;
        }
      }
    }
  }

  std::string text_;
  bool answers_;
  Display* display_ = nullptr;
  ::Window window_ = 0;
  Atom clipboard_ = 0, utf8_ = 0, incr_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
};

TEST(DesktopPaste, ALargeTextFillsTheInputToItsLimitAndTheClipboardStaysTheOwners) {
  plinovo_test::PrivateXvfb xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  plinovo_test::ScopedEnv display_name("DISPLAY", xvfb.name().c_str()),
      wayland("WAYLAND_DISPLAY", nullptr), headless("PLINOVO_HEADLESS", nullptr),
      driver("SDL_VIDEODRIVER", "x11");
  platform::wnd::Harness harness;
  ASSERT_TRUE(platform::present::Attach());
  // The inputs that take a paste are rich edits (the chat input among them).
  ASSERT_TRUE(platform::ctl::RegisterRichEditClass());
  constexpr int kLimit = 1000;

  // About a megabyte of Chinese text, numbered so the part taken can be checked.
  std::string big;
  std::u16string expected;
  for (int i = 0; big.size() < (1u << 20); ++i) {
    const std::string number = std::to_string(i);
    big += "第" + number + "行，";
    expected += u"第" + std::u16string(number.begin(), number.end()) + u"行，";
  }
  const struct {
    const char* name;
    bool answers;
  } owners[] = {{"an owner handing a megabyte over in pieces", true},
                {"an owner that never answers", false}};
  for (const auto& o : owners) {
    SCOPED_TRACE(o.name);
    HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_POPUP | WS_VISIBLE | ES_MULTILINE, 10,
                                10, 300, 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, EM_EXLIMITTEXT, 0, kLimit);
    SetFocus(edit);
    ASSERT_TRUE(PumpUntil(
        harness, [] { return SDL_GetKeyboardFocus() != nullptr; }, 10000));
    ClipboardOwner owner(xvfb.name(), big, o.answers);
    ASSERT_TRUE(owner.ok());
    // An owner that never answers is given up on: the paste returns, with nothing pasted.
    SendMessageW(edit, WM_PASTE, 0, 0);
    WCHAR text[kLimit + 8] = {};
    const int length = GetWindowTextW(edit, text, kLimit + 8);
    if (o.answers) {
      EXPECT_EQ(length, kLimit);
      EXPECT_EQ(std::u16string(text, static_cast<size_t>(length)), expected.substr(0, kLimit));
      EXPECT_TRUE(PumpUntil(
          harness, [&] { return owner.finished(); }, 5000))
          << "the transfer was left half done";
    } else {
      EXPECT_EQ(length, 0);
    }
    // Whatever the paste met, the clipboard is still the other program's.
    Display* look = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(XGetSelectionOwner(look, XInternAtom(look, "CLIPBOARD", False)), owner.window());
    XCloseDisplay(look);
    DestroyWindow(edit);
    harness.RunUntilIdle();
  }
  platform::present::Detach();
}

}  // namespace
