// Windows: classes, creation and destruction, the parent/child/owner tree, properties and
// geometry. Windows-shaped free functions over the window records of window_state.h.
//
// Threads: every function here belongs to the UI thread (the thread that created the first
// window). Only PostMessageW / PostThreadMessageW (message_loop.h) may be called elsewhere.
// Handles are never reused, so a stale HWND is simply not a window any more (IsWindow false).
#pragma once

#include "platform/base/CString.h"
#include "platform/wnd/wnd_messages.h"
#include "platform/wnd/wnd_structs.h"
#include "platform/wnd/wnd_styles.h"

// Classes. Names compare without regard to ASCII letter case.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* out);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);

// Creation: WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, then WM_SIZE and WM_MOVE; shown when the
// style has WS_VISIBLE. A popup or overlapped window given a parent is owned by the parent's
// top-level window instead. Fails (null, GetLastError set) for an unknown class, a child
// without a valid parent, WM_NCCREATE answering FALSE or WM_CREATE answering -1.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu_or_id,
                     HINSTANCE instance, LPVOID param);
// Destruction: owned windows first, then WM_DESTROY to the window and its children (parent
// first), then WM_NCDESTROY (children first). Queued messages and timers of the windows go.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Window procedures and long values.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLongW(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}
inline LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Tree.
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a popup
HWND SetParent(HWND hwnd, HWND new_parent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetTopWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam);
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
HWND GetDesktopWindow();

// Text and properties.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);
// The text the window keeps, read without asking the window (no WM_GETTEXT): what the desktop
// shows as its title. Copies at most size - 1 units and a terminator; returns the units copied.
int InternalGetWindowText(HWND hwnd, LPWSTR buffer, int size);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled before
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its parents have WS_VISIBLE
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);

// Geometry. Window rectangles are in screen coordinates, client rectangles start at (0, 0).
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL ShowWindow(HWND hwnd, int command);  // returns whether it was visible before
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);

// Window shape. The region is in window coordinates and belongs to the window afterwards
// (null removes the shape); hit testing and drawing honour it.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN region);  // copies into `region`; ERROR when there is none
int GetWindowRgnBox(HWND hwnd, RECT* box);  // the region's bounding box; ERROR when there is none

// Icons and cursors are plain handles here; the standard cursors (IDC_*) have fixed handles.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;

namespace platform::wnd {
// Called with each new window handle before its WM_NCCREATE, on the creating thread; the
// class library uses it to attach its object to the window it is creating.
using CreationHook = void (*)(HWND hwnd);
void SetCreationHook(CreationHook hook);
}  // namespace platform::wnd
