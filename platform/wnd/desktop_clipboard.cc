/*
 * Connects the windowing code to the desktop's clipboard through replaceable hooks, each of which
 * may be absent. Pasted data travels as a heap record whose pointer is carried in a message's
 * lparam.
 */
#include "platform/wnd/desktop_clipboard.h"

#include <new>
#include <utility>

#include "platform/wnd/posted_records.h"

namespace platform::wnd {
namespace {

DesktopClipboardHooks g_hooks;

}  // namespace

// Returns 0 when the allocation fails, which PostDesktopPaste checks before posting.
LPARAM NewDesktopPaste(DesktopPaste paste) {
  return reinterpret_cast<LPARAM>(new (std::nothrow) DesktopPaste(std::move(paste)));
}

void FreeDesktopPaste(LPARAM paste) { delete reinterpret_cast<DesktopPaste*>(paste); }

// Matches the cleanup callback signature that PostRecordMessage takes.
void FreeQueuedDesktopPaste(UINT, WPARAM, LPARAM paste) { FreeDesktopPaste(paste); }

bool PostDesktopPaste(HWND reply, DesktopPaste paste) {
  const LPARAM record = NewDesktopPaste(std::move(paste));
  return record != 0 &&
         PostRecordMessage(reply, WM_DESKTOP_PASTE, 0, record, &FreeQueuedDesktopPaste);
}

// The reference is valid only until FreeDesktopPaste; the record must be nonzero.
const DesktopPaste& DesktopPasteOf(LPARAM paste) {
  return *reinterpret_cast<const DesktopPaste*>(paste);
}

void SetDesktopClipboardHooks(const DesktopClipboardHooks& hooks) { g_hooks = hooks; }

// True means the hook was called, not that the desktop accepted the text.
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

bool RequestDesktopClipboardText(HWND reply, size_t max_units) {
  return g_hooks.request_text && reply != nullptr && g_hooks.request_text(reply, max_units);
}

}  // namespace platform::wnd
