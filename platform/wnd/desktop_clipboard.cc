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

DesktopText GetDesktopClipboardText(std::u16string* text) {
  if (!g_hooks.get_text || !text) return DesktopText::kNone;
  return g_hooks.get_text(text);
}

bool DesktopClipboardMayHaveText() { return g_hooks.may_have_text && g_hooks.may_have_text(); }

}  // namespace platform::wnd
