// A paste of another program's text from the X clipboard, read off the window thread: a large
// text, handed over in pieces (INCR) as X programs hand large texts over, fills the input up to
// its limit; an owner that never hands its text over holds nothing up; one that holds no text
// pastes nothing; each says so, and in no case does the person's clipboard change hands. On a
// private Xvfb, with an owner played by a thread of this test on a connection of its own.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ctl/clipboard.h"
#include "platform/ctl/richedit.h"
#include "platform/present/present.h"
#include "platform/wnd/CWnd.h"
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

// The paste's notices, as the input's parent receives them.
class NoticeParent : public CWnd {
 public:
  std::vector<UINT> codes;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_COMMAND && HIWORD(wparam) >= EN_PASTEUNREADABLE &&
        HIWORD(wparam) <= EN_PASTENOANSWER)
      codes.push_back(HIWORD(wparam));
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

std::u16string TextOf(HWND edit) {
  std::vector<WCHAR> text(70000);
  const int length = GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
  return std::u16string(text.data(), static_cast<size_t>(std::max(length, 0)));
}

// Ctrl+V and the keys typed right after it, as the loop hands them to the input.
void PasteAndType(HWND edit, const std::u16string& typed) {
  PostMessageW(edit, WM_CHAR, 22, 0);
  for (char16_t c : typed) PostMessageW(edit, WM_CHAR, c, 0);
}

// Another program's text is read off the window thread: a paste from an owner that never answers
// holds nothing up, and the keys typed after it go in at once; the failure comes later, as a
// notice of its own. A text of 8 MB handed over in pieces (as X programs hand large texts over)
// goes in up to the input's limit, before what was typed meanwhile, and says it was cut; one
// that is no text pastes nothing and says so. In no case does the clipboard change hands.
TEST(DesktopPaste, APasteNeverHoldsTheInputAndTakesNoMoreThanItHolds) {
  plinovo_test::PrivateXvfb xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  plinovo_test::ScopedEnv display_name("DISPLAY", xvfb.name().c_str()),
      wayland("WAYLAND_DISPLAY", nullptr), headless("PLINOVO_HEADLESS", nullptr),
      driver("SDL_VIDEODRIVER", "x11");
  platform::wnd::Harness harness;
  ASSERT_TRUE(platform::present::Attach());
  // The inputs that take a paste are rich edits (the chat input among them).
  ASSERT_TRUE(platform::ctl::RegisterRichEditClass());
  constexpr size_t kLimit = 32767;  // a rich edit's own

  // 8 MB of Chinese text, numbered so the part taken can be checked.
  std::string big;
  std::u16string expected;
  for (int i = 0; big.size() < (8u << 20); ++i) {
    const std::string number = std::to_string(i);
    big += "第" + number + "行，";
    if (expected.size() < kLimit)
      expected += u"第" + std::u16string(number.begin(), number.end()) + u"行，";
  }
  expected.resize(kLimit);
  using plinovo_test::ClipboardOwner;
  const struct {
    const char* name;
    ClipboardOwner::Way way;
    UINT told;  // the notice the paste ends with
  } owners[] = {
      {"an owner handing 8 MB over in pieces", ClipboardOwner::kHandsOver, EN_PASTETOOLARGE},
      {"an owner that never answers", ClipboardOwner::kNeverAnswers, EN_PASTENOANSWER},
      {"an owner holding no text", ClipboardOwner::kHoldsNoText, EN_PASTENOTTEXT}};
  for (const auto& o : owners) {
    SCOPED_TRACE(o.name);
    NoticeParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 100),
                                nullptr, 0));
    HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10,
                                10, 300, 60, parent.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    ASSERT_TRUE(PumpUntil(
        harness, [] { return SDL_GetKeyboardFocus() != nullptr; }, 10000));
    ClipboardOwner owner(xvfb.name(), big, o.way);
    ASSERT_TRUE(owner.ok());
    PasteAndType(edit, u"ok");
    harness.RunUntilIdle();
    // The keys went in without waiting for the owner (who takes up to seconds, or for ever).
    if (o.way != ClipboardOwner::kHandsOver) {
      EXPECT_EQ(TextOf(edit), u"ok");
      if (o.way == ClipboardOwner::kNeverAnswers) {
        EXPECT_TRUE(parent.codes.empty()) << "the keys went in only once the paste had ended";
      }
    }
    ASSERT_TRUE(PumpUntil(
        harness, [&] { return !parent.codes.empty(); }, 15000))
        << "the paste never ended";
    EXPECT_EQ(parent.codes, std::vector<UINT>{o.told});
    if (o.way == ClipboardOwner::kHandsOver) {
      const std::u16string text = TextOf(edit);
      EXPECT_EQ(text.size(), kLimit);
      EXPECT_EQ(text.substr(0, kLimit - 2), expected.substr(0, kLimit - 2));
      EXPECT_EQ(text.substr(kLimit - 2), u"ok") << "the keys typed after the paste come after it";
      EXPECT_TRUE(PumpUntil(
          harness, [&] { return owner.finished(); }, 5000))
          << "the transfer was left half done";
    } else {
      EXPECT_EQ(TextOf(edit), u"ok");
    }
    // Whatever the paste met, the clipboard is still the other program's.
    Display* look = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(XGetSelectionOwner(look, XInternAtom(look, "CLIPBOARD", False)), owner.window());
    XCloseDisplay(look);
    DestroyWindow(edit);
    parent.DestroyWindow();
    harness.RunUntilIdle();
  }
  platform::present::Detach();
}

}  // namespace
