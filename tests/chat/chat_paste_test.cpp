// Pasting another program's text into the room's chat input, through the X clipboard on a
// private Xvfb, as the person pastes (Ctrl+V, or the input's menu): a text handed over in
// pieces fills the input up to its limit and is told to be cut; an owner that never hands its
// text over, or that holds no text, pastes nothing. Each is told as a notice line in the room's
// private chat view, never in a box that would take the keys the person types on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/ctl/menu.h"
#include "platform/ctl/message_box.h"
#include "platform/present/present.h"
#include "platform/wnd/input.h"
#include "room/chat/CChatWnd.h"
#include "tests/present/private_xvfb.h"
#include "tests/present/pump_until.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include "tests/present/clipboard_owner.h"

namespace {

using plinovo_test::ClipboardOwner;
using plinovo_test::PumpUntil;

// Whether the X server's keyboard went to a window (no window manager runs: only the program
// moves it from where the server starts it).
bool KeyboardOnAWindow(Display* look) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(look, &focus, &revert);
  return focus != None && focus != PointerRoot && focus != DefaultRootWindow(look);
}

// How many times `part` is in `text`.
int Occurrences(const CString& text, const char16_t* part) {
  int n = 0;
  for (int at = text.Find(part); at >= 0; at = text.Find(part, at + 1)) ++n;
  return n;
}

TEST(ChatPaste, AFailedPasteIsToldInTheRoomAndALargeOneFillsTheInputToItsLimit) {
  plinovo_test::PrivateXvfb xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  plinovo_test::ScopedEnv display_name("DISPLAY", xvfb.name().c_str()),
      wayland("WAYLAND_DISPLAY", nullptr), headless("PLINOVO_HEADLESS", nullptr),
      driver("SDL_VIDEODRIVER", "x11");
  room_test::RoomFixture f;
  ASSERT_TRUE(platform::present::Attach());
  f.host_.ShowWindow(SW_SHOW);
  CRichEditEx& input = f.room_->m_chatWnd.input();
  input.SetFocus();
  Display* look = XOpenDisplay(xvfb.name().c_str());
  ASSERT_NE(look, nullptr);
  ASSERT_TRUE(PumpUntil(
      f.harness_, [&] { return KeyboardOnAWindow(look); }, 10000))
      << "the room's window never had the keyboard";
  f.harness_.RunUntilIdle();
  platform::present::Pump();

  std::string big;
  while (big.size() < (1u << 20)) big += "一段很长的文字，";
  const long limit = input.GetLimitText();
  const struct {
    const char* name;
    ClipboardOwner::Way way;
    bool by_menu;          // the input's 粘贴 item, else Ctrl+V
    const char16_t* told;  // words of the notice line the room shows
  } owners[] = {
      {"an owner that never answers", ClipboardOwner::kNeverAnswers, false,
       u"粘贴失败：复制内容的程序没有应答"},
      {"an owner holding no text", ClipboardOwner::kHoldsNoText, false,
       u"粘贴失败：剪贴板中的内容不是文字"},
      // The program's own clipboard is empty now: the menu offers the other program's text.
      {"an owner handing a megabyte over in pieces", ClipboardOwner::kHandsOver, true,
       u"复制的文字太长：只粘贴了输入框能容纳的部分"},
  };
  for (const auto& o : owners) {
    SCOPED_TRACE(o.name);
    input.SetWindowText(u"typed");
    input.SetSel(-1, -1);
    ClipboardOwner owner(xvfb.name(), big, o.way);
    ASSERT_TRUE(owner.ok());
    platform::ctl::ClearMessageBoxLog();
    const CString before = f.ViewSource(kChatView1);
    if (o.by_menu) {
      bool offered = false;
      platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& r) {
        const UINT paste = platform::ctl::FindMenuCommand(r.menu, u"粘贴");
        offered = paste != 0 && (GetMenuState(r.menu, paste, MF_BYCOMMAND) & MF_GRAYED) == 0;
        return paste;
      });
      input.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
      platform::ctl::SetPopupMenuHook(nullptr);
      EXPECT_TRUE(offered) << "the menu did not offer the other program's text";
    } else {
      // The person presses Ctrl+V in the input.
      platform::wnd::InjectKey(VK_CONTROL, true);
      f.harness_.Key('V');
      platform::wnd::InjectKey(VK_CONTROL, false);
    }
    // The other program's text is read on a thread of its own and comes some time after the
    // paste (an owner that never answers is given up on only after seconds): the room's loop
    // runs until the room tells how the paste ended.
    CString view;
    ASSERT_TRUE(PumpUntil(
        f.harness_,
        [&] {
          view = f.ViewSource(kChatView1);
          return Occurrences(view, u"【提示】") > Occurrences(before, u"【提示】");
        },
        15000))
        << "the room never told how the paste ended";
    EXPECT_EQ(Occurrences(view, u"【提示】"), Occurrences(before, u"【提示】") + 1)
        << "told more than once";
    EXPECT_EQ(Occurrences(view, o.told), Occurrences(before, o.told) + 1)
        << platform::Utf16ToUtf8(view.Mid(before.GetLength()).view());
    EXPECT_TRUE(platform::ctl::MessageBoxLog().empty())
        << "a box took the keys meant for the input";
    CString text;
    input.GetWindowText(text);
    if (o.way == ClipboardOwner::kHandsOver) {
      EXPECT_EQ(text.GetLength(), limit);
      EXPECT_EQ(text.Find(u"typed一段很长的文字，一段"), 0);
    } else {
      EXPECT_EQ(text, CString(u"typed"));
    }
  }
  XCloseDisplay(look);
  platform::present::Detach();
}

}  // namespace
