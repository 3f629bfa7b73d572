// Window shaping from skin pictures: the magenta pixels (RGB 255, 0, 255) of the finished
// picture are cut out of the window's region, which gives the skinned windows their rounded
// corners. And the undoing of a skinned scroll frame around a control.
//
// The DC holds the window's picture in client coordinates (normally the CSkinDC the window
// just painted). The window takes ownership of the region it is given. UI thread only.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/wnd/wnd.h"

class CDC;
class CWnd;

// Cuts the magenta pixels of the four 4 x 4 corner squares out of the window's shape.
void SetWindowRegionFromBitmap(HDC picture, HWND window);
// Cuts the magenta pixels of the top band (rows 0 to top_height - 1, whole width) and of the
// side bands (the first and last side_width columns, below the top band) out of the shape.
// Nothing for a null window.
void SetWindowRegion(HDC picture, HWND window, int side_width, int top_height);

// The skinned scroll frame that wraps a control: it takes the control's place in its parent,
// keeps the control's own window procedure and is kept in the control's user data
// (GWLP_USERDATA holds a SkinScrollFrame*). The scroll-bar toolkit implements it.
class SkinScrollFrame {
 public:
  virtual ~SkinScrollFrame() = default;
  virtual HWND FrameWindow() const = 0;
  // The control's window procedure from before it was wrapped.
  virtual WNDPROC PreviousWndProc() const = 0;
};

// Puts the control back in the frame's place with its own window procedure and parent, then
// destroys the frame window and deletes the frame. True when there was nothing to undo or it
// was undone; false for a null control.
bool UnskinWndScroll(HWND control);
