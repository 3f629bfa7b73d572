// Whether the paint under way was asked for at once (UpdateWindow, RedrawWindow with
// RDW_UPDATENOW, a snapshot of the window) rather than delivered by the message loop: a window
// that may spread a costly paint over several (leaving part of its area to the next) draws it
// whole when asked at once, since the caller reads the pixels right after. UI thread.
#pragma once

namespace platform::wnd {

bool PaintingOnRequest();

}  // namespace platform::wnd
