// The skin's check boxes and options: a two-cell picture (off on the left, on on the right)
// drawn beside a label. The dialogs draw a label kCheckLabelDrop below the top of its row, in
// the dialogs' font (CFontCreator); the picture is set centred on that label's line, whatever
// the heights of the picture, of the row and of the font, so the square sits level with its
// words. UI thread only.
#pragma once

#include "platform/gdi/CDC.h"
#include "ui/CBitmapEx.h"

// How far below the top of its row a check box's label is drawn.
constexpr int kCheckLabelDrop = 5;

// The height of a line of the dialogs' font (as its labels measure), at least 1.
int CheckLabelLineHeight(CDC* dc);

// The top at which a check picture `picture_height` high sits centred on the label of the row
// that starts at `row_top`.
int CheckPictureTop(CDC* dc, int row_top, int picture_height);

// Draws the on or off cell of `strip` with its left edge at `x`, centred on the label of the row
// that starts at `row_top`; a cell larger than max_width x max_height is cut to it. Magenta stays
// transparent. Nothing without a picture.
void DrawCheckPicture(CDC* dc, const CBitmapEx& strip, int x, int row_top, bool on,
                      int max_width = 1 << 16, int max_height = 1 << 16);
