#include "platform/present/sdl_clipboard.h"

#include <SDL.h>

#include "platform/base/codepage.h"
#include "platform/wnd/desktop_clipboard.h"

namespace platform::present {
namespace {

void SetText(const std::u16string& text) {
  SDL_SetClipboardText(ClipboardTextForDesktop(text).c_str());
}

bool GetText(std::u16string* text) {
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
