// The skinned dialog frame: a small frame picture sliced at its halves into nine pieces
// (corners copied, edges and centre stretched from one row or column), the site icon keyed on
// magenta, the caption text, then the dialog's own drawing; the window is shaped from the
// finished picture's corners. Shared by the dialog bases. UI thread only.
#pragma once

#include <array>
#include <functional>

#include "platform/base/CString.h"
#include "platform/gdi/CDC.h"
#include "ui/ButtonSkin.h"

struct FramePiece {
  RECT dest;  // x, y, width, height kept as left, top, right = x + width, bottom = y + height
  int src_x, src_y, src_width, src_height;
  bool stretch;
};

// The nine pieces over the client rectangle for a frame picture of width x height (top-left,
// top, top-right, left, centre, right, bottom-left, bottom, bottom-right).
std::array<FramePiece, 9> FramePieces(const RECT& client, int width, int height);

struct FrameLook {
  CBitmap* frame;
  const ButtonSkin* frame_skin;
  CBitmap* icon;
  const ButtonSkin* icon_skin;
  HFONT caption_font;
  const CString* caption;
};

// Paints the frame, icon and caption on `dc` over `client`, calls `draw_content` with the
// caption font selected, puts the old font back and shapes `window` from the picture.
void PaintSkinFrame(CDC* dc, const RECT& client, const FrameLook& look, HWND window,
                    const std::function<void(CDC*)>& draw_content);
