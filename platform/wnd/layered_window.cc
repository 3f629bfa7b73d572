// The attributes of layered windows; the presenter reads them for the desktop.
#include "platform/wnd/layered_window.h"

#include "platform/base/win_types.h"
#include "platform/wnd/window.h"
#include "platform/wnd/window_state.h"

using platform::wnd::internal::Find;

// Both functions work on the window's own record: this one overwrites all three attributes at
// once, and the getter hands them back.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  platform::wnd::internal::Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(w->ex_style & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Other bits are dropped: flags of 6 are stored as 2, LWA_ALPHA. Alpha and key are stored even
  // without their flag, so check layered_flags before using either.
  w->layered_flags = flags & (LWA_ALPHA | LWA_COLORKEY);
  w->layered_alpha = alpha;
  w->layered_key = key;
  platform::wnd::internal::NoteDesktopChange(w);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  const platform::wnd::internal::Window* w = Find(hwnd);
  if (!w || !(w->ex_style & WS_EX_LAYERED)) {
    // A null w means the handle was not found; otherwise the style is missing.
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Null outputs are skipped; a failed call writes none.
  if (key) *key = w->layered_key;
  if (alpha) *alpha = w->layered_alpha;
  if (flags) *flags = w->layered_flags;
  return TRUE;
}
