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

bool GetText(std::u16string* text) {
  // On X11 another program's text is read here: SDL's read gives up on a large text and then
  // empties the person's clipboard.
  if (void* display = SdlX11Display()) {
    std::string utf8;
    switch (ReadX11ClipboardText(display, kMaxPasteBytes, kPasteWaitMs, &utf8)) {
      case X11ClipboardRead::kText:
        *text = ClipboardTextFromDesktop(utf8);
        return true;
      case X11ClipboardRead::kFailed:
        // Another program holds the clipboard: what this program kept from before is not what
        // the person copied last, so nothing is pasted (the log said why).
        text->clear();
        return true;
      case X11ClipboardRead::kNoOwner:
        return false;
      case X11ClipboardRead::kOwnedHere:
        break;
    }
  }
  if (!SDL_HasClipboardText()) return false;
  char* utf8 = SDL_GetClipboardText();
  if (!utf8) return false;
  *text = ClipboardTextFromDesktop(utf8);
  SDL_free(utf8);
  return true;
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
  platform::wnd::SetDesktopClipboardHooks(hooks);
}

void RemoveSdlClipboard() { platform::wnd::SetDesktopClipboardHooks({}); }

}  // namespace platform::present
