// The bytes and types a window title is written to the desktop with.
#include "platform/present/desktop_title.h"

#include <gtest/gtest.h>

namespace {

// One character outside Latin-1 turns the whole name to UTF-8, so the last row's name equals its
// utf8.
TEST(DesktopTitle, Latin1TitlesAreStringsOthersUtf8AndTheUtf8NameAlwaysUtf8) {
  const struct {
    const char16_t* title;
    bool latin1;
    // For U+00E9 this is the single byte e9 when the title is Latin-1, against c3 a9 in UTF-8.
    const char* name;  // WM_NAME's bytes
    const char* utf8;  // _NET_WM_NAME's bytes
  } cases[] = {
      {u"Plinovo 1.4", true, "Plinovo 1.4", "Plinovo 1.4"},
      {u"", true, "", ""},
      {u"caf\u00e9", true, "caf\xe9", "caf\xc3\xa9"},
      {u"系统提示", false, "\xe7\xb3\xbb\xe7\xbb\x9f\xe6\x8f\x90\xe7\xa4\xba",
       "\xe7\xb3\xbb\xe7\xbb\x9f\xe6\x8f\x90\xe7\xa4\xba"},
      {u"Plinovo 视频", false, "Plinovo \xe8\xa7\x86\xe9\xa2\x91", "Plinovo \xe8\xa7\x86\xe9\xa2\x91"},
  };
  for (const auto& c : cases) {
    const platform::present::DesktopTitleText text = platform::present::EncodeDesktopTitle(c.title);
    // The UTF-8 bytes label a failure because the char16_t title would not print as text.
    EXPECT_EQ(text.latin1, c.latin1) << c.utf8;
    EXPECT_EQ(text.name, c.name) << c.utf8;
    EXPECT_EQ(text.utf8, c.utf8);
  }
}

}  // namespace
