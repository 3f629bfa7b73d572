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

// What a read of the desktop's clipboard found. A paste that meets kUnreadable or kNotText
// pastes nothing, and the person is told why: what they copied elsewhere did not arrive.
enum class DesktopText {
  kText,        // the text another program (or this one) put there
  kNone,        // nobody holds anything there: the program's own clipboard stands
  kUnreadable,  // another program holds it but did not hand it over (no answer, a broken transfer)
  kNotText,     // another program holds something that is not text (a picture, files)
};

struct DesktopClipboardHooks {
  void (*set_text)(const std::u16string& text) = nullptr;
  DesktopText (*get_text)(std::u16string* text) = nullptr;
  // Cheap, without a transfer: whether a read may find a text (another program holds the
  // clipboard, or a text is there). What is offered before a paste is tried (a menu's item).
  bool (*may_have_text)() = nullptr;
};

void SetDesktopClipboardHooks(const DesktopClipboardHooks& hooks);  // empty hooks remove them
// False (and nothing done) without hooks.
bool PutDesktopClipboardText(const std::u16string& text);
// kNone without hooks.
DesktopText GetDesktopClipboardText(std::u16string* text);
// False without hooks.
bool DesktopClipboardMayHaveText();

}  // namespace platform::wnd
