// The default frame: what the window layer draws in a window's non-client area (border and
// caption bar with the window text) when the window procedure leaves WM_NCPAINT to
// DefWindowProc. Windows that draw their own frames (no border, no caption) have no non-client
// area and never see it. UI thread only.
#pragma once

#include "platform/wnd/wnd_structs.h"

namespace platform::wnd::internal {

// Draws the frame and caption of `hwnd` into its surface.
void PaintDefaultFrame(HWND hwnd);

}  // namespace platform::wnd::internal
