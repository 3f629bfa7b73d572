// The desktop's clipboard, as the program's clipboard reaches it.
//
// When the program shows its windows on a display, the presenter installs a hook pair that puts
// text on the desktop's clipboard and reads it back; the program's own clipboard (OpenClipboard
// and friends) hands its text through them, so that text copied here can be pasted in other
// programs and the other way round. Without hooks (headless) the clipboard stays in the process.
// Text crosses in the program's form: UTF-16 with CR LF line ends. UI thread.
#pragma once

#include <string>

namespace platform::wnd {

struct DesktopClipboardHooks {
  void (*set_text)(const std::u16string& text) = nullptr;
  // False when the desktop holds no text.
  bool (*get_text)(std::u16string* text) = nullptr;
};

void SetDesktopClipboardHooks(const DesktopClipboardHooks& hooks);  // empty hooks remove them
// False (and nothing done) without hooks.
bool PutDesktopClipboardText(const std::u16string& text);
bool GetDesktopClipboardText(std::u16string* text);

}  // namespace platform::wnd
