// A paste of another program's text from the X clipboard: a large text, handed over in pieces
// (INCR) as X programs hand large texts over, fills the input up to its limit; an owner that
// never hands its text over costs the paste a bounded wait, one that holds no text pastes
// nothing, and in no case does the person's clipboard change hands. On a private Xvfb, with
// an owner played by a thread of this test on a connection of its own.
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
#include "tests/present/pump_until.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/present/clipboard_owner.h"

namespace {

using plinovo_test::PumpUntil;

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
  using plinovo_test::ClipboardOwner;
  const struct {
    const char* name;
    ClipboardOwner::Way way;
  } owners[] = {{"an owner handing a megabyte over in pieces", ClipboardOwner::kHandsOver},
                {"an owner that never answers", ClipboardOwner::kNeverAnswers},
                {"an owner holding no text", ClipboardOwner::kHoldsNoText}};
  for (const auto& o : owners) {
    SCOPED_TRACE(o.name);
    HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_POPUP | WS_VISIBLE | ES_MULTILINE, 10,
                                10, 300, 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, EM_EXLIMITTEXT, 0, kLimit);
    SetFocus(edit);
    ASSERT_TRUE(PumpUntil(
        harness, [] { return SDL_GetKeyboardFocus() != nullptr; }, 10000));
    ClipboardOwner owner(xvfb.name(), big, o.way);
    ASSERT_TRUE(owner.ok());
    // An owner that never answers is given up on: the paste returns, with nothing pasted; so does
    // a paste of what is no text.
    SendMessageW(edit, WM_PASTE, 0, 0);
    WCHAR text[kLimit + 8] = {};
    const int length = GetWindowTextW(edit, text, kLimit + 8);
    if (o.way == ClipboardOwner::kHandsOver) {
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
