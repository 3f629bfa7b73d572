/*
 * Draws one cell of a two-cell strip level with a label's text. The line height is measured with
 * the dialogs' font, CheckPictureTop centres the picture on that line, and DrawCheckPicture clips
 * the cell before asking for its top, so a cut picture is centred by its cut height.
 */
#include "ui/CheckPicture.h"

#include <algorithm>

#include "shell/CFontCreator.h"
#include "shell/DrawUtil.h"
#include "shell/Singleton.h"

int CheckLabelLineHeight(CDC* dc) {
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc->m_hDC, font) : nullptr;
  const int line = dc->GetTextExtent(CString(u"登")).cy;
  if (old_font != nullptr) ::SelectObject(dc->m_hDC, old_font);
  return std::max(1, line);
}

int CheckPictureTop(CDC* dc, int row_top, int picture_height) {
  const int line = CheckLabelLineHeight(dc);
  return row_top + kCheckLabelDrop + (line - picture_height) / 2;
}

void DrawCheckPicture(CDC* dc, const CBitmapEx& strip, int x, int row_top, bool on, int max_width,
                      int max_height) {
  const HBITMAP bitmap = static_cast<HBITMAP>(strip.GetSafeHandle());
  if (dc == nullptr || bitmap == nullptr) return;
  const CSize size = GetBitmapSize(&strip);
  // In a strip 32 wide, off starts at source x 0 and on at 16.
  const int cell = size.cx / 2;
  const int width = std::min(cell, max_width);
  const int height = std::min(static_cast<int>(size.cy), max_height);
  if (width <= 0 || height <= 0) return;
  DrawBitmapTransparent(dc, x, CheckPictureTop(dc, row_top, height), width, height, bitmap,
                        on ? cell : 0, 0, kSkinKeyColor);
}
