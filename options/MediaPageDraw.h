// Small pieces shared by the voice, mixer and video setup pages: exact item search in a combo
// box and the two-cell pictures of the mute icons (check boxes with labels are drawn with
// ui/CheckPicture.h). UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/ctl/CComboBox.h"
#include "platform/gdi/CDC.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"

// The first item whose text equals 'text' exactly (case included), or -1.
int FindExactItem(const CComboBox& box, const CString& text);
// Adds 'text' unless an item has exactly that text; the item's index either way.
int AddUniqueItem(CComboBox& box, const CString& text);
// Places a drop-down combo box at the record: its face is kComboFaceHeight high (the
// record's height is the height of the dropped list), and it ends at least kComboMargin inside
// its page's right edge, however wide the record.
constexpr int kComboFaceHeight = 22;
constexpr int kComboMargin = 6;
void PlaceCombo(CComboBox& box, const ButtonSkin& record);
// Draws one cell of a two-cell strip at (x, y), half as wide as 'record' and as high as it
// (no more than the picture's cell); the right cell when 'right'. Magenta stays transparent.
void DrawStripCell(CDC* dc, const CBitmapEx& strip, int x, int y, const ButtonSkin& record,
                   bool right);
// The text colour and font of the setup pages' labels, selected into 'dc'; returns the font
// that was selected before.
HGDIOBJ SelectPageFont(CDC* dc);
