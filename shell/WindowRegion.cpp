/*
 * Shapes windows by cutting key-coloured pixels out of a rectangular region, and takes a control
 * back out of its scroll frame. Both region functions start from the full client rectangle, let
 * CutRow subtract runs from chosen rows and columns, and hand the result to the window. They
 * differ in where they look: four small corner squares, or a top band and two side strips. Picture
 * coordinates are used directly as window coordinates.
 */
#include "shell/WindowRegion.h"

#include "shell/DrawUtil.h"

namespace {

bool IsKey(HDC dc, int x, int y) { return GetPixel(dc, x, y) == kSkinKeyColor; }

// Removes from `region` the magenta runs of row y between columns [from, to).
void CutRow(HRGN region, HDC dc, int y, int from, int to) {
  int run_start = -1;
  // Goes one step past the last column, where 'key' is false without a pixel being read, so a run
  // reaching the edge is closed too. With columns 2 and 3 of [0, 4) matching, x = 4 cuts the
  // rectangle from 2 to 4, whose right side is exclusive.
  for (int x = from; x <= to; ++x) {
    const bool key = x < to && IsKey(dc, x, y);
    if (key && run_start < 0) run_start = x;
    if (!key && run_start >= 0) {
      HRGN cut = CreateRectRgn(run_start, y, x, y + 1);
      CombineRgn(region, region, cut, RGN_DIFF);
      DeleteObject(cut);
      run_start = -1;
    }
  }
}

}  // namespace

void SetWindowRegionFromBitmap(HDC picture, HWND window) {
  if (picture == nullptr || window == nullptr) return;
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  HRGN region = CreateRectRgn(0, 0, width, height);
  // The corner squares; on a window smaller than 8 pixels the squares overlap, which is
  // harmless (a pixel is cut once).
  const int rows[2] = {0, height - 4};
  const int columns[2] = {0, width - 4};
  for (int row_start : rows) {
    for (int y = row_start; y < row_start + 4; ++y) {
      if (y < 0 || y >= height) continue;
      for (int column_start : columns) {
        CutRow(region, picture, y, column_start < 0 ? 0 : column_start,
               column_start + 4 > width ? width : column_start + 4);
      }
    }
  }
  // Once set, the region belongs to the system, so it must not be deleted or used again here.
  SetWindowRgn(window, region, TRUE);
}

void SetWindowRegion(HDC picture, HWND window, int side_width, int top_height) {
  if (window == nullptr || picture == nullptr) return;
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  HRGN region = CreateRectRgn(0, 0, width, height);
  const int side = side_width < 0 ? 0 : (side_width < width ? side_width : width);
  // Keeps the strips from overlapping: width 100 and side 10 start the right one at 90, while side
  // 60 starts it at 60 instead of 40.
  const int right_start = width - side > side ? width - side : side;
  // Rows below the top band are scanned only in the side strips, so key-coloured pixels in the
  // middle stay part of the window. The band itself is scanned across its full width further down.
  for (int y = top_height < 0 ? 0 : top_height; y < height; ++y) {
    CutRow(region, picture, y, 0, side);
    CutRow(region, picture, y, right_start, width);
  }
  for (int y = 0; y < top_height && y < height; ++y) CutRow(region, picture, y, 0, width);
  SetWindowRgn(window, region, TRUE);
}

bool UnskinWndScroll(HWND control) {
  if (control == nullptr) return false;
  auto* frame = reinterpret_cast<SkinScrollFrame*>(GetWindowLongPtrW(control, GWLP_USERDATA));
  // No frame is recorded, so there is nothing to undo; a second call ends here because the pointer
  // is cleared below.
  if (frame == nullptr) return true;
  HWND frame_window = frame->FrameWindow();
  HWND parent = GetParent(frame_window);
  RECT place{};
  GetWindowRect(frame_window, &place);
  // The frame's screen rectangle is mapped as two points into the parent's coordinates, which
  // MoveWindow expects for a child. It must be taken while the frame window still exists.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame->PreviousWndProc()));
  SetWindowLongPtrW(control, GWLP_USERDATA, 0);
  // The control leaves the frame before the frame window is destroyed, because destroying a window
  // destroys its children too. The frame object goes last, as its window handle and saved
  // procedure are needed until then.
  SetParent(control, parent);
  MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top,
             TRUE);
  DestroyWindow(frame_window);
  delete frame;
  return true;
}
