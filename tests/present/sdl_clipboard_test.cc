// Text crossing to and from the desktop's clipboard: CR LF in the program, LF on the desktop.
#include "platform/present/sdl_clipboard.h"

#include <gtest/gtest.h>

namespace {

TEST(SdlClipboard, LineEndsAndUtf8CrossBothWays) {
  struct Case {
    std::u16string program;
    std::string desktop;
  };
  const Case cases[] = {
      {u"", ""},
      {u"one line", "one line"},
      {u"你好\r\n[/12] there", "\xE4\xBD\xA0\xE5\xA5\xBD\n[/12] there"},
      {u"a\r\n\r\nb\r\n", "a\n\nb\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::present::ClipboardTextForDesktop(c.program), c.desktop);
    EXPECT_EQ(platform::present::ClipboardTextFromDesktop(c.desktop), c.program);
  }
  // A lone CR stays; a CR LF from another program is not doubled.
  EXPECT_EQ(platform::present::ClipboardTextForDesktop(u"a\rb"), "a\rb");
  EXPECT_EQ(platform::present::ClipboardTextFromDesktop("a\r\nb"), u"a\r\nb");
}

}  // namespace
