/*
 * Builds a dialog's look in layers on one device context: nine frame pieces, the icon, the
 * caption, then the caller's content. FramePieces only computes geometry, and PaintSkinFrame draws
 * its result and shapes the window last.
 */
#include "ui/SkinFrame.h"

#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "shell/WindowRegion.h"

std::array<FramePiece, 9> FramePieces(const RECT& c, int W, int H) {
  const int l = c.left, t = c.top, r = c.right, b = c.bottom;
  const int w2 = W / 2, h2 = H / 2;
  auto piece = [](int x, int y, int w, int h, int sx, int sy, int sw, int sh, bool stretch) {
    return FramePiece{RECT{x, y, x + w, y + h}, sx, sy, sw, sh, stretch};
  };
  // For a 60 x 40 picture over a 200 x 100 client at 0, 0, corners are 30 x 20, the top edge is
  // 140 wide from x 30, and the left edge is 60 high from y 20. Edges repeat a single source
  // column or row, taken where the right or lower half begins.
  return {
      piece(l, t, w2, h2, 0, 0, w2, h2, false),                     // top-left
      piece(l + w2, t, r - W - l, h2, w2, 0, 1, h2, true),          // top
      piece(r - w2, t, w2, h2, w2, 0, w2, h2, true),                // top-right
      piece(l, t + h2, w2, b - H - t, 0, h2, w2, 1, true),          // left
      piece(l + w2, t + h2, r - W - l, b - H - t, w2, h2, 1, 1, true),  // centre
      piece(r - w2, t + h2, w2, b - H - t, w2, h2, w2, 1, true),    // right
      piece(l, b - h2, w2, h2, 0, h2, w2, h2, false),               // bottom-left
      piece(l + w2, b - h2, r - l - W, h2, w2, h2, 1, h2, true),    // bottom
      piece(r - w2, b - h2, w2, h2, w2, h2, w2, h2, false),         // bottom-right
  };
}

void PaintSkinFrame(CDC* dc, const RECT& client, const FrameLook& look, HWND window,
                    const std::function<void(CDC*)>& draw_content) {
  for (const FramePiece& p : FramePieces(client, look.frame_skin->width, look.frame_skin->height)) {
    const int w = p.dest.right - p.dest.left;
    const int h = p.dest.bottom - p.dest.top;
    if (p.stretch)
      DrawBitmapEx(look.frame, dc, p.dest.left, p.dest.top, w, h, p.src_x, p.src_y, p.src_width,
                   p.src_height);
    else
      DrawBitmapEx(look.frame, dc, p.dest.left, p.dest.top, w, h, p.src_x, p.src_y, 0, 0);
  }
  const ButtonSkin& icon = *look.icon_skin;
  // Without an icon bitmap only the drawing is skipped; the caption still starts after the icon's
  // place.
  if (look.icon->m_hObject != nullptr) {
    DrawBitmapTransparent(dc, client.left + icon.x, client.top + icon.y, icon.width, icon.height,
                          static_cast<HBITMAP>(look.icon->m_hObject), 0, 0, kSkinKeyColor);
  }
  HGDIOBJ old_font = dc->SelectObject(look.caption_font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(GetTypeColor(3));
  dc->TextOut(client.left + icon.x + icon.width + 5, client.top + 10, *look.caption);
  if (draw_content) draw_content(dc);
  if (old_font != nullptr) dc->SelectObject(old_font);
  // Must stay last, because the window's shape is taken from what has been drawn on dc.
  SetWindowRegionFromBitmap(dc->m_hDC, window);
}
