// Opaque handle types shared by the window layer (platform/wnd) and the drawing layer
// (platform/gdi). Each is a pointer to a type only its owning layer defines.
#pragma once

#include "platform/base/win_types.h"

#define PLATFORM_DECLARE_HANDLE(name) \
  struct name##__;                    \
  using name = name##__*

PLATFORM_DECLARE_HANDLE(HWND);
PLATFORM_DECLARE_HANDLE(HDC);
PLATFORM_DECLARE_HANDLE(HMENU);
PLATFORM_DECLARE_HANDLE(HINSTANCE);
PLATFORM_DECLARE_HANDLE(HICON);
PLATFORM_DECLARE_HANDLE(HCURSOR);

// Every drawing object (bitmap, font, pen, brush, region) is an HGDIOBJ; the typed names are
// the same pointer so that SelectObject and DeleteObject take any of them.
struct GdiObject;
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HFONT = GdiObject*;
using HPEN = GdiObject*;
using HBRUSH = GdiObject*;
using HRGN = GdiObject*;
using HPALETTE = GdiObject*;

using HMODULE = HINSTANCE;

#undef PLATFORM_DECLARE_HANDLE
