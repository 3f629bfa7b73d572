// Message boxes in a window of their own: the buttons of each type, the default button, the
// wrapped text beside the icon, keys and clicks that answer, and the owner disabled meanwhile.
#include "platform/ctl/message_box_window.h"

#include <functional>
#include <vector>

#include "tests/ctl/ctl_fixture.h"

using namespace ctltest;
using platform::ctl::LayOutMessageBox;
using platform::ctl::MessageBoxLayout;
using platform::wnd::InjectKey;
using platform::wnd::InjectMouse;

namespace {

std::vector<CString> Labels(const MessageBoxLayout& layout) {
  std::vector<CString> out;
  for (const auto& b : layout.buttons) out.push_back(b.label);
  return out;
}

// The text's size is passed in, so the layout is checked without opening a window. In the table
// default_button is an index from 0, and an escape of 0 means that Escape gives no answer.
// MB_DEFBUTTON3 on a box with two buttons falls back to index 0.
TEST(MessageBoxLayoutTest, ButtonsOfEachTypeRightAlignedWithTheChosenDefault) {
  struct Case {
    UINT type;
    std::vector<CString> labels;
    size_t default_button;
    int escape;
  } cases[] = {
      {MB_OK, {u"确定"}, 0, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {u"确定", u"取消"}, 1, IDCANCEL},
      {MB_YESNO, {u"是(&Y)", u"否(&N)"}, 0, 0},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {u"是(&Y)", u"否(&N)", u"取消"}, 2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {u"中止(&A)", u"重试(&R)", u"忽略(&I)"}, 1, 0},
      {MB_RETRYCANCEL | MB_DEFBUTTON3, {u"重试(&R)", u"取消"}, 0, IDCANCEL},  // no third
  };
  for (const Case& c : cases) {
    const MessageBoxLayout layout = LayOutMessageBox(c.type, SIZE{150, 14});
    EXPECT_EQ(Labels(layout), c.labels) << c.type;
    EXPECT_EQ(layout.default_button, c.default_button) << c.type;
    EXPECT_EQ(platform::ctl::MessageBoxEscapeAnswer(c.type), c.escape) << c.type;
    const RECT& last = layout.buttons.back().rect;
    // The last button keeps 12 pixels to the client's right edge. With the loop below, which wants
    // a gap between neighbours, this fixes the row as right-aligned and in reading order.
    EXPECT_EQ(layout.client.cx - last.right, 12) << c.type;
    for (size_t i = 1; i < layout.buttons.size(); ++i)
      EXPECT_LT(layout.buttons[i - 1].rect.right, layout.buttons[i].rect.left);
    EXPECT_LT(layout.text.bottom, last.top);
  }
}

// Each layout differs from the one before in one thing, first the icon and then the text height
// (14 to 80), so a change in size can be put down to that alone.
TEST(MessageBoxLayoutTest, TheIconStandsLeftOfTheTextAndTheBoxGrowsWithTheText) {
  const MessageBoxLayout plain = LayOutMessageBox(MB_OK, SIZE{300, 14});
  const MessageBoxLayout warned = LayOutMessageBox(MB_OK | MB_ICONWARNING, SIZE{300, 14});
  const MessageBoxLayout tall = LayOutMessageBox(MB_OK | MB_ICONWARNING, SIZE{300, 80});
  // A box without an icon leaves the icon's rectangle at 0.
  EXPECT_EQ(plain.icon.right, 0);
  EXPECT_GT(warned.icon.right, 0);
  EXPECT_GE(warned.text.left, warned.icon.right);
  EXPECT_GT(warned.client.cx, plain.client.cx);
  EXPECT_GT(tall.client.cy, warned.client.cy);
  // A one-line text is centred on the icon.
  EXPECT_EQ((warned.text.top + warned.text.bottom) / 2, (warned.icon.top + warned.icon.bottom) / 2);
}

