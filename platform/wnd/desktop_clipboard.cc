#include "platform/wnd/desktop_clipboard.h"

namespace platform::wnd {
namespace {

DesktopClipboardHooks g_hooks;

}  // namespace

void SetDesktopClipboardHooks(const DesktopClipboardHooks& hooks) { g_hooks = hooks; }

bool PutDesktopClipboardText(const std::u16string& text) {
  if (!g_hooks.set_text) return false;
  g_hooks.set_text(text);
  return true;
}

bool GetDesktopClipboardText(std::u16string* text) {
  return g_hooks.get_text && text && g_hooks.get_text(text);
}

}  // namespace platform::wnd
