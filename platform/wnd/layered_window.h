// Translucency of a WS_EX_LAYERED top-level window on the desktop: with LWA_ALPHA the whole
// window shows at alpha / 255; LWA_COLORKEY is kept for the caller but not shown. Nothing
// changes in the window's own pixels: the presenter reads the attributes for the desktop.
// SetLayeredWindowAttributes fails (FALSE, ERROR_INVALID_PARAMETER) for a window without
// WS_EX_LAYERED; removing the style makes the window opaque again and forgets the attributes.
// UI thread only.
#pragma once

#include "platform/wnd/wnd_structs.h"

constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
