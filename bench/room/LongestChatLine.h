// The longest chat text the protocol carries (4,096 characters, the font fields included), as
// a VIP may type it: words, ideographs the line has not used before (each one measured anew)
// and 40 face codes. `n` varies the ideographs and the line's first word.
#pragma once

#include <string>

#include "shell/ChatText.h"

namespace bench {

// The font the benches' chat lines are written in.
inline LOGFONTW ChatFont() {
  LOGFONTW font{};
  font.lfHeight = 12;
  font.lfWeight = 400;
  std::char_traits<char16_t>::copy(font.lfFaceName, u"SimSun", 6);
  return font;
}

inline std::u16string LongestChatText(int n) {
  const LOGFONTW font = ChatFont();
  const size_t room =
      4096 - static_cast<size_t>(EncodeChatText(CString(), font, RGB(1, 2, 3)).GetLength());
  std::u16string text = u"long " + std::u16string(1, static_cast<char16_t>(u'0' + n % 10));
  for (int i = 0; text.size() < room; ++i) {
    text += u" lorem ";
    for (int k = 0; k < 8; ++k)
      text += static_cast<char16_t>(0x4E00 + (n * 3001 + i * 8 + k) % 20900);
    if (i % 6 == 0 && i / 6 < 40)
      text += u"[/" + std::u16string(1, static_cast<char16_t>(u'1' + (i / 6) % 9)) + u"]";
  }
  text.resize(room);
  return EncodeChatText(CString(text), font, RGB(1, 2, 3)).GetString();
}

}  // namespace bench
