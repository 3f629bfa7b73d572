// Painting. Each window keeps an update region (client coordinates) and an erase flag;
// WM_PAINT is produced for it when the loop is idle, BeginPaint sends WM_ERASEBKGND when the
// flag is set and validates the region. Device contexts draw into the top-level window's
// backing surface (platform::gdi::Surface) at the window's offset, clipped to its visible
// area (parents' client areas, WS_CLIPCHILDREN / WS_CLIPSIBLINGS, window regions). UI thread
// only.
#pragma once

#include <string>

#include "platform/wnd/wnd_structs.h"
#include "platform/wnd/wnd_styles.h"

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN region);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);        // client area; null gives the whole screen
HDC GetWindowDC(HWND hwnd);  // whole window including the non-client area
int ReleaseDC(HWND hwnd, HDC hdc);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

namespace platform::gdi {
struct Surface;
}

namespace platform::wnd {
// Paints everything pending in the window's tree, then writes the window's pixels (its
// window rectangle, non-client area included) as a PNG file. False when the window is not
// one or the file cannot be written.
bool SaveWindowPng(HWND hwnd, const std::string& native_path);
// The backing surface of a top-level window (null for child windows); the presenting layer
// shows it. Valid until the window is resized or destroyed.
platform::gdi::Surface* WindowSurface(HWND top_level);
// Sends WM_PAINT (and WM_ERASEBKGND) to every window of the tree that has an update region,
// parents before children.
void PaintTree(HWND hwnd);
}  // namespace platform::wnd
