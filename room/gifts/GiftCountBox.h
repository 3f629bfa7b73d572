// The gift count boxes of the room (gift panel, greeting gift, group gift): a drop-down combo
// with an edit field, skinned with the arrow strip and chat colour 14, 105 pixels wide when
// dropped, offering the lucky counts with their phrases, the first ("1") selected.
#pragma once

#include "platform/base/CString.h"
#include "ui/CComBoxEx.h"

constexpr int kGiftCountDropWidth = 105;
// The style the boxes are created with: an edit field, items drawn by CComBoxEx.
constexpr DWORD kGiftCountBoxStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

// Skins a created box with `arrow` (the arrow strip's path) and fills the presets.
void SetUpGiftCountBox(CComBoxEx& box, const CString& arrow);

// The face of a drop-down box is this high in this window layer; what the layout entries give as
// the height is the room of the dropped list.
constexpr int kGiftComboFaceHeight = 20;
// Places a box's face at (x, y) with `width`, and lets its list show as many items as
// `dropped_height` holds (at least one).
void PlaceGiftCombo(CComboBox& box, int x, int y, int width, int dropped_height);
