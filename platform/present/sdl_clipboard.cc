#include "platform/present/sdl_clipboard.h"

#include <SDL.h>

#include "platform/base/codepage.h"
#include "platform/present/x11_clipboard.h"
#include "platform/present/x11_connection.h"
#include "platform/wnd/desktop_clipboard.h"

namespace platform::present {
namespace {

void SetText(const std::u16string& text) {
  SDL_SetClipboardText(ClipboardTextForDesktop(text).c_str());
}

// A paste takes at most this much of the desktop's text (an input keeps less), and waits at
// most this long for its owner to hand it over.
constexpr size_t kMaxPasteBytes = 8u << 20;
constexpr int kPasteWaitMs = 3000;

// The Xlib Display of SDL's windows; null when none is shown or they are not on X11.
void* SdlX11Display() {
  SDL_Window* window = SDL_GetKeyboardFocus();
  if (window == nullptr) window = SDL_GetMouseFocus();
  void* display = nullptr;
  unsigned long xwindow = 0;
  return X11WindowOf(window, &display, &xwindow) ? display : nullptr;
}

platform::wnd::DesktopText GetText(std::u16string* text) {
  using platform::wnd::DesktopText;
  // On X11 another program's text is read here: SDL's read gives up on a large text and then
  // empties the person's clipboard.
  if (void* display = SdlX11Display()) {
    std::string utf8;
    switch (ReadX11ClipboardText(display, kMaxPasteBytes, kPasteWaitMs, &utf8)) {
      case X11ClipboardRead::kText:
        *text = ClipboardTextFromDesktop(utf8);
        return DesktopText::kText;
      case X11ClipboardRead::kNotText:
        return DesktopText::kNotText;
      case X11ClipboardRead::kFailed:
        // Another program holds the clipboard: what this program kept from before is not what
        // the person copied last (the log said why).
        return DesktopText::kUnreadable;
      case X11ClipboardRead::kNoOwner:
        return DesktopText::kNone;
      case X11ClipboardRead::kOwnedHere:
        break;
    }
  }
  if (!SDL_HasClipboardText()) return DesktopText::kNone;
  char* utf8 = SDL_GetClipboardText();
  if (!utf8) return DesktopText::kNone;
  *text = ClipboardTextFromDesktop(utf8);
  SDL_free(utf8);
  return DesktopText::kText;
}

// Whether a paste may find text: another program holds the clipboard (what it holds is known
// only by asking for it, which a paste does), or SDL holds a text.
bool MayHaveText() {
  if (void* display = SdlX11Display()) {
    switch (FindX11ClipboardHolder(display)) {
      case X11ClipboardHolder::kNobody:
        return false;
      case X11ClipboardHolder::kElsewhere:
        return true;
      case X11ClipboardHolder::kHere:
      case X11ClipboardHolder::kUnknown:
        break;
    }
  }
  return SDL_HasClipboardText() == SDL_TRUE;
}

}  // namespace

std::string ClipboardTextForDesktop(const std::u16string& text) {
  std::u16string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) lf += text[i];
  return Utf16ToUtf8(lf);
}

std::u16string ClipboardTextFromDesktop(const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  std::u16string crlf;
  crlf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) crlf += u'\r';
    crlf += text[i];
  }
  return crlf;
}

void InstallSdlClipboard() {
  platform::wnd::DesktopClipboardHooks hooks;
  hooks.set_text = SetText;
  hooks.get_text = GetText;
  hooks.may_have_text = MayHaveText;
  platform::wnd::SetDesktopClipboardHooks(hooks);
}

void RemoveSdlClipboard() { platform::wnd::SetDesktopClipboardHooks({}); }

}  // namespace platform::present
