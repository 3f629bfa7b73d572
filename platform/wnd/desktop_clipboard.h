// The desktop's clipboard, as the program's clipboard reaches it.
//
// When the program shows its windows on a display, the presenter installs a hook pair that puts
// text on the desktop's clipboard and reads it back; the program's own clipboard (OpenClipboard
// and friends) hands its text through them, so that text copied here can be pasted in other
// programs and the other way round. Without hooks (headless) the clipboard stays in the process.
// Text crosses in the program's form: UTF-16 with CR LF line ends. UI thread.
//
// Another program's text is never read on the UI thread: its owner may answer late or never,
// and hand over far more than an input can hold. A plain read only says that another program
// holds the clipboard (kElsewhere); RequestDesktopClipboardText then reads at most what the
// asking input can take on a thread of its own and posts the outcome to the input.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

namespace platform::wnd {

// What a read of the desktop's clipboard found. A paste that meets kUnreadable or kNotText
// pastes nothing, and the person is told why: what they copied elsewhere did not arrive.
enum class DesktopText {
  kText,        // the text another program (or this one) put there
  kNone,        // nobody holds anything there: the program's own clipboard stands
  kUnreadable,  // another program holds it but did not hand it over (no answer, a broken transfer)
  kNotText,     // another program holds something that is not text (a picture, files)
  kElsewhere,   // another program holds it: its text comes only through a request (below)
};

// What a request for another program's text found, posted to the asking window as
// WM_DESKTOP_PASTE (0, a heap DesktopPaste) by PostDesktopPaste, with its freer: the window that
// takes the message frees it with FreeDesktopPaste, and the queue frees one the window never got.
constexpr UINT WM_DESKTOP_PASTE = 0x0390;
struct DesktopPaste {
  DesktopText result = DesktopText::kUnreadable;  // kText, kNotText or kUnreadable
  bool no_answer = false;  // kUnreadable: the owner never answered (else its transfer broke)
  bool cut = false;        // kText: the owner held more than was asked for
  std::u16string text;
};
LPARAM NewDesktopPaste(DesktopPaste paste);  // 0 when memory runs out
void FreeDesktopPaste(LPARAM paste);
const DesktopPaste& DesktopPasteOf(LPARAM paste);
// False when nothing was posted (the record is freed then).
bool PostDesktopPaste(HWND reply, DesktopPaste paste);

struct DesktopClipboardHooks {
  void (*set_text)(const std::u16string& text) = nullptr;
  DesktopText (*get_text)(std::u16string* text) = nullptr;
  // Cheap, without a transfer: whether a read may find a text (another program holds the
  // clipboard, or a text is there). What is offered before a paste is tried (a menu's item).
  bool (*may_have_text)() = nullptr;
  // Starts reading another program's text, at most `max_units` UTF-16 units of it, and posts
  // WM_DESKTOP_PASTE to `reply` when done. False when it cannot start (a read under way).
  bool (*request_text)(HWND reply, size_t max_units) = nullptr;
};

void SetDesktopClipboardHooks(const DesktopClipboardHooks& hooks);  // empty hooks remove them
// False (and nothing done) without hooks.
bool PutDesktopClipboardText(const std::u16string& text);
// kNone without hooks.
DesktopText GetDesktopClipboardText(std::u16string* text);
// False without hooks.
bool DesktopClipboardMayHaveText();
// False (nothing posted) without hooks or while another request is under way.
bool RequestDesktopClipboardText(HWND reply, size_t max_units);

}  // namespace platform::wnd
