// Input: a virtual cursor and keyboard, mouse capture, keyboard focus and window activation.
//
// There is no real input device here. The presenting layer and tests inject events with
// InjectMouse / InjectKey; they queue like hardware input and are turned into window messages
// when the loop retrieves them: WM_NCHITTEST finds the target (capture overrides it),
// WM_SETCURSOR is sent with the hit code, then the client (WM_LBUTTONDOWN...) or non-client
// (WM_NCLBUTTONDOWN...) message is returned. A second press within GetDoubleClickTime and the
// double-click rectangle on a class with CS_DBLCLKS becomes WM_xBUTTONDBLCLK. Disabled windows
// get no input. UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/wnd/wnd_messages.h"
#include "platform/wnd/wnd_structs.h"
#include "platform/wnd/wnd_styles.h"

BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);  // moves the cursor; a mouse move is queued as for a real one
HWND WindowFromPoint(POINT screen_point);
HWND ChildWindowFromPoint(HWND parent, POINT client_point);
HWND RealChildWindowFromPoint(HWND parent, POINT client_point);

HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Whether a click on `control` (a button, a slider) gives it the keyboard: not in a window
// with WS_EX_KEEPTYPING.
bool ClickTakesFocus(HWND control);
// Whether `control` is a text input (its dialog code has DLGC_HASSETSEL).
bool IsTextInput(HWND control);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);

SHORT GetKeyState(int virtual_key);       // as of the message being processed
SHORT GetAsyncKeyState(int virtual_key);  // as of now (the latest injected event)
UINT GetDoubleClickTime();
// Whether a press `gap_ms` after another, at `b` against the other's `a`, makes a double click
// with it (in time and within the double-click rectangle).
bool WithinDoubleClick(DWORD gap_ms, POINT a, POINT b);

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

namespace platform::wnd {
// Queues a mouse event at screen point (x, y). `message` is WM_MOUSEMOVE or a client button
// message (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN...); `keys` adds MK_SHIFT/MK_CONTROL
// (button flags follow from the injected presses). The cursor moves at once.
// `display_ms`: the display server's own time of a press, when it tells it. Two presses are a
// double click by those times when both have one (a busy program may read the second one
// long after it was made), else by the ticks they were queued at.
void InjectMouse(int x, int y, UINT message, WPARAM keys = 0,
                 std::optional<uint32_t> display_ms = std::nullopt);
// Queues a wheel turn at (x, y); delta is in WHEEL_DELTA units (120 per notch).
void InjectWheel(int x, int y, int delta, WPARAM keys = 0);
// Queues a key press or release for the focus window (the active window without focus).
void InjectKey(UINT virtual_key, bool down);
// Queues WM_CHAR for the focus window: text that has no key of its own (Chinese, symbols).
void InjectChar(WCHAR ch);
// True while a caption drag started by WM_NCLBUTTONDOWN/HTCAPTION follows the mouse.
bool CaptionDragActive();
// True while injected input waits to be retrieved.
bool InputQueued();
}  // namespace platform::wnd