// The hook and the log live outside the fixture, so they are set for each test: the hook sends
// MessageBoxW to the real window and is emptied again afterwards, and the clearing lets a test
// count its own log entries.
class MessageBoxWindow : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    platform::ctl::SetMessageBoxHook(platform::ctl::RunMessageBoxWindow);
    platform::ctl::ClearMessageBoxLog();
  }
  void TearDown() override {
    platform::ctl::SetMessageBoxHook({});
    CtlTest::TearDown();
  }
  static void Press(UINT key) {
    InjectKey(key, true);
    InjectKey(key, false);
  }
  // The box is the active window while it runs.
  static HWND Box() { return GetActiveWindow(); }
  // Must run while the box is up, since the button is looked up in the active window.
  // GetWindowRect gives screen coordinates, and the press and release both land on the button's
  // centre.
  static void ClickButton(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(Box(), id), &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    InjectMouse(x, y, WM_MOUSEMOVE);
    InjectMouse(x, y, WM_LBUTTONDOWN);
    InjectMouse(x, y, WM_LBUTTONUP);
  }
};

// Every case runs a whole box, from MessageBoxW to its answer, and the owner must be enabled and
// active again before the next one starts.
TEST_F(MessageBoxWindow, KeysAndClicksAnswerAsTheBoxTypeSays) {
  struct Case {
    UINT type;
    std::vector<std::function<void()>> steps;
    int want;
  } cases[] = {
      {MB_YESNO, {[] { Press(VK_RETURN); }}, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {[] { Press(VK_RETURN); }}, IDNO},
      {MB_OKCANCEL, {[] { Press(VK_ESCAPE); }}, IDCANCEL},
      {MB_OK, {[] { Press(VK_ESCAPE); }}, IDOK},
      // Escape means nothing without Cancel; Tab moves the focus to the next button.
      {MB_YESNO, {[] { Press(VK_ESCAPE); }, [] { Press(VK_TAB); }, [] { Press(VK_RETURN); }}, IDNO},
      {MB_ABORTRETRYIGNORE, {[] { ClickButton(IDIGNORE); }}, IDIGNORE},
      {MB_YESNOCANCEL, {[] { PostMessageW(Box(), WM_CLOSE, 0, 0); }}, IDCANCEL},
  };
  for (const Case& c : cases) {
    // Queued before the call because MessageBoxW does not return until the box is answered; the
    // steps run from inside it, in order. In the three-step case Escape changes nothing, Tab goes
    // from Yes to No and Return answers IDNO.
    for (const auto& step : c.steps) harness.OnIdle(step);
    EXPECT_EQ(MessageBoxW(top, u"确定要继续吗？", u"提示", c.type), c.want) << c.type;
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_EQ(GetActiveWindow(), top);
  }
  // One entry for each call, seven in all.
  EXPECT_EQ(platform::ctl::MessageBoxLog().size(), std::size(cases));
}

TEST_F(MessageBoxWindow, ShowsCaptionAndWrappedTextCentredOnTheDisabledOwner) {
  // Starts as true so that the check for a disabled owner fails if the idle step never ran.
  bool owner_enabled = true;
  CString caption;
  RECT box{}, text_button{};
  // The box is gone once MessageBoxW returns, so all that is checked later is copied out here, and
  // Return, which ends the box, comes last.
  harness.OnIdle([&] {
    owner_enabled = IsWindowEnabled(top) != FALSE;
    WCHAR buffer[64] = {};
    GetWindowTextW(Box(), buffer, 64);
    caption = buffer;
    GetWindowRect(Box(), &box);
    GetWindowRect(GetDlgItem(Box(), IDOK), &text_button);
    Press(VK_RETURN);
  });
  CString text;
  // Twelve copies of 14 characters make 168 with no space among them, so the wrapping has to break
  // between characters.
  for (int i = 0; i < 12; ++i) text += u"没发现任何视频设备，请检查。";
  EXPECT_EQ(MessageBoxW(top, text, u"视频设置", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_FALSE(owner_enabled);
  EXPECT_EQ(caption, u"视频设置");
  // A long text wraps: the box is far narrower than the text on one line, and taller.
  EXPECT_LE(box.right - box.left, platform::ctl::kMessageBoxTextWidth + 100);
  EXPECT_GT(box.bottom - box.top, 120);
  EXPECT_LT(text_button.right, box.right);
  // Centred on the owner (100, 100, 300 x 200).
  EXPECT_NEAR((box.left + box.right) / 2, 250, 1);
  // The owner's middle is 100 + 300 / 2 = 250 across and 100 + 200 / 2 = 200 down; one pixel is
  // allowed for halving odd sizes.
  EXPECT_NEAR((box.top + box.bottom) / 2, 200, 1);
}

}  // namespace
