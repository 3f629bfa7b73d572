// Behaviour the skinned dialogs share whatever their base class: moving a borderless window by
// a press anywhere on its surface, and the end of a skinned dialog's life. Dialogs that cannot
// derive from the skinned bases (a plain CDialog painting its own frame) call these from their
// own handlers. UI thread only.
#pragma once

#include "platform/gdi/geometry.h"

class CWnd;

// Starts moving `wnd` with the mouse as if its caption had been pressed at `point` (client
// coordinates): posts WM_NCLBUTTONDOWN with HTCAPTION, then lets the press take its default
// course. Call from a WM_LBUTTONDOWN handler. Nothing for a window that does not exist.
void DragByCaption(CWnd* wnd, CPoint point);

// WM_DESTROY of a skinned dialog: the default handling only; the pictures it shows belong to
// the bitmap pool and stay there. Call from a WM_DESTROY handler.
void SkinDialogDestroyed(CWnd* wnd);
