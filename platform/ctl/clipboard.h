// The clipboard, kept in this process: what one window copies another can paste, as long as
// the program runs. When windows are shown on a display, text also goes to the desktop's
// clipboard when the clipboard is closed after it was set, and text another program copied
// replaces the text kept here when the clipboard is opened (platform/wnd/desktop_clipboard.h);
// headless the clipboard is the process's alone. The data are movable
// memory blocks (GlobalAlloc) handed over to the clipboard with SetClipboardData, which owns
// them afterwards; GetClipboardData lends its block until the clipboard is emptied.
//
// OpenClipboard / CloseClipboard bracket every access, as on Windows: a second open while the
// clipboard is open fails, and only the opener may empty or set it. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wnd/desktop_clipboard.h"
#include "platform/wnd/wnd.h"

// Movable memory blocks (only what the clipboard needs of them).
struct GlobalBlock__;
using HGLOBAL = GlobalBlock__*;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
// A zero-filled block of `bytes` bytes; null when `bytes` is 0 or memory runs out.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);   // null for a null block
BOOL GlobalUnlock(HGLOBAL block);  // FALSE once the lock count is back to 0
size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null on success

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

// The clipboard messages a text control answers.
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();  // requires the clipboard open; frees every block it held
// Takes ownership of `data` (requires the clipboard open); replaces an earlier block of the
// same format. Returns `data`, or null on failure (then the caller still owns `data`).
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
// The clipboard's block of the format (requires the clipboard open), or null.
HGLOBAL GetClipboardData(UINT format);
// With the desktop's hooks, CF_UNICODETEXT is also available while another program holds the
// desktop's clipboard (whether it holds text shows when the clipboard is opened).
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetOpenClipboardWindow();

namespace platform::ctl {
// Convenience for text controls: replaces the clipboard with a CF_UNICODETEXT copy of the
// text (false when the clipboard is busy), and reads it back (false when there is none).
// `desktop`, when given, says what the desktop's clipboard gave on the way: kElsewhere when
// another program holds it (there is then no text here: RequestDesktopClipboardText reads it).
// At most `max_units` of the text are copied out.
bool SetClipboardText(HWND owner, const std::u16string& text);
bool GetClipboardText(HWND owner, std::u16string* text,
                      platform::wnd::DesktopText* desktop = nullptr, size_t max_units = SIZE_MAX);
// Empties the clipboard and forgets an open state left behind (tests).
void ResetClipboardForTests();
}  // namespace platform::ctl
